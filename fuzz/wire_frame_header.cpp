// Feeds arbitrary bytes to the frame header reader and its extension area reader; a header
// that reads back must write back to the same fixed bytes and read again to the same value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "wire/media/CameraFrame.h"
#include "wire/media/FrameHeader.h"
#include "wire/text/WireError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ov::wire;
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        const DecodedFrameHeader decoded = FrameHeader::decode(bytes);
        const std::vector<std::uint8_t> again = decoded.header.encoded();
        if (!(FrameHeader::decode(again).header == decoded.header)) __builtin_trap();
        const std::size_t end = std::min(decoded.encodedLength, size);
        (void)FrameHeader::decodeTileInvalidation(bytes.subspan(FrameHeader::encodedLength, end - FrameHeader::encodedLength));
    } catch (const WireError&) {
    }
    try {
        const CameraFrame frame(bytes);
        (void)frame.accessUnit.size();
    } catch (const WireError&) {
    }
    if (size > 128) {
        try {
            (void)FrameHeader::decodeTileInvalidation(bytes.subspan(128));
        } catch (const WireError&) {
        }
    }
    return 0;
}
