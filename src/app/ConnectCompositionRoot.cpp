// One piece: the composition root is the only place that names concrete adapters, and the order
// in which it makes and hands them over (what must exist before what, what stops before what) is
// read top to bottom here rather than pieced together across builders.

#include "app/ConnectCompositionRoot.h"

#include "app/AppAnalytics.h"
#include "app/CopyPlace.h"
#include "app/LiveAboutFacade.h"
#include "updates/FrameworkUpdateService.h"
#include "updates/InstallTreeMover.h"
#include "updates/engine/HttpsUpdateEngine.h"
#include "app/LiveAppCoordinatorFacade.h"
#include "app/SessionAssembly.h"
#include "app/host/HostSystemInformation.h"
#include "app/host/InterfaceAddressInspector.h"
#include "app/host/ProcLinkLocalAddressService.h"
#include "app/host/QtSessionEndRelay.h"
#include "app/host/QtSystemEventRelay.h"
#include "platform/commands/AdministratorBatchRunner.h"
#include "platform/input/XTestDesktopInputPoster.h"
#include "platform/workspace/ScreenRecordingPermissionService.h"
#include "platform/workspace/SystemEventMonitor.h"
#include "app/stage/StageAdapters.h"
#include "app/stage/StageKeyboardMouse.h"
#include "application/devices/KeyboardMouseChannels.h"
#include "application/devices/KeyboardMouseForwarder.h"
#include "app/stage/StageViews.h"
#include "application/assembly/SessionHubAdapters.h"
#include "application/devices/DesktopControlHub.h"
#include "application/registry/SharedIdentityAdoption.h"
#include "application/services/ProductAnalytics.h"
#include "application/stage/LiveStageFacade.h"
#include "core/settings/SettingsMigration.h"
#include "discovery/AvahiServiceRegistrar.h"
#include "discovery/DNSServicePeerAdvertiser.h"
#include "platform/clock/UptimeClock.h"
#include "platform/commands/BundleHandOff.h"
#include "platform/commands/DelayedReopen.h"
#include "platform/commands/InstanceSocket.h"
#include "platform/commands/RunningInstanceWatcher.h"
#include "platform/logging/SystemLogSink.h"
#include "platform/diagnostics/CrashReportLocator.h"
#include "platform/diagnostics/DiagnosticsArchiveExporter.h"
#include "platform/memory/AllocatorHeapReturn.h"
#include "platform/network/InterfaceListWatch.h"
#include "presentation/onboarding/OnboardingViewModel.h"
#include "ui/onboarding/ConnectOnboardingWindow.h"
#include "platform/network/NetlinkLinkInspector.h"
#include "platform/network/WakeCallListener.h"
#include "platform/power/BacklightBrightnessRoute.h"
#include "platform/power/BuiltInPanelBrightness.h"
#include "platform/power/LinuxDisplaySleepControl.h"
#include "platform/power/LogindPowerService.h"
#include "platform/power/SysfsPowerSourceMonitor.h"
#include "platform/account/DisplayAccountPaths.h"
#include "platform/account/DisplayAccountRecordFile.h"
#include "platform/account/HostDisplayAccountReader.h"
#include "platform/security/OwnerOnlyFileSecureStore.h"
#include "platform/security/SharedIdentityFile.h"
#include "platform/store/PreferencesDomain.h"
#include "platform/store/JsonDocumentFile.h"
#include "platform/store/PreferencesSuite.h"
#include "platform/store/JsonDocumentPeerRecordStore.h"
#include "platform/store/JsonDocumentSettingsStore.h"
#include "platform/store/JsonDocumentWakeTargetStore.h"
#include "platform/workspace/WorkspaceOpeners.h"
#include "platform/workspace/XdgAutostartLoginItem.h"
#include "rendering/qt/QtMainScheduler.h"
#include "rendering/qt/ScreenDescriptionReader.h"
#include "rendering/surface/VideoStageSurfaceProvider.h"
#include "sound/PulseSoundServices.h"
#include "transport/identity/SigningIdentitySeedFactory.h"
#include "transport/listener/TCPConnectionListener.h"
#include "ui/shell/AppMainMenu.h"
#include "ui/shell/DisplayCoordinator.h"
#include "app/LiveFilesApprovalFacade.h"
#include "app/onboarding/WindowlessOnboarding.h"
#include "application/files/DisplayFileSharing.h"
#include "platform/files/IdleDiskPool.h"
#include "platform/files/PosixFileTree.h"
#include "platform/store/JsonDocumentFilesApprovalStore.h"
#include "ui/shell/DisplayShell.h"
#include "ui/shell/QuitRequest.h"
#include "ui/stage/ConnectQuitContent.h"
#include "ui/settings/ConnectSettingsPages.h"
#include "ui/shell/ConnectMoveAlerts.h"
#include "ui/shell/ConnectMoveOffer.h"
#include "ui/settings/DiagnosticsExportWindows.h"
#include "ui/kit/AppIcon.h"
#include "ui/input/QtKeyboardMouseCapture.h"
#include "wire/control/ProtocolVersions.h"

#include <QApplication>
#include <QCoreApplication>
#include <fmt/format.h>

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <set>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <future>

namespace ov::app {

namespace {

/// The account's home folder, the first place the file sharing shares: $HOME, else the account's
/// record.
std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    if (const auto* account = ::getpwuid(::getuid()); account != nullptr && account->pw_dir != nullptr) {
        return account->pw_dir;
    }
    return "/";
}

constexpr LogCategory appLog = LogCategory::app;

/// Threads of the I/O runtime: the registry, sessions, listener and pipelines share them.
constexpr unsigned ioThreads = 4;

/// Seconds on the monotonic clock, for the quit-origin monitor's power-off window.
double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// Computers' sound plays through the desktop's sound server: its output is followed, its volume
/// is the display's, sound is offered, and the players are returned. None when no sound server is
/// reachable (the reason is logged): the display then runs silent.
std::shared_ptr<SoundPlayerFactory> withSound(DisplayPorts& ports, const std::string& name,
                                              std::shared_ptr<LogSink> log) {
    auto services = sound::makePulseSoundServices(sound::PulseSoundSettings{std::nullopt, name, std::move(log)});
    ports.reachability.soundOutput = services ? services->outputMonitor : nullptr;
    ports.registry.soundVolume = services ? std::make_shared<DisplaySoundVolume>(services->outputVolume) : nullptr;
    ports.registry.offers = SessionAssembly::offers(services.has_value());
    return services ? services->players : nullptr;
}

/// Open at login for this executable: offered only when the program runs from its installed place.
std::shared_ptr<LoginItemService> loginItemFor(const ConnectEnvironment& environment, std::shared_ptr<LogSink> log) {
    const CopyPlace place = CopyPlace::ofThisProcess();
    // A version of the install tree opens at login through the tree's current link, so an update
    // installed meanwhile is the one that opens.
    const auto executable = place.isInInstallTree ? updates::InstallTree::ofThisUser().program() : place.executable;
    return std::make_shared<XdgAutostartLoginItem>(
        XdgAutostartLoginItem::Setup{environment.identifier, environment.name, executable, place.isInstalled(),
                                     std::nullopt},
        std::move(log));
}

/// This user's install tree, placing the program's icon (named as its executable) with the desktop
/// file: the drawing, and its pictures at the icon theme's sizes.
updates::InstallTree installTreeWithIcon(const std::string& executable) {
    auto tree = updates::InstallTree::ofThisUser();
    tree.setIcon({executable, ui::AppIcon::drawing(), ui::AppIcon::themeSizes(), &ui::AppIcon::picture});
    return tree;
}

/// The move offer's memory: "moveToApplicationsDeclined" in this program's own defaults.
ui::ConnectMoveOffer::Memory moveOfferMemory(const std::string& identifier) {
    auto defaults = PreferencesSuite::named(identifier).userDefaults();
    constexpr const char* key = "moveToApplicationsDeclined";
    return {.isDeclinedForGood =
                [defaults] {
                    const auto stored = defaults->object(key);
                    return stored && stored->is_boolean() && stored->get<bool>();
                },
            .declineForGood = [defaults] { defaults->setObject(key, true); }};
}

} // namespace

ConnectCompositionRoot::ConnectCompositionRoot(ConnectEnvironment environment, std::shared_ptr<SystemLogSink> log,
                                               Options options)
    : environment_(std::move(environment)), log_(std::move(log)), options_(std::move(options)),
      clock_(std::make_shared<UptimeClock>()), main_(std::make_unique<rendering::QtMainScheduler>()), runtime_(ioThreads),
      control_(asio::make_strand(runtime_.executor())), interfaceStrand_(asio::make_strand(runtime_.executor())),
      board_(std::make_shared<StageBoard>()),
      quitOrigins_({monotonicSeconds, [this] { return quitReasons_.current(); }, {}}), gate_([this] {
          std::weak_ptr<ConnectCompositionRoot*> weak = self_;
          ui::QuitRequest::sendFromRunLoop([weak] {
              if (auto root = weak.lock(); root && *root) {
                  (*root)->terminate();
              }
          });
      }),
      self_(std::make_shared<ConnectCompositionRoot*>(this)) {
    buildInterface();
    runtime_.start();
}

std::shared_ptr<UpdateService> ConnectCompositionRoot::makeUpdateService() {
    // The program lies in a folder of its own: beside its manifest (the build tree), or two levels
    // above it when the manifest is in share/orvane (an installed version).
    auto bundle = environment_.manifestFile.parent_path();
    if (bundle.filename() == "orvane" && bundle.parent_path().filename() == "share") {
        bundle = bundle.parent_path().parent_path();
    }
    std::error_code unresolved;
    if (auto resolved = std::filesystem::canonical(bundle, unresolved); !unresolved) {
        bundle = std::move(resolved);
    }
    updates::HttpsUpdateEngine::Options options;
    options.running = environment_.version;
    options.identifier = environment_.identifier;
    // The engine reads its key from the manifest's own entry; the configured key is only compared with it.
    options.publicKey = updates::UpdateHostFacts::ofManifest(environment_.manifestFile).bundlePublicKey.value_or("");
    options.tree = installTreeWithIcon(environment_.executable);
    std::weak_ptr<ConnectCompositionRoot*> weak = self_;
    options.relaunch = [log = log_, main = main_.get(), weak](const std::filesystem::path& program) {
        auto reopening = DelayedReopen::Environment::live();
        reopening.executable = [program]() -> std::optional<std::filesystem::path> { return program; };
        if (!DelayedReopen(log, std::move(reopening)).reopenAfterExit(TimeSpan::seconds(1))) {
            return false;
        }
        main->post([weak] {
            if (auto root = weak.lock(); root && *root) {
                (*root)->quit(SessionEndCause::appUpdating);
            }
        });
        return true;
    };
    auto* main = main_.get();
    auto log = log_;
    return std::make_shared<updates::FrameworkUpdateService>(
        updates::UpdateFeedConfiguration::make(environment_.updateFeed, environment_.updatePublicKey), log_,
        updates::FrameworkUpdateService::Host{bundle, environment_.manifestFile}, *main_,
        [options, main, log](updates::UpdateUserDriver& driver, updates::UpdateEngineDelegate& delegate) {
            return std::make_unique<updates::HttpsUpdateEngine>(options, *main, driver, delegate, log);
        });
}

std::shared_ptr<ApplicationMover> ConnectCompositionRoot::makeMover() {
    std::error_code error;
    const auto executable = DelayedReopen::programFile(std::filesystem::read_symlink("/proc/self/exe", error).string());
    if (error || environment_.manifestFile.empty()) {
        return nullptr;
    }
    updates::InstallTreeMover::Environment mover;
    mover.program = executable;
    mover.manifest = environment_.manifestFile;
    mover.identifier = environment_.identifier;
    mover.tree = installTreeWithIcon(environment_.executable);
    mover.version = environment_.version;
    mover.otherCopies = [] {
        std::vector<std::int32_t> others;
        for (const auto& copy : RunningInstanceWatcher::liveOthers()) {
            others.push_back(copy.process);
        }
        return others;
    };
    mover.dataFiles = CopyPlace::dataFileNames();
    mover.openAfterExit = [](const std::filesystem::path& program) {
        BundleHandOff::open(program, static_cast<std::int32_t>(::getpid()));
    };
    std::weak_ptr<ConnectCompositionRoot*> weak = self_;
    mover.quit = [weak, main = main_.get()]() -> asio::awaitable<void> {
        main->post([weak] {
            if (auto root = weak.lock(); root && *root) {
                (*root)->quitWithoutAsking();
            }
        });
        co_return;
    };
    return std::make_shared<updates::InstallTreeMover>(std::move(mover), log_);
}

void ConnectCompositionRoot::buildInterface() {
    analyticsSystem_ = std::make_shared<HostSystemInformation>(clock_);
    analytics_ = std::make_unique<AppAnalytics>(
        AppAnalytics::Setup{std::move(options_.analytics), LocalFileAnalyticsPackage::defaultFolder(environment_.executable),
                            environment_.identifier, environment_.version},
        *log_, runtime_.executor(), analyticsSystem_);
    systemSettings_ = std::make_unique<DesktopSettingsOpener>(log_);
    // The network's return is read from the kernel's announcements on the I/O runtime.
    systemEvents_ = std::make_shared<SystemEventMonitor>(std::set<std::string>{}, log_, runtime_.executor());
    systemEventRelay_ = std::make_unique<QtSystemEventRelay>(*systemEvents_);
    webOpener_ = std::make_shared<XdgURLOpener>(log_);
    folderOpener_ = std::make_shared<XdgFolderOpener>(log_);
    wake_ = std::make_unique<LoggedComputerWake>(log_);
    desktopControl_ = SessionAssembly::desktopControl(runtime_.executor(), board_,
                                                      PreferencesSuite::named(environment_.identifier), clock_, log_);
    if (desktopControl_) {
        desktopAnswers_ = std::make_unique<DesktopControlAnswersAdapter>(desktopControl_);
    }
    stageFacade_ = std::make_unique<LiveStageFacade>(
        LiveStageFacade::Inputs{.board = *board_,
                                .readouts = readouts_.stream(),
                                .systemSettings = *systemSettings_,
                                .analytics = analytics_->front(),
                                .presentation = StagePresentation::standard,
                                .safeStart = std::nullopt,
                                .logOut = {},
                                .linkLocal = std::nullopt,
                                .desktopControl = desktopAnswers_.get(),
                                .sessions = *wake_},
        *main_, interfaceStrand_);

    const asio::any_io_executor work = interfaceStrand_;
    std::weak_ptr<ConnectCompositionRoot*> weak = self_;
    updates_ = makeUpdateService();
    // The web site opens through xdg-open, off the caller's thread: the browser may take a while.
    about_ = std::make_unique<LiveAboutFacade>(
        environment_.version, options_.acknowledgements, environment_.website,
        [opener = webOpener_, executor = runtime_.executor()](const std::string& address) {
            asio::co_spawn(
                executor, [opener, address]() -> asio::awaitable<void> { co_await opener->open(address); },
                asio::detached);
        },
        updates_, main_.get(), interfaceStrand_);
    // The settings window is made when it is first shown; its pages follow the role's facades once
    // the role runs (a page that could not be made before is made when the window is shown).
    auto pages = std::make_shared<ui::ConnectSettingsPages>(
        [weak] {
            ui::SettingsFacades facades;
            const auto root = weak.lock();
            if (!root || !*root) {
                return facades;
            }
            facades.about = std::shared_ptr<AboutFacade>(std::shared_ptr<void>(), (*root)->about_.get());
            if (const SharedFacades* shared = (*root)->role_ ? (*root)->role_->facades() : nullptr) {
                facades.general = shared->general;
                facades.permissions = shared->permissions;
                facades.advanced = shared->advanced;
            }
            return facades;
        },
        ui::DiagnosticsExportWindows::make([] { return QApplication::activeWindow(); }), *main_,
        [weak, fallback = work]() -> asio::any_io_executor {
            const auto root = weak.lock();
            if (root && *root && (*root)->role_ && (*root)->role_->facades()) {
                return (*root)->role_->facades()->executor;
            }
            return fallback;
        });
    std::vector<SettingsTab> tabs = settingsTabs(Role::display);
    std::erase(tabs, SettingsTab::camera);
    std::shared_ptr<ui::SettingsPresenting> settings =
        ui::ConnectSettingsPages::windowWhenShown(std::move(tabs), pages);
    const auto showSettings = [settings = std::weak_ptr<ui::SettingsPresenting>(settings)](std::optional<SettingsTab> tab) {
        if (auto window = settings.lock()) {
            window->show(tab, nullptr);
        }
    };
    ui::DisplayShell::Inputs inputs{
        *stageFacade_, quitOrigins_, {*main_, work, *clock_}, nullptr,
        [showSettings] { showSettings(std::nullopt); }, {},
        [log = log_](const std::string& line) { log->info(LogCategory::windows, line); },
        ui::ConnectQuitContent::make};
    shell_ = ui::DisplayShell::make(std::move(inputs));

    rendering::SurfaceServices services{*clock_, *log_, *main_, rendering::qtPointerAccess(),
                                        StageViews::maker(options_.headless), rendering::watchQtScreens};
    rendering::PresentationOptions presentation;
    presentation.holdsForRefresh = true;
    presentation.fillsEmptyWindows = true;
    surfaces_ = std::make_shared<rendering::VideoStageSurfaceProvider>(
        std::move(services), CursorMotionPolicy{.bridgesStalls = false},
        StageViews::placement(shell_->surfacePlacement(), options_.headless), std::move(presentation));

    // The forwarder finds each computer's picture through the surfaces, which place themselves in
    // the shell's windows: it is made after both and attached to the shell last.
    keyboardMouse_ = KeyboardMouseChannels::make(log_);
    capture_ = std::make_shared<ui::QtKeyboardMouseCapture>(log_);
    forwarder_ = KeyboardMouseForwarder::make(
        capture_, std::shared_ptr<StagePointerSurfaces>(surfaces_, &surfaces_->pointerSurfaces()), keyboardMouse_,
        std::shared_ptr<MainQueue>(std::shared_ptr<void>(), main_.get()), clock_, analytics_->deviceAnalytics(), log_);
    stageKeyboardMouse_ = std::make_unique<StageKeyboardMouse>(forwarder_);
    shell_->attachKeyboardMouse(*stageKeyboardMouse_);

    menu_ = std::make_shared<ui::AppMainMenu>(*about_, showSettings,
                                              [weak] {
                                                  ui::QuitRequest::send([weak] {
                                                      if (auto root = weak.lock(); root && *root) {
                                                          (*root)->terminate();
                                                      }
                                                  });
                                              },
                                              work);
    // The onboarding window follows the onboarding's facade; without one no flow can open and the
    // host makes no window.
    auto onboarding = ui::OnboardingWindowHost::make(
        [weak]() -> std::shared_ptr<ui::OnboardingPresenting> {
            auto root = weak.lock();
            if (!root || !*root || !(*root)->onboardingFacade_) {
                return nullptr;
            }
            // The facade's intents run on its own executor; its snapshots come to the window
            // through the main queue.
            return std::make_shared<ui::ConnectOnboardingWindowController>(presentation::OnboardingViewModel::make(
                (*root)->onboardingFacade_, {*(*root)->main_, (*root)->onboardingExecutor_}));
        },
        {});
    filesApproval_ = std::make_unique<LiveFilesApprovalFacade>(*main_, runtime_.executor());
    interface_ = ui::DisplayCoordinator::make(
        {shell_, menu_, filesApproval_.get(), work, std::move(settings), std::move(onboarding)});
    // The desktop's end of the session quits without asking, as a log-out.
    sessionEndRelay_ = std::make_unique<QtSessionEndRelay>(
        [weak] {
            if (auto root = weak.lock(); root && *root) {
                (*root)->desktopEndsSession();
            }
        },
        [weak] {
            if (auto root = weak.lock(); root && *root) {
                (*root)->quitWithoutAsking();
            }
        });
}

ConnectCompositionRoot::~ConnectCompositionRoot() {
    *self_ = nullptr;
    sessionEndRelay_.reset();
    powerFollower_.cancel();
    readoutsFollower_.cancel();
    for (auto& task : controlTasks_) {
        task.cancel();
    }
    // The interface goes before the facades it follows, on the main thread.
    interface_.reset();
    systemEventRelay_.reset();
    filesApproval_.reset();
    if (fileSharing_) {
        fileSharing_->stop();
    }
    menu_.reset();
    if (shell_) {
        shell_->closeStage();
    }
    shell_.reset();
    stageKeyboardMouse_.reset();
    forwarder_.reset();
    capture_.reset();
    surfaces_.reset();
    // The facades' followers are cancelled while the runtime still runs their last steps, so none is
    // left suspended in a queue that its own frame keeps alive. A cancellation reaches a follower in
    // two turns of the strand (the signal, then the aborted wait) and it ends in the third.
    coordinator_.reset();
    stageFacade_.reset();
    if (desktopControl_) {
        desktopControl_->stop();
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
    // The stage shows at once: the waiting screen until a computer comes. It is shown before the
    // role is built, so that a window the role opens (the first run's) comes over it.
    interface_->start();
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

// GCC 12 takes the frame of this large coroutine, which Asio's frame allocator gets from
// `aligned_alloc` and returns with `free`, for one released by a mismatched `operator delete`.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
asio::awaitable<void> ConnectCompositionRoot::buildAndStart() {
    std::weak_ptr<ConnectCompositionRoot*> weak = self_;
    // A copy that starts while an older one runs in this session gives way to it.
    const auto socket = InstanceSocket::location(environment_.identifier);
    if (co_await yieldsToOlderCopy(socket)) {
        main_->post([weak] {
            if (auto root = weak.lock(); root && *root) {
                (*root)->finish(0);
            }
        });
        co_return;
    }
    std::string failure;
    try {
        const auto suite = PreferencesSuite::named(environment_.identifier);
        auto settings = std::make_shared<JsonDocumentSettingsStore>(suite, SettingsMigrator::standard(), *log_);
        auto peers = std::make_shared<JsonDocumentPeerRecordStore>(suite, *log_);

        ApplicationServices services;
        services.clock = clock_;
        services.log = log_;
        services.settings = settings;
        services.peers = peers;
        LogindOptions powerOptions;
        powerOptions.appName = environment_.name;
        auto power = LogindPowerService::make(log_, std::move(powerOptions));
        quitReasons_.follow([power = std::weak_ptr<LogindPowerService>(power)]() -> std::optional<SessionEnding> {
            const auto living = power.lock();
            return living ? living->sessionEnding() : std::nullopt;
        });
        services.power = std::move(power);
        services.systemInformation = analyticsSystem_;
        services.loginItems = loginItemFor(environment_, log_);
        services.analytics = &analytics_->front();
        // The log folder opens through xdg-open, which is waited for a few seconds: on the I/O
        // runtime, not on the settings' strand. Whether it showed goes back to the Advanced tab,
        // which says where the files are when no file manager showed them.
        services.revealLogFiles = [log = log_, opener = folderOpener_,
                                   pool = runtime_.executor()]() -> asio::awaitable<LogFilesReveal> {
            auto revealing = log->revealLogFiles(*opener);
            auto onPool = asio::co_spawn(pool, std::move(revealing), asio::use_awaitable);
            const bool shown = co_await std::move(onPool);
            co_return LogFilesReveal{log->folder(), shown};
        };
        // The diagnostics archive: the log files as written so far and the program's recent crash
        // reports, masked, with a summary (the log outlives the role).
        DiagnosticsArchiveExporter::Environment exportEnvironment;
        exportEnvironment.logFiles = [log = log_] { return log->flushedLogFiles(); };
        services.diagnosticsExporter = std::make_shared<DiagnosticsArchiveExporter>(
            environment_.name, CrashReportLocator({environment_.executable}, CrashReportLocator::systemFolders()),
            *log_, std::move(exportEnvironment));
        services.setLogVerbosity = [log = log_](LogVerbosity verbosity) { log->setVerbosity(verbosity); };
        services.applicationState = co_await ApplicationStateController::load(runtime_.executor(), settings);
        constexpr auto protocols = wire::ProtocolVersions::thisBuild();
        std::weak_ptr<ConnectCompositionRoot*> relaunching = self_;
        services.relaunch = [reopen = DelayedReopen(log_), relaunching, main = main_.get()]() -> asio::awaitable<void> {
            if (reopen.reopenAfterExit(TimeSpan::seconds(1))) {
                main->post([relaunching] {
                    if (auto root = relaunching.lock(); root && *root) {
                        (*root)->quitWithoutAsking();
                    }
                });
            }
            co_return;
        };
        services.build = BuildVersions{environment_.version,
                                       *ProtocolVersionRange::make(ProtocolVersion{protocols.current},
                                                                   ProtocolVersion{protocols.oldestUnderstood})};

        ConnectionIdentityVault vault(std::make_shared<OwnerOnlyFileSecureStore>(environment_.identifier),
                                      std::make_shared<SigningIdentitySeedFactory>(), log_);
        // Every account of this machine presents the identity of the shared record; only the
        // Display account may claim it when there is none yet.
        const auto environment =
            displayAccountEnvironment(readDisplayAccountRecord(std::string(DisplayAccountPaths::recordPath)));
        SharedIdentityAdoption adoption(
            std::make_shared<SharedIdentityFile>(runtime_.executor(), std::string(DisplayAccountPaths::sharedFolder), suite.name),
            settings, vault, environment.isDisplayAccount(), log_);
        co_await adoption.run();

        DisplayPorts ports;
        interfaceList_ = std::make_unique<InterfaceListWatch>(log_);
        ports.reachability.local = LocalAdmission{
            TCPConnectionListener::make(runtime_.executor(), clock_, log_),
            std::make_shared<DNSServicePeerAdvertiser>(runtime_.executor(), *environment_.serviceType(), *clock_, *log_,
                                                       interfaceList_.get(), std::make_unique<AvahiServiceRegistrar>())};
        // The link inventory reads NetworkManager's services of the links where it runs.
        auto links = NetlinkLinkInspector::make(
            runtime_.executor(), clock_, log_,
            LinkInventoryReader("/sys", std::make_shared<const NetworkConfigurationReader>(log_)));
        ports.cablePorts = links;
        ports.reachability.linkInspector = std::move(links);
        ports.reachability.powerSource = std::make_shared<SysfsPowerSourceMonitor>();
        ports.reachability.identity = vault;
        auto assemblers =
            co_await SessionAssembly::frameAssemblers(runtime_.executor(), mainScreen_, clock_, log_);
        auto players = withSound(ports, environment_.name, log_);
        ports.registry.offers.keyboardMouse = true;
        ports.registry.keyboardMouse = keyboardMouse_;
        ports.registry.heap = std::make_shared<AllocatorHeapReturn>();
        SessionAssembly::Inputs sessionInputs;
        sessionInputs.executor = runtime_.executor();
        sessionInputs.environment.build = services.build;
        sessionInputs.environment.clock = services.clock;
        sessionInputs.environment.log = services.log;
        sessionInputs.environment.power = services.power;
        sessionInputs.environment.peerRecords = services.peers;
        sessionInputs.environment.surfaces = surfaces_;
        sessionInputs.environment.analytics = analytics_->deviceAnalytics();
        sessionInputs.environment.keyboardMouse = keyboardMouse_;
        sessionInputs.board = board_;
        sessionInputs.assemblers = assemblers;
        sessionInputs.soundPlayers = players;
        sessionInputs.soundVolume = ports.registry.soundVolume;
        sessionInputs.wakeTargets = std::make_shared<JsonDocumentWakeTargetStore>(suite, *log_);
        sessionInputs.desktopControl = desktopControl_;
        // The stage shows a computer's picture in picture, so computers may ask for it; desktop
        // control puts the controlling computer's picture in picture and is offered only with it.
        ports.registry.offers.pictureInPicture = true;
        ports.registry.offers.desktopControl = ports.registry.offers.pictureInPicture && desktopControl_ != nullptr;
        // Wake calls are heard on a UDP port kept in the suite's defaults, from senders on this
        // machine's local links; the screens sleep through the X server's power management.
        const PreferencesDomain defaults(suite);
        sessionInputs.sleepControl = std::make_shared<LinuxDisplaySleepControl>(
            std::make_unique<WakeCallListener>(runtime_.executor(), defaults.defaults,
                                               std::make_shared<WakeCallSources>(), log_),
            log_);
        sessionInputs.brightness =
            BuiltInPanelBrightness::make(runtime_.executor(), clock_, log_, BacklightBrightnessRoute::open(),
                                         services.power->events(), defaults.defaults);
        filesDisk_ = std::make_shared<IdleDiskPool>();
        fileSharing_ = DisplayFileSharing::make(
            runtime_.executor(), std::make_shared<PosixFileTree>(log_, homeFolder()),
            std::make_shared<JsonDocumentFilesApprovalStore>(suite, *log_), settings, clock_, filesDisk_,
            [analytics = &analytics_->front()](const AnalyticsEvent& event) { analytics->record(event); }, log_);
        co_await fileSharing_->start();
        main_->post([weak, files = fileSharing_] {
            if (auto root = weak.lock(); root && *root) {
                (*root)->filesApproval_->attach(files);
            }
        });
        sessionInputs.files = fileSharing_;
        auto shared = SessionAssembly::shared(sessionInputs);
        SessionAssembly::handOver(shared, sessionInputs, ports);
        ports.sessions = [sessionInputs, shared](std::shared_ptr<StageBoard> board) mutable {
            sessionInputs.board = std::move(board);
            return SessionAssembly::maker(std::move(sessionInputs), std::move(shared));
        };
        ports.board = board_;

        services.systemSettings = systemSettings_.get();
        services.systemEvents = systemEvents_;
        services.permissions = std::make_shared<ScreenRecordingPermissionService>(
            ScreenRecordingPermissionService::Inputs{runtime_.executor(), *clock_, services.power, systemEvents_}, log_);
        services.inputPosting = std::make_shared<XTestInputPostingPermission>(desktopControl_ != nullptr);
        services.linkLocalAddresses = std::make_shared<ProcLinkLocalAddressService>(
            std::make_shared<AdministratorBatchRunner>(runtime_.executor(), false, log_));
        services.linkLocalInterfaces = InterfaceAddressInspector::make(runtime_.executor(), clock_);
        services.displayAccountReader = std::make_shared<HostDisplayAccountReader>();
        services.files = fileSharing_;
        services.updates = updates_;
        services.applicationMover = makeMover();
        role_ = RoleApplication::display(runtime_.executor(), std::move(services), std::move(ports));
        co_await role_->start();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!failure.empty()) {
        log_->error(appLog, "the display role cannot be built: " + failure);
        main_->post([weak] {
            if (auto root = weak.lock(); root && *root) {
                (*root)->finish(1);
            }
        });
        co_return;
    }
    log_->info(appLog, fmt::format("{} {} runs the display role", environment_.name, environment_.version.description()));
    if (socket) {
        instanceSocket_ = InstanceSocket::hold(
            runtime_.executor(), *socket, [weak, main = main_.get(), log = log_](InstanceSocket::Request request) {
                log->info(appLog, request == InstanceSocket::Request::quit ? "another copy asked this one to quit"
                                  : request == InstanceSocket::Request::settings
                                      ? "another copy asked this one to show its settings"
                                      : "another copy asked this one to come forward");
                main->post([weak, request] {
                    if (auto root = weak.lock(); root && *root) {
                        (*root)->answerLaterCopy(request);
                    }
                });
            });
        if (!instanceSocket_) {
            log_->warning(appLog, "the copies' socket " + socket->string() + " cannot be held: a later copy cannot ask this one to come forward");
        }
    }
    main_->post([weak] {
        if (auto root = weak.lock(); root && *root) {
            (*root)->roleStarted();
        }
    });
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

asio::awaitable<bool> ConnectCompositionRoot::yieldsToOlderCopy(const std::optional<std::filesystem::path>& socket) {
    RunningInstanceWatcher instances(*clock_, socket, {},
                                     options_.showsSettings ? InstanceSocket::Request::settings
                                                            : InstanceSocket::Request::forward);
    if (co_await instances.waitUntilNoOlderCopy(TimeSpan::seconds(3))) {
        co_return false;
    }
    std::optional<RunningInstanceWatcher::Copy> oldest;
    for (const auto& copy : instances.olderCopies()) {
        if (!oldest || RunningInstanceWatcher::isOlder(copy, *oldest)) {
            oldest = copy;
        }
    }
    if (!co_await instances.bringOlderCopyForward()) {
        log_->warning(appLog, "an older copy of the program runs but did not come forward: this copy runs beside it");
        co_return false;
    }
    log_->warning(appLog, fmt::format("an older copy of the program runs (process {}) and came forward: this copy gives way",
                                      oldest ? oldest->process : 0));
    co_return true;
}

void ConnectCompositionRoot::answerLaterCopy(InstanceSocket::Request request) {
    if (!interface_ || isQuitting_) {
        return;
    }
    switch (request) {
    case InstanceSocket::Request::forward:
        interface_->reopen();
        return;
    case InstanceSocket::Request::settings:
        interface_->showSettings();
        return;
    case InstanceSocket::Request::quit:
        // As the Quit item asks: the question first when a computer's picture shows.
        ui::QuitRequest::send([weak = std::weak_ptr<ConnectCompositionRoot*>(self_)] {
            if (auto root = weak.lock(); root && *root) {
                (*root)->terminate();
            }
        });
        return;
    }
}

void ConnectCompositionRoot::roleStarted() {
    if (!role_ || isQuitting_) {
        return;
    }
    // The display role is the only one this program plays.
    controlTasks_.emplace_back(
        control_.enqueue([this]() -> asio::awaitable<void> { return analytics_->front().identify(Role::display); }));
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
            facades->general, []() -> asio::awaitable<bool> { co_return CopyPlace::ofThisProcess().isOfferedMove(); },
            moveOfferMemory(environment_.identifier), *main_, ui::ConnectMoveAlerts::ask, ui::ConnectMoveAlerts::report);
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
    std::weak_ptr<ConnectCompositionRoot*> weak = self_;
    // The update engine says on the main thread when it relaunches the program, so the quit that
    // follows counts as the updater's.
    updates_->setRelaunchHandler([weak](bool relaunches) {
        if (auto root = weak.lock(); root && *root && (*root)->coordinator_) {
            (*root)->coordinator_->relaunchingForUpdate(relaunches);
        }
    });
    powerFollower_ = spawnTask(interfaceStrand_, [weak, events = role_->services().power->events(),
                                                     main = main_.get()]() mutable -> asio::awaitable<void> {
        while (auto event = co_await events.next(asio::use_awaitable)) {
            if (*event == PowerEvent::willPowerOff) {
                main->post([weak] {
                    if (auto root = weak.lock(); root && *root) {
                        (*root)->powerOffNoticed();
                    }
                });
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
    interface_->follow(*coordinator_);
    if (options_.showsSettings) {
        interface_->showSettings();
    }
}

void ConnectCompositionRoot::terminate() {
    if (isQuitting_ || hasFinished_ || gate_.isTerminating()) {
        return;
    }
    const auto origin = interface_ ? interface_->quitOrigin() : presentation::QuitOrigin::user;
    gate_.begin();
    if (gate_.quitsWithoutAsking() || !interface_) {
        quit(presentation::sessionEnding(origin));
        return;
    }
    std::weak_ptr<ConnectCompositionRoot*> weak = self_;
    interface_->confirmQuit(origin, [weak, origin](bool quits) {
        auto root = weak.lock();
        if (!root || !*root) {
            return;
        }
        if (!quits) {
            (*root)->gate_.cancel();
            return;
        }
        (*root)->quit(presentation::sessionEnding(origin));
    });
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
    std::weak_ptr<ui::DisplayCoordinator> interface = interface_;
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
    powerFollower_.cancel();
    readoutsFollower_.cancel();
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
    std::weak_ptr<ConnectCompositionRoot*> weak = self_;
    main_->post([weak] {
        if (auto root = weak.lock(); root && *root) {
            (*root)->finish(0);
        }
    });
}

void ConnectCompositionRoot::quitBeforeUnaskedExit(std::chrono::milliseconds limit) {
    if (hasFinished_) {
        return;
    }
    log_->warning(appLog, "the program is being ended by a library, most likely as its X connection was lost: "
                          "telling every computer goodbye first");
    if (!isQuitting_) {
        quit(presentation::sessionEnding(interface_ ? interface_->quitOrigin() : presentation::QuitOrigin::user));
    }
    {
        std::unique_lock lock(roleStoppedMutex_);
        if (!roleStoppedChanged_.wait_for(lock, limit, [this] { return roleStopped_; })) {
            log_->warning(appLog, "the goodbyes did not finish in time");
        }
    }
    hasFinished_ = true;
    log_->info(appLog, "quitting");
    log_->flush();
}

void ConnectCompositionRoot::finish(int code) {
    if (hasFinished_) {
        return;
    }
    hasFinished_ = true;
    if (code == 0) {
        log_->info(appLog, "quitting");
    }
    log_->flush();
    if (options_.exit) {
        options_.exit(code);
    }
}

} // namespace ov::app
