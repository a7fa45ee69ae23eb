#pragma once

#include "core/peer/ComputerPlatform.h"
#include "core/updates/ComputerRoleAvailability.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// Texts many screens share: button titles, "or", nouns for a computer, the program's name, and the
/// fallbacks for a computer without a name. Every call looks its text up again.
namespace CommonWording {

std::string appName();
/// Where Install for This User puts the program, as a person reads it: the "orvane" folder of the
/// user's data folder ($XDG_DATA_HOME where that is an absolute path, else ~/.local/share), the
/// home folder written as "~".
std::string installedPlace();
std::string continueTitle();
std::string backTitle();
std::string doneTitle();
std::string cancelTitle();
std::string quitTitle();
std::string resetTitle();
std::string forgetTitle();
std::string shareTitle();
std::string testAgainTitle();
std::string testNowTitle();
std::string retryTitle();
std::string tryAgainTitle();
std::string stopTitle();
std::string onTitle();
std::string offTitle();
std::string closeTitle();
std::string notNowTitle();
std::string switchTitle();
std::string installedStatus();
std::string notInstalledStatus();
std::string removeActionTitle();
std::string removeTitle();
std::string openSystemSettingsTitle();
std::string openSystemPreferencesTitle();
std::string openTitle(SettingsAppStyle style);
std::string openNetworkSettingsTitle();
std::string settingsMenuTitle();
std::string settingsTitle();
std::string quitAppTitle();
std::string recommendedTitle();
std::string automaticTitle();
std::string noValue();
std::string checkForUpdatesTitle();
std::string installUpdateTitle();
std::string arrangeDisplaysTitle();
std::string quitAndReopenTitle();
std::string standardTitle();
std::string allowedTitle();
std::string orDivider();
std::string reconnectingStatus();
/// The computer's name inside a sentence, or the words for it when it has none.
std::string yourComputer(const std::optional<std::string>& name = std::nullopt);
/// The same at the start of a sentence.
std::string yourComputerStart(const std::optional<std::string>& name = std::nullopt);
/// A computer as it named itself (its name as accepted when it came in, so never raw) inside a
/// sentence: the name, or "your computer" for one that stated no name a person could read.
std::string computerName(std::string_view stated);
/// The same at a sentence's start or as a title ("Your computer").
std::string computerNameStart(std::string_view stated);
/// The same as a title in a narrow place: at most 32 characters, a longer name cut with an ellipsis.
std::string shortComputerName(std::string_view stated);
/// The name itself when present, even empty; the words for the other computer only when absent.
std::string otherComputer(const std::optional<std::string>& name);
std::string deleteQuestion(const std::string& name);
std::string computerNoun(std::optional<ComputerPlatform> platform);
/// "1 computer", "2 computers": the count in the presentation language's plural form.
std::string computerCount(std::int64_t count);
/// Not a text: the platform every entry shares; none for an empty list, differing or absent entries.
std::optional<ComputerPlatform> sharedPlatform(const std::vector<std::optional<ComputerPlatform>>& platforms);
/// Each text in curly double quotes, joined as the presentation language joins a list.
std::string quotedList(const std::vector<std::string>& texts);

std::vector<std::string_view> keys();

} // namespace CommonWording

} // namespace ov
