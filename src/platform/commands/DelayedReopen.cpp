/*
 * Starts a detached waiter that reopens this program, with both public calls going through
 * startWaiter. That step takes the program's path, the process id and the launch from the
 * Environment's functions, so a caller can supply others than those of live(). A
 * SystemCommandError from the launch becomes a logged warning in either call and does not reach
 * the caller.
 */
#include "platform/commands/DelayedReopen.h"

#include "platform/commands/ProcessRun.h"

#include <fmt/format.h>

#include <unistd.h>

#include <array>

namespace ov {

DelayedReopen::Environment DelayedReopen::Environment::live() {
    Environment environment;
    environment.executable = []() -> std::optional<std::filesystem::path> {
        std::array<char, 4096> buffer{};
        // readlink writes no terminating null, so the string below is built from the returned
        // length.
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
        if (length <= 0) {
            return std::nullopt;
        }
        return programFile(std::string(buffer.data(), static_cast<std::size_t>(length)));
    };
    environment.processId = [] { return static_cast<std::int32_t>(::getpid()); };
    environment.launchDetached = [](const SystemCommand& command) { ProcessRun::launchDetached(command.invocation()); };
    return environment;
}

DelayedReopen::DelayedReopen(LogSink& log, Environment environment) : log_(log), environment_(std::move(environment)) {}

std::filesystem::path DelayedReopen::programFile(std::string link) {
    constexpr std::string_view deleted = " (deleted)";
    // "/opt/app (deleted)" becomes "/opt/app"; a link without the mark is returned unchanged.
    if (link.ends_with(deleted)) {
        link.resize(link.size() - deleted.size());
    }
    return link;
}

bool DelayedReopen::startWaiter(std::int64_t seconds, bool inBackground) const {
    // Asked first, so that without a path nothing is launched.
    const auto executable = environment_.executable();
    if (!executable) {
        return false;
    }
    environment_.launchDetached(SystemCommand{
        SystemCommand::ReopenAfterExit{environment_.processId(), seconds, *executable, *executable, inBackground}});
    return true;
}

bool DelayedReopen::reopenAfterExit(TimeSpan delay) const {
    const auto nanoseconds = delay.nanoseconds();
    constexpr std::int64_t second = 1'000'000'000;
    // Division drops the remainder, so any remainder adds one: 1,500,000,000 ns gives 1 + 1 = 2 s,
    // while 2,000,000,000 ns stays 2 s.
    const std::int64_t seconds = nanoseconds <= 0 ? 0 : nanoseconds / second + (nanoseconds % second != 0 ? 1 : 0);
    try {
        if (!startWaiter(seconds, true)) {
            return false;
        }
    } catch (const SystemCommandError& error) {
        log_.warning(LogCategory::updates,
                     std::string("The reopen after the update could not be armed: ") + toToken(error.which()).data());
        return false;
    }
    log_.info(LogCategory::updates,
              fmt::format("The app opens again {} s after it ended, unless it runs by then", seconds));
    return true;
}

void DelayedReopen::openOnceEnded() const {
    try {
        // The outcome is told only through the log, as this method returns nothing.
        if (startWaiter(0, false)) {
            log_.info(LogCategory::app,
                      "The app opens again once it ended, unless it runs by then, as the desktop's settings asked");
        }
    } catch (const SystemCommandError& error) {
        log_.warning(LogCategory::app, std::string("The reopen the desktop's settings asked for could not be armed: ") +
                                           toToken(error.which()).data());
    }
}

} // namespace ov
