#include "platform/account/DesktopScreenLock.h"
#include "platform/account/HomeFolder.h"

#include "core/logging/LogSink.h"
#include "platform/account/DisplayAccountPaths.h"
#include "platform/commands/SystemCommandReadings.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

namespace ov {
namespace desktop_screen_lock {
namespace {

/// The key file's bytes, read without following a symbolic link; none when it cannot be read or
/// is longer than any key.
std::optional<std::string> readKey(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        return std::nullopt;
    }
    std::array<char, 256> buffer{};
    ssize_t count = 0;
    do {
        count = ::read(descriptor, buffer.data(), buffer.size());
    } while (count < 0 && errno == EINTR);
    ::close(descriptor);
    if (count < 0 || static_cast<std::size_t>(count) == buffer.size()) {
        return std::nullopt;
    }
    return std::string(buffer.data(), static_cast<std::size_t>(count));
}

} // namespace
} // namespace desktop_screen_lock

DesktopScreenLock::DesktopScreenLock(std::filesystem::path keyFile, SystemCommandRunning& runner, LogSink& log)
    : keyFile_(std::move(keyFile)), runner_(runner), log_(log) {}

std::filesystem::path DesktopScreenLock::defaultKeyFile() {
    return homeFolder().value_or("/nonexistent") / DisplayAccountPaths::keyFileInHome;
}

asio::awaitable<std::optional<bool>> DesktopScreenLock::isOff() {
    std::optional<SystemCommandOutput> output;
    try {
        // Named first: GCC 12 destroys a temporary argument of a coroutine inside co_await twice.
        auto running = runner_.run(SystemCommand{SystemCommand::Query::screenLockStatus});
        output = co_await std::move(running);
    } catch (const SystemCommandError&) {
        co_return std::nullopt;
    }
    co_return SystemCommandReadings::screenLockOff(*output);
}

asio::awaitable<void> DesktopScreenLock::turnOff() {
    const auto key = desktop_screen_lock::readKey(keyFile_);
    const auto password = key ? DisplayAccountPassword::make(*key) : std::nullopt;
    if (!password || password->text().empty()) {
        log_.warning(LogCategory::app,
                     "The Display account's key is missing or unreadable, so its screen lock stays on");
        throw ScreenLockError(ScreenLockFailure::noKey);
    }
    bool refused = false;
    try {
        auto running = runner_.run(SystemCommand{SystemCommand::ScreenLockOff{*password}});
        const auto output = co_await std::move(running);
        refused = output.status != 0;
    } catch (const SystemCommandError&) {
        refused = true;
    }
    if (refused) {
        log_.warning(LogCategory::app, "The desktop did not turn off the Display account's screen lock");
        throw ScreenLockError(ScreenLockFailure::refused);
    }
    log_.info(LogCategory::app, "The Display account's screen lock is off");
}

} // namespace ov
