# Writes OUT: a C++ source holding the bytes of the file IN as `kovraKeccakModule`, so the program
# carries its Keccak module inside itself (an update that replaces the executable replaces both).
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}" "// Generated from libkovra_keccak.so by core/KeccakModule/Embed.cmake.\n#include <cstddef>\n\nnamespace kovra {\nextern const unsigned char kovraKeccakModule[];\nextern const std::size_t kovraKeccakModuleSize;\nconst unsigned char kovraKeccakModule[] = {\n${bytes}\n};\nconst std::size_t kovraKeccakModuleSize = ${size};\n} // namespace kovra\n")
