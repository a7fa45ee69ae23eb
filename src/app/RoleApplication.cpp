#include "app/RoleApplication.h"

#include "app/CatalogueCountedWords.h"
#include "app/RegistrySettingsPropagation.h"
#include "app/onboarding/RegistryWaitingDriver.h"
#include "application/assembly/RegistrySessionDiagnostics.h"
#include "application/devices/ComputerWake.h"
#include "application/devices/DisplayBC7OfferCoordinator.h"
#include "application/devices/DisplayCameraHub.h"
#include "application/devices/DisplayMicrophoneHub.h"
#include "application/settings/SettingsFacadeTasks.h"
#include "core/settings/SettingsCatalog.h"
#include "core/updates/ComputerRoleAvailability.h"
#include "platform/account/HomeFolder.h"
#include "platform/input/XTestDesktopInputPoster.h"

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>
#include <cstdlib>
#include <string_view>

namespace ov::app {

namespace {

/// The login item of a role built without one: there is none to keep.
class NoLoginItems final : public LoginItemService {
public:
    asio::awaitable<LoginItemStatus> status() override { co_return LoginItemStatus::notSupported; }
    asio::awaitable<void> setOpensAtLogin(bool) override { throw LoginItemError(LoginItemFailure::notSupported); }
};

/// The diagnostics archive of a role built without one: every export fails.
class NoDiagnosticsExporter final : public DiagnosticsExporter {
public:
    asio::awaitable<std::filesystem::path> exportArchive(DiagnosticsSummary, std::filesystem::path) override {
        throw DiagnosticsExportError(DiagnosticsExportFailure::writeFailed);
    }
};

/// The running sessions as the settings follow them: the stage board's overview.
class StageOverviewSource final : public RunningSessionsOverviewSource {
public:
    explicit StageOverviewSource(StageBoard& board) : board_(board) {}
    AsyncQueue<RunningSessionsOverview> overviewUpdates() override { return board_.overview.stream(); }

private:
    StageBoard& board_;
};

/// Why computers cannot post input on this desktop, where no desktop control could be made: a
/// Wayland session (which lets no program post input for the others), else an X server without
/// XTest; none where there is desktop control.
std::optional<DesktopInputGap> desktopInputGap(const ApplicationServices& made) {
    if (made.desktopControl) {
        return std::nullopt;
    }
    return XTestDesktopInputPoster::isWaylandSession() ? DesktopInputGap::wayland : DesktopInputGap::noXTest;
}

} // namespace

RoleApplication::RoleApplication(asio::any_io_executor executor, ApplicationServices services,
                                 std::shared_ptr<StageBoard> board)
    : executor_(std::move(executor)), services_(std::move(services)), board_(std::move(board)),
      registryBoard_(std::make_shared<StageRegistryBoard>(*board_)) {}

RoleApplication::~RoleApplication() {
    verbosityFollower_.cancel();
}

std::unique_ptr<RoleApplication> RoleApplication::display(asio::any_io_executor executor, ApplicationServices services,
                                                          DisplayPorts ports) {
    auto board = ports.board ? ports.board : std::make_shared<StageBoard>();
    auto role = std::make_unique<RoleApplication>(executor, std::move(services), std::move(board));
    const auto& made = role->services_;

    auto reachability = std::move(ports.reachability);
    reachability.settings = made.settings;
    reachability.systemInformation = made.systemInformation;

    auto environment = std::move(ports.registry);
    environment.clock = made.clock;
    environment.log = made.log;
    environment.power = made.power;
    environment.peers = made.peers;
    environment.board = role->registryBoard_;
    environment.build = made.build;
    environment.device = DeviceKind::computer;
    environment.makeSession = role->goodbyes_->watch(ports.sessions(role->board_));
    environment.words = std::make_shared<CatalogueCountedWords>();
    if (const auto hub = environment.microphoneHub) {
        role->deviceStatistics_.push_back(std::make_unique<MicrophoneStatisticsSource>(
            [hub] { return hub->closeSoundStatisticsWindows(); }));
    }
    if (const auto hub = environment.cameraHub) {
        role->deviceStatistics_.push_back(
            std::make_unique<CameraStatisticsSource>([hub] { return hub->closeSoundStatisticsWindows(); }));
    }

    role->listener_ = reachability.local ? reachability.local->listener : nullptr;
    // The settings facades follow the hubs and the link inspector the registry is given.
    const auto cameraHub = environment.cameraHub;
    const auto microphoneHub = environment.microphoneHub;
    const auto linkInspector = reachability.linkInspector;
    role->registry_ = DisplaySessionRegistry::make(executor, std::move(reachability), std::move(environment));
    role->statisticsSource_ = std::make_unique<RegistrySessionDiagnostics>(*role->registry_, *role->board_);

    if (made.analytics && made.settings && made.peers) {
        auto propagation = std::make_unique<RegistrySettingsPropagation>(*role->board_, role->registry_);
        LiveSettingsTarget& live = *propagation;
        role->propagation_ = std::move(propagation);
        LoginItemService* loginItems = made.loginItems.get();
        if (loginItems == nullptr) {
            role->noLoginItems_ = std::make_unique<NoLoginItems>();
            loginItems = role->noLoginItems_.get();
        }
        // A reset of every setting takes back the yeses given to computers as well.
        // The store itself is emptied whatever was assembled: without XTest there is no hub, and
        // the approvals would otherwise give control without asking once there is one.
        std::function<asio::awaitable<void>()> alsoResetAll;
        if (made.desktopControlApprovals) {
            alsoResetAll = [approvals = made.desktopControlApprovals]() -> asio::awaitable<void> {
                co_await approvals->forgetAll();
            };
        }
        role->settings_ = std::make_unique<SettingsController>(
            executor, Role::display,
            SettingsController::Ports{*made.settings, *made.peers, *loginItems, made.applicationMover.get(),
                                      *role->propagation_, live, nullptr, *made.analytics, *made.log,
                                      std::move(alsoResetAll)});
        role->buildFacades({linkInspector, cameraHub, microphoneHub,
                            [analytics = made.analytics](const AnalyticsEvent& event) { analytics->record(event); },
                            ports.cablePorts, ports.microphonePresence});
    }
    role->buildUnattendedUpdates();
    return role;
}

void RoleApplication::buildFacades(const FacadeSources& sources) {
    const auto& made = services_;
    if (!made.systemSettings || !made.systemEvents || !made.permissions || !made.systemInformation || !made.clock) {
        return;
    }
    if (!made.diagnosticsExporter) {
        noExporter_ = std::make_unique<NoDiagnosticsExporter>();
    }
    diagnostics_ = std::make_unique<DiagnosticsCollector>(DiagnosticsCollector::Parts{
        .role = Role::display,
        .appVersion = made.build.app,
        .exporter = made.diagnosticsExporter ? *made.diagnosticsExporter : *noExporter_,
        .systemInformation = *made.systemInformation,
        .settings = *settings_,
        .sessions = *statisticsSource_,
        .analytics = *made.analytics,
        .revealLogFiles = made.revealLogFiles,
        .log = *made.log});
    overview_ = std::make_unique<StageOverviewSource>(*board_);
    if (made.inputPosting) {
        accessibilityTrust_ = std::make_shared<AccessibilityTrust>(executor_, *made.inputPosting, *made.systemSettings);
    }

    auto facades = std::make_unique<SharedFacades>();
    facades->executor = asio::make_strand(executor_);
    const auto interfaces = made.linkLocalInterfaces ? made.linkLocalInterfaces : sources.linkInspector;
    if (made.linkLocalAddresses && interfaces) {
        facades->linkLocal =
            LinkLocalMonitor::make(executor_, interfaces, made.linkLocalAddresses, made.displayAccountReader,
                                   made.systemEvents, made.clock, sources.analytics, made.log);
    }
    facades->general = LiveGeneralSettingsFacade::make(
        facades->executor, {.applicationState = made.applicationState,
                            .settings = *settings_,
                            .systemSettings = *made.systemSettings,
                            .systemInformation = *made.systemInformation,
                            .systemEvents = *made.systemEvents,
                            .analytics = *made.analytics,
                            .hasVirtualDisplayInterface = false,
                            .files = made.files});
    // This system names its settings application by no version of its own.
    DisplayPermissionInputs inputs{accessibilityTrust_,
                                   made.files,
                                   sources.cameraHub,
                                   sources.microphoneHub,
                                   SettingsAppStyle::systemSettings,
                                   made.desktopControlApprovals,
                                   desktopInputGap(made),
                                   loginName().value_or(""),
                                   sources.microphonePresence};
    facades->permissions = LivePermissionsSettingsFacade::make(
        facades->executor, {.display = std::move(inputs),
                            .settings = *settings_,
                            .clock = made.clock,
                            .linkLocal = facades->linkLocal,
                            .permissions = *made.permissions,
                            .localNetwork = LocalNetworkAccess::notRequired,
                            .evidence = [board = board_] { return board->waiting.stream(); },
                            .systemSettings = *made.systemSettings,
                            .systemEvents = *made.systemEvents,
                            .analytics = *made.analytics,
                            .relaunchApplication = made.relaunch});
    facades->advanced = LiveAdvancedSettingsFacade::make(facades->executor, {.settings = *settings_,
                                                                             .overview = *overview_,
                                                                             .displays = nullptr,
                                                                             .trustedDisplays = nullptr,
                                                                             .diagnostics = *diagnostics_,
                                                                             .analytics = *made.analytics,
                                                                             .protocolVersions = made.build.protocols});
    facades_ = std::move(facades);
    buildOnboarding(sources);
}

void RoleApplication::buildUnattendedUpdates() {
    const auto& made = services_;
    if (!made.updates || !made.power || !made.clock) {
        return;
    }
    unattendedStrand_ = asio::make_strand(executor_);
    UnattendedUpdates::Collaborators with;
    with.updates = made.updates;
    with.power = made.power;
    with.computers = [board = board_] { return board->computerPresence.stream(); };
    with.onboardingFlows = [onboarding = onboarding_]() {
        if (onboarding) {
            return onboarding->dueFlow.stream();
        }
        // Without an onboarding no flow is ever open.
        AsyncQueue<std::optional<OnboardingFlow>> none;
        none.push(std::nullopt);
        return none;
    };
    with.holdComputers = [registry = registry_, board = board_](bool hold) -> asio::awaitable<ComputerPresence> {
        co_await registry->holdForUpdate(hold);
        co_return board->computerPresence.value();
    };
    with.clock = made.clock;
    if (made.analytics) {
        with.analytics = [analytics = made.analytics](const AnalyticsEvent& event) { analytics->record(event); };
    }
    with.log = made.log;
    unattendedUpdates_ = UnattendedUpdates::make(unattendedStrand_, std::move(with));
}

void RoleApplication::buildOnboarding(const FacadeSources& sources) {
    const auto& made = services_;
    if (!sources.linkInspector) {
        return;
    }
    const auto executor = facades_->executor;
    auto evidence = [executor, board = board_] {
        return LocalNetworkEvidence::following(executor, board->waiting.stream());
    };
    onboarding_ = OnboardingCoordinator::make(
        executor, {.applicationState = made.applicationState,
                   .settings = *settings_,
                   .waiting = std::make_shared<RegistryWaitingDriver>(registry_, board_),
                   .permissions = made.permissions,
                   .linkInspector = sources.linkInspector,
                   .cablePorts = sources.cablePorts,
                   .systemEvents = made.systemEvents,
                   .systemInformation = made.systemInformation,
                   .systemSettings = *made.systemSettings,
                   .clock = made.clock,
                   .analytics = *made.analytics,
                   .hasVirtualDisplayInterface = false,
                   .relaunchApplication = made.relaunch,
                   .log = made.log,
                   .localNetworkEvidence = std::move(evidence),
                   .displayAccount = nullptr,
                   .environment = OnboardingEnvironment::displayOnlyApp,
                   .controlAndFilesParts = {accessibilityTrust_, made.files != nullptr, desktopInputGap(made)}});
    onboardingFacade_ = LiveOnboardingFacade::make(executor, onboarding_);
}

asio::awaitable<void> RoleApplication::startOnboarding() {
    auto work = [onboarding = onboarding_]() -> asio::awaitable<void> { co_await onboarding->start(); };
    return settingsfacade::runToEnd(facades_->executor, std::move(work));
}

asio::awaitable<void> RoleApplication::startFacades() {
    auto work = [facades = facades_.get(), log = services_.log]() -> asio::awaitable<void> {
        co_await facades->start();
        co_await facades->logDiagnostics(*log);
    };
    return settingsfacade::runToEnd(executor_, std::move(work));
}

asio::awaitable<void> RoleApplication::start() {
    if (isStarted_) {
        co_return;
    }
    isStarted_ = true;
    if (settings_ && services_.setLogVerbosity) {
        followLogVerbosity();
    }
    auto state = services_.applicationState->state.value();
    if (!onboarding_ && (!state.hasCompletedOnboarding(Role::display) || state.role != Role::display)) {
        // Without an onboarding there is no first run to wait for.
        co_await services_.applicationState->completeOnboarding(Role::display);
        state = services_.applicationState->state.value();
    }
    const bool isDisplay = state.role == Role::display;
    if (isDisplay) {
        co_await registry_->start();
    }
    // The advertisement says whether IPv6 is off on a link that lacks its link-local address, from
    // the first advertisement on, also when that comes only at the end of a first run.
    if (facades_ && facades_->linkLocal) {
        registry_->followLinkLocal(facades_->linkLocal->verdicts());
    }
    // The overlay and the statistics lines run for as long as the role does.
    if (services_.systemInformation) {
        std::vector<SoundDiagnosticsSource*> devices;
        for (const auto& source : deviceStatistics_) {
            devices.push_back(source.get());
        }
        statistics_ = std::make_unique<StatisticsReporter>(executor_, *services_.clock, *services_.systemInformation,
                                                           *statisticsSource_, std::move(devices), *services_.log);
    }
    if (isDisplay && state.hasCompletedOnboarding(Role::display)) {
        co_await registry_->allowAdvertising();
    }
    if (settings_) {
        co_await followOpenAtLogin(!state.needsOnboarding());
    }
    if (onboarding_) {
        co_await startOnboarding();
    }
    if (facades_) {
        co_await startFacades();
    }
    if (unattendedUpdates_) {
        auto starting = unattendedUpdates_->start();
        co_await asio::co_spawn(unattendedStrand_, std::move(starting), asio::use_awaitable);
    }
}

void RoleApplication::followLogVerbosity() {
    // Subscribed before the first read, so no change made meanwhile is missed.
    verbosityFollower_ = spawnTask(executor_, [settings = settings_.get(), apply = services_.setLogVerbosity,
                                               changes = settings_->changes()]() mutable -> asio::awaitable<void> {
        const auto& verbosity = SettingsCatalog::logVerbosity();
        apply(co_await settings->value(verbosity));
        while (auto changed = co_await changes.next(asio::use_awaitable)) {
            if (*changed == verbosity.address()) {
                apply(co_await settings->value(verbosity));
            }
        }
    });
}

asio::awaitable<void> RoleApplication::followOpenAtLogin(bool isReturning) {
    // The start writes no login item: only the person's switch does (a first run's own switch
    // included, applied when that run ends). A returning user's setting follows the item, so an
    // entry turned off in the desktop's tools reads off.
    const auto state = isReturning ? co_await settings_->followLoginItem() : co_await settings_->openAtLogin();
    if (std::holds_alternative<OpenAtLoginStatus::NeedsInstalledPlace>(state.status.value) ||
        std::holds_alternative<OpenAtLoginStatus::NeedsReopening>(state.status.value)) {
        services_.log->info(LogCategory::app, "Open at login is not offered: this copy runs from outside its installed place");
    } else if (std::holds_alternative<OpenAtLoginStatus::Unsupported>(state.status.value)) {
        services_.log->info(LogCategory::app, "Open at login is not offered: there is no configuration folder for an "
                                              "autostart entry");
    }
}

asio::awaitable<void> RoleApplication::prepareToQuit(SessionEndCause cause) {
    if (unattendedUpdates_) {
        auto stop = [unattended = unattendedUpdates_]() -> asio::awaitable<void> {
            unattended->stop();
            co_return;
        };
        co_await asio::co_spawn(unattendedStrand_, stop, asio::use_awaitable);
    }
    verbosityFollower_.cancel();
    // The onboarding's fact feeds end now, while the runtime still runs them, also when the quit
    // comes moments after the start with the first run open.
    if (onboarding_) {
        auto stop = [onboarding = onboarding_]() -> asio::awaitable<void> { co_await onboarding->stop(); };
        co_await settingsfacade::runToEnd(facades_->executor, std::move(stop));
    }
    if (facades_ && facades_->linkLocal) {
        facades_->linkLocal->stop();
    }
    if (statistics_) {
        statistics_->stop();
    }
    // The registry ends the wake calls before the goodbyes and stops the block-video offer after them.
    co_await registry_->prepareToQuit(goodbyeReason(cause));
    for (const auto& computer : goodbyes_->unsaid()) {
        services_.log->warning(LogCategory::displaySession,
                               "the goodbye to Computer " + computer.uuidString() +
                                   " was not written before quitting: its session did not finish it in time");
    }
    co_await listener_->stop();
    // The computers are gone: what they had the peer records hold for the end of a second (the
    // last computer shown) is written before the program ends.
    if (services_.writeHeldPeerRecords) {
        auto writing = services_.writeHeldPeerRecords();
        co_await std::move(writing);
    }
}

wire::WireGoodbyeReason RoleApplication::goodbyeReason(SessionEndCause cause) {
    switch (cause) {
    case SessionEndCause::signingOut:
        return wire::WireGoodbyeReason::signingOut;
    case SessionEndCause::restarting:
        return wire::WireGoodbyeReason::restarting;
    case SessionEndCause::appUpdating:
        return wire::WireGoodbyeReason::update;
    default:
        return wire::WireGoodbyeReason::quit;
    }
}

} // namespace ov::app
