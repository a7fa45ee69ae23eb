// Starting the program as a returning user starts it: the time from exec to its "Listening on port"
// log line and to its first window being mapped on the X display, the median of N starts, against the
// machine's own floor measured in the same run: a minimal Qt Widgets program (bench_start_floor_window)
// that shows one window and listens on its first event-loop turn, started the same way and timed the
// same way. Program and floor starts alternate, so a burst of load from elsewhere falls on both.
//
// The profile is made by a first start of the program (it onboards itself when drawn into memory, and
// keeps its identity and settings), then every timed start reads it as a returning user's.
//
// On Qt's offscreen platform always; on an X display too when DISPLAY is set (Mesa's software renderer):
//     Xvfb :77 -screen 0 1920x1080x24 & DISPLAY=:77 bench_app_start [starts]
// The system bus is the machine's own unless ORVANE_START_BUS names another address. ORVANE_START_PROGRAM
// names another build of the program to time beside this one (with its manifest beside it), for a
// before-and-after in one run. Wall times: the
// load average is printed beside them, since other work on the machine lengthens every start.
#include <X11/Xlib.h>

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;
using namespace std::chrono_literals;

constexpr const char* listeningLine = "Listening on port";

/// What one start took; an unset time is a milestone that never came.
struct StartTimes {
    std::optional<double> listening;
    std::optional<double> window;
};

/// Which program a start runs, and where it says it listens.
struct Starter {
    std::string name;
    std::vector<std::string> arguments;
    std::filesystem::path logFile;
};

std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The scratch profile: its folders and the variables that point the program at them.
class Profile {
public:
    Profile() {
        char pattern[] = "/tmp/orvane-start-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("no scratch folder");
        }
        root_ = pattern;
        for (const char* folder : {"home", "config", "data", "state", "runtime"}) {
            std::filesystem::create_directories(root_ / folder);
        }
        ::chmod((root_ / "runtime").c_str(), 0700);
    }
    ~Profile() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path programLog() const { return root_ / "state" / "orvane" / "Logs" / "Display.log"; }

    /// The environment of a start on `display` (empty: Qt's offscreen platform).
    std::vector<std::string> environment(const std::string& display) const {
        std::vector<std::string> variables{
            "HOME=" + (root_ / "home").string(),
            "XDG_CONFIG_HOME=" + (root_ / "config").string(),
            "XDG_DATA_HOME=" + (root_ / "data").string(),
            "XDG_STATE_HOME=" + (root_ / "state").string(),
            "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(),
            "WAYLAND_DISPLAY=",
            "QT_QPA_PLATFORM=" + std::string(display.empty() ? "offscreen" : "xcb"),
            "DISPLAY=" + display,
            "LIBGL_ALWAYS_SOFTWARE=1",
        };
        for (const char* kept : {"PATH", "LANG", "LC_ALL", "TZ", "PULSE_SERVER"}) {
            if (const char* value = std::getenv(kept)) {
                variables.push_back(std::string(kept) + "=" + value);
            }
        }
        if (const char* bus = std::getenv("ORVANE_START_BUS"); bus != nullptr && bus[0] != '\0') {
            variables.push_back(std::string("DBUS_SYSTEM_BUS_ADDRESS=") + bus);
        } else if (const char* own = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
            variables.push_back(std::string("DBUS_SYSTEM_BUS_ADDRESS=") + own);
        }
        return variables;
    }

private:
    std::filesystem::path root_;
};

pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const std::filesystem::path& output) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& variable : environment) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        throw std::runtime_error(fmt::format("cannot start {}: {}", arguments[0], std::strerror(failed)));
    }
    return pid;
}

/// Asks `pid` to quit (SIGTERM) and waits for it; after `limit`, ends it.
void endProcess(pid_t pid, std::chrono::milliseconds limit) {
    ::kill(pid, SIGTERM);
    const auto until = Clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > until) {
            std::fprintf(stderr, "process %d did not end after SIGTERM; killed\n", pid);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(5ms);
    }
}

/// An X connection that hears every top-level window mapped on the display.
class MapWatch {
public:
    explicit MapWatch(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
        if (display_ == nullptr) {
            throw std::runtime_error("cannot open display " + display);
        }
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, True);
    }
    ~MapWatch() { XCloseDisplay(display_); }
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    int descriptor() const { return ConnectionNumber(display_); }
    /// Forgets what was mapped before a start.
    void drain() {
        XSync(display_, False);
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }
    /// Whether a window the client manages itself (not a menu or tooltip) was mapped since the last call.
    bool mapped() {
        bool seen = false;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                seen = true;
            }
        }
        return seen;
    }

private:
    Display* display_;
};

/// One start of `starter`: the times of both milestones (the window's only with `watch`), then SIGTERM.
StartTimes timeStart(const Starter& starter, const Profile& profile, const std::string& display, MapWatch* watch,
                     std::chrono::milliseconds limit) {
    std::error_code ignored;
    std::filesystem::remove(starter.logFile, ignored);
    if (watch != nullptr) {
        watch->drain();
    }
    StartTimes times;
    const auto started = Clock::now();
    const pid_t pid = spawn(starter.arguments, profile.environment(display), profile.root() / (starter.name + ".out"));
    const auto elapsed = [&] { return Milliseconds(Clock::now() - started).count(); };
    while (Clock::now() - started < limit) {
        pollfd wake{watch != nullptr ? watch->descriptor() : -1, POLLIN, 0};
        ::poll(&wake, watch != nullptr ? 1 : 0, 1);
        if (watch != nullptr && !times.window && watch->mapped()) {
            times.window = elapsed();
        }
        if (!times.listening && readWhole(starter.logFile).find(listeningLine) != std::string::npos) {
            times.listening = elapsed();
        }
        if (times.listening && (watch == nullptr || times.window)) {
            break;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "%s ended during its start (status %d); see %s\n", starter.name.c_str(), status,
                         (profile.root() / (starter.name + ".out")).c_str());
            return times;
        }
    }
    endProcess(pid, 15s);
    return times;
}

std::optional<double> median(std::vector<double> values) {
    if (values.empty()) {
        return std::nullopt;
    }
    std::sort(values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string loadAverage() {
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) != 3) {
        return "unknown";
    }
    return fmt::format("{:.2f} {:.2f} {:.2f} on {} processors", load[0], load[1], load[2],
                       std::thread::hardware_concurrency());
}

struct Series {
    std::vector<double> listening;
    std::vector<double> window;
    int failures = 0;
};

void add(Series& series, const StartTimes& times, bool wantsWindow) {
    if (times.listening) {
        series.listening.push_back(*times.listening);
    }
    if (times.window) {
        series.window.push_back(*times.window);
    }
    if (!times.listening || (wantsWindow && !times.window)) {
        ++series.failures;
    }
}

void printRow(const char* milestone, const std::vector<double>& ours, const std::vector<double>& floor) {
    const auto a = median(ours);
    const auto b = median(floor);
    if (!a || !b) {
        fmt::print("  {:<10} program {:>8}   floor {:>8}\n", milestone, a ? fmt::format("{:.1f} ms", *a) : "-",
                   b ? fmt::format("{:.1f} ms", *b) : "-");
        return;
    }
    fmt::print("  {:<10} program {:7.1f} ms (min {:6.1f})   floor {:6.1f} ms (min {:6.1f})   = {:5.2f} x floor\n",
               milestone, *a, *std::min_element(ours.begin(), ours.end()), *b,
               *std::min_element(floor.begin(), floor.end()), *a / *b);
}

/// N alternating starts of the program (and of the other build, when named) and the floor on
/// `display` (empty: offscreen), and their medians.
void measure(const char* title, const std::string& display, int starts, const Profile& profile) {
    const Starter program{"orvane", {ORVANE_PROGRAM}, profile.programLog()};
    const Starter floor{"floor", {ORVANE_START_FLOOR, (profile.root() / "floor.log").string()}, profile.root() / "floor.log"};
    std::optional<Starter> other;
    if (const char* path = std::getenv("ORVANE_START_PROGRAM"); path != nullptr && path[0] != '\0') {
        other = Starter{"other", {path}, profile.programLog()};
    }
    std::optional<MapWatch> watch;
    if (!display.empty()) {
        watch.emplace(display);
    }
    Series ours;
    Series theirs;
    Series others;
    const std::string loadBefore = loadAverage();
    for (int start = 0; start < starts; ++start) {
        add(theirs, timeStart(floor, profile, display, watch ? &*watch : nullptr, 20s), watch.has_value());
        add(ours, timeStart(program, profile, display, watch ? &*watch : nullptr, 30s), watch.has_value());
        if (other) {
            add(others, timeStart(*other, profile, display, watch ? &*watch : nullptr, 30s), watch.has_value());
        }
    }
    fmt::print("{} ({} starts each; load average {} before, {} after):\n", title, starts, loadBefore, loadAverage());
    printRow("listening", ours.listening, theirs.listening);
    if (watch) {
        printRow("window", ours.window, theirs.window);
    }
    if (other) {
        fmt::print(" the other build, {}:\n", other->arguments.front());
        printRow("listening", others.listening, theirs.listening);
        if (watch) {
            printRow("window", others.window, theirs.window);
        }
    }
    if (ours.failures + theirs.failures + others.failures > 0) {
        fmt::print("  {} program, {} other build and {} floor starts missed a milestone\n", ours.failures,
                   others.failures, theirs.failures);
    }
}

} // namespace

int main(int argc, char** argv) {
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    try {
        Profile profile;
        // The first start makes the returning user's profile: onboarded, an identity, settings.
        const Starter program{"orvane", {ORVANE_PROGRAM}, profile.programLog()};
        const auto first = timeStart(program, profile, "", nullptr, 60s);
        if (!first.listening) {
            std::fprintf(stderr, "the first start never listened; its output is in %s\n",
                         (profile.root() / "orvane.out").c_str());
            return 1;
        }
        fmt::print("first start (a new profile, offscreen): listening after {:.1f} ms\n", *first.listening);
        measure("offscreen", "", starts, profile);
        if (const char* display = std::getenv("DISPLAY"); display != nullptr && display[0] != '\0') {
            measure(fmt::format("X display {}", display).c_str(), display, starts, profile);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
