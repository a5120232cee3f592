# Turns a UTF-8 text file into one Windows' Notepad shows as it is, on every
# version: CR LF line ends and a byte-order mark, without which older Notepads
# take the bytes for the ANSI code page.
#
#   cmake -DINPUT=doc/README-windows.txt -DOUTPUT=README.txt -P windows_text.cmake
if(NOT DEFINED INPUT OR NOT DEFINED OUTPUT)
  message(FATAL_ERROR "usage: cmake -DINPUT=<file> -DOUTPUT=<file> -P windows_text.cmake")
endif()

file(READ "${INPUT}" text)
string(ASCII 239 187 191 bom)
string(REGEX REPLACE "^${bom}" "" text "${text}")
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${bom}${text}")
