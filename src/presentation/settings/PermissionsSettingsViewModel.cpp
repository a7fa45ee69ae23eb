/*
 * Connects the permissions page to its facade: intents go out through the runner, and snapshots
 * come back through an observation. Both ways end in refresh, which rebuilds the whole published
 * state from the runner's snapshot, its running keys and the open repair question. Facade calls
 * run on the work executor, while the runner, the question flag and the state are touched on the
 * main thread. Objects are made through make, because the callbacks need a weak pointer that
 * exists only once a shared pointer owns the model.
 */
#include "presentation/settings/PermissionsSettingsViewModel.h"

#include "presentation/settings/SnapshotObservation.h"
#include "text/PermissionsWording.h"

namespace ov::presentation {

namespace {

using PermissionsEdit = IntentRunner<PermissionsSettingsSnapshot, PermissionsSettingsRun>::Edit;

/// `shown`: the snapshot the page shows as the intent is given, whose repair the prompt names.
asio::awaitable<void> permissionsCall(PermissionsSettingsFacade& facade, PermissionsSettingsIntent intent,
                                      const PermissionsSettingsSnapshot& shown) {
    using Intent = PermissionsSettingsIntent;
    // Not a coroutine itself: it picks the facade call and hands its awaitable to the caller. The
    // repair prompt is therefore built from shown before this function returns. The last
    // enumerator breaks out to the final return, so every path returns an awaitable.
    switch (intent) {
    case Intent::requestScreenRecording:
        return facade.requestScreenRecording();
    case Intent::requestAccessibility:
        return facade.requestAccessibility();
    case Intent::openLocalNetworkSettings:
        return facade.openSystemSettings(SystemSettingsPane::localNetworkPrivacy);
    case Intent::turnOffDiskEncryption:
        return facade.openSystemSettings(SystemSettingsPane::diskEncryption);
    case Intent::openUsersAndGroups:
        return facade.openSystemSettings(SystemSettingsPane::usersAndGroups);
    case Intent::relaunch:
        return facade.relaunchApp();
    case Intent::repairLinkLocal:
        return facade.repairLinkLocalAddresses(PermissionsWording::linkLocalRepairPrompt(shown.linkLocal.repairable()));
    case Intent::requestDesktopControl:
        return facade.requestDesktopControl();
    case Intent::shareFiles:
        return facade.setSharesFiles(true);
    case Intent::stopSharingFiles:
        return facade.setSharesFiles(false);
    case Intent::requestCamera:
        return facade.requestCamera();
    case Intent::openCameraSettings:
        return facade.openSystemSettings(SystemSettingsPane::cameraPrivacy);
    case Intent::requestMicrophone:
        return facade.requestMicrophone();
    case Intent::openMicrophoneSettings:
        break;
    }
    return facade.openSystemSettings(SystemSettingsPane::microphonePrivacy);
}

} // namespace

// facade_ is declared before runner_ and state_, so it is initialised first and both can read its
// snapshot; the parameter has been moved from by then. The first state has no question open and
// nothing running.
PermissionsSettingsViewModel::PermissionsSettingsViewModel(std::shared_ptr<PermissionsSettingsFacade> facade,
                                                           IntentEnvironment environment)
    : facade_(std::move(facade)), runner_(facade_->snapshot(), environment),
      state_(PermissionsSettingsViewState(facade_->snapshot(), false, [](Intent) { return false; })) {}

std::shared_ptr<PermissionsSettingsViewModel>
PermissionsSettingsViewModel::make(std::shared_ptr<PermissionsSettingsFacade> facade, IntentEnvironment environment) {
    std::shared_ptr<PermissionsSettingsViewModel> model(
        new PermissionsSettingsViewModel(std::move(facade), environment));
    std::weak_ptr<PermissionsSettingsViewModel> weak = model;
    // The model owns the runner that stores this callback, so a strong pointer here would form a
    // cycle and keep the model alive for good. It is set before the observation starts, so that a
    // received snapshot leads to a refresh.
    model->runner_.setOnChange([weak] {
        if (auto self = weak.lock()) {
            self->refresh();
        }
    });
    model->snapshots_ = observeSnapshots(model->facade_->snapshots(), environment.main,
                                         [weak](const PermissionsSettingsSnapshot& snapshot) {
                                             if (auto self = weak.lock()) {
                                                 self->runner_.receive(snapshot);
                                             }
                                         });
    return model;
}

// Each key sets exactly one of its two fields, so an intent's key never equals a computer's and
// the two kinds of task are counted apart.
void PermissionsSettingsViewModel::refresh() {
    state_.setValue(PermissionsSettingsViewState(
        runner_.snapshot(), asksToRepair_,
        [this](Intent intent) {
            return runner_.isRunning({intent, std::nullopt});
        },
        [this](const PeerIdentityKey& key) {
            return runner_.isRunning({std::nullopt, key});
        }));
}

void PermissionsSettingsViewModel::appeared() {
    facade_->appeared();
}

void PermissionsSettingsViewModel::disappeared() {
    facade_->disappeared();
}

PermissionsSettingsViewModel::MaybeTask PermissionsSettingsViewModel::perform(Intent intent) {
    // The published set is current here because the runner calls refresh synchronously when an
    // intent starts. A second press straight after the first already finds the intent running.
    // Checking before the repair branch also keeps the question from opening while a repair runs.
    if (state().running.contains(intent)) {
        return std::nullopt;
    }
    if (intent == Intent::repairLinkLocal) {
        // The repair needs the administrator: the page asks first.
        asksToRepair_ = true;
        refresh();
        return std::nullopt;
    }
    return run(intent);
}

PermissionsSettingsViewModel::MaybeTask PermissionsSettingsViewModel::confirmRepair() {
    asksToRepair_ = false;
    refresh();
    // A repair may already be running when the question is answered; the answer then only closes
    // the question.
    if (state().running.contains(Intent::repairLinkLocal)) {
        return std::nullopt;
    }
    return run(Intent::repairLinkLocal);
}

void PermissionsSettingsViewModel::cancelRepair() {
    asksToRepair_ = false;
    refresh();
}

PermissionsSettingsViewModel::MaybeTask
PermissionsSettingsViewModel::forgetDesktopControlComputer(DesktopControlApproval computer) {
    // The key takes its own copy of the computer's key first, because the operation below moves
    // the original into its capture.
    PermissionsSettingsRun key{std::nullopt, computer.computerKey};
    if (runner_.isRunning(key)) {
        return std::nullopt;
    }
    // No optimistic edit: the row stays, busy, until the facade has forgotten it and read the list.
    return runner_.run(std::move(key), std::nullopt,
                       [facade = facade_, computer = std::move(computer.computerKey)]() -> asio::awaitable<void> {
                           co_await facade->forgetDesktopControlComputer(computer);
                       });
}

TaskHandle<void> PermissionsSettingsViewModel::run(Intent intent) {
    std::optional<PermissionsEdit> edit;
    // Sharing and stopping run under different keys, so both edits can be pending, and the later
    // one shows. If sharing has token 4 and stopping token 5, the switch shows off; should 5 end
    // first, edit 4 shows on until it ends too.
    if (intent == Intent::shareFiles || intent == Intent::stopSharingFiles) {
        const bool on = intent == Intent::shareFiles;
        edit = [on](PermissionsSettingsSnapshot& s) {
            // Without a display section there is no switch to flip, so the edit leaves the
            // snapshot as it is.
            if (s.display) {
                s.display->sharesFiles = on;
            }
        };
    }
    // The snapshot is copied while the arguments are built, before the runner stores this intent's
    // edit. The operation needs its own copy because it runs on the work executor, where the
    // runner must not be read.
    return runner_.run(PermissionsSettingsRun{intent, std::nullopt}, std::move(edit),
                       [facade = facade_, intent, shown = runner_.snapshot()]() -> asio::awaitable<void> {
                           co_await permissionsCall(*facade, intent, shown);
                       });
}

} // namespace ov::presentation
