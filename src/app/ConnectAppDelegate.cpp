#include "app/ConnectAppDelegate.h"

#include "app/AcknowledgementsFile.h"
#include "app/AppAnalytics.h"
#include "app/ClaimWait.h"
#include "app/ConnectCompositionRoot.h"
#include "app/ConnectEnvironment.h"
#include "app/QtMessageLog.h"
#include "app/QuitSignals.h"
#include "app/UnaskedExit.h"
#include "app/StartupChecks.h"
#include "app/StartWindows.h"
#include "core/concurrency/ThreadReaper.h"
#include "platform/clock/UptimeClock.h"
#include "platform/commands/InstanceSocket.h"
#include "platform/commands/RunningInstanceWatcher.h"
#include "platform/display/XlibConnectionLoss.h"
#include "platform/logging/SystemLogSink.h"
#include "platform/memory/AllocatorHeapReturn.h"
#include "platform/store/PreferencesSuite.h"
#include "text/CommonWording.h"
#include "ui/kit/AppIcon.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>

#include <fmt/format.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace ov::app {

namespace {

/// The folder under the user's state folder that holds the log files.
constexpr const char* logFolderName = "orvane";
constexpr const char* logSubsystem = "app.orvane.Orvane";
/// How long a process end that nobody asked for waits for the goodbyes: the farewells' own limit
/// and a margin.
constexpr std::chrono::milliseconds unaskedExitGoodbyeLimit{3000};

/// The folder of the running executable, as the kernel names it.
std::filesystem::path executableFolder(const char* fallback) {
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        self = std::filesystem::absolute(fallback, error);
    }
    return self.parent_path();
}

/// The sentence of the refusal this start told, for the window that shows it too.
std::optional<std::string>& toldRefusal() {
    static std::optional<std::string> sentence;
    return sentence;
}

/// Says why the program cannot start: the sentence alone on standard error and, when `logFolder` is
/// usable, as an error in the log file and the journal (not on standard error a second time), after
/// `found`, the lines of what the start found and was asked before it stopped.
void tellStartupProblem(const StartupProblem& problem, const std::filesystem::path* logFolder,
                        const std::vector<std::string>& found = {}) {
    toldRefusal() = problem.sentence;
    if (logFolder != nullptr) {
        SystemLogSink::Options options;
        options.terminal = nullptr;
        options.journal = JournalLogWriter::journalIfAny();
        SystemLogSink log(*logFolder, Role::display, logSubsystem, SystemLogSink::defaultCapacity, std::move(options));
        for (const auto& line : found) {
            log.info(LogCategory::app, line);
        }
        log.error(LogCategory::app, problem.sentence);
        log.flush();
    }
    std::fprintf(stderr, "%s\n", problem.sentence.c_str());
    std::fflush(stderr);
}

/// How long the program's end waits for the threads that end on their own (a codec creation that
/// hangs in a library is the one that may not).
constexpr std::chrono::milliseconds threadEndLimit{2000};

int runUntilQuit(int argc, char** argv, std::shared_ptr<SystemLogSink>& keptLog);

/// "--quit": the copy that runs in this session is asked to quit, as its Quit item asks; nothing
/// starts here. Without a copy that answers there is nothing to do, and that is said.
int quitRunningCopy(const std::string& executable, const std::string& identifier) {
    const auto socket = InstanceSocket::location(identifier);
    if (!socket || !InstanceSocket::ask(*socket, InstanceSocket::Request::quit)) {
        std::fprintf(stderr, "%s: no copy in this session answered; there is nothing to quit.\n", executable.c_str());
    }
    return 0;
}

} // namespace

int runDisplayApplication(int argc, char** argv) {
    AllocatorHeapReturn::fixThresholds();
    std::shared_ptr<SystemLogSink> log;
    const int code = runUntilQuit(argc, argv, log);
    // Everything the program made is gone: what its owners could not join is joined here, so no
    // thread outlives `main`. One that does not end in time is named, and the process ends it.
    const auto running = ThreadReaper::program().finish(threadEndLimit);
    if (!running.empty() && log) {
        log->warning(LogCategory::app, fmt::format("{} thread(s) did not end within {} ms and end with the process: {}",
                                                   running.size(), threadEndLimit.count(), fmt::join(running, ", ")));
        log->flush();
    }
    return code;
}

namespace {

/// What a start that asks something of the program (its help, its version, an unknown option, a
/// running copy to quit) answers without running; none when it runs.
std::optional<int> answeredWithoutRunning(const LaunchArguments& arguments,
                                          const std::expected<ConnectEnvironment, ConnectEnvironment::Failure>& environment,
                                          const std::string& executable) {
    switch (arguments.request) {
    case LaunchArguments::Request::help:
        std::fputs(launchHelpText(executable, environment ? environment->name : std::string("Orvane")).c_str(), stdout);
        return 0;
    case LaunchArguments::Request::version:
        if (environment) {
            std::fputs(launchVersionText(executable, environment->shownVersion()).c_str(), stdout);
            return 0;
        }
        break; // the manifest's failure is told below
    case LaunchArguments::Request::unknownOption:
        std::fprintf(stderr, "%s: unknown option '%s'; '%s --help' lists the options.\n", executable.c_str(),
                     arguments.unknown.c_str(), executable.c_str());
        return 2;
    case LaunchArguments::Request::quitRunningCopy:
        if (!environment) {
            break; // the manifest's failure is told below
        }
        return quitRunningCopy(executable, environment->identifier);
    case LaunchArguments::Request::run:
    case LaunchArguments::Request::showSettings:
        break;
    }
    return std::nullopt;
}

/// What the start found and was asked before Qt, kept for the log of a start that stops: it comes
/// before the reason.
struct StartFindings {
    std::vector<std::string> lines;
    /// What the program's log says once it runs: why it runs without the session's claim.
    std::vector<std::string> warnings;
    /// This start's claim of being the session's one running copy, kept while it runs; none where
    /// the session has no runtime folder to keep it in.
    std::unique_ptr<InstanceClaim> claim;
    /// "--settings" while another program holds the port the settings fix: the program runs to
    /// open its settings on that port, instead of refusing.
    bool startsWithPortTaken = false;
};

/// What would stop the display before a running copy is asked, told in one sentence; the exit code
/// then, else what the start found.
std::expected<StartFindings, int>
checkBeforeTheCopies(const std::expected<ConnectEnvironment, ConnectEnvironment::Failure>& environment,
                     const std::filesystem::path& logFolder) {
    if (auto problem = checkStateFolder(logFolder)) {
        tellStartupProblem(*problem, nullptr);
        return std::unexpected(1);
    }
    if (!environment) {
        tellStartupProblem({"Orvane cannot start: " + environment.error().description}, &logFolder);
        return std::unexpected(1);
    }
    StartFindings found;
    found.lines.push_back(fmt::format("{} {} starts, as its manifest {} describes it", environment->name,
                                      environment->shownVersion(), environment->manifestFile.string()));
    return found;
}

/// The lines of a start that handed over to the running copy, or ended while it waited for it: its
/// terminal and the journal have them, where its own process tells them apart, and the log files
/// are the running copy's.
void tellHandOver(const std::filesystem::path& logFolder, const std::string& line, const std::string& end) {
    SystemLogSink::Options options;
    options.holdsFileLines = true;
    SystemLogSink log(logFolder, Role::display, logSubsystem, SystemLogSink::defaultCapacity, std::move(options));
    log.keepOutOfFiles();
    log.info(LogCategory::app, line);
    log.info(LogCategory::app, end);
    log.flush();
}

/// Qt, started once in a start: by the window of a start that waits for the running copy or is
/// refused, or for the program that runs, whichever comes first.
struct StartToolkit {
    StartToolkit(int& count, char** words, const LaunchArguments& asked) : argc(count), argv(words), arguments(asked) {}

    /// Whether this start speaks in windows: a person can see one (a display is reachable, and Qt's
    /// platform is not one that draws into memory: offscreen, minimal), and no terminal reads its
    /// standard error. A start from a terminal says its sentences there and ends, its prompt never
    /// held by a window waiting for OK.
    bool showsWindows() const {
        if (::isatty(STDERR_FILENO) == 1) {
            return false;
        }
        const auto display = DisplayFacts::ofThisProcess(arguments.platform);
        return !checkDisplay(display) && display.platformRequest != "offscreen" && display.platformRequest != "minimal";
    }

    /// Starts Qt unless it runs: with no session bus to find, nothing of this process may start one;
    /// with no platform asked for, one that loads here is taken (only Qt's own start reads the
    /// choice); a platform that cannot start is told through `report`, and ends the process.
    void start(std::function<void(const StartupProblem&)> report) {
        if (application) {
            return;
        }
        busKeptFromStarting = keepSessionBusFromStarting();
        platform = choosePlatform(DisplayFacts::ofThisProcess(arguments.platform),
                                  std::getenv("XDG_SESSION_TYPE") != nullptr ? std::getenv("XDG_SESSION_TYPE") : "",
                                  &isQtPlatformInstalled);
        if (platform) {
            ::setenv("QT_QPA_PLATFORM", platform->platform.c_str(), 1);
        }
        watch.emplace(std::move(report));
        application.emplace(argc, argv);
        if (platform) {
            ::unsetenv("QT_QPA_PLATFORM");
        }
        // The windows of a start come and go before the program's own: the last of them to close
        // does not end a program that runs on.
        QApplication::setQuitOnLastWindowClosed(false);
        ui::AppIcon::install();
    }

    int& argc;
    char** argv;
    const LaunchArguments& arguments;
    bool busKeptFromStarting = false;
    std::optional<PlatformChoice> platform;
    std::optional<QtPlatformFailureWatch> watch;
    std::optional<QApplication> application;
};

/// How long a start waits for the copy that holds the session's claim to answer (it may be starting
/// on a loaded machine at login) or to end (it may be quitting) before it gives up and says so.
constexpr TimeSpan handOverWait = TimeSpan::seconds(std::int64_t{30});
/// How long a start waits in silence: an answering copy answers well within it.
constexpr std::chrono::milliseconds quietWait{2000};

std::optional<int> checkDisplayAndPort(const LaunchArguments& arguments, const std::filesystem::path& logFolder,
                                       const std::filesystem::path& settingsFile,
                                       const std::optional<ListeningPort>& port, StartFindings& found,
                                       std::optional<StartupProblem> portProblem);

/// The folder the user's fallback runtime folder is made in.
std::filesystem::path temporaryFolder() {
    std::error_code error;
    auto folder = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : folder;
}

/// Why the runtime folder $XDG_RUNTIME_DIR names is not the copies' meeting place ("$XDG_RUNTIME_DIR
/// names /run/user/1000, which does not exist"); none when it is, or when the variable is unset.
std::optional<std::string> runtimeFolderRefused() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] == '\0') {
        return std::nullopt;
    }
    if (runtime[0] != '/') {
        return fmt::format("$XDG_RUNTIME_DIR names {}, which is not an absolute path", runtime);
    }
    auto why = InstanceSocket::whyNoRuntimeFolder(runtime);
    if (why.empty()) {
        return std::nullopt;
    }
    return fmt::format("$XDG_RUNTIME_DIR names {}, which {}", runtime, why);
}

/// The process a start waits for: the one named in the claim's lock file, else the one that
/// listens at the socket.
std::optional<pid_t> waitedFor(const std::filesystem::path& socket) {
    if (auto named = InstanceClaim::holder(socket)) {
        return named;
    }
    return InstanceSocket::listener(socket);
}

/// The decision about the copy that runs, or the exit code of a start that ended without one.
struct WaitResult {
    std::optional<StartDecision> decision;
    int code = 0;
};

/// Waits for the decision about the copy that runs: in silence at first, then saying on standard
/// error, and in a window where a person can see one, that this start waits and for which process.
/// A quit signal ends the wait at once; so does closing its window.
WaitResult awaitTheRunningCopy(ClaimWait& wait, const std::filesystem::path& socket,
                               const std::filesystem::path& logFolder, StartToolkit& toolkit,
                               const StartFindings& found) {
    auto ended = wait.waitFor(quietWait);
    if (!ended.decision && ended.signal == 0) {
        const auto sentence = runningCopyWaited(handOverWait, waitedFor(socket));
        std::fprintf(stderr, "%s\n", sentence.c_str());
        std::fflush(stderr);
        if (toolkit.showsWindows()) {
            toolkit.start([&logFolder, &found](const StartupProblem& problem) {
                tellStartupProblem(problem, &logFolder, found.lines);
            });
            const auto shown = StartWindows::showWhileWaiting(wait, sentence);
            if (shown.closed) {
                wait.stop();
                tellHandOver(logFolder, "the window of this start's wait was closed", "this start ends");
                return {std::nullopt, 1};
            }
            ended = shown.ended;
        }
        while (!ended.decision && ended.signal == 0) {
            ended = wait.waitFor(std::chrono::minutes(1));
        }
    }
    wait.stop();
    if (ended.signal != 0) {
        tellHandOver(logFolder,
                     fmt::format("asked to quit by signal {} while waiting for the running copy", ended.signal),
                     "this start ends");
        return {std::nullopt, 0};
    }
    return {std::move(ended.decision), 0};
}

/// A copy that runs in this session is asked to come forward first, whatever the settings and the
/// display of this start are; only a start that runs the display itself goes on to its display and
/// its fixed port. The exit code of a start that ends here; none when it runs.
std::optional<int> handOverOrCheck(const LaunchArguments& arguments, const ConnectEnvironment& environment,
                                   const std::filesystem::path& logFolder, StartFindings& found,
                                   StartToolkit& toolkit) {
    const auto settingsFile = PreferencesSuite::defaultFolder() / (environment.identifier + ".json");
    const auto port = storedFixedListeningPort(settingsFile);
    // A copy is this program by its manifest's identifier, not by its file: a copy started from a
    // download gives way to the installed one as a second start of the same file does. The claim is
    // taken first, so of two starts however close together one runs and the other hands over.
    const auto socket = InstanceSocket::location(environment.identifier);
    const auto runtimeRefused = runtimeFolderRefused();
    if (!socket) {
        found.lines.push_back(fmt::format(
            "there is no runtime folder for the copies' claim and socket: {}, and the fallback folder in {} cannot be "
            "used; this copy runs without the claim, and another copy may run beside it",
            runtimeRefused.value_or("$XDG_RUNTIME_DIR is not set"), temporaryFolder().string()));
        found.warnings.push_back(found.lines.back());
        auto portProblem = port ? checkListeningPort(*port, settingsFile) : std::nullopt;
        return checkDisplayAndPort(arguments, logFolder, settingsFile, port, found, std::move(portProblem));
    }
    if (runtimeRefused) {
        found.lines.push_back(fmt::format("{}: the copies' claim and socket, and this program's other runtime files, "
                                          "are kept in {} instead",
                                          *runtimeRefused, socket->parent_path().string()));
        found.warnings.push_back(found.lines.back());
        // The whole program takes the fallback folder, before any thread or library reads the
        // variable: Qt makes a missing runtime folder where it can, and a later start would then
        // find one there and claim it beside this copy.
        ::setenv("XDG_RUNTIME_DIR", socket->parent_path().c_str(), 1);
    }
    // The running copy is asked at once; one that does not answer yet (it is still starting, or
    // quitting) is waited for, a bounded time, on a thread of its own while this one can end.
    UptimeClock clock;
    ClaimWait wait;
    ClaimedInstance copies(clock, *socket,
                           arguments.request == LaunchArguments::Request::showSettings
                               ? InstanceSocket::Request::settings
                               : InstanceSocket::Request::forward,
                           wait.stopToken());
    wait.start([&copies, &clock, &port, &settingsFile] {
        return decideStart(copies, clock, handOverWait, port, settingsFile);
    });
    auto waited = awaitTheRunningCopy(wait, *socket, logFolder, toolkit, found);
    if (!waited.decision) {
        return waited.code;
    }
    auto& decision = *waited.decision;
    if (decision.step == StartDecision::Step::handsOver) {
        // The ordinary end of a second start: nothing is wrong.
        tellHandOver(logFolder,
                     fmt::format("{} is already running (process {}); it came forward", CommonWording::appName(),
                                 copies.answeredBy().value_or(0)),
                     "this copy handed over to the running one and ends");
        return 0;
    }
    found.claim = copies.claim();
    if (!copies.unavailable().empty()) {
        found.lines.push_back(fmt::format("the copies' claim cannot be kept here: {}; this copy runs without it, and "
                                          "another copy may run beside it (a later copy knows of this one only once "
                                          "its socket is there)",
                                          copies.unavailable()));
        found.warnings.push_back(found.lines.back());
    }
    if (decision.runningCopyInTheWay) {
        // The running copy did not answer: this start ends without its display or port in question.
        tellStartupProblem(*decision.problem, &logFolder, found.lines);
        return 1;
    }
    return checkDisplayAndPort(arguments, logFolder, settingsFile, port, found, std::move(decision.problem));
}

/// The display's facts only once no copy came forward (a start without them still reaches the copy
/// that has them), then what the port check found. The exit code of a start that ends here.
std::optional<int> checkDisplayAndPort(const LaunchArguments& arguments, const std::filesystem::path& logFolder,
                                       const std::filesystem::path& settingsFile,
                                       const std::optional<ListeningPort>& port, StartFindings& found,
                                       std::optional<StartupProblem> portProblem) {
    const auto display = DisplayFacts::ofThisProcess(arguments.platform);
    if (auto problem = checkDisplay(display)) {
        tellStartupProblem(*problem, &logFolder, found.lines);
        return 1;
    }
    found.lines.push_back(fmt::format(
        "the display: X11 \"{}\", Wayland \"{}\"{}", display.x11Display, display.waylandDisplay,
        display.platformRequest.empty() ? std::string() : ", Qt's platform asked: " + display.platformRequest));
    if (port) {
        found.lines.push_back(fmt::format("the settings in {} fix port {} as the port to listen on",
                                          settingsFile.string(), port->number()));
    }
    if (portProblem && arguments.request == LaunchArguments::Request::showSettings) {
        // The person asked for the settings, where the port is chosen: they open on it, and the
        // display listens once the port is free or another is chosen.
        found.startsWithPortTaken = true;
        return std::nullopt;
    }
    if (portProblem) {
        tellStartupProblem(*portProblem, &logFolder, found.lines);
        return 1;
    }
    return std::nullopt;
}

/// A start refused before the program ran: where a person can see a window and no terminal reads
/// standard error, the sentence is shown in a small window of its own as well, for a person who
/// started the program from the desktop's menu and has no terminal to read. Returns the refused
/// start's exit code at once from a terminal, else once they pressed OK.
int shownRefusal(StartToolkit& toolkit, int code) {
    const auto& sentence = toldRefusal();
    if (!sentence || !toolkit.showsWindows()) {
        return code;
    }
    // The sentence was told already: a platform that cannot start ends the process with the code.
    toolkit.start([](const StartupProblem&) {});
    StartWindows::showRefusal(*sentence);
    return code;
}

int runUntilQuit(int argc, char** argv, std::shared_ptr<SystemLogSink>& keptLog) {
    // Before any thread exists, so that no thread ever takes the quit signals or dies of a broken pipe.
    QuitSignals::blockEverywhere();

    const auto manifest = ConnectEnvironment::locate(executableFolder(argc > 0 ? argv[0] : "orvane"));
    auto environment = ConnectEnvironment::load(manifest);
    const auto arguments = readLaunchArguments(argc, argv);
    const std::string executable = environment ? environment->executable : std::string("orvane");
    if (const auto answered = answeredWithoutRunning(arguments, environment, executable)) {
        return *answered;
    }
    const auto logFolder = SystemLogSink::defaultFolder(logFolderName);
    StartToolkit toolkit(argc, argv, arguments);
    auto found = checkBeforeTheCopies(environment, logFolder);
    if (!found) {
        return shownRefusal(toolkit, found.error());
    }
    if (const auto ended = handOverOrCheck(arguments, *environment, logFolder, *found, toolkit)) {
        return *ended == 0 ? 0 : shownRefusal(toolkit, *ended);
    }

    toolkit.start(
        [&logFolder, &found](const StartupProblem& problem) { tellStartupProblem(problem, &logFolder, found->lines); });
    const auto& platform = toolkit.platform;
    // No copy came forward: this one runs, and the log files are its own.
    auto log = std::make_shared<SystemLogSink>(logFolder, Role::display, logSubsystem, SystemLogSink::defaultCapacity);
    keptLog = log;
    // From here on what Qt writes is the program's log's, and what it wrote while starting too. The
    // watch ends first: it puts back the handler it found, which would undo one installed after it.
    auto heldMessages = toolkit.watch->takeHeld();
    toolkit.watch.reset();
    const QtMessageLog qtMessages(log, [log] { log->flush(); });
    for (const auto& held : heldMessages) {
        QtMessageLog::write(*log, QtMessageLog::levelOf(held.type, held.category), held.text);
    }
    log->info(LogCategory::app, fmt::format("Windows are shown through Qt's {} platform{}",
                                            QGuiApplication::platformName().toStdString(),
                                            platform ? ": " + platform->description : std::string()));
    if (found->startsWithPortTaken) {
        log->warning(LogCategory::app, "the port the settings fix is taken by another program: the settings open on "
                                       "Advanced to choose another, and the display listens once the port is free");
    }
    for (const auto& warning : found->warnings) {
        log->warning(LogCategory::app, warning);
    }
    if (toolkit.busKeptFromStarting) {
        log->info(LogCategory::app, "There is no session bus: the program starts none and goes on without one");
    }
    QApplication::setQuitOnLastWindowClosed(false);

    QApplication::setApplicationName(QString::fromStdString(environment->name));
    QApplication::setApplicationVersion(QString::fromStdString(environment->version.description()));
    QGuiApplication::setDesktopFileName(QString::fromStdString(environment->executable));

    const bool headless = QGuiApplication::platformName() == "offscreen" || QGuiApplication::platformName() == "minimal";
    ConnectCompositionRoot::Options options;
    options.headless = headless;
    options.exit = [](int code) { QCoreApplication::exit(code); };
    options.analytics = AppAnalytics::configurationBeside(manifest);
    options.acknowledgements = AcknowledgementsFile::read(manifest.parent_path() / AcknowledgementsFile::fileName);
    options.showsSettings = arguments.request == LaunchArguments::Request::showSettings;
    options.startsWithPortTaken = found->startsWithPortTaken;
    ConnectCompositionRoot root(std::move(*environment), log, std::move(options));

    QuitSignals quitSignals([&root, &log](int number) {
        if (root.isQuitting()) {
            return;
        }
        if (number == SIGUSR1) {
            log->info(LogCategory::app, fmt::format("asked to start again by signal {}", number));
            root.relaunch();
            return;
        }
        log->info(LogCategory::app, fmt::format("asked to quit by signal {}", number));
        root.quitWithoutAsking();
    });

    // Qt ends the process with `exit` when its X connection breaks; the program's own Xlib
    // connections are kept from doing the same on their threads, and Qt's end becomes a quit.
    if (QGuiApplication::platformName() == "xcb") {
        XlibConnectionLoss::install();
    }
    UnaskedExit unaskedExit([&root] { root.quitBeforeUnaskedExit(unaskedExitGoodbyeLimit); });

    QTimer::singleShot(0, [&root] { root.launch(); });
    const int code = QApplication::exec();
    // The role has said goodbye and the log is written. Returning ends the signal watch first, then
    // the composition root stops everything it started (see its destructor) while the application
    // object still exists, and only then the application, so every task has stopped when `main`
    // returns.
    log->flush();
    return code;
}

} // namespace

} // namespace ov::app
