#pragma once

#include "app/OlderCopyRule.h"
#include "core/settings/ListeningPort.h"
#include "platform/commands/RunningInstanceWatcher.h"

#include <QtGlobal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace ov::app {

/// What the command line asks of the program before anything starts. `showSettings` runs the
/// program as `run` does and opens the settings window (the running copy's, when one runs);
/// `quitRunningCopy` asks the copy that runs to quit, as its Quit item does, and starts nothing.
/// The desktop entry's actions start the program with these.
struct LaunchArguments {
    enum class Request { run, showSettings, quitRunningCopy, help, version, unknownOption };
    Request request = Request::run;
    /// The option that was not understood (`unknownOption`).
    std::string unknown;
    /// The Qt platform named by "-platform NAME" (Qt's own option), if any.
    std::optional<std::string> platform;
};

/// Reads "--help" ("-h"), "--version", "--settings", "--quit" and Qt's own options; any other word
/// starting with "--" is an unknown option. Qt's single-dash options ("-platform", "-display", ...)
/// are left to Qt.
LaunchArguments readLaunchArguments(int argc, const char* const* argv);

/// "Usage: orvane [OPTION]..." and what the program does, as `--help` prints it.
std::string launchHelpText(const std::string& executable, const std::string& name);
/// "orvane 0.1 (1)", as `--version` prints it.
std::string launchVersionText(const std::string& executable, const std::string& version);

/// Why the program cannot start: one sentence of what is wrong and what to do.
struct StartupProblem {
    std::string sentence;
};

/// What decides whether Qt can find a screen: the platform asked for (QT_QPA_PLATFORM or
/// "-platform"; Qt's own choice when empty) and the display variables.
struct DisplayFacts {
    std::string platformRequest;
    std::string x11Display;
    std::string waylandDisplay;

    /// This process's facts; `platform` (from "-platform") wins over QT_QPA_PLATFORM.
    static DisplayFacts ofThisProcess(const std::optional<std::string>& platform);
};

/// The Qt platform the program starts on when none was asked for, and why, for the log.
struct PlatformChoice {
    /// "wayland" or "xcb".
    std::string platform;
    /// "X11 (the display :0; Qt's Wayland platform is not installed)".
    std::string description;
    friend bool operator==(const PlatformChoice&, const PlatformChoice&) = default;
};

/// Qt's own order (Wayland first in a Wayland session, then X11, then Wayland), taking only a
/// platform whose display is there and whose plugin `installed` says Qt has: Qt then never tries a
/// platform that cannot load, and never says so on the terminal. None when a platform was asked
/// for (the person's choice stands) or none fits (Qt finds out and says why, through
/// `QtPlatformFailureWatch`).
std::optional<PlatformChoice> choosePlatform(const DisplayFacts& facts, std::string_view sessionType,
                                             const std::function<bool(std::string_view platform)>& installed);
/// Whether Qt's plugin for "xcb" or "wayland" is among its platform plugins (its plugin folder and
/// QT_PLUGIN_PATH).
bool isQtPlatformInstalled(std::string_view platform);

/// No problem when one of the asked platforms has the display it needs (an X display for xcb, a
/// Wayland display for wayland; the others need none). Whether its plugin loads is Qt's to find
/// out: see `QtPlatformFailureWatch`.
std::optional<StartupProblem> checkDisplay(const DisplayFacts& facts);

/// Creates `folder` when missing (each missing folder 0700), makes it and the program's state folder
/// above it 0700 when they were open to others, and writes (and removes) a probe file in it.
std::optional<StartupProblem> checkStateFolder(const std::filesystem::path& folder);

/// The fixed port "advanced.listeningPort" holds in the settings document `file`; none when it is
/// automatic, unset or unreadable (the display role then reports it as it always does).
std::optional<ListeningPort> storedFixedListeningPort(const std::filesystem::path& file);

/// Binds `port` as the display's listener would (all addresses, IPv6 and IPv4) and lets it go again:
/// a problem only when another program holds it. The advice names `settingsFile` and the setting as
/// that file stores it, with the values it takes: the person cannot open Settings to change it.
std::optional<StartupProblem> checkListeningPort(ListeningPort port, const std::filesystem::path& settingsFile);

/// Why the program quits when its settings, opened because another program holds the port they fix,
/// close while that port is still taken.
StartupProblem portStillTakenAtSettingsEnd(ListeningPort port);

/// That the copy that holds the session's claim, process `holder` where it is known, neither
/// answered nor ended within `readyWait`, and the cause the start sees in `condition`: a copy that
/// is stopped, one that is starting or quitting, one that does not answer. With the process, how to
/// let it go on or end it (a copy that does not answer answers no "--quit" either).
StartupProblem runningCopyDidNotAnswer(
    TimeSpan readyWait, std::optional<pid_t> holder,
    ClaimedInstance::HolderCondition condition = ClaimedInstance::HolderCondition::startingOrQuitting);
/// That the start waits for the copy that holds the session's claim (process `holder` where it is
/// known), `readyWait` at most.
std::string runningCopyWaited(TimeSpan readyWait, std::optional<pid_t> holder);

/// What a start does once it knows whether a copy of the program runs in this session.
struct StartDecision {
    enum class Step {
        /// A running copy came forward (with its settings when asked): this start ends.
        handsOver,
        /// This start would run the display and cannot: `problem` says why.
        refused,
        /// This start runs the display.
        runs,
    };
    Step step = Step::runs;
    std::optional<StartupProblem> problem;
    /// Refused because the copy that holds the session's claim neither answered nor ended.
    bool runningCopyInTheWay = false;
};

/// A start hands over to a copy that runs whatever the settings say, since the copy that runs holds
/// the port they fix; only a start that would run the display itself probes `fixedPort` (none when
/// the port is automatic) and is refused when another program holds it. `readyWait` is how long a
/// copy that does not answer yet (it is still starting, or quitting) is waited for, on `clock`; a
/// start whose copy neither answered nor ended by then is refused, and never runs beside it.
asio::awaitable<StartDecision> decideStart(ClaimedInstance& copies, ClockService& clock, TimeSpan readyWait,
                                           std::optional<ListeningPort> fixedPort,
                                           const std::filesystem::path& settingsFile);

/// The session bus address that keeps this process (Qt's bus library, sd-bus and the programs it
/// starts) from starting a bus of its own: without an address in DBUS_SESSION_BUS_ADDRESS and
/// without the user's bus socket, the bus library "autolaunches" one through dbus-launch, which
/// outlives the program. "disabled:" then, which every bus library refuses to connect to; none
/// when a bus is there to be found.
std::optional<std::string> sessionBusStandIn(const char* address, bool userBusSocketExists);
/// Sets DBUS_SESSION_BUS_ADDRESS to the stand-in when this process needs one (the socket looked
/// for is $XDG_RUNTIME_DIR/bus); true when it did. Before any thread or bus connection exists.
bool keepSessionBusFromStarting();

/// While an object lives, Qt's fatal message of a platform that cannot start (Qt's own advice is to
/// reinstall the application) becomes `report`'s sentence, and the process exits with 1; every other
/// message Qt writes meanwhile, debug lines too, is held back: `takeHeld` hands it to the program's
/// log once Qt has started, or the end passes it on to Qt's own handler.
class QtPlatformFailureWatch {
public:
    struct Held {
        QtMsgType type = QtWarningMsg;
        std::string category; ///< "default" for Qt's plain lines
        std::string text;
    };

    explicit QtPlatformFailureWatch(std::function<void(const StartupProblem&)> report);
    ~QtPlatformFailureWatch();
    QtPlatformFailureWatch(const QtPlatformFailureWatch&) = delete;
    QtPlatformFailureWatch& operator=(const QtPlatformFailureWatch&) = delete;

    /// The messages held so far, which the end then no longer passes on.
    std::vector<Held> takeHeld();

    /// The sentence for Qt's fatal message `fatal`, given the platform warnings seen before it.
    static StartupProblem problemFor(const std::vector<std::string>& warnings, const std::string& fatal,
                                     const std::string& x11Display);
};

} // namespace ov::app
