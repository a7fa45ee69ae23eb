/*
 * Turns the General tab's controls into facade calls and rebuilds the published state around them.
 * A setter checks its precondition on the runner's snapshot, then hands run() a key, an optional
 * edit and a call. Changing the role and moving or reopening pass through askingWhileConnected(),
 * which either calls performAction() at once or parks the action in pending_ until confirm() or
 * cancelConfirmation(). Facade snapshots go into runner_, whose change callback leads to
 * refresh(), the one place that replaces state_ after construction.
 */
#include "presentation/settings/GeneralSettingsViewModel.h"

#include "presentation/settings/SnapshotObservation.h"
#include "text/SettingsWording.h"

namespace ov::presentation {

namespace {

using GeneralEdit = IntentRunner<GeneralSettingsSnapshot, GeneralSettingsIntent>::Edit;

// Tells whether the login item can be switched at all. RequiresApproval counts as switchable; the
// statuses that need a move or a reopening do not, and moveToInstalledPlace() handles those.
bool isSwitchable(const OpenAtLoginStatus& status) {
    return std::holds_alternative<OpenAtLoginStatus::Enabled>(status.value) ||
           std::holds_alternative<OpenAtLoginStatus::Disabled>(status.value) ||
           std::holds_alternative<OpenAtLoginStatus::RequiresApproval>(status.value);
}

// The edit for moving and reopening: it drops the problem left by an earlier attempt but leaves
// the status alone, since the outcome is not known yet.
GeneralEdit clearingProblem() {
    return [](GeneralSettingsSnapshot& s) { s.openAtLoginProblem.reset(); };
}

} // namespace

// Members are initialized in declaration order, so facade_ is set before runner_ and state_ read
// it; the parameter is already moved from by then. The facade must not be null. Nothing runs yet,
// hence the predicate that returns false.
GeneralSettingsViewModel::GeneralSettingsViewModel(std::shared_ptr<GeneralSettingsFacade> facade, Actions actions,
                                                   IntentEnvironment environment)
    : facade_(std::move(facade)), actions_(std::move(actions)), main_(environment.main),
      runner_(facade_->snapshot(), environment),
      state_(GeneralSettingsViewState(facade_->snapshot(), std::nullopt, [](const Intent&) { return false; })) {}

std::shared_ptr<GeneralSettingsViewModel>
GeneralSettingsViewModel::make(std::shared_ptr<GeneralSettingsFacade> facade,
                               SnapshotPublisher<std::vector<std::string>> connectedComputers, Actions actions,
                               IntentEnvironment environment) {
    std::shared_ptr<GeneralSettingsViewModel> model(
        new GeneralSettingsViewModel(std::move(facade), std::move(actions), environment));
    // The callbacks hold the model weakly because the model owns the runner and subscriptions they
    // are given to; a shared pointer there would keep the model alive through itself. They are
    // connected here and not in the constructor, where no shared pointer to the model exists yet.
    std::weak_ptr<GeneralSettingsViewModel> weak = model;
    model->runner_.setOnChange([weak] {
        if (auto self = weak.lock()) {
            self->refresh();
        }
    });
    model->snapshots_ = observeSnapshots(model->facade_->snapshots(), environment.main,
                                         [weak](const GeneralSettingsSnapshot& snapshot) {
                                             if (auto self = weak.lock()) {
                                                 self->runner_.receive(snapshot);
                                             }
                                         });
    model->connected_ =
        observeSnapshots(connectedComputers, environment.main, [weak](const std::vector<std::string>& names) {
            if (auto self = weak.lock()) {
                self->connectedComputers_ = names;
                self->refresh();
            }
        });
    return model;
}

// Builds a whole new state from the runner's snapshot, the open question and the running keys.
// Code that changes pending_ without starting an intent has to call this, or the tab keeps showing
// the old question.
void GeneralSettingsViewModel::refresh() {
    state_.setValue(GeneralSettingsViewState(runner_.snapshot(), pending_,
                                             [this](const Intent& key) { return runner_.isRunning(key); }));
}

// Starts one intent under its key. The closure owns the facade and the call, so neither depends on
// the view model living on. The coroutine reads both from the closure, which therefore has to
// exist until the coroutine ends.
template <class Call>
TaskHandle<void> GeneralSettingsViewModel::run(Intent key, std::optional<GeneralEdit> edit, Call call) {
    return runner_.run(
        std::move(key), std::move(edit),
        [facade = facade_, call = std::move(call)]() -> asio::awaitable<void> { co_await call(*facade); });
}

void GeneralSettingsViewModel::appeared() {
    facade_->appeared();
}

GeneralSettingsViewModel::MaybeTask GeneralSettingsViewModel::changeRole(Role to) {
    const auto s = runner_.snapshot();
    // The snapshot includes pending edits, so while a change to display is running, a second
    // request for display ends here instead of starting another intent.
    if (to == s.role) {
        return std::nullopt;
    }
    // Availability limits only the way into the computer role; switching to display is possible
    // whatever it says.
    if (to != Role::display && !s.computerAvailability.isAvailable()) {
        return std::nullopt;
    }
    return askingWhileConnected(PendingConfirmation::ChangeRole{to});
}

GeneralSettingsViewModel::MaybeTask GeneralSettingsViewModel::moveToInstalledPlace() {
    const auto s = runner_.snapshot();
    // The status holds one alternative at a time, so at most one of the two branches applies. A
    // status that needs a move or reopening but does not allow it falls through to no task.
    if (const auto* reopening = std::get_if<OpenAtLoginStatus::NeedsReopening>(&s.opensAtLogin.value);
        reopening && reopening->canReopen) {
        return askingWhileConnected(PendingConfirmation::Reopen{});
    }
    if (const auto* moving = std::get_if<OpenAtLoginStatus::NeedsInstalledPlace>(&s.opensAtLogin.value);
        moving && moving->canMove) {
        return askingWhileConnected(PendingConfirmation::MoveToInstalledPlace{});
    }
    return std::nullopt;
}

// With nobody connected the action starts at once and its task is returned. Otherwise no task is
// returned, and a question already open is replaced by this one.
GeneralSettingsViewModel::MaybeTask GeneralSettingsViewModel::askingWhileConnected(PendingConfirmation::Action action) {
    if (connectedComputers_.empty()) {
        return performAction(action);
    }
    // The question keeps the names of this moment, whatever connects or leaves before the answer.
    pending_ = PendingConfirmation{std::move(action), connectedComputers_};
    refresh();
    return std::nullopt;
}

// Runs an action without asking any more, so callers must have settled the question first. Moving
// and reopening share the final return; a new alternative of Action needs its own branch above it,
// or it would end in the move call too.
TaskHandle<void> GeneralSettingsViewModel::performAction(const PendingConfirmation::Action& action) {
    if (const auto* change = std::get_if<PendingConfirmation::ChangeRole>(&action)) {
        const Role to = change->to;
        return run(Intent::of(Intent::Kind::role), GeneralEdit([to](GeneralSettingsSnapshot& s) { s.role = to; }),
                   [to](GeneralSettingsFacade& facade) { return facade.changeRole(to); });
    }
    if (std::holds_alternative<PendingConfirmation::StopUsingDisplayAccount>(action)) {
        return run(Intent::of(Intent::Kind::stopUsing), std::nullopt, [](GeneralSettingsFacade& facade) {
            return facade.stopUsingDisplayAccount(SettingsWording::stopAuthorizationPrompt());
        });
    }
    // Moving and reopening are one call: the settings decide by the status which one runs.
    return run(Intent::of(Intent::Kind::moveToInstalledPlace), clearingProblem(),
               [](GeneralSettingsFacade& facade) { return facade.moveToInstalledPlace(); });
}

GeneralSettingsViewModel::MaybeTask GeneralSettingsViewModel::confirm() {
    if (!pending_) {
        return std::nullopt;
    }
    // Copied before the reset, because resetting pending_ destroys the action that performAction()
    // takes by reference.
    const auto action = pending_->action;
    pending_.reset();
    return performAction(action);
}

void GeneralSettingsViewModel::cancelConfirmation() {
    pending_.reset();
    refresh();
}

GeneralSettingsViewModel::MaybeTask GeneralSettingsViewModel::setOpensAtLogin(bool on) {
    if (!isSwitchable(runner_.snapshot().opensAtLogin)) {
        return std::nullopt;
    }
    // The edit shows the wanted status before the facade has answered. It also clears the problem,
    // so an old failure is not shown beside the new choice.
    return run(Intent::of(Intent::Kind::opensAtLogin), GeneralEdit([on](GeneralSettingsSnapshot& s) {
                   s.opensAtLogin = on ? OpenAtLoginStatus::enabled() : OpenAtLoginStatus::disabled();
                   s.openAtLoginProblem.reset();
               }),
               [on](GeneralSettingsFacade& facade) { return facade.setOpensAtLogin(on); });
}

GeneralSettingsViewModel::MaybeTask GeneralSettingsViewModel::setShowsMenuBarItem(bool on) {
    // Tests whether the item exists, not whether it is on: a stored false passes, an empty
    // optional does not. The edit tests the same, so it never creates a value in a snapshot that
    // has none.
    if (!runner_.snapshot().showsMenuBarItem) {
        return std::nullopt;
    }
    return run(Intent::of(Intent::Kind::showsMenuBarItem), GeneralEdit([on](GeneralSettingsSnapshot& s) {
                   if (s.showsMenuBarItem) {
                       s.showsMenuBarItem = on;
                   }
               }),
               [on](GeneralSettingsFacade& facade) { return facade.setShowsMenuBarItem(on); });
}

GeneralSettingsViewModel::MaybeTask GeneralSettingsViewModel::setReturnsWindows(bool on) {
    const auto s = runner_.snapshot();
    if (!s.windows || s.windows->accessibility != AccessibilityPermission::granted) {
        return std::nullopt;
    }
    return run(Intent::of(Intent::Kind::returnsWindows), GeneralEdit([on](GeneralSettingsSnapshot& s) {
                   if (s.windows) {
                       s.windows->returnsWindows = on;
                   }
               }),
               [on](GeneralSettingsFacade& facade) { return facade.setReturnsWindows(on); });
}

GeneralSettingsViewModel::MaybeTask GeneralSettingsViewModel::setKeyboardMouse(bool on, InstallationID display) {
    const auto s = runner_.snapshot();
    if (!s.keyboardMouse || s.keyboardMouse->accessibility != AccessibilityPermission::granted) {
        return std::nullopt;
    }
    // The key carries the display, so each row has its own busy flag. If no row has this id, the
    // edit changes nothing, but the facade call still goes out.
    return run(Intent::keyboardMouse(display), GeneralEdit([on, display](GeneralSettingsSnapshot& s) {
                   if (!s.keyboardMouse) {
                       return;
                   }
                   for (auto& row : s.keyboardMouse->rows) {
                       if (row.id == display) {
                           row.isOn = on;
                           return;
                       }
                   }
               }),
               [on, display](GeneralSettingsFacade& facade) { return facade.setKeyboardMouse(on, display); });
}

GeneralSettingsViewModel::MaybeTask GeneralSettingsViewModel::setSharesFiles(bool on) {
    if (!runner_.snapshot().files) {
        return std::nullopt;
    }
    return run(Intent::of(Intent::Kind::sharesFiles), GeneralEdit([on](GeneralSettingsSnapshot& s) {
                   if (s.files) {
                       s.files->sharesFiles = on;
                   }
               }),
               [on](GeneralSettingsFacade& facade) { return facade.setSharesFiles(on); });
}

GeneralSettingsViewModel::MaybeTask GeneralSettingsViewModel::setSharesExternalDisks(bool on) {
    const auto s = runner_.snapshot();
    // External disks can be switched only while file sharing itself is on, pending edits included.
    if (!s.files || !s.files->sharesFiles) {
        return std::nullopt;
    }
    return run(Intent::of(Intent::Kind::sharesExternalDisks), GeneralEdit([on](GeneralSettingsSnapshot& s) {
                   if (s.files) {
                       s.files->sharesExternalDisks = on;
                   }
               }),
               [on](GeneralSettingsFacade& facade) { return facade.setSharesExternalDisks(on); });
}

TaskHandle<void> GeneralSettingsViewModel::removeAllowedComputer(AllowedComputer computer) {
    // The key needs the id, so it is made before the computer is moved into the call. There is no
    // edit: the row stays and is marked as being removed.
    auto key = Intent::removeAllowedComputer(computer.id);
    return run(std::move(key), std::nullopt, [computer = std::move(computer)](GeneralSettingsFacade& facade) {
        return facade.removeAllowedComputer(computer);
    });
}

void GeneralSettingsViewModel::showPermissions() {
    if (actions_.showPermissions) {
        actions_.showPermissions();
    }
}

// Calls the runner directly, because this call has a result to act on. Its key is shared with the
// two Display account buttons that open system settings, so all of them are busy together.
TaskHandle<void> GeneralSettingsViewModel::openLoginItemsSettings() {
    // Nothing opened (no settings program, no file manager for the folder): the person is told
    // where the folder is, as they are for the log files.
    return runner_.run(Intent::of(Intent::Kind::systemSettings), std::nullopt,
                       [facade = facade_, report = actions_.reportLoginItemsNotShown,
                        &main = main_]() -> asio::awaitable<void> {
                           const auto folder = co_await facade->showLoginItems();
                           if (folder && report) {
                               // The coroutine runs on the work executor, while the report belongs
                               // on the main thread. The report function is copied into the post
                               // and does not need the view model.
                               main.post([report, folder = *folder] { report(folder); });
                           }
                       });
}

GeneralSettingsViewModel::MaybeTask GeneralSettingsViewModel::perform(Kind kind) {
    // Asks the published state rather than the runner, since a button can also be busy because the
    // snapshot says so, as with stopUsing.
    if (state().isBusy(kind)) {
        return std::nullopt;
    }
    const auto s = runner_.snapshot();
    switch (kind) {
    case Kind::setUp:
    case Kind::setUpAgain:
        return run(Intent::of(Intent::Kind::setUpDisplayAccount), std::nullopt,
                   [](GeneralSettingsFacade& facade) { return facade.setUpDisplayAccount(); });
    case Kind::turnOffDiskEncryption:
        return run(Intent::of(Intent::Kind::systemSettings), std::nullopt, [](GeneralSettingsFacade& facade) {
            return facade.openSystemSettings(SystemSettingsPane::diskEncryption);
        });
    case Kind::openUsersAndGroups:
        return run(Intent::of(Intent::Kind::systemSettings), std::nullopt, [](GeneralSettingsFacade& facade) {
            return facade.openSystemSettings(SystemSettingsPane::usersAndGroups);
        });
    case Kind::stopUsing:
        if (s.displayAccount && s.displayAccount->accountExists) {
            // The administrator prompt is then the only question.
            return performAction(PendingConfirmation::StopUsingDisplayAccount{});
        }
        // Without an existing account the tab asks first. The list of names stays empty, as the
        // stop message does not use it; confirm() then runs the same action as the branch above.
        pending_ = PendingConfirmation{PendingConfirmation::StopUsingDisplayAccount{}, {}};
        refresh();
        return std::nullopt;
    case Kind::logOut:
        // Logging out starts no intent and returns no task. It does nothing outside the Display
        // account or when no handler was given.
        if (s.isDisplayAccount() && actions_.logOut) {
            actions_.logOut();
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace ov::presentation
