#pragma once

// The small enumerations in which the two roles talk about block-video tiles.

#include "core/common/EnumTokens.h"

namespace ov {

/// off: no tiles; layer: tiles travel beside the stream's video; full: the tiles carry the picture.
enum class TileLayerMode { off, layer, full };
/// The tier at which still tiles are settled; ordered, fast below better.
enum class TileTier { fast, better };
/// overlay: tiles shown above the stream's picture; picture: tiles are the stream's picture.
enum class TilePresentation { overlay, picture };
/// The one compression of tile bands.
enum class TileCompression { lz4 };

/// Why a stream does or does not use the BC7 tile layer.
enum class TileLayerReason {
    adopted,
    rasterNotLimited,
    notOffered,
    linkTooSlow,
    computerTooSlow,
    manualCodec,
    manualBC7,
    fullNotCarried,
    videoNotHEVC,
    levelNotLow,
    fullColour,
};

/// The reasons that say the BC7 pick itself was limited (by the display, the link or the computer).
constexpr bool limitsBC7Pick(TileLayerReason reason) noexcept {
    return reason == TileLayerReason::notOffered || reason == TileLayerReason::linkTooSlow ||
           reason == TileLayerReason::computerTooSlow || reason == TileLayerReason::fullNotCarried;
}

template <>
struct EnumTokens<TileLayerMode> {
    static constexpr std::array<std::string_view, 3> tokens{"off", "layer", "full"};
};
template <>
struct EnumTokens<TileTier> {
    static constexpr std::array<std::string_view, 2> tokens{"fast", "better"};
};
template <>
struct EnumTokens<TilePresentation> {
    static constexpr std::array<std::string_view, 2> tokens{"overlay", "picture"};
};
template <>
struct EnumTokens<TileCompression> {
    static constexpr std::array<std::string_view, 1> tokens{"lz4"};
};
template <>
struct EnumTokens<TileLayerReason> {
    static constexpr std::array<std::string_view, 11> tokens{
        "adopted",      "rasterNotLimited", "notOffered",   "linkTooSlow", "computerTooSlow", "manualCodec",
        "manualBC7",    "fullNotCarried",   "videoNotHEVC", "levelNotLow", "fullColour"};
};

OV_DECLARE_STORED_ENUM(TileLayerMode);
OV_DECLARE_STORED_ENUM(TileTier);
OV_DECLARE_STORED_ENUM(TilePresentation);
OV_DECLARE_STORED_ENUM(TileCompression);
OV_DECLARE_STORED_ENUM(TileLayerReason);

} // namespace ov
