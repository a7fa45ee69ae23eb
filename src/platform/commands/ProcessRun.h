#pragma once

#include "ports/system/SystemCommand.h"

#include <functional>
#include <string>
#include <vector>

namespace ov {

/// A wake-up that another thread fires to stop a running program (an event descriptor, so that the
/// program's wait sees it at once).
class ProcessCancel {
public:
    ProcessCancel();
    ~ProcessCancel();
    ProcessCancel(const ProcessCancel&) = delete;
    ProcessCancel& operator=(const ProcessCancel&) = delete;

    /// Safe from any thread, any number of times.
    void fire() noexcept;
    int descriptor() const noexcept { return descriptor_; }

private:
    int descriptor_ = -1;
};

/// Runs one program of an invocation, blocking the calling thread until it has ended and its output
/// is in. The program is started with `posix_spawn` from its absolute path (never through a shell)
/// in a process group of its own, with the invocation's environment, a signal mask and dispositions
/// reset to the defaults, standard input from the invocation (or the null device) and standard
/// output and error into two close-on-exec pipes; its end is watched through a process descriptor.
///
/// Promises: each stream keeps at most the cap; a time-out, a cancellation or (without a line
/// callback) output over the cap stops the program: SIGTERM to its group at once, SIGKILL to the
/// group two seconds later when the program has not ended, and SIGKILL to what is left of the group
/// before the call returns. The first stop reason wins and is thrown as `SystemCommandError`. A
/// grandchild that keeps a pipe open delays the result by at most one second after the program's
/// end. The program's descriptor stays unreaped until the group has been signalled for the last
/// time, so its number cannot name another group meanwhile.
struct ProcessRun {
    using LineCallback = std::function<void(std::string)>;

    static SystemCommandOutput execute(const CommandInvocation& invocation, const LineCallback& onLine = {},
                                       const ProcessCancel* cancel = nullptr);
    /// Starts the program in a session of its own, every standard stream on the null device, and
    /// forgets it (it is never awaited, timed or stopped). Throws `SystemCommandError` (`couldNotStart`).
    static void launchDetached(const CommandInvocation& invocation);

    /// The environment a program of that kind is given ("NAME=value" entries).
    static std::vector<std::string> environment(CommandEnvironment kind);
};

} // namespace ov
