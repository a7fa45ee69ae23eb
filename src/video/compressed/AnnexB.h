#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ov::video {

/// Conversions between the start-code form of H.264 and HEVC streams (files, the ffmpeg command line)
/// and the wire's form: parameter sets apart, the access unit's NAL units each behind a big-endian
/// length. The test computer cuts files with it and tests read encoder output back with it.
namespace AnnexB {

/// The NAL units of a start-code stream, without their start codes (empty units are skipped).
std::vector<std::span<const std::uint8_t>> nalUnits(std::span<const std::uint8_t> stream);

/// One H.264 access unit in the wire's form.
struct H264AccessUnit {
    /// The SPS and PPS that came with it, in stream order.
    std::vector<std::vector<std::uint8_t>> parameterSets;
    /// Every other NAL unit but access-unit delimiters, each behind a 4-byte big-endian length.
    std::vector<std::uint8_t> lengthPrefixed;
    /// Holds an IDR slice: decodes without earlier pictures.
    bool isIDR = false;
};

/// Cuts an H.264 start-code stream into access units (a new one begins at a delimiter, parameter
/// set or SEI after a slice, or at a slice whose first macroblock is 0 after a slice).
std::vector<H264AccessUnit> cutH264(std::span<const std::uint8_t> stream);

/// A length-prefixed access unit back in start-code form; empty when a length runs past the end.
std::vector<std::uint8_t> fromLengthPrefixed(std::span<const std::uint8_t> accessUnit, std::uint8_t unitLengthSize);

/// Appends a start code and the unit.
void appendWithStartCode(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> unit);

} // namespace AnnexB

} // namespace ov::video
