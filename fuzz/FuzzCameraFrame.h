#pragma once
// How the camera frame target reads its input, shared with the seed writer: an 11-byte lead, then
// the bytes of the buffer as the device filled it.
//   byte 0     bits 0-1: the format (0 MJPEG, 1 YUYV, 2 NV12, 3 a format the converter does not
//              take); bit 2: full range; bit 3: the buffer has the decoder's padding to spare
//   bytes 1-4  the negotiated width and height (16 bits each, little-endian)
//   bytes 5-6  the bytes per line the device reported (0: none)
//   bytes 7-10 the raster asked for, each side taken modulo 257 (so at most 256; 0 is empty)

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ov::fuzzing {

struct CameraFrameInput {
    static constexpr std::size_t leadLength = 11;
    static constexpr std::uint32_t largestRasterSide = 256;

    std::uint8_t format = 0;
    bool fullRange = false;
    bool spare = false;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t bytesPerLine = 0;
    std::uint16_t rasterWidth = 0;
    std::uint16_t rasterHeight = 0;
    std::span<const std::uint8_t> bytes;

    static std::optional<CameraFrameInput> read(std::span<const std::uint8_t> input) {
        if (input.size() < leadLength) {
            return std::nullopt;
        }
        const auto le16 = [&](std::size_t at) {
            return static_cast<std::uint16_t>(input[at] | (input[at + 1] << 8U));
        };
        CameraFrameInput frame;
        frame.format = input[0] & 3U;
        frame.fullRange = (input[0] & 4U) != 0;
        frame.spare = (input[0] & 8U) != 0;
        frame.width = le16(1);
        frame.height = le16(3);
        frame.bytesPerLine = le16(5);
        frame.rasterWidth = static_cast<std::uint16_t>(le16(7) % (largestRasterSide + 1));
        frame.rasterHeight = static_cast<std::uint16_t>(le16(9) % (largestRasterSide + 1));
        frame.bytes = input.subspan(leadLength);
        return frame;
    }

    std::vector<std::uint8_t> encoded() const {
        const auto lead = (format & 3U) | (fullRange ? 4U : 0U) | (spare ? 8U : 0U);
        std::vector<std::uint8_t> out{static_cast<std::uint8_t>(lead)};
        for (const std::uint16_t value : {width, height, bytesPerLine, rasterWidth, rasterHeight}) {
            out.push_back(static_cast<std::uint8_t>(value & 0xFFU));
            out.push_back(static_cast<std::uint8_t>(value >> 8U));
        }
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    }
};

} // namespace ov::fuzzing
