#pragma once

#include "core/display/PixelSize.h"
#include "core/format/CodecKind.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ov::video {

/// What a sequence parameter set declares that the display checks: the picture size after cropping,
/// the profile and the level.
struct SequenceFacts {
    PixelSize dimensions;
    std::uint32_t profile = 0;
    std::uint32_t level = 0;
    friend bool operator==(const SequenceFacts&, const SequenceFacts&) = default;
};

namespace ParameterSetFacts {

/// NAL unit types of sequence parameter sets.
constexpr std::uint8_t h264SequenceType = 7;
constexpr std::uint8_t h264PictureType = 8;
constexpr std::uint8_t hevcVideoType = 32;
constexpr std::uint8_t hevcSequenceType = 33;
constexpr std::uint8_t hevcPictureType = 34;

/// The NAL unit type of a unit of the codec; none for an empty unit.
std::optional<std::uint8_t> unitType(CompressedCodec codec, std::span<const std::uint8_t> unit) noexcept;
/// The facts of an H.264 or HEVC sequence parameter set (a whole NAL unit with its header); none
/// when the unit is not one or ends early.
std::optional<SequenceFacts> sequenceFacts(CompressedCodec codec, std::span<const std::uint8_t> unit);
/// The facts of the first sequence parameter set among the units.
std::optional<SequenceFacts> sequenceFacts(CompressedCodec codec, const std::vector<std::vector<std::uint8_t>>& units);

} // namespace ParameterSetFacts

} // namespace ov::video
