#pragma once

#include "application/services/PublishedSnapshot.h"
#include "application/stage/StageFacade.h"
#include "application/stage/StageToastLedger.h"
#include "core/concurrency/ClockService.h"
#include "core/concurrency/MainQueue.h"
#include "core/concurrency/Task.h"
#include "presentation/stage/StageStateMapper.h"
#include "presentation/stage/StageToastHints.h"
#include "presentation/stage/StageViewState.h"

#include <asio/any_io_executor.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace ov::presentation {

/// The one object behind the whole stage. It follows the stage facade's snapshots, maps each into
/// a `StageViewState` and publishes it only when it differs from the published one; keeps the gear
/// button visible for a while after the pointer moved (one hiding timer per visible period however
/// often the pointer moves); and runs the stage buttons' requests against the facade, marking each
/// busy until the facade has answered (a second press of a busy request does nothing). A wake,
/// once asked, stays marked on the sleeping computer's screen until the computer answers (its
/// screen leaves the asleep phase) or `wakeAnswerWait` passes, whichever comes first. When a
/// notice's button was to open a pane of the desktop's settings and nothing opened, the notice says
/// so beneath its buttons until the button is pressed again or the notice goes.
///
/// Threads: made, used and released on the main thread. The facade's intents and the gear's wait
/// run as tasks on `work` and come back through `main`; a request in flight keeps the model alive
/// until its intent returns, the gear timer does not.
class StageViewModel : public std::enable_shared_from_this<StageViewModel> {
public:
    struct Environment {
        MainQueue& main;
        asio::any_io_executor work;
        ClockService& clock;
    };

    /// How long a wake asked of a sleeping computer is shown as under way without an answer.
    static constexpr TimeSpan wakeAnswerWait = TimeSpan::seconds(5);

    /// The display shell passes 3 s for `gearVisibleFor`.
    static std::shared_ptr<StageViewModel> make(StageFacade& facade, TimeSpan gearVisibleFor, Environment environment);
    ~StageViewModel();
    StageViewModel(const StageViewModel&) = delete;
    StageViewModel& operator=(const StageViewModel&) = delete;

    const StageViewState& state() const noexcept { return state_.value(); }
    SnapshotPublisher<StageViewState> states() const { return state_.publisher(); }
    bool isGearVisible() const noexcept { return gearVisible_.value(); }
    SnapshotPublisher<bool> gearVisibility() const { return gearVisible_.publisher(); }
    StageFacade& facade() const noexcept { return facade_; }

    /// Shows the gear and restarts its time.
    void revealGear();
    /// Runs the request against the facade; returns at once.
    void trigger(const StageRequest& request);
    /// While this display's first run is unfinished and no computer can find it, the waiting
    /// screen says so and offers `continueSetUp` instead of waiting.
    void setSetUpUnfinished(bool unfinished);
    /// Whether this machine's keyboard and mouse are kept on it (switched here by the shortcut):
    /// a computer's notice then says that a click on its picture gives them to the computer.
    void keyboardMouseKeptHere(bool kept);
    bool isSetUpUnfinished() const noexcept { return setUpUnfinished_; }
    /// Run on the main thread for the waiting screen's continue-set-up button.
    std::function<void()> continueSetUp;
    /// Passes the user's answer to the desktop-control question on; no busy marking.
    void answerDesktopControl(std::int64_t claim, bool allows);

    // For the window set and the shell.
    const std::set<InstallationID>& inFullScreen() const noexcept { return inFullScreen_; }
    /// Adds the computers of windows that settled in full screen; refreshes only when one was missing.
    void settledInFullScreen(const std::vector<InstallationID>& computers);
    std::optional<PermissionPrompt> lingeringHold() const noexcept { return lingeringHold_; }
    /// Ends a permission hold that outlived the snapshot's; refreshes only when one was lingering.
    void endLingeringHold();
    /// Maps the latest snapshot again and publishes the result when it changed.
    void refresh();
    /// A new computer's window came behind the window of `inUse`, the one the person uses: that
    /// window tells of the arrival (its joined notice, now showing) and where the new one is;
    /// `canMinimise`: a window manager minimises windows here. Nothing when `inUse` shows no
    /// joined notice.
    void arrivedBehind(InstallationID inUse, bool canMinimise);
    bool isInFlight(const StageRequest& request) const { return inFlight_.contains(request); }
    /// The sleeping computers asked to wake that have not answered yet.
    std::set<InstallationID> waking() const;

private:
    StageViewModel(StageFacade& facade, TimeSpan gearVisibleFor, Environment environment);
    void receive(const StageSnapshot& snapshot);
    void armGearFade(MonotonicInstant at);
    void gearFadeWoke();
    /// `opened`: for a request to open the settings, whether a settings program opened them.
    void finished(const StageRequest& request, bool opened);
    /// Whether the computer has a window, in the asleep phase, in the latest snapshot.
    bool isAsleep(const InstallationID& computer) const;
    /// Drops the wakes that ran out of time and waits for the next to.
    void wakeWaitWoke();
    void armWakeWait();

    StageFacade& facade_;
    const TimeSpan gearVisibleFor_;
    Environment environment_;
    StageSnapshot snapshot_;
    StageToastLedger toasts_;
    std::optional<PermissionPrompt> lingeringHold_;
    std::set<InstallationID> inFullScreen_;
    StageToastHints toastHints_;
    StageArrivalsBehind arrivalsBehind_;
    StageRequests inFlight_;
    PublishedSnapshot<StageViewState> state_;
    PublishedSnapshot<bool> gearVisible_{false};
    SnapshotSubscription subscription_;
    MonotonicInstant gearHideTime_{0};
    Task<void> gearFade_;
    /// Each asked wake's end of waiting, by computer.
    std::map<InstallationID, MonotonicInstant> wakeEnds_;
    Task<void> wakeWait_;
    bool setUpUnfinished_ = false;
    bool isKeyboardMouseKeptHere_ = false;
    /// The pane whose last open found no settings program, while a notice still offers it.
    std::optional<SystemSettingsPane> unopened_;
};

} // namespace ov::presentation
