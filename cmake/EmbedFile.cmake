# cmake -DINPUT=<file> -DOUTPUT=<source.cpp> -DNAMESPACE=<ns> -DNAME=<symbol> -P EmbedFile.cmake
#
# Writes a C++ source defining `std::span<std::uint8_t const> <ns>::<symbol>()`
# over the bytes of the input file.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
    "// Generated from ${INPUT}. Do not edit.\n"
    "#include <cstdint>\n#include <span>\n\n"
    "namespace ${NAMESPACE} {\n\n"
    "namespace {\nconstexpr std::uint8_t bytes[] = { ${bytes} };\n}\n\n"
    "std::span<std::uint8_t const> ${NAME}() { return bytes; }\n\n}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
