/*
 * Arranges for the program to start again after this process has ended, by launching a detached
 * waiter. Both public requests end in `kickstartAfterExit`, which first looks for the agent's
 * entry file in the home folder and then hands the waiter this process's id, the delay and the
 * program. Failures are logged and returned as false, so the caller can choose another way back.
 */
#include "platform/account/AutostartAgentRelaunch.h"

#include "core/account/DisplayAccountNames.h"
#include "core/logging/LogSink.h"
#include "platform/account/DisplayAccountFiles.h"
#include "platform/account/DisplayAccountPaths.h"
#include "platform/account/HomeFolder.h"

#include <fmt/format.h>

#include <system_error>

namespace ov {

AutostartAgentRelaunch::Environment AutostartAgentRelaunch::Environment::live(std::string_view identifier) {
    Environment environment;
    if (!identifier.empty()) {
        environment.label = AgentLabel::make(DisplayAccountAgent::label(identifier));
    }
    // The account's own home, as the set-up batch wrote the entry into it.
    environment.home = homeFolder().value_or(std::filesystem::path());
    environment.reopening = DelayedReopen::Environment::live();
    return environment;
}

AutostartAgentRelaunch::AutostartAgentRelaunch(LogSink& log, Environment environment)
    : log_(log), environment_(std::move(environment)) {}

asio::awaitable<bool> AutostartAgentRelaunch::handOver() { co_return kickstartAfterExit(TimeSpan::zero); }

asio::awaitable<bool> AutostartAgentRelaunch::restartAfterExit(TimeSpan delay) { co_return kickstartAfterExit(delay); }

std::int64_t AutostartAgentRelaunch::wholeSeconds(TimeSpan delay) noexcept {
    constexpr std::int64_t second = 1'000'000'000;
    const auto nanoseconds = delay.nanoseconds();
    // Dividing before rounding up avoids an overflow for very long delays: 1.2 s gives 1 and a
    // remainder, hence 2, while exactly 2 s stays 2.
    return nanoseconds <= 0 ? 0 : nanoseconds / second + (nanoseconds % second != 0 ? 1 : 0);
}

std::filesystem::path AutostartAgentRelaunch::entryPath(const std::filesystem::path& home, const AgentLabel& label) {
    // The entry is built only for its file name, so its second field can stay empty.
    return home / DisplayAccountPaths::autostartFolderInHome / DisplayAccountAutostartEntry{label, {}}.fileName();
}

bool AutostartAgentRelaunch::isLoaded(const AgentLabel& label) const {
    if (environment_.home.empty()) {
        return false;
    }
    std::error_code error;
    // The overload with an error code does not throw for a folder that cannot be read; the entry
    // then counts as absent.
    return std::filesystem::is_regular_file(entryPath(environment_.home, label), error);
}

bool AutostartAgentRelaunch::kickstartAfterExit(TimeSpan delay) const {
    if (!environment_.label || !isLoaded(*environment_.label)) {
        log_.warning(LogCategory::app, "The Display account's agent is not loaded, so the session cannot start the app");
        return false;
    }
    const std::int64_t seconds = wholeSeconds(delay);
    const auto& reopening = environment_.reopening;
    const auto program = reopening.executable ? reopening.executable() : std::nullopt;
    try {
        if (!program || !reopening.launchDetached) {
            // Thrown so that a missing program or launcher takes the same path as a failed launch:
            // one warning, then false.
            throw SystemCommandError(SystemCommandFailure::couldNotStart);
        }
        // The same program the entry starts; the agent's argument changes nothing, so none is given.
        reopening.launchDetached(
            SystemCommand{SystemCommand::ReopenAfterExit{reopening.processId(), seconds, *program, *program, true}});
    } catch (const SystemCommandError& error) {
        log_.warning(LogCategory::app,
                     std::string("The wait for the agent's start could not begin: ") + toToken(error.which()).data());
        return false;
    }
    log_.info(LogCategory::app,
              fmt::format("The Display account's agent starts the app {} s after this process has ended", seconds));
    // True means the waiter was launched; whether the program comes up is decided after this
    // process is gone.
    return true;
}

} // namespace ov
