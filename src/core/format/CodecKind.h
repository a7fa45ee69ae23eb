/*
 * Names the codecs of picture streams in two enums, one with the raw stream and one without, and
 * converts between them. Every compressed codec has a CodecKind, while the way back gives nothing
 * for raw.
 */
#pragma once

#include "core/common/EnumTokens.h"

#include <optional>

namespace ov {

/// The codec of a compressed picture stream.
enum class CompressedCodec { hevc, h264 };

template <>
struct EnumTokens<CompressedCodec> {
    // The tokens stand in the order of the enumerators; keep both lists in step.
    static constexpr std::array<std::string_view, 2> tokens{"hevc", "h264"};
};

/// The codec of any picture stream; `raw` is the uncompressed stream.
enum class CodecKind { raw, hevc, h264 };

template <>
struct EnumTokens<CodecKind> {
    static constexpr std::array<std::string_view, 3> tokens{"raw", "hevc", "h264"};
};

constexpr bool isCompressed(CodecKind kind) noexcept { return kind != CodecKind::raw; }

constexpr std::optional<CompressedCodec> compressedCodec(CodecKind kind) noexcept {
    switch (kind) {
    case CodecKind::hevc: return CompressedCodec::hevc;
    case CodecKind::h264: return CompressedCodec::h264;
    case CodecKind::raw: break;
    }
    // Reached for raw, and for a value outside the enumerators.
    return std::nullopt;
}

constexpr CodecKind codecKind(CompressedCodec codec) noexcept {
    // Whatever is not hevc becomes h264, so a third codec would need its own branch here.
    return codec == CompressedCodec::hevc ? CodecKind::hevc : CodecKind::h264;
}

OV_DECLARE_STORED_ENUM(CompressedCodec);
OV_DECLARE_STORED_ENUM(CodecKind);

} // namespace ov
