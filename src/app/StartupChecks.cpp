/*
 * Decides whether a start may go on, and words the reason when it may not. The launch arguments
 * and environment give the facts from which a Qt platform is chosen and the display is checked;
 * other checks probe the log folder and the fixed listening port by really using them. decideStart
 * settles the matter with an older copy before it looks at the port. QtPlatformFailureWatch covers
 * what cannot be checked beforehand: it holds Qt's messages while the application object is made,
 * and turns a fatal one into a StartupProblem. Problems are returned as values, with an empty
 * optional meaning that the check found none.
 */
#include "app/StartupChecks.h"

#include "core/account/DisplayAccountNames.h"
#include "core/settings/SettingsCatalog.h"
#include "core/settings/SettingValueTypes.h"
#include "platform/store/JsonDocumentFile.h"

#include <QLibraryInfo>
#include <QString>
#include <QtGlobal>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ov::app {

namespace {

// An unset variable and an empty one both give an empty string, so callers need a single test for
// either.
std::string environmentText(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

/// The platform names of a request such as "wayland;xcb" or "offscreen:fontengine=freetype".
std::vector<std::string> requestedPlatformNames(const std::string& request) {
    std::vector<std::string> names;
    std::size_t start = 0;
    // For "wayland;xcb" (11 characters) the first piece ends at 7 and the second starts at 8 and
    // ends at 11; start then becomes 12 and the loop stops. An empty request makes one pass with
    // an empty piece, which is dropped.
    while (start <= request.size()) {
        const auto end = std::min(request.find(';', start), request.size());
        auto name = request.substr(start, end - start);
        // Options after the colon are cut off; without a colon find gives npos and the whole name
        // stays.
        name = name.substr(0, name.find(':'));
        if (!name.empty()) {
            names.push_back(std::move(name));
        }
        start = end + 1;
    }
    return names;
}

/// The quoted name after `marker` in a Qt message: `Could not find the Qt platform plugin "vnc" in ""`.
std::string quotedAfter(const std::string& text, std::string_view marker) {
    const auto at = text.find(marker);
    if (at == std::string::npos) {
        return {};
    }
    // The search starts behind the marker, so quotes earlier in the text do not count. A missing
    // quote and an empty pair of quotes both give an empty string, which problemFor takes as no
    // name.
    const auto open = text.find('"', at + marker.size());
    const auto close = open == std::string::npos ? std::string::npos : text.find('"', open + 1);
    return close == std::string::npos ? std::string() : text.substr(open + 1, close - open - 1);
}

/// "eglfs, linuxfb, offscreen, xcb" from Qt's "Available platform plugins are: ...".
std::string availablePlatforms(const std::string& fatal) {
    constexpr std::string_view marker = "Available platform plugins are: ";
    const auto at = fatal.find(marker);
    if (at == std::string::npos) {
        return {};
    }
    auto list = fatal.substr(at + marker.size());
    // Qt may add more lines after the list, so it ends at the first line break; the loop below
    // then strips the full stop and blanks at its end.
    list = list.substr(0, list.find('\n'));
    while (!list.empty() && (list.back() == '.' || list.back() == ' ')) {
        list.pop_back();
    }
    return list;
}

} // namespace

// Reads the words from left to right. Help, version and an unknown option end the reading at once,
// so the first of these wins; settings and quit read on, so the later of those two wins unless one
// of the first group follows.
LaunchArguments readLaunchArguments(int argc, const char* const* argv) {
    LaunchArguments arguments;
    for (int index = 1; index < argc; ++index) {
        // A null entry is read as an empty word, which matches no option.
        const std::string_view word(argv[index] != nullptr ? argv[index] : "");
        if (word == "--help" || word == "-h") {
            arguments.request = LaunchArguments::Request::help;
            return arguments;
        }
        if (word == "--version") {
            arguments.request = LaunchArguments::Request::version;
            return arguments;
        }
        if (word == "--settings") {
            arguments.request = LaunchArguments::Request::showSettings;
            continue;
        }
        if (word == "--quit") {
            arguments.request = LaunchArguments::Request::quitRunningCopy;
            continue;
        }
        if (word == DisplayAccountAgent::launchArgument) {
            continue; // the Display account's autostart entry names its start so; it changes nothing
        }
        // The value is consumed together with the option, so it is not itself read as an option.
        // As the last word the option has no value and platform stays unset.
        if ((word == "-platform" || word == "--platform") && index + 1 < argc) {
            arguments.platform = std::string(argv[++index]);
            continue;
        }
        // Only words with two dashes are refused. Plain words and those with a single dash pass
        // without notice, because Qt reads its own options from the same command line; the
        // --platform spellings are left to it too.
        if (word.starts_with("--") && word != "--" && !word.starts_with("--platform")) {
            arguments.request = LaunchArguments::Request::unknownOption;
            arguments.unknown = std::string(word);
            return arguments;
        }
    }
    return arguments;
}

std::string launchHelpText(const std::string& executable, const std::string& name) {
    return fmt::format(
        "Usage: {0} [OPTION]...\n"
        "{1} turns this computer into an extra display for other computers on the local network.\n"
        "\n"
        "  -h, --help      show this help and exit\n"
        "      --version   show the version and exit\n"
        "      --settings  open the settings window (of the copy that runs, when one runs)\n"
        "      --quit      ask the copy that runs to quit, as its Quit item does, and exit\n"
        "\n"
        "Started again while it runs, it brings the running copy forward with every window it hid,\n"
        "and ends. Qt's own options apply too, such as -platform NAME (as QT_QPA_PLATFORM does).\n"
        "The log is written to $XDG_STATE_HOME/orvane/Logs (~/.local/state/orvane/Logs), the settings\n"
        "to $XDG_CONFIG_HOME/orvane (~/.config/orvane). Ctrl-C or SIGTERM quits, saying goodbye to\n"
        "every connected computer first.\n",
        executable, name);
}

std::string launchVersionText(const std::string& executable, const std::string& version) {
    return fmt::format("{} {}\n", executable, version);
}

DisplayFacts DisplayFacts::ofThisProcess(const std::optional<std::string>& platform) {
    // A platform from the command line wins over QT_QPA_PLATFORM, even when it is an empty string.
    return DisplayFacts{platform.value_or(environmentText("QT_QPA_PLATFORM")), environmentText("DISPLAY"),
                        environmentText("WAYLAND_DISPLAY")};
}

// Picks between Wayland and X11 when nobody named a platform. Wayland comes first in a Wayland
// session, otherwise X11 does, and Wayland is the last resort. With both displays set and both
// plugins installed, an "x11" session gives xcb and a "wayland" session gives wayland. An empty
// result leaves the choice to Qt.
std::optional<PlatformChoice> choosePlatform(const DisplayFacts& facts, std::string_view sessionType,
                                             const std::function<bool(std::string_view platform)>& installed) {
    // A request that names a platform is left alone; one such as ";" names none and counts as no
    // request.
    if (!requestedPlatformNames(facts.platformRequest).empty()) {
        return std::nullopt;
    }
    // A platform is a candidate only when its display variable is set and its plugin is there;
    // without the variable the plugin is not even looked up.
    const bool waylandInstalled = !facts.waylandDisplay.empty() && installed("wayland");
    const bool x11Installed = !facts.x11Display.empty() && installed("xcb");
    const auto wayland = [&facts] {
        return PlatformChoice{"wayland", fmt::format("Wayland (the display {})", facts.waylandDisplay)};
    };
    if (sessionType == "wayland" && waylandInstalled) {
        return wayland();
    }
    if (x11Installed) {
        // Tells the reader why X11 was taken although a Wayland display exists: with
        // WAYLAND_DISPLAY set, DISPLAY as ":0" and no Wayland plugin, the text reads "X11 (the
        // display :0; Qt's Wayland platform is not installed)".
        const bool waylandLeftOut = !facts.waylandDisplay.empty() && !installed("wayland");
        return PlatformChoice{"xcb", fmt::format("X11 (the display {}{})", facts.x11Display,
                                                 waylandLeftOut ? "; Qt's Wayland platform is not installed" : "")};
    }
    if (waylandInstalled) {
        return wayland();
    }
    return std::nullopt;
}

// Looks for the plugin files without loading them, so true does not mean that their libraries
// resolve; a failure to load shows up later through QtPlatformFailureWatch. A name other than
// "xcb" or "wayland" gives false.
bool isQtPlatformInstalled(std::string_view platform) {
    // The plugin files of Qt's own platforms; "wayland" comes with either Wayland plugin.
    std::vector<std::string> files;
    if (platform == "xcb") {
        files = {"libqxcb.so"};
    } else if (platform == "wayland") {
        files = {"libqwayland-generic.so", "libqwayland-egl.so"};
    } else {
        return false;
    }
    std::vector<std::filesystem::path> folders{QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()};
    const auto extra = environmentText("QT_PLUGIN_PATH");
    // QT_PLUGIN_PATH is split at the colons, and empty pieces are skipped so that they do not
    // become relative paths.
    for (std::size_t start = 0; start < extra.size();) {
        const auto end = std::min(extra.find(':', start), extra.size());
        if (end > start) {
            folders.emplace_back(extra.substr(start, end - start));
        }
        start = end + 1;
    }
    std::error_code error;
    for (const auto& folder : folders) {
        for (const auto& file : files) {
            // The error overload keeps an unreadable folder from throwing; it counts as a folder
            // without the plugin.
            if (std::filesystem::exists(folder / "platforms" / file, error)) {
                return true;
            }
        }
    }
    return false;
}

// Passes as soon as one of the requested platforms could work, since Qt tries them in turn. For
// "wayland;xcb" with only DISPLAY set, wayland fails the test and xcb passes it. Only the
// variables are looked at; whether a server answers is found out when Qt connects.
std::optional<StartupProblem> checkDisplay(const DisplayFacts& facts) {
    auto names = requestedPlatformNames(facts.platformRequest);
    if (names.empty()) {
        names = {"xcb", "wayland"}; // Qt's choice on a desktop
    }
    for (const auto& name : names) {
        const bool needsX11 = name == "xcb";
        const bool needsWayland = name.starts_with("wayland");
        // A platform that is neither xcb nor one of the wayland names, such as offscreen, needs no
        // display and passes at once.
        if ((!needsX11 && !needsWayland) || (needsX11 && !facts.x11Display.empty()) ||
            (needsWayland && !facts.waylandDisplay.empty())) {
            return std::nullopt;
        }
    }
    return StartupProblem{
        "Orvane cannot start: there is no graphical display ($DISPLAY and $WAYLAND_DISPLAY are unset); run it from "
        "a terminal of your desktop session, or set DISPLAY to a running X server (such as a virtual one of Xvfb)."};
}

// Gives the address to set when no session bus is in sight, or nothing when the environment names
// one or the user's bus socket exists. An empty address counts as unset. With no address at all, a
// D-Bus library may try to launch a bus of its own; a set but unusable address prevents that.
std::optional<std::string> sessionBusStandIn(const char* address, bool userBusSocketExists) {
    if ((address != nullptr && *address != '\0') || userBusSocketExists) {
        return std::nullopt;
    }
    return std::string("disabled:");
}

// Returns true when it changed the environment. It has to run before anything connects to the
// session bus, and before other threads read the environment, because setenv is not synchronised
// with getenv.
bool keepSessionBusFromStarting() {
    bool socketExists = false;
    // A relative XDG_RUNTIME_DIR is ignored, so the socket is never looked for below the current
    // folder.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
        std::error_code error;
        socketExists = std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", error);
    }
    const auto standIn = sessionBusStandIn(std::getenv("DBUS_SESSION_BUS_ADDRESS"), socketExists);
    if (!standIn) {
        return false;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", standIn->c_str(), 1);
    return true;
}

// Makes the log folder if needed, tightens its access and then proves by a real file that it can
// be written. The first step that fails gives the reason shown to the person.
std::optional<StartupProblem> checkStateFolder(const std::filesystem::path& folder) {
    const auto problem = [&folder](const std::string& reason) {
        return StartupProblem{fmt::format("Orvane cannot start: it cannot write its log folder {} ({}); make the "
                                          "state folder writable for this user, or set XDG_STATE_HOME to one that is.",
                                          folder.string(), reason)};
    };
    // Every missing folder is made 0700, as the desktop's rules for its state folder ask; the
    // program's own two (its state folder and the log folder in it) are made 0700 if they were not,
    // so that nobody else lists or reads what the program keeps there.
    std::filesystem::path partial;
    // The path grows by one component each time: /a/b is tried as /, /a and /a/b. A component that
    // exists gives EEXIST and is passed over, whatever it is; the lstat check below finds out
    // whether the last two are folders.
    for (const auto& component : folder) {
        partial /= component;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return problem(std::strerror(errno));
        }
    }
    for (const auto& own : {folder, folder.parent_path()}) {
        struct stat status {};
        // lstat does not follow links, so a symbolic link in the place of either folder is refused
        // even if it leads to a folder. A failed lstat is told with the same reason.
        if (::lstat(own.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            return problem(std::strerror(ENOTDIR));
        }
        // The mask picks the rights of group and others: 0755 leaves 055 and is changed, 0700
        // leaves 0 and is not. A folder of another user is left as it is, since its mode is not
        // this user's to change.
        if (status.st_uid == ::geteuid() && (status.st_mode & 077) != 0) {
            ::chmod(own.c_str(), 0700);
        }
    }
    const auto probe = folder / fmt::format(".write-probe-{}", ::getpid());
    // Creating a file also catches what mode bits do not show, such as a file system mounted
    // read-only. The process number keeps starts at the same moment apart, and O_EXCL refuses a
    // name that already exists instead of opening it.
    const int descriptor = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return problem(std::strerror(errno));
    }
    ::close(descriptor);
    ::unlink(probe.c_str());
    return std::nullopt;
}

// Reads the port straight from the settings document. A missing key, a missing value and one that
// cannot be read all give no port, so decideStart then skips the port check.
std::optional<ListeningPort> storedFixedListeningPort(const std::filesystem::path& file) {
    const auto key = SettingsCatalog::listeningPort().address().userDefaultsKey();
    if (!key) {
        return std::nullopt;
    }
    try {
        JsonDocumentFile document(file);
        const auto stored = document.object(*key);
        if (!stored) {
            return std::nullopt;
        }
        return stored->get<ListeningPortChoice>().fixedPort();
    } catch (const std::exception&) {
        return std::nullopt; // an unreadable value is the settings store's to report
    }
}

// Tries to bind the port and lets it go again. Only EADDRINUSE counts as taken; other failures
// give no problem here and are left to the listener.
std::optional<StartupProblem> checkListeningPort(ListeningPort port, const std::filesystem::path& settingsFile) {
    const int probe = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return std::nullopt; // no IPv6 here: the listener finds out for itself
    }
    // With IPV6_V6ONLY off the wildcard address covers IPv4 too, so a program that holds the port
    // on IPv4 alone is also noticed.
    const int off = 0;
    // SO_REUSEADDR lets the bind pass over connections of an earlier run still in TIME_WAIT; on
    // Linux a socket that is listening still makes it fail.
    const int on = 1;
    ::setsockopt(probe, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    address.sin6_port = htons(static_cast<std::uint16_t>(port.number()));
    // errno is read before the close below, which could change it.
    const bool taken = ::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno == EADDRINUSE;
    ::close(probe);
    if (!taken) {
        return std::nullopt;
    }
    // The doubled braces in the text are fmt's escape, so the person sees single ones, as in
    // {"kind": "automatic"}.
    const auto key = SettingsCatalog::listeningPort().address().userDefaultsKey();
    return StartupProblem{fmt::format(
        "Orvane cannot start: port {0} is taken by another program, and the settings fix it as the port to listen "
        "on; quit that program (ss -ltnp names it), or set \"{1}\" in {2} to another port, as {{\"kind\": "
        "\"fixed\", \"port\": N}} with N from {3} to {4}, or to {{\"kind\": \"automatic\"}}.",
        port.number(), key.value_or("setting.advanced.listeningPort"), settingsFile.string(),
        ListeningPort::allowedMinimum, ListeningPort::allowedMaximum)};
}

StartupProblem portStillTakenAtSettingsEnd(ListeningPort port) {
    return {fmt::format("Orvane quits: port {} is still taken by another program, and the settings fix it as the port "
                        "to listen on; quit that program (ss -ltnp names it) and start Orvane again, or start "
                        "\"orvane --settings\" and choose another port on Advanced.",
                        port.number())};
}

// Words the refusal by what is known of the running copy. Without a process number it can name
// only the quit option; with one, the advice follows the condition, and a stopped process is
// offered kill -CONT because it cannot answer until it is continued.
StartupProblem runningCopyDidNotAnswer(TimeSpan readyWait, std::optional<pid_t> holder,
                                       ClaimedInstance::HolderCondition condition) {
    using Condition = ClaimedInstance::HolderCondition;
    // The cast drops the fraction, so a wait of 2.5 seconds is told as 2.
    const auto seconds = static_cast<long long>(readyWait.seconds());
    if (!holder) {
        return {fmt::format("Orvane is already starting or quitting in this session but did not answer within {} "
                            "seconds, so this start ends; start Orvane again once it has opened, or end it with "
                            "\"orvane --quit\" first.",
                            seconds)};
    }
    switch (condition) {
    case Condition::stopped:
        return {fmt::format("Orvane is already running in this session (process {0}) but did not answer within {1} "
                            "seconds, so this start ends; process {0} is stopped: `kill -CONT {0}` lets it answer, "
                            "`kill {0}` ends it.",
                            *holder, seconds)};
    case Condition::notAnswering:
        return {fmt::format("Orvane is already running in this session (process {0}) but did not answer within {1} "
                            "seconds, so this start ends; start Orvane again once it answers, or, if it is stuck, "
                            "end it with \"kill {0}\" first.",
                            *holder, seconds)};
    case Condition::startingOrQuitting:
        // Leaves the switch for the shared return below, which also gives every path a result.
        break;
    }
    return {fmt::format("Orvane is already starting or quitting in this session (process {0}) but did not answer "
                        "within {1} seconds, so this start ends; start Orvane again once it has opened, or, if it is "
                        "stuck, end it with \"kill {0}\" first.",
                        *holder, seconds)};
}

// Without a known holder the part in brackets vanishes and the sentence still reads whole.
std::string runningCopyWaited(TimeSpan readyWait, std::optional<pid_t> holder) {
    return fmt::format("Orvane waits for the running copy{} to answer or end, {} seconds at most.",
                       holder ? fmt::format(" (process {})", *holder) : std::string(),
                       static_cast<long long>(readyWait.seconds()));
}

// Ends in one of three steps: handsOver when the older copy came forward, refused when it did not
// answer or the fixed port is taken, and otherwise runs.
asio::awaitable<StartDecision> decideStart(ClaimedInstance& copies, ClockService& clock, TimeSpan readyWait,
                                           std::optional<ListeningPort> fixedPort,
                                           const std::filesystem::path& settingsFile) {
    // The deadline is set before the wait begins, and both are given the same readyWait.
    copies.askUntil(clock.now() + readyWait);
    const auto outcome = co_await yieldToOlderCopy(copies, clock, readyWait);
    if (outcome == OlderCopyOutcome::cameForward) {
        co_return StartDecision{StartDecision::Step::handsOver, std::nullopt};
    }
    if (outcome == OlderCopyOutcome::notAnswered) {
        co_return StartDecision{StartDecision::Step::refused,
                                runningCopyDidNotAnswer(readyWait, copies.holder(), copies.holderCondition()), true};
    }
    // Checked only after the older copy is dealt with, since a copy still running may itself hold
    // the port. Without a fixed port there is nothing to check.
    if (fixedPort) {
        if (auto problem = checkListeningPort(*fixedPort, settingsFile)) {
            co_return StartDecision{StartDecision::Step::refused, std::move(problem)};
        }
    }
    co_return StartDecision{StartDecision::Step::runs, std::nullopt};
}

namespace {

/// The one watch installed at a time, and Qt's handler before it.
struct PlatformWatchState {
    std::mutex lock;
    std::function<void(const StartupProblem&)> report;
    QtMessageHandler previous = nullptr;
    std::vector<QtPlatformFailureWatch::Held> held;
    std::vector<std::string> heldTexts;
};

PlatformWatchState& platformWatchState() {
    static PlatformWatchState state;
    return state;
}

// Stands in for Qt's handler while a watch lives. Ordinary messages are stored and not printed; a
// fatal one is turned into a problem, reported, and ends the process.
void watchQtPlatformMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    auto& state = platformWatchState();
    const std::string text = message.toStdString();
    const std::string_view category(context.category != nullptr ? context.category : "");
    // Qt may log from more than one thread, so the shared state is touched only under the lock.
    std::unique_lock lock(state.lock);
    if (type == QtFatalMsg) {
        const auto problem = QtPlatformFailureWatch::problemFor(state.heldTexts, text, environmentText("DISPLAY"));
        auto report = state.report;
        // Released before the report runs, because the mutex is not recursive and a report that
        // calls takeHeld would otherwise wait for itself.
        lock.unlock();
        if (report) {
            report(problem);
        }
        // A fatal message comes from inside the application object's construction, before any task
        // or thread of the program exists, and Qt aborts once its handler returns: the process ends
        // here with the code of a failed start instead, the problem told.
        std::_Exit(1);
    }
    // The platform plugins' warnings come under categories such as qt.qpa.plugin and qt.qpa.xcb,
    // and the reason for a later fatal message is found among them.
    if (category.starts_with("qt.qpa")) {
        state.heldTexts.push_back(text);
    }
    // Type, category and text are copied, because the context's pointers need not outlive this
    // call.
    state.held.push_back(QtPlatformFailureWatch::Held{type, std::string(category.empty() ? "default" : category), text});
}

} // namespace

QtPlatformFailureWatch::QtPlatformFailureWatch(std::function<void(const StartupProblem&)> report) {
    auto& state = platformWatchState();
    std::lock_guard lock(state.lock);
    // State is reset before the handler is installed, so messages of an earlier watch cannot
    // colour this one's problem.
    state.report = std::move(report);
    state.held.clear();
    state.heldTexts.clear();
    state.previous = qInstallMessageHandler(watchQtPlatformMessages);
}

QtPlatformFailureWatch::~QtPlatformFailureWatch() {
    auto& state = platformWatchState();
    std::vector<Held> held;
    QtMessageHandler previous = nullptr;
    {
        std::lock_guard lock(state.lock);
        // Puts back the handler saved by the constructor, so watches must end before another
        // begins.
        qInstallMessageHandler(state.previous);
        previous = state.previous;
        // Swapped out so that the replay below runs without the lock; the earlier handler is
        // foreign code and may log or take its time.
        held.swap(state.held);
        state.heldTexts.clear();
        state.report = nullptr;
    }
    // Qt started after all: its warnings are told as they would have been.
    for (const auto& message : held) {
        // File, line and function were not kept, so the context carries only the category, whose
        // text lives in held for the length of the call.
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
        if (previous != nullptr) {
            previous(message.type, context, QString::fromStdString(message.text));
        }
    }
}

std::vector<QtPlatformFailureWatch::Held> QtPlatformFailureWatch::takeHeld() {
    auto& state = platformWatchState();
    std::lock_guard lock(state.lock);
    // Hands the messages over and leaves the list empty, so the destructor will not replay them.
    // heldTexts stays, so a later fatal message can still be explained.
    return std::exchange(state.held, {});
}

// Picks the most telling cause from the held warnings. A failed X connection wins at once, then a
// platform that is not installed, then one that could not be loaded; of several warnings of one
// kind the last names the platform.
StartupProblem QtPlatformFailureWatch::problemFor(const std::vector<std::string>& warnings, const std::string& fatal,
                                                  const std::string& x11Display) {
    std::string missing;
    std::string unloadable;
    for (const auto& warning : warnings) {
        if (warning.find("could not connect to display") != std::string::npos) {
            return StartupProblem{fmt::format(
                "Orvane cannot start: it could not connect to the X display \"{}\"; check that the X server runs "
                "and that this user may use it, or run Orvane from a terminal of your desktop session.",
                x11Display)};
        }
        if (auto name = quotedAfter(warning, "Could not find the Qt platform plugin"); !name.empty()) {
            missing = std::move(name);
        }
        if (auto name = quotedAfter(warning, "Could not load the Qt platform plugin"); !name.empty()) {
            unloadable = std::move(name);
        }
    }
    // A fatal text ending in "Available platform plugins are: eglfs, xcb." gives " (installed:
    // eglfs, xcb)"; without that list the bracket is left out.
    const auto available = availablePlatforms(fatal);
    const auto choice = available.empty() ? std::string() : " (installed: " + available + ")";
    if (!missing.empty()) {
        return StartupProblem{fmt::format("Orvane cannot start: the Qt platform \"{}\" is not installed; choose an "
                                          "installed one with QT_QPA_PLATFORM{}, or install it.",
                                          missing, choice)};
    }
    // Also the answer when no warning matched; the sentence then names no platform.
    return StartupProblem{fmt::format(
        "Orvane cannot start: the Qt platform{} could not be loaded; run it with QT_DEBUG_PLUGINS=1 to see which "
        "library is missing and install that, or choose another platform with QT_QPA_PLATFORM{}.",
        unloadable.empty() ? std::string() : " \"" + unloadable + "\"", choice)};
}

} // namespace ov::app
