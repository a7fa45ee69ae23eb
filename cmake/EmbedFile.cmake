# Writes OUTPUT, a C++ source defining SYMBOL (an orvane_embedded_file, see orvane_embedded_files in
# Orvane.cmake) with the bytes of INPUT as one string literal, 64 bytes a line, when CMake configures
# the build. Only the file's name is written, never its path, so the source reads the same in every
# clone; a source whose bytes did not change is left as it is, so nothing compiles again.
file(READ ${INPUT} hex HEX)
file(SIZE ${INPUT} size)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
# 64 escaped bytes (256 characters) to a line.
string(REPEAT "...." 64 line)
string(REGEX REPLACE "(${line})" "\\1\"\n    \"" escaped "${escaped}")
get_filename_component(input_name ${INPUT} NAME)
file(WRITE ${OUTPUT}.new "// Generated from ${input_name}: its ${size} bytes.
#include \"EmbeddedFiles.h\"
namespace {
const unsigned char bytes[] =
    \"${escaped}\";
} // namespace
extern \"C\" const orvane_embedded_file ${SYMBOL}{bytes, sizeof bytes - 1};
")
configure_file(${OUTPUT}.new ${OUTPUT} COPYONLY)
file(REMOVE ${OUTPUT}.new)
