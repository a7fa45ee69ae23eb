/*
 * Turns facade snapshots and button presses into one published view state. Snapshots go to the
 * runner, whose change callback calls `refresh`, and `refresh` rebuilds the whole state from the
 * runner's snapshot, its running intents and the sheet flag. Button presses start intents on the
 * same runner.
 */
#include "presentation/settings/AboutViewModel.h"

#include "presentation/settings/SnapshotObservation.h"

namespace ov::presentation {

// `facade_` is declared first because the runner and the first state both read its snapshot. No
// intent has been started yet, so the busy test answers false.
AboutViewModel::AboutViewModel(std::shared_ptr<AboutFacade> facade, std::vector<Acknowledgement> builtIn,
                               IntentEnvironment environment)
    : facade_(std::move(facade)), builtInAcknowledgements_(std::move(builtIn)),
      runner_(facade_->snapshot(), environment),
      state_(AboutViewState(facade_->snapshot(), builtInAcknowledgements_, false, [](Intent) { return false; })) {}

std::shared_ptr<AboutViewModel> AboutViewModel::make(std::shared_ptr<AboutFacade> facade,
                                                     std::vector<Acknowledgement> builtInAcknowledgements,
                                                     IntentEnvironment environment) {
    std::shared_ptr<AboutViewModel> model(
        new AboutViewModel(std::move(facade), std::move(builtInAcknowledgements), environment));
    // The callbacks are attached here, not in the constructor, because a weak pointer needs an
    // existing shared owner. Holding it weakly also keeps the model from owning itself through its
    // own runner.
    std::weak_ptr<AboutViewModel> weak = model;
    model->runner_.setOnChange([weak] {
        if (auto self = weak.lock()) {
            self->refresh();
        }
    });
    model->snapshots_ =
        observeSnapshots(model->facade_->snapshots(), environment.main, [weak](const AboutSnapshot& snapshot) {
            if (auto self = weak.lock()) {
                self->runner_.receive(snapshot);
            }
        });
    return model;
}

void AboutViewModel::refresh() {
    // The lambda may capture `this` because `AboutViewState` calls it during construction and does
    // not keep it.
    state_.setValue(AboutViewState(runner_.snapshot(), builtInAcknowledgements_, isShowingAcknowledgements_,
                                   [this](Intent intent) { return runner_.isRunning(intent); }));
}

void AboutViewModel::appeared() {
    facade_->appeared();
}

AboutViewModel::MaybeTask AboutViewModel::performUpdateAction() {
    // Decides from the published state, so the action run is the one the button shows. This refers
    // into `state_`, which a refresh replaces, so it is read only before `run`.
    const auto& action = state().updateAction;
    if (!action || action->isBusy) {
        return std::nullopt;
    }
    if (action->kind == AboutViewState::UpdateAction::Kind::install) {
        return runner_.run(Intent::installUpdate, std::nullopt,
                           [facade = facade_]() -> asio::awaitable<void> { co_await facade->installUpdate(); });
    }
    return runner_.run(Intent::checkForUpdates, std::nullopt,
                       [facade = facade_]() -> asio::awaitable<void> { co_await facade->checkForUpdates(); });
}

TaskHandle<void> AboutViewModel::openWebsite() {
    return runner_.run(Intent::website, std::nullopt,
                       [facade = facade_]() -> asio::awaitable<void> { co_await facade->openWebsite(); });
}

void AboutViewModel::showAcknowledgements() {
    // The flag is unknown to the runner, so the state has to be rebuilt by hand.
    isShowingAcknowledgements_ = true;
    refresh();
}

void AboutViewModel::acknowledgementsAppeared() {
    facade_->acknowledgementsAppeared();
}

void AboutViewModel::dismissAcknowledgements() {
    isShowingAcknowledgements_ = false;
    refresh();
}

} // namespace ov::presentation
