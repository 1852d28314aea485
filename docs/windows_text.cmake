# Makes a text file of the Windows .zip from IN: every line end CR LF, as
# Notepad and cmd.exe expect, and with BOM a UTF-8 byte order mark first, by
# which every Notepad takes the text as UTF-8 (without one, an older Notepad
# reads it in the system's code page). A .bat file gets no mark: cmd.exe
# would take it for part of the first command.
#   cmake -D IN=... -D OUT=... [-D BOM=ON] -P windows_text.cmake
cmake_minimum_required(VERSION 3.22)
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
if(BOM)
  string(ASCII 239 187 191 mark)
  set(text "${mark}${text}")
endif()
file(WRITE "${OUT}" "${text}")
