#pragma once

#include "core/account/AccountValues.h"
#include "platform/commands/DelayedReopen.h"
#include "ports/system/SystemPorts.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace ov {

class LogSink;

/// Brings the program back inside the Display account once this process has ended, as the
/// account's agent would start it. Here the agent is the account's autostart entry, which the
/// desktop session runs at every log-in; nothing keeps it running between log-ins, so starting it
/// again is a detached waiter that outlives this process, waits until its id is gone, waits the
/// delay and starts the program unless a copy of it runs by then. The agent counts as loaded while
/// this account's autostart folder holds its entry: an account without one has no agent to come
/// back through, and the caller falls back on its own.
///
/// Fixed when made; every line goes to the category `app`. Nothing throws.
class AutostartAgentRelaunch final : public AgentRelaunch {
public:
    struct Environment {
        /// The agent's label; none when the program has no usable identifier.
        std::optional<AgentLabel> label;
        /// This account's home folder; empty when it cannot be told.
        std::filesystem::path home;
        /// This program's file, this process's id and the detached start.
        DelayedReopen::Environment reopening;

        /// This process, for the program of identifier `identifier`.
        static Environment live(std::string_view identifier);
    };

    /// `log` outlives this.
    AutostartAgentRelaunch(LogSink& log, Environment environment);

    asio::awaitable<bool> handOver() override;
    asio::awaitable<bool> restartAfterExit(TimeSpan delay) override;

    /// The delay the waiter waits: taken up to the next whole second, a negative one as 0.
    static std::int64_t wholeSeconds(TimeSpan delay) noexcept;
    /// Where the agent's entry lies in the account whose home is `home`.
    static std::filesystem::path entryPath(const std::filesystem::path& home, const AgentLabel& label);

private:
    bool kickstartAfterExit(TimeSpan delay) const;
    bool isLoaded(const AgentLabel& label) const;

    LogSink& log_;
    Environment environment_;
};

} // namespace ov
