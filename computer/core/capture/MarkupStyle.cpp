/*
 * Turns stored screenshot settings into a usable colour, size, text look and tool, and turns
 * colours and sizes back into stored text. Parsing reports unreadable text as an empty optional,
 * and only the functions that take the settings put defaults in its place. A colour is held either
 * as a swatch index or as three bytes, and the swatch tables are consulted when it is read.
 * Dimensions such as text size are not stored but derived from the stroke through shared anchor
 * values.
 */
#include "computer/core/capture/MarkupStyle.h"

#include "core/time/Saturating.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace ov::computer {

namespace {

// Undoes the sRGB transfer curve, because luminance weights apply to linear light and not to the
// encoded channel.
double linear(double channel) noexcept {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// Two straight lines through a at stroke 2, b at 4 and c at 7, the strokes of small, medium and
// large. The outer lines carry on beyond the anchors: for 14, 20 and 32, stroke 3 gives 17, stroke
// 1 gives 11 and stroke 10 gives 44.
double throughAnchors(double stroke, double a, double b, double c) noexcept {
    return stroke <= 4 ? a + (stroke - 2) * (b - a) / 2 : b + (stroke - 4) * (c - b) / 3;
}

// Indexed by the value of MarkupTool, so the order must match the enumerators. The letters must be
// upper case, since the lookup folds the typed key to upper case first.
constexpr std::array<char, 10> toolKeys{'V', 'A', 'T', 'R', 'O', 'L', 'P', 'H', 'B', 'N'};

} // namespace

double MarkRGBA::luminance() const noexcept {
    return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

MarkRGBA MarkRGBA::contrast() const noexcept {
    return luminance() > 0.5 ? MarkRGBA{0, 0, 0, 0.5} : MarkRGBA{1, 1, 1, 0.7};
}

// Clamping happens on reading, not on construction, so an index of 12 is kept as given but shows
// and stores as the last swatch, 7.
std::size_t MarkColour::swatchIndex(std::int64_t index) noexcept {
    return static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, swatchCount - 1));
}

MarkColour MarkColour::of(std::uint8_t red, std::uint8_t green, std::uint8_t blue) noexcept {
    const std::uint32_t hex = (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | blue;
    const auto found = std::ranges::find(swatchHex, hex);
    return found == swatchHex.end() ? custom(red, green, blue) : swatch(found - swatchHex.begin());
}

std::optional<MarkColour> MarkColour::fromStored(std::string_view stored) {
    if (const auto named = std::ranges::find(swatchNames, stored); named != swatchNames.end()) {
        return swatch(named - swatchNames.begin());
    }
    // The digits are checked here because the result of from_chars below is not. Six hex digits
    // reach at most 0xFFFFFF, so the value cannot overflow. Swatch names match only in lower case,
    // and "#FF3B30" stays a custom colour although the red swatch has the same shade.
    if (stored.size() != 7 || stored[0] != '#' ||
        !std::all_of(stored.begin() + 1, stored.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    std::from_chars(stored.data() + 1, stored.data() + stored.size(), value, 16);
    return custom(static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                  static_cast<std::uint8_t>(value));
}

MarkRGBA MarkColour::rgba() const noexcept {
    std::uint32_t hex = 0;
    if (const auto* index = std::get_if<std::int64_t>(&value_)) {
        hex = swatchHex[swatchIndex(*index)];
    } else {
        const auto& c = std::get<Custom>(value_);
        hex = (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
    }
    return {static_cast<double>((hex >> 16) & 0xFF) / 255, static_cast<double>((hex >> 8) & 0xFF) / 255,
            static_cast<double>(hex & 0xFF) / 255, 1};
}

std::string MarkColour::stored() const {
    if (const auto* index = std::get_if<std::int64_t>(&value_)) {
        return std::string(swatchNames[swatchIndex(*index)]);
    }
    const auto& c = std::get<Custom>(value_);
    // Two padded digits per channel keep the text at the seven characters that fromStored demands.
    return fmt::format("#{:02X}{:02X}{:02X}", c.red, c.green, c.blue);
}

std::optional<MarkSize> MarkSize::fromStored(std::string_view stored) {
    if (stored == "small") {
        return small;
    }
    if (stored == "medium") {
        return medium;
    }
    if (stored == "large") {
        return large;
    }
    double value = 0;
    const auto* end = stored.data() + stored.size();
    const auto [stop, error] = std::from_chars(stored.data(), end, value);
    // The whole text must be a number, so "4pt" is refused. from_chars also accepts "inf" and
    // "nan", hence the finite check. A finite value out of range is not refused but clamped by the
    // constructor: "12" becomes 10.
    if (stored.empty() || error != std::errc{} || stop != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return MarkSize(value);
}

std::string MarkSize::stored() const {
    // The cast loses nothing, as the constructor leaves only whole strokes. A size read from
    // "small" is written as "2", which reads back as an equal size.
    return std::to_string(static_cast<std::int64_t>(stroke_));
}

double MarkSize::textSize() const noexcept {
    return throughAnchors(stroke_, 14, 20, 32);
}
double MarkSize::highlighterWidth() const noexcept {
    return throughAnchors(stroke_, 12, 20, 32);
}
double MarkSize::badgeDiameter() const noexcept {
    return throughAnchors(stroke_, 20, 28, 40);
}
std::int64_t MarkSize::pixelBlock() const noexcept {
    return saturatingInt64(throughAnchors(stroke_, 12, 18, 26));
}

char key(MarkupTool tool) noexcept {
    return toolKeys[static_cast<std::size_t>(tool)];
}

std::optional<MarkupTool> markupTool(char key) noexcept {
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    const auto upper = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
    const auto found = std::ranges::find(toolKeys, upper);
    return found == toolKeys.end() ? std::nullopt
                                   : std::optional<MarkupTool>(static_cast<MarkupTool>(found - toolKeys.begin()));
}

MarkupStyle markupStyle(const ScreenshotSettings& settings) {
    // The parts fall back separately, so an unreadable colour does not discard a valid size or
    // text look.
    return {MarkColour::fromStored(settings.markColour).value_or(MarkColour::swatch(0)),
            MarkSize::fromStored(settings.markSize).value_or(MarkSize::medium),
            fromToken<TextLook>(settings.textLook).value_or(TextLook::plain)};
}

MarkupTool markupShapeTool(const ScreenshotSettings& settings) {
    const auto tool = fromToken<MarkupTool>(settings.shapeTool);
    // A known tool that is not a shape, such as "text", falls back as well.
    return tool && isShape(*tool) ? *tool : MarkupTool::rectangle;
}

} // namespace ov::computer
