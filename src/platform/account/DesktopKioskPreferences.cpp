#include "platform/account/DesktopKioskPreferences.h"

#include "core/logging/LogSink.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

namespace ov {
namespace desktop_kiosk {
namespace {

std::optional<std::string> contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

std::string fileURI(const std::filesystem::path& path) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) != 0 || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri.push_back(static_cast<char>(c));
        } else {
            uri.push_back('%');
            uri.push_back(digits[c >> 4]);
            uri.push_back(digits[c & 15]);
        }
    }
    return uri;
}

} // namespace
} // namespace desktop_kiosk

DesktopKioskPreferences::DesktopKioskPreferences(std::shared_ptr<SystemCommandRunning> runner, std::filesystem::path folder,
                                                 std::optional<std::filesystem::path> logo, std::shared_ptr<LogSink> log)
    : runner_(std::move(runner)), folder_(std::move(folder)), logo_(std::move(logo)), log_(std::move(log)) {}

std::vector<DesktopKioskPreferences::Setting> DesktopKioskPreferences::settings() {
    return {
        {DesktopKey::colorScheme, "'prefer-dark'", "'prefer-dark'"},
        {DesktopKey::hotCorners, "false", "false"},
        {DesktopKey::autoSaveSession, "false", "false"},
        {DesktopKey::idleDelay, "0", "uint32 0"},
        {DesktopKey::screensaverActivation, "false", "false"},
    };
}

std::string DesktopKioskPreferences::quotedText(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

asio::awaitable<DesktopKioskPreferences::Reading> DesktopKioskPreferences::read(DesktopKey key) {
    try {
        // Named first: GCC 12 destroys a temporary argument of a coroutine inside co_await twice.
        auto running = runner_->run(SystemCommand{SystemCommand::DesktopSettingRead{key}});
        const auto output = co_await std::move(running);
        if (output.status != 0) {
            const auto said = SystemCommandOutput::decoded(output.standardError);
            const bool missing = said.find("No such schema") != std::string::npos || said.find("No such key") != std::string::npos;
            co_return Reading{std::nullopt, missing};
        }
        co_return Reading{desktop_kiosk::trimmed(SystemCommandOutput::decoded(output.standardOutput)), false};
    } catch (const SystemCommandError&) {
    }
    co_return Reading{};
}

asio::awaitable<bool> DesktopKioskPreferences::write(DesktopKey key, std::string value) {
    try {
        auto running = runner_->run(SystemCommand{SystemCommand::DesktopSettingWrite{key, std::move(value)}});
        const auto output = co_await std::move(running);
        co_return output.status == 0;
    } catch (const SystemCommandError&) {
    }
    co_return false;
}

asio::awaitable<void> DesktopKioskPreferences::hideMacOS() {
    bool kept = true;
    for (const auto& setting : settings()) {
        const auto path = DesktopKeyPath::of(setting.key);
        const auto before = co_await read(setting.key);
        if (before.missing) {
            log_->info(LogCategory::app, "the desktop has no setting " + std::string(path.schema) + " " +
                                             std::string(path.key) + ", so it stays as it is");
            continue;
        }
        const bool written = co_await write(setting.key, setting.value);
        const auto after = co_await read(setting.key);
        if (!written || after.printed != setting.printed) {
            log_->warning(LogCategory::app, "the desktop did not keep " + std::string(path.schema) + " " +
                                                std::string(path.key));
            kept = false;
        }
    }
    if (!kept) {
        throw KioskPreferenceError(KioskPreferenceFailure::notWritten);
    }
}

asio::awaitable<std::optional<bool>> DesktopKioskPreferences::isMacOSHidden() {
    bool hidden = true;
    for (const auto& setting : settings()) {
        const auto reading = co_await read(setting.key);
        if (reading.missing) {
            continue;
        }
        if (!reading.printed) {
            co_return std::nullopt;
        }
        hidden = hidden && *reading.printed == setting.printed;
    }
    co_return hidden;
}

std::optional<std::filesystem::path> DesktopKioskPreferences::wallpaperFile() {
    if (!logo_) {
        return std::nullopt;
    }
    const auto bytes = desktop_kiosk::contents(*logo_);
    if (!bytes) {
        return std::nullopt;
    }
    const auto target = folder_ / "Wallpaper.png";
    if (desktop_kiosk::contents(target) == bytes) {
        return target;
    }
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    const auto partial = folder_ / ".Wallpaper.png.partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << *bytes;
        if (!out.flush()) {
            return std::nullopt;
        }
    }
    std::filesystem::rename(partial, target, error);
    if (error) {
        return std::nullopt;
    }
    return target;
}

asio::awaitable<void> DesktopKioskPreferences::showWallpaper() {
    const auto file = wallpaperFile();
    if (!file) {
        log_->warning(LogCategory::app, "the wallpaper was not set: this copy has no logo for it");
        throw KioskPreferenceError(KioskPreferenceFailure::notWritten);
    }
    const auto uri = quotedText(desktop_kiosk::fileURI(*file));
    bool written = true;
    for (const auto& [key, value] : {std::pair{DesktopKey::backgroundPicture, uri}, std::pair{DesktopKey::backgroundPictureDark, uri},
                                     std::pair{DesktopKey::backgroundOptions, std::string("'centered'")},
                                     std::pair{DesktopKey::backgroundColor, std::string("'#000000'")}}) {
        const auto reading = co_await read(key);
        if (reading.missing) {
            continue;
        }
        written = co_await write(key, value) && written;
    }
    if (!written) {
        throw KioskPreferenceError(KioskPreferenceFailure::notWritten);
    }
}

} // namespace ov
