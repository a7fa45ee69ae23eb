#pragma once

#include <chrono>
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
    };
    Kind kind = Kind::notStarted;
    int exitCode = -1;

    bool succeeded() const noexcept { return kind == Kind::stillRunning || (kind == Kind::exited && exitCode == 0); }
};

/// The program of that name in the directories of $PATH; none when no executable file is there.
std::optional<std::filesystem::path> findOnPath(std::string_view name);

/// Starts the program with exactly these arguments (the first is its name or path), never through
/// a shell, with this process's environment, standard input and output on /dev/null and no other
/// descriptor of this process; waits at most `waitLimit` for it to end. A program still running
/// then is left to run and reaped when it ends, by a thread of the program's thread reaper; at this
/// program's end that wait stops and the system reaps the program. Blocks the calling thread for
/// the wait.
LaunchOutcome launch(const std::vector<std::string>& arguments, std::chrono::milliseconds waitLimit);

} // namespace ov::workspaceLauncher
