@echo off
rem sorted-copy.bat IN OUT KEYPOS KEYLEN [ORDER]: tabrix, except
rem that an input already in order is copied to OUT up to its Ctrl-Z
rem (each line with the line end it has), with status 0. It runs the
rem tabrix.exe in its own folder, or else the one on PATH.
setlocal
set "tabrix=%~dp0tabrix.exe"
if not exist "%tabrix%" set "tabrix=tabrix"
set "log=%TEMP%\sorted-copy-%RANDOM%.txt"
"%tabrix%" %* > "%log%"
set status=%errorlevel%
type "%log%"
if not "%status%"=="255" goto done
find "  %~1 already sorted " "%log%" > nul
if errorlevel 1 goto done
copy /y %1 /a %2 /b > nul
if not errorlevel 1 set status=0
:done
del "%log%"
exit /b %status%
