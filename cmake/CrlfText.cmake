# Copies the text file IN to OUT with CRLF line ends, as Notepad and other Windows tools want
# them: cmake -DIN=... -DOUT=... -P CrlfText.cmake
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
