/*
 * Starts helper programs in the network and mount namespaces they need, watches them and reaps
 * them. The constructor prepares everything before the fork, and the child reports a failed step
 * through a pipe that a successful exec closes, so the constructor returns only once the program
 * is running or throws with the reason. After that `poll()` is the usual way to the wait status,
 * which is kept once known; waiting and stopping build on it. Running a program to its end
 * combines these steps and reads back its output file.
 */
#include "discovery/integration/support/ChildProcess.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace ov::sandbox {

using namespace std::chrono_literals;

namespace {

bool isExecutable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// An overridden variable is dropped from the copy before its new value is added. With both
// present, the program would commonly find the inherited one first.
std::vector<std::string> mergedEnvironment(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::vector<std::string> merged;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::string key = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& [name, value] : overrides) {
            replaced = replaced || name == key;
        }
        if (!replaced) {
            merged.push_back(text);
        }
    }
    for (const auto& [name, value] : overrides) {
        merged.push_back(name + "=" + value);
    }
    return merged;
}

// The pointers lead into the strings, so `texts` must stay alive and unchanged until the exec. The
// closing null is what `execve` needs to find the end.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

/// What a child reports through its status pipe when it cannot start: the step and errno.
struct StartFailure {
    int step = 0;
    int error = 0;
};

// The numbers must match those passed to `failInChild`; the exec is 5 and falls to the default.
const char* stepName(int step) {
    switch (step) {
    case 1: return "entering the network namespace";
    case 2: return "making a mount namespace";
    case 3: return "covering a folder with tmpfs";
    case 4: return "redirecting output";
    default: return "executing the program";
    }
}

// `errno` is copied before the write can change it. `_exit` skips the exit handlers and stream
// buffers inherited from the parent, which would otherwise run or be flushed twice.
[[noreturn]] void failInChild(int pipe, int step) {
    const StartFailure failure{step, errno};
    [[maybe_unused]] const auto written = ::write(pipe, &failure, sizeof failure);
    ::_exit(127);
}

} // namespace

std::string findProgram(const std::string& name) {
    // A name with a slash is taken as a path and not searched for.
    if (name.find('/') != std::string::npos) {
        return isExecutable(name) ? name : std::string();
    }
    // The extra folders go at the end, so a program found through PATH wins.
    std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // The daemons live in sbin folders, which an ordinary PATH leaves out.
    path += ":/usr/local/sbin:/usr/sbin:/sbin:/usr/bin:/bin";
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (!folder.empty() && isExecutable(folder + "/" + name)) {
            return folder + "/" + name;
        }
    }
    return {};
}

ChildProcess::ChildProcess(const SpawnOptions& options) : outputPath_(options.outputPath) {
    if (options.arguments.empty()) {
        throw std::runtime_error("no program to start");
    }
    const std::string program = findProgram(options.arguments.front());
    if (program.empty()) {
        throw std::runtime_error(options.arguments.front() + " is not installed");
    }
    // Everything the child needs is prepared here: between fork and exec only system calls run.
    std::vector<std::string> arguments = options.arguments;
    std::vector<std::string> environment = mergedEnvironment(options.environment);
    // These point into the two vectors above, which therefore have to outlive the fork.
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);

    // Appending lets standard output and error share the file without overwriting each other, and
    // a restarted program continue an earlier log. The close-on-exec flag keeps the originals out
    // of the program; the copies `dup2` makes do not carry it.
    const int output = ::open(options.outputPath.empty() ? "/dev/null" : options.outputPath.c_str(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int namespaceFile = -1;
    if (!options.networkNamespace.empty()) {
        namespaceFile = ::open(options.networkNamespace.c_str(), O_RDONLY | O_CLOEXEC);
    }
    // Close-on-exec makes this pipe the signal for success: the exec closes the child's end and
    // the parent reads end of file, while a failed step writes a record first.
    int status[2] = {-1, -1};
    if (output < 0 || input < 0 || (!options.networkNamespace.empty() && namespaceFile < 0) ||
        ::pipe2(status, O_CLOEXEC) != 0) {
        // Taken before the closes below, which may change `errno`.
        const std::string reason = std::strerror(errno);
        for (int fd : {output, input, namespaceFile, status[0], status[1]}) {
            if (fd >= 0) ::close(fd);
        }
        throw std::runtime_error("cannot prepare " + options.arguments.front() + ": " + reason);
    }

    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(status[0]);
        sigset_t all;
        // The signal mask survives an exec. With SIGTERM blocked, the program would not react to
        // `stop()` until the SIGKILL.
        sigemptyset(&all);
        ::sigprocmask(SIG_SETMASK, &all, nullptr);
        // The namespace is entered before any folder is covered, through a descriptor the parent
        // opened.
        if (namespaceFile >= 0 && ::setns(namespaceFile, CLONE_NEWNET) != 0) {
            failInChild(status[1], 1);
        }
        if (!options.privateFolders.empty()) {
            // A new mount namespace may still share mount events with the old one. Making
            // everything private first keeps the tmpfs from appearing in the parent's folders.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                failInChild(status[1], 2);
            }
            for (const auto& folder : options.privateFolders) {
                if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
                    failInChild(status[1], 3);
                }
            }
        }
        if (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 ||
            ::dup2(options.standardError >= 0 ? options.standardError : output, 2) < 0) {
            failInChild(status[1], 4);
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        failInChild(status[1], 5);
    }
    // Kept before the closes can change it. The parent must also give up its write end here, or
    // the read below would never reach end of file.
    const int forkError = errno;
    ::close(status[1]);
    for (int fd : {output, input, namespaceFile}) {
        if (fd >= 0) ::close(fd);
    }
    if (pid_ < 0) {
        ::close(status[0]);
        throw std::runtime_error("cannot fork for " + options.arguments.front() + ": " + std::strerror(forkError));
    }
    // Blocks until the child has either started its program, which gives 0 bytes, or sent a
    // failure record.
    StartFailure failure;
    ssize_t got = 0;
    do {
        got = ::read(status[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    ::close(status[0]);
    // The destructor does not run when a constructor throws, so the failed child has to be reaped
    // here or it would stay a zombie.
    if (got > 0) {
        int ignored = 0;
        ::waitpid(pid_, &ignored, 0);
        pid_ = -1;
        throw std::runtime_error("cannot start " + options.arguments.front() + " (" + stepName(failure.step) +
                                 "): " + std::strerror(failure.error));
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        stop();
    }
}

std::optional<int> ChildProcess::poll() {
    // A reaped process id can be given to another process, so the status is kept and the id is not
    // waited on again.
    if (status_ || pid_ <= 0) {
        return status_;
    }
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        status_ = status;
    }
    return status_;
}

std::optional<int> ChildProcess::waitFor(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polls before looking at the clock, so a timeout of zero still notices a child that has
    // ended.
    while (!poll() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    return status_;
}

int ChildProcess::stop(std::chrono::milliseconds grace) {
    // A child that has already ended gets no signal; its kept status is returned.
    if (!poll()) {
        ::kill(pid_, SIGTERM);
        if (!waitFor(grace)) {
            ::kill(pid_, SIGKILL);
            // SIGKILL cannot be caught or ignored, so this wait has no time limit.
            int status = 0;
            ::waitpid(pid_, &status, 0);
            status_ = status;
        }
    }
    return *status_;
}

std::string ChildProcess::output() const { return outputPath_.empty() ? std::string() : readFile(outputPath_); }

RunResult runToEnd(SpawnOptions options, const std::string& scratchFolder, std::chrono::milliseconds timeout) {
    static std::atomic<unsigned> counter{0};
    bool temporary = false;
    if (options.outputPath.empty()) {
        // The process id separates test processes sharing a scratch folder, the counter the runs
        // within one of them.
        options.outputPath = scratchFolder + "/run-" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter.fetch_add(1)) + ".out";
        temporary = true;
    }
    RunResult result;
    {
        ChildProcess child(options);
        auto status = child.waitFor(timeout);
        if (!status) {
            result.timedOut = true;
            // The shorter grace makes the default limit about 31 s at worst: 30 s of running and 1
            // s between the two signals.
            status = child.stop(1s);
        }
        // SIGTERM is 15 and gives 143, SIGKILL is 9 and gives 137. A program that handles SIGTERM
        // and exits keeps its own code, so `timedOut` is what tells a timeout.
        result.exitCode = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
        result.output = child.output();
    }
    if (temporary) {
        ::unlink(options.outputPath.c_str());
    }
    return result;
}

std::string readFile(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << contents;
    // Flushing here brings out errors that would otherwise pass unnoticed when the stream is
    // destroyed.
    if (!stream.flush()) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace ov::sandbox
