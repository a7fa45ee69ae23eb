#pragma once

#include "application/services/PublishedSnapshot.h"
#include "application/settings/PermissionsSettingsFacade.h"
#include "presentation/settings/IntentRunner.h"
#include "presentation/settings/PermissionsSettingsViewState.h"

#include <memory>
#include <optional>

namespace ov::presentation {

/// What one of the tab's tasks runs under: a row's intent, or the computer whose allowance to
/// control the desktop is being taken back.
struct PermissionsSettingsRun {
    std::optional<PermissionsSettingsIntent> intent;
    std::optional<PeerIdentityKey> forgotten;
    friend bool operator==(const PermissionsSettingsRun&, const PermissionsSettingsRun&) = default;
};

/// The object behind the Permissions settings tab: publishes its rows from the facade's snapshots,
/// runs a row's button as an intent (one at a time per button; the file-sharing switch flips at
/// once), asks before the link-local repair, which needs the administrator's prompt, and forgets an
/// allowed computer (one task at a time per computer).
///
/// Threads: made, used and released on the main thread; facade calls run on the environment's work
/// executor and hold the facade, never the view model.
class PermissionsSettingsViewModel : public std::enable_shared_from_this<PermissionsSettingsViewModel> {
public:
    using Intent = PermissionsSettingsIntent;
    using MaybeTask = std::optional<TaskHandle<void>>;

    static std::shared_ptr<PermissionsSettingsViewModel> make(std::shared_ptr<PermissionsSettingsFacade> facade,
                                                              IntentEnvironment environment);
    PermissionsSettingsViewModel(const PermissionsSettingsViewModel&) = delete;
    PermissionsSettingsViewModel& operator=(const PermissionsSettingsViewModel&) = delete;

    const PermissionsSettingsViewState& state() const noexcept { return state_.value(); }
    SnapshotPublisher<PermissionsSettingsViewState> states() const { return state_.publisher(); }

    void appeared();
    void disappeared();
    /// Runs a row's intent; none while it runs, and none for the repair, which asks first.
    MaybeTask perform(Intent intent);
    MaybeTask confirmRepair();
    void cancelRepair();
    /// Takes back the computer's allowance to control the desktop; none while that runs already.
    MaybeTask forgetDesktopControlComputer(DesktopControlApproval computer);

private:
    PermissionsSettingsViewModel(std::shared_ptr<PermissionsSettingsFacade> facade, IntentEnvironment environment);
    void refresh();
    TaskHandle<void> run(Intent intent);

    /// Shared: each intent's task on the work executor holds it until the facade call returns.
    std::shared_ptr<PermissionsSettingsFacade> facade_;
    IntentRunner<PermissionsSettingsSnapshot, PermissionsSettingsRun> runner_;
    bool asksToRepair_ = false;
    PublishedSnapshot<PermissionsSettingsViewState> state_;
    SnapshotSubscription snapshots_;
};

} // namespace ov::presentation
