#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ov::sandbox {

/// How to start a helper program of the daemon tests.
struct SpawnOptions {
    /// The program (looked up in PATH and the sbin folders) and its arguments.
    std::vector<std::string> arguments;
    /// Variables set (or replaced) in the child's copy of this process's environment.
    std::vector<std::pair<std::string, std::string>> environment;
    /// File that receives the child's standard output and error (appended); empty: /dev/null.
    std::string outputPath;
    /// A descriptor (such as a pseudo-terminal) the child gets as its standard error in place of
    /// the output file; -1: the output file.
    int standardError = -1;
    /// A network namespace file (such as /run/netns/<name>) the child enters; empty: this one.
    std::string networkNamespace;
    /// Folders covered by a fresh tmpfs in a mount namespace of the child's own, so that two
    /// daemons that insist on the same runtime folder do not meet.
    std::vector<std::string> privateFolders;
};

/// The full path of a program, or empty when it is not installed.
std::string findProgram(const std::string& name);

/// A child process that is stopped (and reaped) when the object goes, so a failing test leaves
/// nothing running.
class ChildProcess {
public:
    /// Throws std::runtime_error when the program cannot be started.
    explicit ChildProcess(const SpawnOptions& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const noexcept { return pid_; }
    /// The wait status once the child has ended; none while it runs.
    std::optional<int> poll();
    /// Waits up to `timeout` for the child to end by itself.
    std::optional<int> waitFor(std::chrono::milliseconds timeout);
    /// SIGTERM, then SIGKILL when it has not ended within `grace`; returns the wait status.
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
    /// What the child wrote so far (when it has an output file).
    std::string output() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string outputPath_;
};

struct RunResult {
    /// Exit code, or 128 + signal number when a signal ended it (also the timeout's kill).
    int exitCode = -1;
    std::string output;
    bool timedOut = false;
};

/// Runs a program to its end (killing it after `timeout`); its output goes to `options.outputPath`,
/// or to a temporary file in `scratchFolder` when none is given.
RunResult runToEnd(SpawnOptions options, const std::string& scratchFolder,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));

/// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::string& path);
/// Writes a whole file; throws std::runtime_error on failure.
void writeFile(const std::string& path, const std::string& contents);

} // namespace ov::sandbox
