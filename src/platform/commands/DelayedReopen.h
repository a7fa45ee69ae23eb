#pragma once

#include "core/logging/LogSink.h"
#include "core/time/TimeSpan.h"
#include "ports/system/SystemCommand.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace ov {

/// Arranges for this program to start again after its own process has ended: a detached shell
/// waiter (the closed command `reopenAfterExit`) outlives this process, waits until its process id
/// is gone, waits the delay, and starts the program unless a copy of it already runs by then.
/// Nothing here keeps track of armed waiters.
class DelayedReopen {
public:
    /// The system facts and the start this needs; `live()` reads this process.
    struct Environment {
        /// This program's file; none when it cannot be told.
        std::function<std::optional<std::filesystem::path>()> executable;
        std::function<std::int32_t()> processId;
        /// Starts a command detached; throws `SystemCommandError`.
        std::function<void(const SystemCommand&)> launchDetached;

        static Environment live();
    };

    /// `log` outlives the reopen and its copies.
    explicit DelayedReopen(LogSink& log, Environment environment = Environment::live());

    /// True when the waiter was started; the delay is rounded up to whole seconds (0 or less: 0).
    bool reopenAfterExit(TimeSpan delay) const;
    /// The same at once after the end, in front, for a reopen the desktop's settings asked for.
    void openOnceEnded() const;

    /// The program file a path read from /proc/self/exe names: without the kernel's " (deleted)"
    /// mark, which it adds once the file was replaced (by an update, say) while this process ran.
    static std::filesystem::path programFile(std::string link);

private:
    /// False when this program's file cannot be told; throws `SystemCommandError`.
    bool startWaiter(std::int64_t seconds, bool inBackground) const;

    LogSink& log_;
    Environment environment_;
};

} // namespace ov
