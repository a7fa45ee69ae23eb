#include "app/RoleApplication.h"
#include "app/CatalogueCountedWords.h"

#include "application/assembly/RegistrySessionDiagnostics.h"
#include "application/devices/ComputerWake.h"
#include "application/devices/DisplayCameraHub.h"
#include "application/devices/DisplayMicrophoneHub.h"
#include "application/devices/DisplayBC7OfferCoordinator.h"
#include "app/RegistrySettingsPropagation.h"
#include "core/settings/SettingsCatalog.h"

namespace ov::app {

namespace {

/// The login item of a role built without one: there is none to keep.
class NoLoginItems final : public LoginItemService {
public:
    asio::awaitable<LoginItemStatus> status() override { co_return LoginItemStatus::notSupported; }
    asio::awaitable<void> setOpensAtLogin(bool) override { throw LoginItemError(LoginItemFailure::notSupported); }
};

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
    environment.device = DeviceKind::mac;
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
    role->registry_ = DisplaySessionRegistry::make(executor, std::move(reachability), std::move(environment));

    if (made.analytics && made.settings && made.peers) {
        role->propagation_ = std::make_unique<RegistrySettingsPropagation>(*role->board_, role->registry_);
        LoginItemService* loginItems = made.loginItems.get();
        if (loginItems == nullptr) {
            role->noLoginItems_ = std::make_unique<NoLoginItems>();
            loginItems = role->noLoginItems_.get();
        }
        role->settings_ = std::make_unique<SettingsController>(
            executor, Role::display,
            SettingsController::Ports{*made.settings, *made.peers, *loginItems, nullptr, *role->propagation_, nullptr,
                                      *made.analytics, *made.log});
    }
    return role;
}

asio::awaitable<void> RoleApplication::start() {
    if (isStarted_) {
        co_return;
    }
    isStarted_ = true;
    if (settings_ && services_.setLogVerbosity) {
        followLogVerbosity();
    }
    // The display role is the only one this program plays: record it, then start the registry and
    // let it advertise at once (there is no onboarding step to wait for).
    const auto state = services_.applicationState->state.value();
    if (!state.hasCompletedOnboarding(Role::display) || state.role != Role::display) {
        co_await services_.applicationState->completeOnboarding(Role::display);
    }
    co_await registry_->start();
    // The overlay and the statistics lines run for as long as the role does.
    if (services_.systemInformation) {
        statisticsSource_ = std::make_unique<RegistrySessionDiagnostics>(registry_, *board_);
        std::vector<SoundDiagnosticsSource*> devices;
        for (const auto& source : deviceStatistics_) {
            devices.push_back(source.get());
        }
        statistics_ = std::make_unique<StatisticsReporter>(executor_, *services_.clock, *services_.systemInformation,
                                                           *statisticsSource_, std::move(devices), *services_.log);
    }
    co_await registry_->allowAdvertising();
    if (settings_) {
        co_await applyOpenAtLogin();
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

asio::awaitable<void> RoleApplication::applyOpenAtLogin() {
    const bool wanted = co_await settings_->value(SettingsCatalog::opensAtLogin());
    const auto state = co_await settings_->applyLoginItem(wanted);
    if (std::holds_alternative<OpenAtLoginStatus::NeedsApplicationsFolder>(state.status.value) ||
        std::holds_alternative<OpenAtLoginStatus::NeedsReopening>(state.status.value)) {
        services_.log->info(LogCategory::app, "Open at login is not offered: this copy runs from outside its installed place");
    } else if (std::holds_alternative<OpenAtLoginStatus::Unsupported>(state.status.value)) {
        services_.log->info(LogCategory::app, "Open at login is not offered: there is no configuration folder for an "
                                              "autostart entry");
    }
}

asio::awaitable<void> RoleApplication::prepareToQuit(SessionEndCause cause) {
    verbosityFollower_.cancel();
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
