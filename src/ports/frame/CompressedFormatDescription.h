#pragma once

#include "core/display/PixelSize.h"
#include "core/format/CodecKind.h"
#include "wire/media/WireColourTags.h"

#include <cstdint>
#include <vector>

namespace ov {

/// What an undecoded H.264 or HEVC sample is: its codec, the picture size its parameter sets
/// declare, the parameter sets themselves (each one NAL unit without start code), the size of the
/// big-endian length before each NAL unit of the access unit, and the colour tags. Made once per
/// stream format and shared by every sample of it, so a decoder can tell a new format by identity.
struct CompressedFormatDescription {
    CompressedCodec codec = CompressedCodec::h264;
    PixelSize dimensions;
    std::vector<std::vector<std::uint8_t>> parameterSets;
    std::uint8_t unitLengthSize = 4;
    wire::WireColourTags colour;

    friend bool operator==(const CompressedFormatDescription&, const CompressedFormatDescription&) = default;
};

} // namespace ov
