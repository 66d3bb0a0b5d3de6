# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<function name> -P EmbedBytes.cmake
# Writes a C++ file whose function SYMBOL() answers the bytes of INPUT.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}. Do not edit.
#include <cstdint>
#include <span>

namespace {
constexpr std::uint8_t kBytes[] = {
    ${bytes}
};
}  // namespace

namespace plumora::app {
std::span<const std::uint8_t> ${SYMBOL}() { return kBytes; }
}  // namespace plumora::app
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
