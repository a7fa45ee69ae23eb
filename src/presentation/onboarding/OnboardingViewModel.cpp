#include "presentation/onboarding/OnboardingViewModel.h"

#include "core/concurrency/Task.h"

#include <asio/post.hpp>
#include "text/SoundWording.h"

namespace ov::presentation {

using IntentKind = OnboardingIntent::Kind;

OnboardingViewModel::OnboardingViewModel(std::shared_ptr<OnboardingFacade> facade, Environment environment,
                                         OnboardingActivities pressing)
    : facade_(std::move(facade)), environment_(environment), activities_(std::move(pressing)) {}

std::shared_ptr<OnboardingViewModel> OnboardingViewModel::make(std::shared_ptr<OnboardingFacade> facade,
                                                               Environment environment, OnboardingActivities pressing) {
    std::shared_ptr<OnboardingViewModel> model(new OnboardingViewModel(std::move(facade), environment, std::move(pressing)));
    // The facade publishes on its executor, so the subscription is made (and ended) there; each
    // snapshot, the current one first, crosses to the main thread holding the model weakly.
    spawnTask(environment.work, [weak = std::weak_ptr<OnboardingViewModel>(model), facade = model->facade_,
                                 &main = environment.main, held = model->subscription_]() -> asio::awaitable<void> {
        *held = facade->snapshots().subscribe([weak, &main](const OnboardingSnapshot& snapshot) {
            main.post([weak, snapshot] {
                if (auto self = weak.lock()) {
                    self->receive(snapshot);
                }
            });
        });
        co_return;
    }).release();
    return model;
}

OnboardingViewModel::~OnboardingViewModel() {
    asio::post(environment_.work, [held = subscription_] { held->cancel(); });
}

OnboardingPresentation OnboardingViewModel::presentation() const {
    return OnboardingPresenter(snapshot_, activities_, hasAskedForLocalNetwork_).presentation();
}

void OnboardingViewModel::receive(const OnboardingSnapshot& snapshot) {
    snapshot_ = snapshot;
    hasSnapshot_ = true;
    changed();
    reportStepIfOnScreen();
}

void OnboardingViewModel::changed() {
    if (onChange) {
        onChange();
    }
}

void OnboardingViewModel::screenAppeared() {
    isOnScreen_ = true;
    reportStepIfOnScreen();
}

void OnboardingViewModel::screenDisappeared() {
    isOnScreen_ = false;
    reportedStep_.reset();
}

void OnboardingViewModel::reportStepIfOnScreen() {
    // The empty snapshot before the facade's first one shows no step of the facade's.
    if (!isOnScreen_ || !hasSnapshot_ || reportedStep_ == snapshot_.step()) {
        return;
    }
    reportedStep_ = snapshot_.step();
    send([step = *reportedStep_](OnboardingFacade& facade) { facade.appeared(step); });
}

void OnboardingViewModel::send(std::function<void(OnboardingFacade&)> call) {
    spawnTask(environment_.work, [facade = facade_, call = std::move(call)]() -> asio::awaitable<void> {
        call(*facade);
        co_return;
    }).release();
}

bool OnboardingViewModel::perform(OnboardingIntent intent) {
    switch (intent.kind) {
    case IntentKind::chooseRole:
        send([role = intent.payloadAs<Role>()](OnboardingFacade& facade) { facade.chooseRole(role); });
        return false;
    case IntentKind::chooseConnection:
        send([choice = intent.payloadAs<ConnectionChoice>()](OnboardingFacade& facade) { facade.chooseConnection(choice); });
        return false;
    case IntentKind::chooseDisplayStart:
        send([choice = intent.payloadAs<DisplayStartChoice>()](OnboardingFacade& facade) {
            facade.chooseDisplayStart(choice);
        });
        return false;
    default:
        return run(std::move(intent));
    }
}

namespace {

asio::awaitable<void> call(OnboardingFacade& facade, const OnboardingIntent& intent) {
    switch (intent.kind) {
    case IntentKind::goToNextStep:
        return facade.goToNextStep();
    case IntentKind::goToPreviousStep:
        return facade.goToPreviousStep();
    case IntentKind::setUpDisplayLater:
        return facade.setUpDisplayLater();
    case IntentKind::useForRemoteControl:
        return facade.useForRemoteControl();
    case IntentKind::requestScreenRecording:
        return facade.requestScreenRecording();
    case IntentKind::requestLocalNetworkAccess:
        return facade.requestLocalNetworkAccess();
    case IntentKind::requestAccessibility:
        return facade.requestAccessibility();
    case IntentKind::relaunchApp:
        return facade.relaunchApp();
    case IntentKind::openSystemSettings:
        return facade.openSystemSettings(intent.payloadAs<SystemSettingsPane>());
    case IntentKind::useNetworkInstead:
        return facade.useNetworkInstead();
    case IntentKind::searchAgain:
        return facade.searchAgain();
    case IntentKind::chooseDisplay:
        return facade.chooseDisplay(intent.payloadAs<InstallationID>());
    case IntentKind::testConnectionAgain:
        return facade.testConnectionAgain();
    case IntentKind::chooseQuality:
        return facade.chooseQuality(intent.payloadAs<QualityLevel>());
    case IntentKind::setOpensAtLogin:
        return facade.setOpensAtLogin(intent.payloadAs<bool>());
    case IntentKind::moveToInstalledPlace:
        return facade.moveToInstalledPlace();
    case IntentKind::continueFromSound:
        return facade.continueFromSound(PrivilegedPrompt{SoundWording::promptText(SoundDeviceChange::install)});
    case IntentKind::chooseSound:
        return facade.chooseSound(intent.payloadAs<bool>());
    case IntentKind::chooseMicrophone:
        return facade.chooseMicrophone(intent.payloadAs<bool>());
    case IntentKind::turnOnCamera:
        return facade.turnOnCamera();
    case IntentKind::requestDesktopControlPermission:
        return facade.requestDesktopControlPermission();
    case IntentKind::setSharesFiles:
        return facade.setSharesFiles(intent.payloadAs<bool>());
    case IntentKind::chooseRole:
    case IntentKind::chooseConnection:
    case IntentKind::chooseDisplayStart:
        break;
    }
    return []() -> asio::awaitable<void> { co_return; }();
}

} // namespace

bool OnboardingViewModel::run(OnboardingIntent intent) {
    const auto activity = intent.activity();
    if (!activity || activities_.contains(*activity)) {
        return false;
    }
    activities_.insert(*activity);
    changed();
    auto self = shared_from_this();
    spawnTask(environment_.work, [self, intent, activity = *activity]() -> asio::awaitable<void> {
        // The facade's intents do not fail; should one throw, its activity still ends.
        try {
            co_await call(*self->facade_, intent);
        } catch (...) {
        }
        self->environment_.main.post([self, intent, activity] {
            if (intent.kind == IntentKind::requestLocalNetworkAccess) {
                self->hasAskedForLocalNetwork_ = true;
            }
            self->activities_.erase(activity);
            self->changed();
        });
    }).release();
    return true;
}

} // namespace ov::presentation
