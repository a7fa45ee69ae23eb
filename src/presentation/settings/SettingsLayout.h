#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov::presentation {

/// The fixed metrics of the settings window, in points: its content width, its outer inset and the
/// height of every tab's page. A height is a closed formula over which optional rows a page shows,
/// how many list rows it has and how many characters (grapheme clusters) its captions hold; no text
/// is laid out.
namespace SettingsLayout {

inline constexpr double width = 640;
inline constexpr double outerInset = 20;

namespace TabHeight {

inline constexpr double display = 387;
inline constexpr double connection = 458;
inline constexpr double sound = 202;
inline constexpr double camera = 194;
inline constexpr double advanced = 1268.5;
inline constexpr double advancedEncoderNote = 16;
inline constexpr double advancedAwaitingDisplay = 574.5;
inline constexpr double advancedOfTheDisplay = 426;
inline constexpr double advancedOfTheDisplayWithLayout = 628;
inline constexpr double about = 317;

/// One status line of the Remote tab.
struct RemoteLine {
    std::int64_t characters = 0;
    bool hasButton = false;
};

double displayTab(bool showsDisplay, bool hasSmoothnessHint, bool hasShareLine,
                  std::optional<std::int64_t> shareOfferCaptionLines, bool hasTouchRow, bool hasScreenUseRow,
                  std::int64_t mirrorScreenRows, bool hasMirrorMaster);
double soundTab(std::int64_t captionLines, std::optional<std::int64_t> microphoneCaptionLines, bool hasDeviceStatus);
double cameraTab(std::int64_t captionLines, std::int64_t extensionLines);
double connectionTab(bool showsDisplay, bool showsThunderboltSwitch, bool hasSuggestion, bool hasHint);
/// `captions` are UTF-8.
double permissionsTab(const std::vector<std::string>& captions, bool hasFooter);
double toolboxTab(std::int64_t rows, std::int64_t fieldRows, const std::vector<std::string>& fieldCaptions,
                  const std::vector<std::string>& captions, const std::vector<std::string>& buttonCaptions);
double remoteTab(const std::vector<RemoteLine>& statusLines, std::int64_t deviceRows);
double aboutTab(bool hasStatusLine, bool hasAction, bool hasReview);

/// The height of a list of captions: each caption's first row takes `firstLine`, every further row
/// (wrapped at 75 characters, a key symbol counting twice, or after a line feed) 13.
double captionHeight(const std::vector<std::string>& captions, double firstLine);
/// User-perceived characters of a UTF-8 text.
std::int64_t characterCount(const std::string& text);

} // namespace TabHeight

} // namespace SettingsLayout

} // namespace ov::presentation
