#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/settings/ScreenshotSettings.h"
#include "core/time/Saturating.h"

#include <algorithm>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ov::computer {

/// A colour with channels from 0 to 1.
struct MarkRGBA {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    /// The relative luminance; alpha plays no part.
    double luminance() const noexcept;
    /// A colour that stands out on this one.
    MarkRGBA contrast() const noexcept;

    friend bool operator==(const MarkRGBA&, const MarkRGBA&) = default;
};

/// A mark's colour: one of eight named swatches, or any opaque colour. A swatch never equals a
/// custom colour, even of the same shade.
class MarkColour {
public:
    struct Custom {
        std::uint8_t red = 0;
        std::uint8_t green = 0;
        std::uint8_t blue = 0;

        friend bool operator==(const Custom&, const Custom&) = default;
    };

    static constexpr std::int64_t swatchCount = 8;
    static constexpr std::array<std::string_view, 8> swatchNames{"red",    "orange", "yellow", "green",
                                                                 "blue",   "purple", "black",  "white"};
    static constexpr std::array<std::uint32_t, 8> swatchHex{0xFF3B30, 0xFF9500, 0xFFCC00, 0x34C759,
                                                            0x007AFF, 0xAF52DE, 0x000000, 0xFFFFFF};

    static MarkColour swatch(std::int64_t index) noexcept { return MarkColour(index); }
    static MarkColour custom(std::uint8_t red, std::uint8_t green, std::uint8_t blue) noexcept {
        return MarkColour(Custom{red, green, blue});
    }
    /// The swatch of exactly that colour, else a custom colour.
    static MarkColour of(std::uint8_t red, std::uint8_t green, std::uint8_t blue) noexcept;
    /// A swatch name, or "#RRGGBB" (any case) as a custom colour.
    static std::optional<MarkColour> fromStored(std::string_view stored);

    MarkRGBA rgba() const noexcept;
    std::string stored() const;

    friend bool operator==(const MarkColour&, const MarkColour&) = default;

private:
    explicit MarkColour(std::variant<std::int64_t, Custom> value) : value_(value) {}
    /// The swatch index clamped into the table.
    static std::size_t swatchIndex(std::int64_t index) noexcept;

    std::variant<std::int64_t, Custom> value_;
};

/// A mark's stroke in whole points from 1 to 10, and the sizes that follow from it.
class MarkSize {
public:
    static const MarkSize small;
    static const MarkSize medium;
    static const MarkSize large;

    /// Rounded (halves away from zero) and kept within 1...10; not a number gives 1.
    constexpr explicit MarkSize(double stroke) noexcept
        : stroke_(stroke != stroke ? 1.0
                                   : static_cast<double>(std::clamp<std::int64_t>(saturatingInt64(stroke), 1, 10))) {}
    static std::optional<MarkSize> fromStored(std::string_view stored);

    double stroke() const noexcept { return stroke_; }
    std::string stored() const;
    double textSize() const noexcept;
    double highlighterWidth() const noexcept;
    double badgeDiameter() const noexcept;
    std::int64_t pixelBlock() const noexcept;

    friend bool operator==(const MarkSize&, const MarkSize&) = default;

private:
    double stroke_ = 4;
};

inline constexpr MarkSize MarkSize::small{2};
inline constexpr MarkSize MarkSize::medium{4};
inline constexpr MarkSize MarkSize::large{7};

enum class TextLook : std::uint8_t { plain, outlined, label };

enum class MarkupTool : std::uint8_t { select, arrow, text, rectangle, oval, line, pencil, highlighter, pixelate, steps };

/// The key that selects the tool.
char key(MarkupTool tool) noexcept;
/// The tool of a key, whatever its case.
std::optional<MarkupTool> markupTool(char key) noexcept;
constexpr bool isShape(MarkupTool tool) noexcept {
    return tool == MarkupTool::rectangle || tool == MarkupTool::oval || tool == MarkupTool::line;
}

struct MarkupStyle {
    MarkColour colour = MarkColour::swatch(0);
    MarkSize size = MarkSize::medium;
    TextLook textLook = TextLook::plain;

    friend bool operator==(const MarkupStyle&, const MarkupStyle&) = default;
};

/// The style the settings hold, each unreadable part at its default.
MarkupStyle markupStyle(const ScreenshotSettings& settings);
/// The shape tool the settings hold; the rectangle when they name no shape.
MarkupTool markupShapeTool(const ScreenshotSettings& settings);

} // namespace ov::computer

template <> struct ov::EnumTokens<ov::computer::TextLook> {
    static constexpr std::array<std::string_view, 3> tokens{"plain", "outlined", "label"};
};
template <> struct ov::EnumTokens<ov::computer::MarkupTool> {
    static constexpr std::array<std::string_view, 10> tokens{"select", "arrow",  "text",   "rectangle",   "oval",
                                                             "line",   "pencil", "highlighter", "pixelate", "steps"};
};
