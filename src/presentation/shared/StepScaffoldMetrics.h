#pragma once

namespace ov::presentation {

/// The layout of an onboarding step page, in points: the window's content size and the spaces
/// between hero, title, message, body and footer.
namespace StepScaffoldMetrics {

inline constexpr double windowWidth = 780;
inline constexpr double windowHeight = 560;
inline constexpr double heroTop = 84;
inline constexpr double titleTop = 98;
inline constexpr double heroToTitle = 32;
inline constexpr double titleToMessage = 11;
inline constexpr double messageSize = 14;
inline constexpr double messageLineSpacing = 3.5;
inline constexpr double messageToContent = 30;
inline constexpr double titleToContent = 23;
inline constexpr double footerSide = 28;
inline constexpr double footerBottom = 24;
inline constexpr double scrollToFooter = 20;
inline constexpr double linkToFooter = 14;
inline constexpr double backLabelWidth = 43;
inline constexpr double primaryLabelWidth = 72;

} // namespace StepScaffoldMetrics

} // namespace ov::presentation
