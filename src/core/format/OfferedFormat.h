/*
 * Holds a picture format as exactly one of two alternatives, an uncompressed layout or a codec, in
 * a single variant. The factories fix the alternative and no setter changes it. The accessors and
 * the hash then branch on whichever alternative is held, so a caller can ask for either side and
 * get none for the other.
 */
#pragma once

#include "core/common/HashCombine.h"
#include "core/format/CodecKind.h"
#include "core/format/PixelLayout.h"

#include <optional>
#include <variant>

namespace ov {

/// One picture format a display can take: uncompressed in a pixel layout, or compressed with a codec.
class OfferedFormat {
public:
    static constexpr OfferedFormat raw(PixelLayout layout) noexcept { return OfferedFormat(layout); }
    static constexpr OfferedFormat compressed(CompressedCodec codec) noexcept { return OfferedFormat(codec); }

    constexpr CodecKind codec() const noexcept {
        if (const auto* codec = std::get_if<CompressedCodec>(&format_)) {
            return codecKind(*codec);
        }
        return CodecKind::raw;
    }
    constexpr bool isRaw() const noexcept { return std::holds_alternative<PixelLayout>(format_); }
    constexpr std::optional<PixelLayout> pixelLayout() const noexcept {
        if (const auto* layout = std::get_if<PixelLayout>(&format_)) {
            return *layout;
        }
        return std::nullopt;
    }
    constexpr std::optional<CompressedCodec> compressedCodec() const noexcept {
        if (const auto* codec = std::get_if<CompressedCodec>(&format_)) {
            return *codec;
        }
        return std::nullopt;
    }

    friend constexpr bool operator==(const OfferedFormat&, const OfferedFormat&) = default;

private:
    // Private, so a value comes from `raw` or `compressed`, or by copying one; there is no
    // default, formatless state.
    constexpr explicit OfferedFormat(PixelLayout layout) noexcept : format_(layout) {}
    constexpr explicit OfferedFormat(CompressedCodec codec) noexcept : format_(codec) {}

    std::variant<PixelLayout, CompressedCodec> format_;
};

} // namespace ov

template <>
struct std::hash<ov::OfferedFormat> {
    // The leading 0 or 1 mixes the held alternative into the hash, since a layout and a codec may
    // share the same underlying number.
    std::size_t operator()(const ov::OfferedFormat& format) const noexcept {
        if (const auto layout = format.pixelLayout()) {
            return ov::hashValues(0, *layout);
        }
        // No layout means the variant holds a codec, so this optional has a value.
        return ov::hashValues(1, *format.compressedCodec());
    }
};
