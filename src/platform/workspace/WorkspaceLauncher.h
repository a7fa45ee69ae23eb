#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::workspaceLauncher {

/// How a started desktop program ended within the wait.
struct LaunchOutcome {
    enum class Kind {
        notStarted,    // not found, or it could not be run
        exited,        // ended within the wait; `exitCode` says how (-1: by a signal)
        stillRunning,  // a program that stays (a settings window, a browser): it started
        refused,       // not started: `maximumWatched` programs started earlier still run, or the program ends
    };
    Kind kind = Kind::notStarted;
    int exitCode = -1;

    bool succeeded() const noexcept { return kind == Kind::stillRunning || (kind == Kind::exited && exitCode == 0); }
    bool operator==(const LaunchOutcome&) const = default;
};

/// Programs started and not yet reaped, beyond which a launch is refused: a desktop whose helpers
/// never end holds this many processes and descriptors, never more.
inline constexpr std::size_t maximumWatched = 32;

/// The program of that name in the directories of $PATH; none when no executable file is there.
std::optional<std::filesystem::path> findOnPath(std::string_view name);

/// Starts the program with exactly these arguments (the first is its name, looked up on $PATH, or
/// an absolute path), never through a shell, with this process's environment, standard input and
/// output on /dev/null and no other descriptor of this process, in a process group of its own; and
/// answers once it has ended or `waitLimit` has passed, whichever comes first.
///
/// Promises: the start and every wait happen on the launcher's own thread (one for the process,
/// there only while some program is started and not yet reaped, and one of the program's thread
/// reaper's), never on the awaiting coroutine's executor, which is free meanwhile; the answer is
/// resumed on that executor. A program still running at the limit is left to run and reaped when it
/// ends. At this program's end the launcher stops: what waits is answered `stillRunning` (started)
/// or `refused`, and the programs left running go to the system's reaper. Cancelling the awaiting
/// coroutine leaves the program to run and be reaped as well.
asio::awaitable<LaunchOutcome> launch(std::vector<std::string> arguments, std::chrono::milliseconds waitLimit);

/// Programs the launcher has started and not yet reaped (for tests and the log).
std::size_t watchedNow();

} // namespace ov::workspaceLauncher
