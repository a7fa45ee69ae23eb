#pragma once

#include "core/link/SpeedTest.h"
#include "core/time/WallClockDate.h"
#include "text/ValueFormat.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// Titles, details, failure messages and the history line of the link speed test. Dates are told
/// apart by calendar day in `timeZone` (an Olson identifier; empty for this machine's).
namespace SpeedTestWording {

std::string runningTitle();
std::string durationCaption();
std::string testAgainLinkTitle();
std::string airDropLine();
/// The Wi-Fi hint, only for a test measured over Wi-Fi.
std::optional<std::string> airDropHint(const SpeedTestResult& result);
std::string notConnected(const std::string& name);
std::string title(const SpeedTestState& state);
std::string failureTitle(SpeedTestFailure failure);
std::optional<std::string> failureMessage(SpeedTestFailure failure, const std::optional<std::string>& touchDisplayName);
std::optional<std::string> detail(const SpeedTestState& state, WallClockDate now,
                                  const std::optional<std::string>& touchDisplayName, std::string_view timeZone,
                                  std::string_view locale);
ValueFormat::Readout readout(BitRate rate, std::string_view locale);
/// The link's name, the speed (sustained, else burst) and the median delay.
std::array<std::string, 3> resultParts(const SpeedTestResult& result, std::string_view locale);
std::string historyLine(const SpeedTestResult& result, WallClockDate now, std::string_view timeZone,
                        std::string_view locale);
std::string tested(WallClockDate at, WallClockDate now, std::string_view timeZone);

std::vector<std::string_view> keys();

} // namespace SpeedTestWording

} // namespace ov
