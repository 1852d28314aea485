@echo off
rem sorted-copy.bat IN OUT KEYPOS KEYLEN [ORDER]: tabrix, except
rem that an input already in order is copied to OUT up to its Ctrl-Z
rem (each line with the line end it has), with status 0. The copy is
rem proved: tabrix must find it in order, else "changed while sorting"
rem and status 255. On a failure an OUT that the run made or wrote is
rem removed, but not one that tabrix refused to open (another run may
rem be writing it), nor a name with * or ?. It runs the tabrix.exe in
rem its own folder, or else the one on PATH.
setlocal
set "tabrix=%~dp0tabrix.exe"
if not exist "%tabrix%" set "tabrix=tabrix"
set "made=yes"
if exist %2 set "made="
echo "%~2" | find "*" > nul
if not errorlevel 1 set "wild=yes"
echo "%~2" | find "?" > nul
if not errorlevel 1 set "wild=yes"
set "log=%TEMP%\sorted-copy-%RANDOM%.txt"
"%tabrix%" %* > "%log%"
set status=%errorlevel%
type "%log%"
find "  O/F=>%~2 can't open " "%log%" > nul
if not errorlevel 1 set "made="
find "  no good eql name" "%log%" > nul
if not errorlevel 1 set "made="
if not "%status%"=="255" goto done
find "  %~1 already sorted " "%log%" > nul
if errorlevel 1 goto done
set "made=yes"
copy /y %1 /a %2 /b > nul
if errorlevel 1 goto changed
"%tabrix%" %2 "%log%.out" %3 %4 %5 > "%log%"
del "%log%.out"
find "  %~2 already sorted " "%log%" > nul
if errorlevel 1 goto changed
set status=0
goto done
:changed
echo   I/F=^>%~1 changed while sorting 
:done
del "%log%"
if not "%status%"=="0" if defined made if not defined wild if exist %2 del %2
exit /b %status%
