#pragma once

#include "application/services/PublishedSnapshot.h"
#include "application/settings/GeneralSettingsFacade.h"
#include "presentation/settings/GeneralSettingsViewState.h"
#include "presentation/settings/IntentRunner.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov::presentation {

/// The object behind the General settings tab. It keeps the facade's snapshots in an intent runner,
/// publishes one `GeneralSettingsViewState`, and turns every control into an intent: a precondition
/// checked against the runner's snapshot (an intent that does not apply returns no task and changes
/// nothing), an optimistic edit, one facade call. A change of role, the move into the installed
/// place and reopening from there first ask while computers are connected, naming them; stopping the
/// Display account asks unless the account exists (the administrator prompt is then the question).
///
/// Threads: made, used and released on the main thread; facade calls run on the environment's work
/// executor and hold the facade, never the view model.
class GeneralSettingsViewModel : public std::enable_shared_from_this<GeneralSettingsViewModel> {
public:
    using Intent = GeneralSettingsIntent;
    using Kind = DisplayAccountSettingsRow::Kind;
    /// A started intent; none when it did not apply or waits for the user's answer.
    using MaybeTask = std::optional<TaskHandle<void>>;

    struct Actions {
        /// Switches the settings window to the Permissions tab.
        std::function<void()> showPermissions;
        /// Asks the stage to log out of the Display account.
        std::function<void()> logOut;
        /// Tells the person that nothing showed the login items, and the folder that holds them.
        std::function<void(const std::filesystem::path& folder)> reportLoginItemsNotShown;
    };

    /// `connectedComputers` sends the names of the computers connected now.
    static std::shared_ptr<GeneralSettingsViewModel> make(std::shared_ptr<GeneralSettingsFacade> facade,
                                                          SnapshotPublisher<std::vector<std::string>> connectedComputers,
                                                          Actions actions, IntentEnvironment environment);
    GeneralSettingsViewModel(const GeneralSettingsViewModel&) = delete;
    GeneralSettingsViewModel& operator=(const GeneralSettingsViewModel&) = delete;

    const GeneralSettingsViewState& state() const noexcept { return state_.value(); }
    SnapshotPublisher<GeneralSettingsViewState> states() const { return state_.publisher(); }
    /// The snapshot with the pending edits, as the state shows it.
    GeneralSettingsSnapshot snapshot() const { return runner_.snapshot(); }
    const std::optional<PendingConfirmation>& pending() const noexcept { return pending_; }

    void appeared();
    MaybeTask changeRole(Role to);
    MaybeTask confirm();
    void cancelConfirmation();
    MaybeTask setOpensAtLogin(bool on);
    MaybeTask moveToInstalledPlace();
    MaybeTask setShowsMenuBarItem(bool on);
    MaybeTask setReturnsWindows(bool on);
    MaybeTask setKeyboardMouse(bool on, InstallationID display);
    MaybeTask setSharesFiles(bool on);
    MaybeTask setSharesExternalDisks(bool on);
    TaskHandle<void> removeAllowedComputer(AllowedComputer computer);
    void showPermissions();
    TaskHandle<void> openLoginItemsSettings();
    /// The Display account button of `kind`; does nothing while that button is busy.
    MaybeTask perform(Kind kind);

private:
    GeneralSettingsViewModel(std::shared_ptr<GeneralSettingsFacade> facade, Actions actions,
                             IntentEnvironment environment);
    void refresh();
    MaybeTask askingWhileConnected(PendingConfirmation::Action action);
    TaskHandle<void> performAction(const PendingConfirmation::Action& action);
    template <class Call>
    TaskHandle<void> run(Intent key, std::optional<IntentRunner<GeneralSettingsSnapshot, Intent>::Edit> edit,
                         Call call);

    /// Shared: each intent's task on the work executor holds it until the facade call returns.
    std::shared_ptr<GeneralSettingsFacade> facade_;
    Actions actions_;
    MainQueue& main_;
    IntentRunner<GeneralSettingsSnapshot, Intent> runner_;
    std::vector<std::string> connectedComputers_;
    std::optional<PendingConfirmation> pending_;
    PublishedSnapshot<GeneralSettingsViewState> state_;
    SnapshotSubscription snapshots_;
    SnapshotSubscription connected_;
};

} // namespace ov::presentation
