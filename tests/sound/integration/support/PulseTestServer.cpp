/*
 * Runs a throwaway PulseAudio server and its command-line tools as child processes, with their
 * socket, logs and recordings in one temporary folder. Every child goes through the same spawn
 * helper, which isolates its environment and redirects its output to files. Starting the server
 * means polling until its socket exists and a tool call succeeds. A recording is a separate
 * process writing raw samples to a file that the test rereads while it grows. The folder goes away
 * with the server object, so recordings must be read before that.
 */
#include "sound/integration/support/PulseTestServer.h"

#include "platform/TemporaryFolder.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ov::sound::testing {

namespace {

// Everything the child needs is built before the fork: a test process runs other threads, and
// the child may only make async-signal-safe calls until it execs.
pid_t spawnProcess(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                   const std::filesystem::path& output, const std::filesystem::path& errors) {
    // These two come from the test folder, so the inherited values are filtered out below.
    // PULSE_SERVER and the session bus address are dropped too, or a child could find the
    // desktop's own sound server.
    std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + folder.string(), "HOME=" + folder.string()};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (!text.starts_with("XDG_RUNTIME_DIR=") && !text.starts_with("HOME=") && !text.starts_with("PULSE_SERVER=") &&
            !text.starts_with("DBUS_SESSION_BUS_ADDRESS=")) {
            environment.emplace_back(text);
        }
    }
    std::vector<char*> envp;
    // The pointers refer to the strings' own buffers, so the vector must not grow or change from
    // here until the exec.
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> argumentCopies = arguments;
    std::vector<char*> argv;
    for (auto& argument : argumentCopies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const std::string program = "/usr/bin/" + arguments.front();
    // Taken before the fork so that the child has a value to compare its parent with.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    // A test process that is killed leaves no sound server or recorder behind.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers a parent that dies after prctl. If it died before that, the child
    // already has another parent and has to leave by itself.
    if (::getppid() != parent) {
        ::_exit(127);
    }
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        ::dup2(fd, STDOUT_FILENO);
    }
    // Appending lets the same path serve for both streams: the open above has just emptied the
    // file, and this one adds to it. With separate paths the error log keeps growing across calls.
    const int errorFd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (errorFd >= 0) {
        ::dup2(errorFd, STDERR_FILENO);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
}

// Signals a child and blocks until it has exited, which also reaps it. The guard matters because
// kill takes 0 and negative ids as process groups or, for -1, every process it may signal.
void stopProcess(pid_t pid, int signal) {
    if (pid <= 0) {
        return;
    }
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

} // namespace

PulseTestServer::PulseTestServer() {
    folder_ = ov::testing::makeUniqueFolder("/tmp/ovsound.XXXXXX");
    start();
}

void PulseTestServer::stop() {
    stopProcess(pid_, SIGTERM);
    // Makes a later stop or the destructor do nothing, since a reaped id may by then belong to
    // another process.
    pid_ = -1;
    ready_ = false;
    std::error_code ignored;
    // A leftover socket file would satisfy the existence check in start before the new server
    // listens.
    std::filesystem::remove(folder_ / "native", ignored);
}

bool PulseTestServer::start() {
    ready_ = false;
    // At the priority a desktop's sound server runs at, where the process may take it: a sink
    // thread that a loaded machine delays renders its missed time at once, takes more than a
    // player's 40 ms of buffer holds, and the recording shows a gap the display never made.
    pid_ = spawnProcess({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                         "--disable-shm=yes", "--realtime=yes", "--high-priority=yes", "--log-target=stderr",
                         "-L", "module-null-sink sink_name=ovfirst rate=48000 channels=2",
                         "-L", "module-null-sink sink_name=ovsecond rate=48000 channels=2",
                         "-L", "module-remap-source source_name=ovmic master=ovfirst.monitor channels=1 "
                               "master_channel_map=front-left channel_map=mono remix=no",
                         "-L", "module-native-protocol-unix socket=" + (folder_ / "native").string() + " auth-anonymous=1"},
                        folder_, folder_ / "server.log", folder_ / "server.log");
    // A generous safety net: the server answers within a second on an idle machine.
    for (int attempt = 0; attempt < 200 && !ready_; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The tool call is both the probe and the setup: it succeeds once the server answers, and
        // it makes ovfirst the default. Testing for the socket first saves spawning a tool that
        // could not connect. The sleeps add up to 200 x 50 ms = 10 s at most.
        ready_ = std::filesystem::exists(folder_ / "native") && run({"pactl", "set-default-sink", "ovfirst"}) == 0;
    }
    return ready_;
}

PulseTestServer::~PulseTestServer() {
    stopProcess(pid_, SIGTERM);
    std::error_code ignored;
    // The server is gone by now, so nothing writes into the folder. The error_code form keeps a
    // failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder_, ignored);
}

int PulseTestServer::run(const std::vector<std::string>& arguments) const {
    std::vector<std::string> withServer = arguments;
    // The option goes right after the program name, before the tool's subcommand. A shell has no
    // such option and gets the address from its command text instead.
    if (withServer.front() != "sh") {
        withServer.insert(withServer.begin() + 1, "--server=" + address());
    }
    const pid_t pid = spawnProcess(withServer, folder_, folder_ / "tool.log", folder_ / "tool.log");
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that could not be executed gives 127, and one ended by a signal gives -1, so neither
    // passes for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int PulseTestServer::shell(const std::string& command) const {
    // The assignment reaches just the first simple command. A command substitution or a later
    // command in the same text has to set PULSE_SERVER itself.
    return run({"sh", "-c", "PULSE_SERVER=" + address() + " " + command});
}

std::string PulseTestServer::output(const std::vector<std::string>& arguments) const {
    std::vector<std::string> withServer = arguments;
    withServer.insert(withServer.begin() + 1, "--server=" + address());
    // One file per server, emptied by each call, so calls must not overlap.
    const auto printed = folder_ / "tool.out";
    const pid_t pid = spawnProcess(withServer, folder_, printed, folder_ / "tool.log");
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return {};
    }
    std::ifstream in(printed);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool PulseTestServer::suspend(const std::string& sink, bool suspended) const {
    return run({"pactl", "suspend-sink", sink, suspended ? "1" : "0"}) == 0;
}

bool PulseTestServer::waitForPlayingStream(std::chrono::seconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so a stream that already plays returns true
    // without a sleep.
    while (output({"pactl", "list", "sink-inputs"}).find("Corked: no") == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Returns as soon as the recorder is forked, before it hears anything, so wait for the first sound
// before playing. The file is named after the source: a second recording of the same source on
// this server empties the first one's file.
PulseTestServer::Recording::Recording(const PulseTestServer& server, const std::string& source)
    : file_(server.folder_ / ("recording-" + source + ".raw")) {
    pid_ = spawnProcess({"parec", "--server=" + server.address(), "--device=" + source, "--format=s16le",
                         "--rate=48000", "--channels=2", "--raw", "--latency-msec=10"},
                        server.folder_, file_, server.folder_ / "parec.log");
}

bool PulseTestServer::Recording::waitUntilRecording() const {
    for (int attempt = 0; attempt < 1200; ++attempt) {
        std::error_code ignored;
        // On failure file_size returns the largest value of its type, which is above 0, so the
        // error has to be checked as well.
        if (std::filesystem::file_size(file_, ignored) > 0 && !ignored) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

PulseTestServer::Recording::~Recording() { stopProcess(pid_, SIGTERM); }

std::vector<std::int16_t> PulseTestServer::Recording::samplesSoFar() const {
    std::ifstream in(file_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // parec may be caught halfway through writing a frame.
    std::vector<std::int16_t> samples(bytes.size() / 4 * 2);
    // Whole frames of 4 bytes are kept: 10 bytes give 10 / 4 * 2 = 4 samples, so 8 bytes are
    // copied and the last 2 left out.
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

bool PulseTestServer::Recording::waitForSamples(const std::function<bool(const std::vector<std::int16_t>&)>& condition,
                                                std::chrono::seconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Each round rereads the file from its start, so the condition sees the whole recording and
    // not just what is new.
    while (!condition(samplesSoFar())) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::vector<std::int16_t> PulseTestServer::Recording::stop() {
    // Waits for the recorder to exit before the file is read, so the result is final. The cleared
    // id leaves the destructor nothing to stop.
    stopProcess(pid_, SIGINT);
    pid_ = -1;
    return samplesSoFar();
}

} // namespace ov::sound::testing
