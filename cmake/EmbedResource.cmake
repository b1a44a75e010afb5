# cmake -DOUT=<cpp> -DTYPE=<type> -DID=<id> -DIN=<file> -P EmbedResource.cmake
file(READ ${IN} _hex HEX)
string(LENGTH "${_hex}" _len)
math(EXPR _size "${_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" _bytes "${_bytes}")
file(WRITE ${OUT} "// Generated from ${IN}\n#include \"platform/resources.h\"\nnamespace {\nconst unsigned char kData[${_size} + 1] = {\n${_bytes}0};\nstruct Registrar {\n    Registrar() { vexo::RegisterResource(\"${TYPE}\", ${ID}, kData, ${_size}); }\n} registrar;\n}  // namespace\n")
