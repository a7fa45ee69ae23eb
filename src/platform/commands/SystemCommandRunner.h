#pragma once

#include "platform/commands/ProcessRun.h"
#include "ports/system/SystemCommand.h"

namespace ov {

/// The live runner of system commands. Each run waits on a thread of its own (the program's wait
/// blocks), so commands run side by side and the caller's executor is never held; cancelling the
/// awaiting coroutine stops the program and throws `cancelled`. The end of the caller's execution
/// context stops every program still running and joins their threads before the context goes. A
/// case whose tool this machine does not have is refused with `couldNotStart` before anything
/// starts. Nothing is logged here: callers log the failure's case name.
class SystemCommandRunner final : public SystemCommandRunning {
public:
    asio::awaitable<SystemCommandOutput> run(SystemCommand command) override;
    asio::awaitable<SystemCommandOutput> stream(SystemCommand command, std::function<void(std::string)> onLine) override;
    void launchDetached(SystemCommand command) override;

    /// Runs any invocation the same way (for the administrator batch runner). With
    /// `stopWhenCancelled` false, cancelling the caller leaves the program running to its end (or to
    /// the end of the context).
    static asio::awaitable<SystemCommandOutput> execute(CommandInvocation invocation,
                                                        ProcessRun::LineCallback onLine = {},
                                                        bool stopWhenCancelled = true);
};

} // namespace ov
