#include "app/ConnectCompositionRoot.h"

#include "app/LiveAboutFacade.h"
#include "app/LiveAppCoordinatorFacade.h"
#include "app/LiveFilesApprovalFacade.h"
#include "app/assembly/LinkAssembly.h"
#include "app/assembly/MediaAssembly.h"
#include "app/assembly/ServicesAssembly.h"
#include "app/assembly/UpdatesAssembly.h"
#include "app/CopyPlace.h"
#include "app/host/QtSessionEndRelay.h"
#include "app/host/QtSystemEventRelay.h"
#include "app/onboarding/WindowlessOnboarding.h"
#include "app/stage/StageAdapters.h"
#include "app/stage/StageKeyboardMouse.h"
#include "app/StartupChecks.h"
#include "app/StartWindows.h"
#include "application/devices/DesktopControlHub.h"
#include "application/devices/KeyboardMouseForwarder.h"
#include "application/files/DisplayFileSharing.h"
#include "application/services/ProductAnalytics.h"
#include "application/stage/LiveStageFacade.h"
#include "platform/clock/UptimeClock.h"
#include "platform/commands/InstanceSocket.h"
#include "platform/logging/SystemLogSink.h"
#include "platform/network/InterfaceListWatch.h"
#include "platform/workspace/SystemEventMonitor.h"
#include "presentation/onboarding/OnboardingViewModel.h"
#include "rendering/qt/QtMainScheduler.h"
#include "rendering/qt/ScreenDescriptionReader.h"
#include "rendering/surface/VideoStageSurfaceProvider.h"
#include "ui/input/QtKeyboardMouseCapture.h"
#include "ui/onboarding/ConnectOnboardingWindow.h"
#include "ui/shell/AppMainMenu.h"
#include "ui/shell/ConnectMoveAlerts.h"
#include "ui/shell/ConnectMoveOffer.h"
#include "ui/shell/DisplayCoordinator.h"
#include "ui/shell/DisplayShell.h"
#include "ui/shell/QuitRequest.h"

#include <QCoreApplication>
#include <fmt/format.h>

#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <future>
#include <QMessageBox>

namespace ov::app {

namespace {

constexpr LogCategory appLog = LogCategory::app;

/// Threads of the I/O runtime: the registry, sessions, listener and pipelines share them.
constexpr unsigned ioThreads = 4;

/// Seconds on the monotonic clock, for the quit-origin monitor's power-off window.
double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

ConnectCompositionRoot::ConnectCompositionRoot(ConnectEnvironment environment, std::shared_ptr<SystemLogSink> log,
                                               Options options)
    : environment_(std::move(environment)), log_(std::move(log)), options_(std::move(options)),
      clock_(std::make_shared<UptimeClock>()), main_(std::make_unique<rendering::QtMainScheduler>()), runtime_(ioThreads),
      control_(asio::make_strand(runtime_.executor())), interfaceStrand_(asio::make_strand(runtime_.executor())),
      board_(std::make_shared<StageBoard>()),
      quitOrigins_({monotonicSeconds, [this] { return quitReasons_.current(); }, {}}), gate_([this] {
          ui::QuitRequest::sendFromRunLoop(target_.now(&ConnectCompositionRoot::terminate));
      }) {
    stage_ = assembly::buildStage({.environment = environment_,
                                   .analytics = std::move(options_.analytics),
                                   .log = log_,
                                   .clock = clock_,
                                   .pool = runtime_.executor(),
                                   .main = *main_,
                                   .interfaceStrand = interfaceStrand_,
                                   .board = board_,
                                   .readouts = readouts_.stream(),
                                   .linkLocal = linkLocal_.stream()});
    updates_ = assembly::updateService(
        environment_, log_, *main_,
        [quit = target_.later(*main_, &ConnectCompositionRoot::quit)] { quit(SessionEndCause::appUpdating); });
    interface_ = assembly::buildInterface(
        {.environment = environment_,
         .headless = options_.headless,
         .acknowledgements = options_.acknowledgements,
         .log = log_,
         .clock = clock_,
         .main = *main_,
         .pool = runtime_.executor(),
         .interfaceStrand = interfaceStrand_,
         .stage = stage_,
         .quitOrigins = quitOrigins_,
         .updates = updates_,
         .roleFacades = [root = target_.handle()]() -> std::optional<ui::SettingsFacades> {
             const ConnectCompositionRoot* living = root.get();
             if (living == nullptr) {
                 return std::nullopt;
             }
             ui::SettingsFacades facades;
             if (const SharedFacades* shared = living->role_ ? living->role_->facades() : nullptr) {
                 facades.general = shared->general;
                 facades.permissions = shared->permissions;
                 facades.advanced = shared->advanced;
             }
             return facades;
         },
         .settingsExecutor = [root = target_.handle(), fallback = interfaceStrand_]() -> asio::any_io_executor {
             const ConnectCompositionRoot* living = root.get();
             if (living != nullptr && living->role_ && living->role_->facades()) {
                 return living->role_->facades()->executor;
             }
             return fallback;
         },
         .onboardingWindow = [root = target_.handle()]() -> std::shared_ptr<ui::OnboardingPresenting> {
             const ConnectCompositionRoot* living = root.get();
             if (living == nullptr || !living->onboardingFacade_) {
                 return nullptr;
             }
             // The facade's intents run on its own executor; its snapshots come to the window
             // through the main queue.
             return std::make_shared<ui::ConnectOnboardingWindowController>(presentation::OnboardingViewModel::make(
                 living->onboardingFacade_, {*living->main_, living->onboardingExecutor_}));
         },
         .onboardingClosed =
             [root = target_.handle()] {
                 const ConnectCompositionRoot* living = root.get();
                 if (living == nullptr || !living->onboardingFacade_) {
                     return;
                 }
                 // Told on the facade's own executor, as its other intents are.
                 asio::post(living->onboardingExecutor_,
                            [facade = living->onboardingFacade_] { facade->windowClosed(); });
             },
         .terminate = target_.now(&ConnectCompositionRoot::terminate),
         .desktopEndsSession = target_.now(&ConnectCompositionRoot::desktopEndsSession),
         .quitWithoutAsking = target_.now(&ConnectCompositionRoot::quitWithoutAsking),
         .settingsClosed = target_.now(&ConnectCompositionRoot::settingsClosed)});
    runtime_.start();
}

ConnectCompositionRoot::~ConnectCompositionRoot() {
    target_.release();
    interface_.sessionEndRelay.reset();
    powerFollower_.cancel();
    readoutsFollower_.cancel();
    linkLocalFollower_.cancel();
    for (auto& task : controlTasks_) {
        task.cancel();
    }
    // The interface goes before the facades it follows, on the main thread.
    interface_.coordinator.reset();
    stage_.systemEventRelay.reset();
    interface_.filesApproval.reset();
    if (fileSharing_) {
        fileSharing_->stop();
    }
    interface_.menu.reset();
    if (interface_.shell) {
        interface_.shell->closeStage();
    }
    interface_.shell.reset();
    interface_.stageKeyboardMouse.reset();
    interface_.forwarder.reset();
    interface_.capture.reset();
    interface_.surfaces.reset();
    // The facades' followers are cancelled while the runtime still runs their last steps, so none is
    // left suspended in a queue that its own frame keeps alive. A cancellation reaches a follower in
    // two turns of the strand (the signal, then the aborted wait) and it ends in the third.
    coordinator_.reset();
    stage_.facade.reset();
    if (stage_.desktopControl) {
        stage_.desktopControl->stop();
    }
    powerFollower_.cancel();
    windowlessOnboarding_.cancel();
    moveOfferTask_.cancel();
    for (int turn = 0; turn < 4; ++turn) {
        auto turned = asio::post(interfaceStrand_, asio::use_future);
        if (turned.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            break;
        }
    }
    runtime_.stop();
    runtime_.join();
    // Hops to the main thread that are still queued hold coroutines whose executors point into the
    // runtime: they are dropped now, while the runtime still exists, not when the application goes.
    QCoreApplication::removePostedEvents(nullptr);
}

void ConnectCompositionRoot::launch() {
    // The interface starts at once; the stage waits for the application coordinator, made with the
    // role, to tell whether a first run opens: a new user sees that window alone, not an empty
    // full-screen stage behind it.
    interface_.coordinator->start();
    if (!environment_.serviceType()) {
        log_->error(appLog, fmt::format("the display role cannot be built: \"{}\" is not a valid service type",
                                        environment_.serviceTypeText));
        finish(1);
        return;
    }
    // Asked once, on the main thread, for measuring the compressed-video decoders.
    mainScreen_ = rendering::mainScreenSurfacePixelSize();
    controlTasks_.emplace_back(control_.enqueue([this]() -> asio::awaitable<void> { return buildAndStart(); }));
}

asio::awaitable<void> ConnectCompositionRoot::buildAndStart() {
    const auto finishing = target_.later(*main_, &ConnectCompositionRoot::finish);
    // No copy came forward when the start asked (the start hands over before it makes a root):
    // this copy runs, and once its role does it holds the socket through which later starts reach it.
    const auto socket = InstanceSocket::location(environment_.identifier);
    std::string failure;
    try {
        co_await buildRole();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!failure.empty()) {
        log_->error(appLog, "the display role cannot be built: " + failure);
        finishing(1);
        co_return;
    }
    log_->info(appLog, fmt::format("{} {} runs the display role", environment_.name, environment_.shownVersion()));
    if (socket) {
        instanceSocket_ = InstanceSocket::hold(
            runtime_.executor(), *socket,
            [answer = target_.later(*main_, &ConnectCompositionRoot::answerLaterCopy),
             log = log_](InstanceSocket::Request request) {
                log->info(appLog, request == InstanceSocket::Request::quit ? "another copy asked this one to quit"
                                  : request == InstanceSocket::Request::settings
                                      ? "another copy asked this one to show its settings"
                                      : "another copy asked this one to come forward");
                answer(request);
            },
            // A copy that is quitting answers no later copy, which then waits for its end and runs.
            [quitting = quitting_] { return !quitting->load(); });
        if (!instanceSocket_) {
            log_->warning(appLog, "the copies' socket " + socket->string() + " cannot be held: a later copy cannot ask this one to come forward");
        }
    }
    target_.later(*main_, &ConnectCompositionRoot::roleStarted)();
}

asio::awaitable<void> ConnectCompositionRoot::buildRole() {
    const auto quitWithoutAsking = target_.later(*main_, &ConnectCompositionRoot::quitWithoutAsking);
    const asio::any_io_executor pool = runtime_.executor();
    assembly::ServicesInputs servicesInputs{.environment = environment_,
                                            .log = log_,
                                            .clock = clock_,
                                            .pool = pool,
                                            .stage = stage_,
                                            .quitReasons = quitReasons_,
                                            .quitWithoutAsking = quitWithoutAsking};
    auto services = co_await assembly::buildServices(std::move(servicesInputs));
    assembly::LinkInputs linkInputs{.environment = environment_, .log = log_, .clock = clock_, .pool = pool};
    auto link = co_await assembly::buildLink(services, std::move(linkInputs));
    assembly::MediaInputs mediaInputs{.environment = environment_,
                                      .log = log_,
                                      .clock = clock_,
                                      .pool = pool,
                                      .mainScreen = mainScreen_,
                                      .board = board_,
                                      .stage = stage_,
                                      .interface = interface_,
                                      .quitWithoutAsking = quitWithoutAsking};
    auto media = co_await assembly::buildMedia(services, std::move(link), std::move(mediaInputs));
    interfaceList_ = std::move(media.interfaceList);
    fileSharing_ = media.fileSharing;
    main_->post([root = target_.handle(), files = fileSharing_] {
        if (ConnectCompositionRoot* living = root.get()) {
            living->interface_.filesApproval->attach(files);
        }
    });
    auto roleServices = assembly::withHostServices(
        std::move(services.services), {.pool = pool,
                                       .clock = clock_,
                                       .log = log_,
                                       .stage = stage_,
                                       .files = fileSharing_,
                                       .updates = updates_,
                                       .applicationMover = assembly::applicationMover(environment_, log_, quitWithoutAsking)});
    role_ = RoleApplication::display(pool, std::move(roleServices), std::move(media.ports));
    stage_.wake->attach(role_->registry());
    co_await role_->start();
}

void ConnectCompositionRoot::answerLaterCopy(InstanceSocket::Request request) {
    if (!interface_.coordinator || isQuitting_) {
        return;
    }
    switch (request) {
    case InstanceSocket::Request::forward:
        interface_.coordinator->reopen();
        return;
    case InstanceSocket::Request::settings:
        interface_.coordinator->showSettings();
        return;
    case InstanceSocket::Request::quit:
        // As the Quit item asks: the question first when a computer's picture shows.
        ui::QuitRequest::send(target_.now(&ConnectCompositionRoot::terminate));
        return;
    }
}

void ConnectCompositionRoot::roleStarted() {
    if (!role_ || isQuitting_) {
        return;
    }
    // The display role is the only one this program plays.
    controlTasks_.emplace_back(
        control_.enqueue([this]() -> asio::awaitable<void> { return stage_.analytics->front().identify(Role::display); }));
    // The onboarding window follows the onboarding's facade from now on; the host makes it when the
    // coordinator's snapshot opens a flow.
    if (const auto& onboarding = role_->onboardingFacade(); onboarding && role_->facades()) {
        onboardingFacade_ = onboarding;
        onboardingExecutor_ = role_->facades()->executor;
        // Drawn into memory, the window has no person to press its buttons: the first run goes on
        // by itself to its waiting step.
        if (options_.headless) {
            windowlessOnboarding_ = WindowlessOnboarding::run(onboardingExecutor_, onboarding, log_);
        }
    }
    // A copy run from outside its installed place offers once to move there (not when drawn into
    // memory, where no one can answer the question).
    if (const SharedFacades* facades = role_->facades(); facades && facades->general && !options_.headless) {
        moveOffer_ = std::make_unique<ui::ConnectMoveOffer>(
            *facades->general, []() -> asio::awaitable<bool> { co_return CopyPlace::ofThisProcess().isOfferedMove(); },
            assembly::moveOfferMemory(environment_.identifier), *main_, ui::ConnectMoveAlerts::ask, ui::ConnectMoveAlerts::report);
        moveOfferTask_ = spawnTask(facades->executor, [offer = moveOffer_.get()]() -> asio::awaitable<void> {
            co_await offer->offer();
        });
    }
    coordinator_ = std::make_unique<LiveAppCoordinatorFacade>(
        role_->services().applicationState,
        [role = role_.get()](SessionEndCause cause) { return role->prepareToQuit(cause); }, *main_,
        interfaceStrand_, role_->onboarding());
    quitOrigins_.followUpdaterRelaunch(coordinator_->snapshots(),
                                       [](const AppCoordinatorSnapshot& snapshot) { return snapshot.isRelaunchingForUpdate; });
    // The update engine says on the main thread when it relaunches the program, so the quit that
    // follows counts as the updater's.
    updates_->setRelaunchHandler([root = target_.handle()](bool relaunches) {
        if (ConnectCompositionRoot* living = root.get(); living != nullptr && living->coordinator_) {
            living->coordinator_->relaunchingForUpdate(relaunches);
        }
    });
    powerFollower_ = spawnTask(interfaceStrand_, [noticed = target_.later(*main_, &ConnectCompositionRoot::powerOffNoticed),
                                                     panel = target_.later(*main_, &ConnectCompositionRoot::panelSleepChanged),
                                                     events = role_->services().power->events()]() mutable
                                                     -> asio::awaitable<void> {
        while (auto event = co_await events.next(asio::use_awaitable)) {
            if (*event == PowerEvent::willPowerOff) {
                noticed();
            } else if (*event == PowerEvent::screensDidSleep || *event == PowerEvent::screensDidWake) {
                panel(*event == PowerEvent::screensDidSleep);
            }
        }
    });
    if (auto* statistics = role_->statistics()) {
        readoutsFollower_ = spawnTask(interfaceStrand_, [readouts = statistics->overlayReadouts(),
                                                         target = &readouts_]() mutable -> asio::awaitable<void> {
            while (auto next = co_await readouts.next(asio::use_awaitable)) {
                target->publish(std::move(*next));
            }
        });
    }
    // The waiting screen's link-local notice follows the same monitor as the Permissions tab and
    // the advertisement's IPv6 flag.
    if (const SharedFacades* facades = role_->facades(); facades && facades->linkLocal) {
        linkLocalFollower_ = spawnTask(interfaceStrand_, [verdicts = facades->linkLocal->verdicts(),
                                                          target = &linkLocal_]() mutable -> asio::awaitable<void> {
            while (auto next = co_await verdicts.next(asio::use_awaitable)) {
                target->publish(std::move(*next));
            }
        });
    }
    interface_.coordinator->follow(*coordinator_);
    if (options_.startsWithPortTaken) {
        interface_.coordinator->showSettings(SettingsTab::advanced);
    } else if (options_.showsSettings) {
        interface_.coordinator->showSettings();
    }
}

void ConnectCompositionRoot::settingsClosed() {
    if (!options_.startsWithPortTaken || isQuitting_) {
        return;
    }
    std::optional<ListeningPort> taken;
    board_->update([&taken](const StageBoardState& state) { taken = state.takenPort; });
    // Started only to let the person choose another port: without one, closing the settings is
    // the end of that start.
    if (!taken) {
        return;
    }
    log_->info(appLog,
               fmt::format("the settings closed while port {} is still taken: the program quits", taken->number()));
    if (options_.headless) {
        quitWithoutAsking();
        return;
    }
    // The person sees why the program goes, as a start refused for the port shows it.
    quitNotice_ = StartWindows::openRefusal(portStillTakenAtSettingsEnd(*taken).sentence, [root = target_.handle()] {
        if (ConnectCompositionRoot* living = root.get()) {
            living->quitWithoutAsking();
        }
    });
}

void ConnectCompositionRoot::terminate() {
    if (isQuitting_ || hasFinished_ || gate_.isTerminating()) {
        return;
    }
    const auto origin = interface_.coordinator ? interface_.coordinator->quitOrigin() : presentation::QuitOrigin::user;
    gate_.begin();
    if (gate_.quitsWithoutAsking() || !interface_.coordinator) {
        quit(presentation::sessionEnding(origin));
        return;
    }
    interface_.coordinator->confirmQuit(origin, [root = target_.handle(), origin](bool quits) {
        ConnectCompositionRoot* living = root.get();
        if (living == nullptr) {
            return;
        }
        if (!quits) {
            living->gate_.cancel();
            return;
        }
        living->quit(presentation::sessionEnding(origin));
    });
}

void ConnectCompositionRoot::panelSleepChanged(bool asleep) {
    if (interface_.surfaces) {
        interface_.surfaces->panelSleepChanged(asleep);
    }
}

void ConnectCompositionRoot::powerOffNoticed() {
    quitOrigins_.powerOffNoticed();
    ui::QuitRequest::endSheets();
    // The machine waits for this program only briefly (logind's delay) and asks it to quit only
    // after that: the goodbyes go out now.
    quitWithoutAsking();
}

void ConnectCompositionRoot::desktopEndsSession() {
    if (isQuitting_) {
        return;
    }
    log_->info(appLog, "the desktop ends the session: quitting");
    quitReasons_.desktopEndsSession();
    ui::QuitRequest::endSheets();
    quitWithoutAsking();
}

void ConnectCompositionRoot::relaunch() {
    if (isQuitting_) {
        return;
    }
    // After the start, on the same serial line: a relaunch asked for while the role is built waits for it.
    controlTasks_.emplace_back(control_.enqueue([this]() -> asio::awaitable<void> {
        if (!role_ || !role_->services().relaunch) {
            log_->warning(appLog, "the program cannot start again: its role does not run");
            co_return;
        }
        co_await role_->services().relaunch();
    }));
}

void ConnectCompositionRoot::quitWithoutAsking() {
    std::weak_ptr<ui::DisplayCoordinator> interface = interface_.coordinator;
    gate_.quitWithoutAsking([interface] {
        if (auto living = interface.lock()) {
            living->answerQuit();
        }
    });
}

void ConnectCompositionRoot::quit(SessionEndCause cause) {
    if (isQuitting_ || hasFinished_) {
        return;
    }
    isQuitting_ = true;
    quitting_->store(true);
    powerFollower_.cancel();
    readoutsFollower_.cancel();
    linkLocalFollower_.cancel();
    // The coordinator facade ends the role once it exists; a quit asked for during the start ends
    // the role directly, once it has been built.
    std::function<asio::awaitable<void>()> end;
    if (coordinator_) {
        end = [coordinator = coordinator_.get(), cause] { return coordinator->prepareToQuit(cause); };
    }
    controlTasks_.emplace_back(control_.enqueue([this, cause, end]() -> asio::awaitable<void> { return stop(cause, end); }));
}

asio::awaitable<void> ConnectCompositionRoot::stop(SessionEndCause cause, std::function<asio::awaitable<void>()> end) {
    if (end || role_) {
        try {
            if (end) {
                co_await end();
            } else {
                co_await role_->prepareToQuit(cause);
            }
        } catch (const std::exception& error) {
            log_->error(appLog, std::string("quitting in order failed: ") + error.what());
        }
    }
    {
        const std::lock_guard lock(roleStoppedMutex_);
        roleStopped_ = true;
    }
    roleStoppedChanged_.notify_all();
    target_.later(*main_, &ConnectCompositionRoot::finish)(0);
}

void ConnectCompositionRoot::quitBeforeUnaskedExit(std::chrono::milliseconds limit) {
    if (hasFinished_) {
        return;
    }
    log_->warning(appLog, "the program is being ended by a library, most likely as its X connection was lost: "
                          "telling every computer goodbye first");
    if (!isQuitting_) {
        quit(presentation::sessionEnding(interface_.coordinator ? interface_.coordinator->quitOrigin()
                                                                : presentation::QuitOrigin::user));
    }
    {
        std::unique_lock lock(roleStoppedMutex_);
        if (!roleStoppedChanged_.wait_for(lock, limit, [this] { return roleStopped_; })) {
            log_->warning(appLog, "the goodbyes did not finish in time");
        }
    }
    hasFinished_ = true;
    // The log's last line: the counts of repeats still open come before it.
    log_->endRepeats();
    log_->info(appLog, "quitting");
    log_->flush();
}

void ConnectCompositionRoot::finish(int code) {
    if (hasFinished_) {
        return;
    }
    hasFinished_ = true;
    if (code == 0) {
        // The log's last line: the counts of repeats still open come before it.
        log_->endRepeats();
        log_->info(appLog, "quitting");
    }
    log_->flush();
    if (options_.exit) {
        options_.exit(code);
    }
}

} // namespace ov::app
