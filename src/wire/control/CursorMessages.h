#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "wire/framing/MessageKind.h"

namespace ov::wire {

class ObjectFields;
class FieldReader;

/// The computer's cursor image (a PNG) with its pixel size, the size it is drawn at in
/// millionths of the picture, and its hot spot in millionths of its own size.
struct CursorShape {
    static constexpr MessageKind kind = MessageKind::cursorShape;
    static constexpr std::uint32_t maximumPixelDimension = 512;
    static constexpr std::uint32_t unit = 1'000'000;
    /// The longest Base64 text of "image" a reader takes.
    static constexpr std::size_t maximumImageTextBytes = 2'097'152;

    std::vector<std::uint8_t> image;
    std::uint32_t pixelWidth = 0;
    std::uint32_t pixelHeight = 0;
    std::uint32_t widthMillionths = 0;
    std::uint32_t heightMillionths = 0;
    std::uint32_t hotspotXMillionths = 0;
    std::uint32_t hotspotYMillionths = 0;

    /// Throws the `WireError` its own reader would throw instead of writing a shape the
    /// display refuses (an image that is no PNG, a size or hot spot out of range).
    void write(ObjectFields& fields) const;
    static CursorShape read(FieldReader& reader);
    friend bool operator==(const CursorShape&, const CursorShape&) = default;
};

/// Where the cursor's hot spot is in the picture, or that it is hidden.
struct CursorPlacement {
    struct Visible {
        std::uint32_t xMillionths = 0;
        std::uint32_t yMillionths = 0;
        friend constexpr bool operator==(const Visible&, const Visible&) = default;
    };
    struct Hidden {
        friend constexpr bool operator==(const Hidden&, const Hidden&) = default;
    };
    std::variant<Visible, Hidden> value{Hidden{}};

    static constexpr CursorPlacement visible(std::uint32_t x, std::uint32_t y) noexcept { return {Visible{x, y}}; }
    static constexpr CursorPlacement hidden() noexcept { return {Hidden{}}; }
    friend constexpr bool operator==(const CursorPlacement&, const CursorPlacement&) = default;
};

struct CursorPosition {
    static constexpr MessageKind kind = MessageKind::cursorPosition;
    std::uint64_t sequence = 0;
    CursorPlacement placement = CursorPlacement::hidden();
    /// Nanoseconds of the computer's monotonic clock; 0 is not an instant on the wire.
    std::optional<std::uint64_t> sampled;

    /// Throws `valueOutOfRange` ("sampled") for a sample instant of 0, which a reader would take
    /// for none, and for a position beyond 1,000,000, which it would refuse.
    void write(ObjectFields& fields) const;
    static CursorPosition read(FieldReader& reader);
    friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

}  // namespace ov::wire
