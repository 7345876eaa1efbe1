# cmake -DINPUT=FILE -DOUTPUT=FILE.inc -P EmbedFile.cmake
# FILE's bytes as a comma-separated list of numbers, for an array's braces.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(([^,]*,){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "${bytes}\n")
