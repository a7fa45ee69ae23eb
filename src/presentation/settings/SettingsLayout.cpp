/*
 * Works out the height of each settings page by adding fixed amounts for optional rows, list rows
 * and estimated caption lines. Where a function takes character counts or texts, it estimates
 * further lines as (n - 1) / width in whole numbers, so an exactly full line does not count as
 * two. First lines are already part of the base amounts, and only lines beyond them add height.
 */
#include "presentation/settings/SettingsLayout.h"

#include "text/IcuText.h"

#include <algorithm>
#include <string_view>

namespace ov::presentation::SettingsLayout::TabHeight {

namespace {

// Keeps a caption shorter than the room already reserved from making the page smaller.
std::int64_t atLeastZero(std::int64_t value) {
    return std::max<std::int64_t>(value, 0);
}

double flag(bool on, double height) {
    return on ? height : 0;
}

/// The modifier-key and arrow-key symbols, which take the room of two characters: ⌃⌥⇧⌘←→↑↓.
constexpr std::string_view keySymbols[] = {"\u2303", "\u2325", "\u21E7", "\u2318",
                                           "\u2190", "\u2192", "\u2191", "\u2193"};

// A byte search finds whole symbols only, because in UTF-8 no character's encoding begins inside
// another's.
std::int64_t keySymbolCount(std::string_view line) {
    // Each symbol is a character of its own: none of them combines with a neighbour.
    std::int64_t count = 0;
    for (const auto symbol : keySymbols) {
        for (auto at = line.find(symbol); at != std::string_view::npos; at = line.find(symbol, at + symbol.size())) {
            ++count;
        }
    }
    return count;
}

} // namespace

std::int64_t characterCount(const std::string& text) {
    return icutext::graphemeCount(text);
}

double displayTab(bool showsDisplay, bool hasSmoothnessHint, bool hasShareLine,
                  std::optional<std::int64_t> shareOfferCaptionLines, bool hasTouchRow, bool hasScreenUseRow,
                  std::int64_t mirrorScreenRows, bool hasMirrorMaster) {
    double height = display + flag(showsDisplay, 68) + flag(hasSmoothnessHint, 17) + flag(hasShareLine, 17);
    if (shareOfferCaptionLines) {
        // The 121 points cover up to three caption lines; five lines give 121 + 14 * 2 = 149.
        height += 121 + 14 * static_cast<double>(atLeastZero(*shareOfferCaptionLines - 3));
    }
    return height + flag(hasTouchRow, 63) + flag(hasScreenUseRow, 62) + 34.5 * static_cast<double>(mirrorScreenRows) +
           flag(hasMirrorMaster, 28);
}

double soundTab(std::int64_t captionLines, std::optional<std::int64_t> microphoneCaptionLines, bool hasDeviceStatus) {
    // `sound` includes one caption line, so three lines give 202 + 14 * 2 = 230.
    double height = sound + 14 * static_cast<double>(atLeastZero(captionLines - 1));
    if (microphoneCaptionLines) {
        height += 31 + 14 * static_cast<double>(atLeastZero(*microphoneCaptionLines - 1));
    }
    return height + flag(hasDeviceStatus, 14);
}

double cameraTab(std::int64_t captionLines, std::int64_t extensionLines) {
    return camera + 14 * static_cast<double>(atLeastZero(captionLines - 1)) +
           14 * static_cast<double>(atLeastZero(extensionLines - 1));
}

// With the Thunderbolt switch as the only extra, the sum is 404 + 54 = 458, the value of
// `connection`.
double connectionTab(bool showsDisplay, bool showsThunderboltSwitch, bool hasSuggestion, bool hasHint) {
    return 404 + flag(showsDisplay, 50) + flag(showsThunderboltSwitch, 54) + flag(hasSuggestion, 44) +
           flag(hasHint, 22);
}

double permissionsTab(const std::vector<std::string>& captions, bool hasFooter) {
    std::int64_t extraLines = 0;
    for (const auto& caption : captions) {
        const auto characters = characterCount(caption);
        if (characters > 0) {
            // 55 characters add no line, 56 add one and 111 add two. An empty caption adds none
            // but still counts as a row in the sum below.
            extraLines += (characters - 1) / 55;
        }
    }
    return 48 + 54 * static_cast<double>(captions.size()) + 15 * static_cast<double>(extraLines) + flag(hasFooter, 30);
}

double toolboxTab(std::int64_t rows, std::int64_t fieldRows, const std::vector<std::string>& fieldCaptions,
                  const std::vector<std::string>& captions, const std::vector<std::string>& buttonCaptions) {
    double height = 347 + 37 * static_cast<double>(rows) + 20.5 * static_cast<double>(fieldRows) +
                    captionHeight(fieldCaptions, 13) + captionHeight(captions, 16);
    for (const auto& caption : buttonCaptions) {
        height += 16 + 14 * static_cast<double>(atLeastZero((characterCount(caption) - 1) / 76));
    }
    return height;
}

double remoteTab(const std::vector<RemoteLine>& statusLines, std::int64_t deviceRows) {
    double height = 476;
    for (const auto& line : statusLines) {
        // A button leaves less room for text, so the line wraps at 76 characters instead of 90.
        // With 80 characters, a line with a button takes 46 + 14 = 60 and one without takes 38.
        height += line.hasButton ? 46 + 14 * static_cast<double>(atLeastZero((line.characters - 1) / 76))
                                 : 38 + 14 * static_cast<double>(atLeastZero((line.characters - 1) / 90));
    }
    // An empty device list still takes 28 points.
    return height + (deviceRows != 0 ? 50 * static_cast<double>(deviceRows) : 28);
}

double aboutTab(bool hasStatusLine, bool hasAction, bool hasReview) {
    return 283 + flag(hasStatusLine, 24) + flag(hasAction, 34) + flag(hasReview, 28);
}

double captionHeight(const std::vector<std::string>& captions, double firstLine) {
    std::int64_t rows = 0;
    for (const auto& caption : captions) {
        std::string_view rest = caption;
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            // Blank lines between line feeds add no height.
            if (line.empty()) {
                continue;
            }
            const auto width = icutext::graphemeCount(line) + keySymbolCount(line);
            // Symbols are counted once as characters and once more here, so 70 characters with 6
            // symbols among them have width 76 and take two rows.
            rows += 1 + (width - 1) / 75;
        }
    }
    const auto count = static_cast<std::int64_t>(captions.size());
    // One caption of two rows with a `firstLine` of 16 gives 16 + 13 * (2 - 1) = 29.
    return firstLine * static_cast<double>(count) + 13 * static_cast<double>(rows - count);
}

} // namespace ov::presentation::SettingsLayout::TabHeight
