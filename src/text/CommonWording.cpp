#include "text/CommonWording.h"

#include "core/peer/PeerNameCleaning.h"
#include "text/CommonWordingKey.h"
#include "text/IcuText.h"
#include "text/TextCatalog.h"

#include <cstdlib>
#include <string_view>

namespace ov::CommonWording {

namespace {

using Key = CommonWordingKey;

std::string text(Key key) { return TextCatalog::own().string(key); }

} // namespace

std::string appName() { return text(Key::appName); }

std::string installedPlace() {
    const char* home = std::getenv("HOME");
    const char* data = std::getenv("XDG_DATA_HOME");
    // The base directory specification: a relative value is invalid and ignored.
    const std::string place = data != nullptr && data[0] == '/' ? std::string(data) + "/orvane"
                              : home != nullptr && home[0] == '/' ? std::string(home) + "/.local/share/orvane"
                                                                  : std::string("~/.local/share/orvane");
    const std::string_view homeFolder = home != nullptr ? std::string_view(home) : std::string_view();
    if (homeFolder.size() > 1 && place.starts_with(homeFolder) && place.size() > homeFolder.size() &&
        place[homeFolder.size()] == '/') {
        return "~" + place.substr(homeFolder.size());
    }
    return place;
}
std::string continueTitle() { return text(Key::continueTitle); }
std::string backTitle() { return text(Key::back); }
std::string doneTitle() { return text(Key::done); }
std::string cancelTitle() { return text(Key::cancel); }
std::string quitTitle() { return text(Key::quit); }
std::string resetTitle() { return text(Key::reset); }
std::string forgetTitle() { return text(Key::forget); }
std::string shareTitle() { return text(Key::share); }
std::string testAgainTitle() { return text(Key::testAgain); }
std::string testNowTitle() { return text(Key::testNow); }
std::string retryTitle() { return text(Key::retry); }
std::string tryAgainTitle() { return text(Key::tryAgain); }
std::string stopTitle() { return text(Key::stop); }
std::string onTitle() { return text(Key::on); }
std::string offTitle() { return text(Key::off); }
std::string closeTitle() { return text(Key::close); }
std::string notNowTitle() { return text(Key::notNow); }
std::string switchTitle() { return text(Key::switchTitle); }
std::string installedStatus() { return text(Key::installed); }
std::string notInstalledStatus() { return text(Key::notInstalled); }
std::string removeActionTitle() { return text(Key::removeAction); }
std::string removeTitle() { return text(Key::remove); }
std::string openSystemSettingsTitle() { return text(Key::openSystemSettings); }
std::string openSystemPreferencesTitle() { return text(Key::openSystemPreferences); }
std::string openTitle(SettingsAppStyle style) {
    return style == SettingsAppStyle::systemSettings ? openSystemSettingsTitle() : openSystemPreferencesTitle();
}
std::string openNetworkSettingsTitle() { return text(Key::openNetworkSettings); }
std::string settingsMenuTitle() { return text(Key::settingsMenu); }
std::string settingsTitle() { return text(Key::settings); }
std::string quitAppTitle() { return text(Key::quitApp); }
std::string recommendedTitle() { return text(Key::recommended); }
std::string automaticTitle() { return text(Key::automatic); }
std::string noValue() { return text(Key::noValue); }
std::string checkForUpdatesTitle() { return text(Key::checkForUpdates); }
std::string installUpdateTitle() { return text(Key::installUpdate); }
std::string arrangeDisplaysTitle() { return text(Key::arrangeDisplays); }
std::string quitAndReopenTitle() { return text(Key::quitAndReopen); }
std::string standardTitle() { return text(Key::standard); }
std::string allowedTitle() { return text(Key::allowed); }
std::string orDivider() { return text(Key::orDivider); }
std::string reconnectingStatus() { return text(Key::reconnecting); }

std::string yourComputer(const std::optional<std::string>& name) { return name ? *name : text(Key::yourComputer); }
std::string yourComputerStart(const std::optional<std::string>& name) {
    return name ? *name : text(Key::yourComputerStart);
}
std::string computerName(std::string_view stated) {
    return stated.empty() ? text(Key::yourComputer) : std::string(stated);
}
std::string computerNameStart(std::string_view stated) {
    return stated.empty() ? text(Key::yourComputerStart) : std::string(stated);
}
std::string shortComputerName(std::string_view stated) { return PeerNameCleaning::shown(computerNameStart(stated)); }
std::string otherComputer(const std::optional<std::string>& name) { return name ? *name : text(Key::otherComputer); }

std::string deleteQuestion(const std::string& name) { return TextCatalog::own().format(Key::deleteNamed, name); }

std::string computerNoun(std::optional<ComputerPlatform> platform) {
    if (!platform) {
        return text(Key::computerUnknown);
    }
    return *platform == ComputerPlatform::mac ? text(Key::computerMac) : text(Key::computerWindows);
}

std::string computerCount(std::int64_t count) { return TextCatalog::own().count(Key::computerCount, count); }

std::optional<ComputerPlatform> sharedPlatform(const std::vector<std::optional<ComputerPlatform>>& platforms) {
    if (platforms.empty() || !platforms.front()) {
        return std::nullopt;
    }
    for (const auto& platform : platforms) {
        if (platform != platforms.front()) {
            return std::nullopt;
        }
    }
    return platforms.front();
}

std::string quotedList(const std::vector<std::string>& texts) {
    std::vector<std::string> quoted;
    quoted.reserve(texts.size());
    for (const auto& item : texts) {
        quoted.push_back("\u201C" + item + "\u201D");
    }
    return icutext::list(quoted, TextCatalog::own().presentationLocale());
}

std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace ov::CommonWording
