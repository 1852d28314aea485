@echo off
rem sort-by-two.bat IN OUT POS1 LEN1 ORDER1 POS2 LEN2 ORDER2: sorts IN
rem into OUT by two keys, as sort-by-two.sh does (without --header):
rem item POS1 decides, item POS2 breaks its ties, lines equal on both
rem keep their input order. Passes of tabrix through sorted-copy.bat,
rem the second key first. OUT ends as the last pass wrote it, CR LF
rem lines up to the Ctrl-Z (a copy keeps each line end it has). On any
rem failure the status is 255 and OUT is left as it was. Needs
rem sorted-copy.bat beside it, and the tabrix.exe there or on PATH.
setlocal
set "tabrix=%~dp0tabrix.exe"
if not exist "%tabrix%" set "tabrix=tabrix"
if "%~8"=="" goto usage
if /i "%~f1"=="%~f2" goto same
set "order1=A"
set "word=%~5"
call :letter
set "order1=%order%"
set "word=%~8"
call :letter
set "order2=%order%"
set "work=%~2.%RANDOM%"
set "from=%~1"
rem Both keys are first checked on IN, so that tabrix refuses a word
rem or a line there, with the number of the line in IN.
call :check %3 %4 %5
call :check %6 %7 %8
if defined failed goto failed
rem An A pass keeps the order of equal keys, a D pass reverses it: the
rem passes on the second key leave its lines in the order that the
rem last pass, on the first key, turns right.
set "step=0"
if %order1%%order2%==AA call :pass %6 %7 A
if %order1%%order2%==AD call :pass %6 %7 D
if %order1%%order2%==AD call :pass %6 %7 D
if %order1%%order2%==DA call :pass %6 %7 D
if %order1%%order2%==DD call :pass %6 %7 D
if %order1%%order2%==DD call :pass %6 %7 A
call :pass %3 %4 %order1%
if defined failed goto failed
move /y "%from%" %2 > nul
if errorlevel 1 goto cannot_move
call :clean
exit /b 0

:letter
set "order=A"
if /i "%word:~0,1%"=="D" set "order=D"
if /i "%word:~0,1%"=="D" goto :eof
if /i not "%word:~0,1%"=="A" echo   ignore illegal option
goto :eof

:check
if defined failed goto :eof
"%tabrix%" "%from%" NUL %1 %2 %3 > "%work%.log"
if not errorlevel 1 goto :eof
find "  %from% already sorted " "%work%.log" > nul
if errorlevel 1 set "failed=yes"
goto :eof

:pass
if defined failed goto :eof
set /a step+=1
call "%~dp0sorted-copy.bat" "%from%" "%work%.%step%" %1 %2 %3 > "%work%.log"
if errorlevel 1 set "failed=yes"
set "from=%work%.%step%"
goto :eof

:usage
echo   usage: sort-by-two.bat IN OUT POS1 LEN1 ORDER1 POS2 LEN2 ORDER2
exit /b 255

:same
echo   no good eql name
exit /b 255

:cannot_move
echo   O/F=^>%~2 can't open 
:failed
if exist "%work%.log" type "%work%.log"
call :clean
exit /b 255

:clean
for %%n in (log 1 2 3) do if exist "%work%.%%n" del "%work%.%%n"
goto :eof
