/*
 * Runs programs for tests through posix_spawnp, in two ways. runTool blocks: it feeds the input
 * through one pipe, reads the output from another until end of file, then reaps the child for its
 * exit code. BackgroundTool leaves the child running with its output going to a file, which the
 * test rereads to follow progress, and its destructor ends and reaps the child. Either way the
 * child gets this process's environment.
 */
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace ov::testing {

/// What a tool run by a test said and how it ended.
struct ToolResult {
    /// The exit code; none when it could not start or was killed.
    std::optional<int> exitCode;
    // Both streams share one pipe, so their text stands in the order it was written.
    std::string output;  // standard output and error together
};

/// Runs a program found on PATH with these arguments (no shell) and waits for it.
inline ToolResult runTool(const std::vector<std::string>& arguments, const std::string& input = {}) {
    int out[2];
    int in[2];
    if (::pipe(out) != 0 || ::pipe(in) != 0) {
        return {};
    }
    // The child must not keep in[1]: holding the write end of its own standard input, it would
    // never see end of file there.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    ::posix_spawn_file_actions_addclose(&actions, in[1]);
    ::posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        // The pointers borrow from `arguments`, whose first entry has to be the program's name.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The parent then closes its copy of out[1]; with that one open, the read loop below would
    // never reach end of file.
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ToolResult result;
    if (spawned == 0) {
        std::size_t written = 0;
        while (written < input.size()) {
            // A pipe may take only part of the input, so `written` advances by what was accepted.
            // An error drops the rest.
            const auto n = ::write(in[1], input.data() + written, input.size() - written);
            if (n <= 0) {
                break;
            }
            written += static_cast<std::size_t>(n);
        }
    }
    ::close(in[1]);
    char buffer[4096];
    // End of file comes once every holder of the write end has closed it, including processes the
    // tool left behind. After a failed start no holder remains, and the loop ends at once.
    for (;;) {
        const auto n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            result.output.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(out[0]);
    if (spawned != 0) {
        return result;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A tool ended by a signal fails this test, so exitCode stays empty.
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

/// A program found on PATH, run in the background with its output in a file, ended (SIGTERM, then
/// SIGKILL) when this goes.
class BackgroundTool {
public:
    // Any earlier content of the file is cut off. Descriptor 2 is copied from 1 after the file is
    // opened there, so errors land in it too.
    BackgroundTool(const std::vector<std::string>& arguments, std::filesystem::path output) : output_(std::move(output)) {
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv;
        for (const auto& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            // Marks the failed start for isRunning() and the destructor.
            pid_ = -1;
        }
        ::posix_spawn_file_actions_destroy(&actions);
    }
    ~BackgroundTool() {
        // kill() with -1 would signal every process this user may signal, so a failed start has to
        // leave here.
        if (pid_ <= 0) {
            return;
        }
        ::kill(pid_, SIGTERM);
        // 100 tries of 20 ms give the program about two seconds to end after SIGTERM. The waitpid
        // that sees it end also reaps it.
        for (int tries = 0; tries < 100; ++tries) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // A copy would signal and reap the same process a second time.
    BackgroundTool(const BackgroundTool&) = delete;
    BackgroundTool& operator=(const BackgroundTool&) = delete;

    // Tells whether the start succeeded: pid_ stays positive after the program has ended.
    bool isRunning() const { return pid_ > 0; }
    // Reads the whole file anew at each call; a file that cannot be opened gives an empty string.
    std::string output() const {
        std::ifstream file(output_);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    /// Waits (at most ten seconds) until the output holds `text`.
    bool waitForOutput(const std::string& text) const {
        for (int tries = 0; tries < 500; ++tries) {
            // Searching the whole output each time also finds text that arrived in two writes. An
            // empty `text` matches at once.
            if (output().find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    std::filesystem::path output_;
    pid_t pid_ = -1;
};

} // namespace ov::testing
