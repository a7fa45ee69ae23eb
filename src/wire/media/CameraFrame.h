#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "wire/media/FrameHeader.h"

namespace ov::wire {

/// The parameter sets of a compressed frame, each as a 16-bit little-endian length and
/// its bytes, back to back.
struct ParameterSetSection {
    static constexpr std::size_t lengthPrefixSize = 2;
    static constexpr std::size_t maximumSetLength = 65535;

    struct Range {
        std::size_t offset = 0;
        std::size_t length = 0;
        friend constexpr bool operator==(const Range&, const Range&) = default;
    };

    static std::size_t encodedLength(std::span<const std::size_t> setLengths) noexcept;
    /// 1 to 16 sets of 1 to 65,535 bytes each, else `invalidParameterSets`.
    static std::vector<std::uint8_t> encode(const std::vector<std::vector<std::uint8_t>>& sets);
    /// Where each set's bytes lie (without their prefixes); the section must hold exactly
    /// `expectedCount` well-formed sets.
    static std::vector<Range> ranges(std::span<const std::uint8_t> section, std::uint8_t expectedCount);
    /// Checks the same without building the list.
    static void check(std::span<const std::uint8_t> section, std::uint8_t expectedCount);
};

/// One camera picture: a compressed H.264 header, its parameter sets and its access unit.
/// The views point into the bytes it was decoded from.
struct CameraFrame {
    static constexpr std::uint32_t maximumBodyLength = 2'097'152;

    FrameHeader header;
    CompressedPicture picture;
    std::span<const std::uint8_t> parameterSets;
    std::span<const std::uint8_t> accessUnit;

    /// Decodes one whole `cameraFrame` body.
    explicit CameraFrame(std::span<const std::uint8_t> body);
};

/// Gathers a camera frame body that arrives in pieces; empty between frames.
struct CameraFrameGathering {
    std::vector<std::uint8_t> body;

    /// Takes bytes from `input` at `position` (advanced in place) toward a body of `length`
    /// bytes; when complete, decodes it and calls `handler(const CameraFrame&)`. Returns true
    /// when a frame was handed over. The frame's views are valid only inside the handler.
    template <class Handler>
    bool gather(std::size_t length, std::span<const std::uint8_t> input, std::size_t& position, Handler&& handler) {
        const std::size_t left = input.size() - position;
        if (body.empty() && left >= length) {
            const auto whole = input.subspan(position, length);
            position += length;
            handler(CameraFrame(whole));
            return true;
        }
        if (body.empty()) {
            body.reserve(length);
        }
        const std::size_t take = std::min(left, length - body.size());
        body.insert(body.end(), input.begin() + static_cast<std::ptrdiff_t>(position),
                    input.begin() + static_cast<std::ptrdiff_t>(position + take));
        position += take;
        if (body.size() < length) {
            return false;
        }
        struct Clear {
            std::vector<std::uint8_t>& b;
            ~Clear() { b.clear(); }
        } clear{body};
        handler(CameraFrame(body));
        return true;
    }
};

}  // namespace ov::wire
