/*
 * Turns facade snapshots and local events into one published view state. Snapshots, timers and
 * finished intents all change members on the main thread, and a change that affects the stage ends
 * in refresh, which fixes the toast hints, maps everything and publishes. Button requests go out
 * through trigger as tasks on the work executor and return through finished. The gear and the
 * waking marks each run on a single timer task that sleeps to a deadline and is armed again if
 * deadlines remain.
 */
#include "presentation/stage/StageViewModel.h"

#include "core/common/Overloaded.h"

#include <algorithm>
#include <variant>

#include <asio/strand.hpp>

namespace ov::presentation {

namespace {

/// An intent that answers nothing, as one that did what it says.
asio::awaitable<bool> stageIntentDone(asio::awaitable<void> intent) {
    // The wrapper gives the intent the same awaitable<bool> type as openSystemSettings, which
    // std::visit in trigger needs from all its branches.
    co_await std::move(intent);
    co_return true;
}

asio::awaitable<void> noStageIntent() { co_return; }

StageViewState firstState(const StageSnapshot& snapshot, StageToastLedger& toasts, StageToastHints& hints) {
    // Recording comes first, since fix reads the sequence numbers that the ledger assigns.
    toasts.record(snapshot.windows);
    hints.fix(snapshot, toasts, {});
    return StageStateMapper::state(snapshot, toasts, hints, {}, std::nullopt);
}

} // namespace

// The initialiser of state_ fills toasts_ and toastHints_, so the header must keep declaring both,
// and snapshot_, before state_. Wrapping the work executor in a strand keeps this model's tasks
// from running at the same time as one another.
StageViewModel::StageViewModel(StageFacade& facade, TimeSpan gearVisibleFor, Environment environment)
    : facade_(facade), gearVisibleFor_(gearVisibleFor),
      environment_{environment.main, asio::make_strand(environment.work), environment.clock},
      snapshot_(facade.snapshot()), state_(firstState(snapshot_, toasts_, toastHints_)) {}

std::shared_ptr<StageViewModel> StageViewModel::make(StageFacade& facade, TimeSpan gearVisibleFor,
                                                     Environment environment) {
    std::shared_ptr<StageViewModel> model(new StageViewModel(facade, gearVisibleFor, std::move(environment)));
    // Subscribing waits until a shared_ptr owns the model, as the callback needs a weak one. A
    // strong capture would form a cycle through subscription_ and keep the model alive for good.
    model->subscription_ = facade.snapshots().subscribe(
        [weak = std::weak_ptr<StageViewModel>(model)](const StageSnapshot& snapshot) {
            if (auto self = weak.lock()) {
                self->receive(snapshot);
            }
        });
    return model;
}

StageViewModel::~StageViewModel() = default;

void StageViewModel::receive(const StageSnapshot& snapshot) {
    // When the snapshot's hold ends, the last one is kept as lingering until endLingeringHold is
    // called; a new hold in a snapshot replaces it at once.
    if (!snapshot.heldForPermission) {
        if (snapshot_.heldForPermission) {
            lingeringHold_ = snapshot_.heldForPermission;
        }
    } else {
        lingeringHold_.reset();
    }
    snapshot_ = snapshot;
    // A computer whose window went loses its full-screen mark, so a later window of it has to
    // settle again before its hints count it as in full screen.
    std::erase_if(inFullScreen_, [&](const InstallationID& id) {
        return std::none_of(snapshot_.windows.begin(), snapshot_.windows.end(),
                            [&](const StageWindow& w) { return w.computer.installationID == id; });
    });
    toasts_.record(snapshot_.windows);
    // A computer that left the asleep phase (or its window) has answered the wake.
    std::erase_if(wakeEnds_, [&](const auto& entry) { return !isAsleep(entry.first); });
    refresh();
}

bool StageViewModel::isAsleep(const InstallationID& computer) const {
    return std::any_of(snapshot_.windows.begin(), snapshot_.windows.end(), [&](const StageWindow& w) {
        return w.computer.installationID == computer && w.phase.kind == StagePhase::Kind::computerAsleep;
    });
}

std::set<InstallationID> StageViewModel::waking() const {
    std::set<InstallationID> computers;
    for (const auto& [computer, end] : wakeEnds_) {
        computers.insert(computer);
    }
    return computers;
}

void StageViewModel::refresh() {
    toastHints_.fix(snapshot_, toasts_, inFullScreen_, isKeyboardMouseKeptHere_);
    auto state =
        StageStateMapper::state(snapshot_, toasts_, toastHints_, inFlight_, lingeringHold_, waking(), arrivalsBehind_);
    // The replacement comes before the settings check below, so that check looks at the waiting
    // screen that will really be published.
    if (setUpUnfinished_) {
        state.waiting = StageStateMapper::setUpUnfinishedScreen();
    }
    // Told for as long as a notice still offers the button; a notice that went takes it along.
    if (unopened_ && !StageStateMapper::tellSettingsNotOpened(state, *unopened_)) {
        unopened_.reset();
    }
    state_.setValue(std::move(state));
}

void StageViewModel::keyboardMouseKeptHere(bool kept) {
    // Read by the hints of toasts still to show; one on screen keeps what it said.
    isKeyboardMouseKeptHere_ = kept;
}

void StageViewModel::setSetUpUnfinished(bool unfinished) {
    if (unfinished != setUpUnfinished_) {
        setUpUnfinished_ = unfinished;
        refresh();
    }
}

void StageViewModel::arrivedBehind(InstallationID inUse, bool canMinimise) {
    const auto window = std::find_if(snapshot_.windows.begin(), snapshot_.windows.end(),
                                     [&](const StageWindow& w) { return w.computer.installationID == inUse; });
    if (window == snapshot_.windows.end() || !window->toast ||
        !std::holds_alternative<StageToast::ComputerJoined>(window->toast->value)) {
        return;
    }
    const StageArrivalsBehind::Told told{toasts_.sequence(inUse), canMinimise};
    // try_emplace leaves an existing entry alone, so it can still be compared with the new facts;
    // the same sequence and flag told twice cause no second refresh.
    if (const auto [at, added] = arrivalsBehind_.told.try_emplace(inUse, told); added || at->second != told) {
        at->second = told;
        refresh();
    }
}

void StageViewModel::settledInFullScreen(const std::vector<InstallationID>& computers) {
    bool added = false;
    for (const auto& id : computers) {
        // The insert stands left of the || so that it runs for every computer, even after added
        // has become true.
        added = inFullScreen_.insert(id).second || added;
    }
    if (added) {
        refresh();
    }
}

void StageViewModel::endLingeringHold() {
    if (lingeringHold_) {
        lingeringHold_.reset();
        refresh();
    }
}

void StageViewModel::revealGear() {
    // Moving the deadline is enough while a timer runs. With 3 s, reveals at 0 and 2 set the
    // deadline to 5; the timer wakes at 3, finds 5 still ahead and sleeps again until then.
    gearHideTime_ = environment_.clock.now() + gearVisibleFor_;
    gearVisible_.setValue(true);
    if (!gearFade_) {
        armGearFade(gearHideTime_);
    }
}

void StageViewModel::armGearFade(MonotonicInstant at) {
    gearFade_ = spawnTask(environment_.work, [weak = weak_from_this(), &clock = environment_.clock,
                                              &main = environment_.main, at]() -> asio::awaitable<void> {
        co_await clock.sleep(at);
        main.post([weak] {
            if (auto self = weak.lock()) {
                self->gearFadeWoke();
            }
        });
    });
}

void StageViewModel::gearFadeWoke() {
    // A later reveal moved the hiding time on: wait again, still one timer for the whole period.
    if (gearHideTime_ > environment_.clock.now()) {
        armGearFade(gearHideTime_);
        return;
    }
    // Emptying the handle lets the next revealGear arm a timer, which it does only when none is
    // set.
    gearFade_ = Task<void>();
    gearVisible_.setValue(false);
}

void StageViewModel::trigger(const StageRequest& request) {
    if (std::holds_alternative<StageRequest::ContinueSetUp>(request.value)) {
        // The interface's own business: no facade to ask and nothing to wait for.
        if (continueSetUp) {
            continueSetUp();
        }
        return;
    }
    if (const auto* wake = std::get_if<StageRequest::WakeComputer>(&request.value); wake && wakeEnds_.contains(wake->computer)) {
        return;  // asked already, and shown busy until the computer answers
    }
    // The insert is both the busy mark and the guard: an equal request still in flight makes it
    // fail, and the press is dropped.
    if (!inFlight_.insert(request).second) {
        return;
    }
    const auto* open = std::get_if<StageRequest::OpenSystemSettings>(&request.value);
    if (open && unopened_ == open->pane) {
        unopened_.reset();  // asked again: what this press finds is told afresh
    }
    // Publishes the busy mark before the task starts; finished publishes again once the mark is
    // gone.
    refresh();
    auto self = shared_from_this();
    spawnTask(environment_.work, [self, request]() -> asio::awaitable<void> {
        // Whatever the intent does, the busy mark is cleared when it returns; an open that threw
        // opened nothing.
        bool opened = false;
        try {
            opened = co_await std::visit(
                Overloaded{
                    [&](const StageRequest::OpenSystemSettings& open) {
                        return self->facade_.openSystemSettings(open.pane);
                    },
                    [&](const StageRequest::WakeComputer& wake) {
                        return stageIntentDone(self->facade_.wakeComputer(wake.computer));
                    },
                    [&](const StageRequest::RetryAfterSafeStart&) {
                        return stageIntentDone(self->facade_.retryAfterSafeStart());
                    },
                    [&](const StageRequest::ShowSettings&) { return stageIntentDone(noStageIntent()); },
                    [&](const StageRequest::ContinueSetUp&) { return stageIntentDone(noStageIntent()); },
                },
                request.value);
        } catch (...) {
        }
        // Reached after success and after an exception alike. Posting keeps inFlight_ and the
        // other members on the main thread.
        self->environment_.main.post([self, request, opened] { self->finished(request, opened); });
    }).release();
}

void StageViewModel::finished(const StageRequest& request, bool opened) {
    inFlight_.erase(request);
    if (const auto* open = std::get_if<StageRequest::OpenSystemSettings>(&request.value); open && !opened) {
        unopened_ = open->pane;
    }
    if (const auto* wake = std::get_if<StageRequest::WakeComputer>(&request.value)) {
        // The computer may have woken while the intent ran. An entry added then would outlast the
        // snapshot that should have cleared it, so only one still asleep gets a deadline.
        if (isAsleep(wake->computer)) {
            wakeEnds_[wake->computer] = environment_.clock.now() + wakeAnswerWait;
            // A running timer needs no change: every wake gets the same wait, so the new deadline
            // is not earlier than those already held.
            if (!wakeWait_) {
                armWakeWait();
            }
        }
    }
    refresh();
}

void StageViewModel::armWakeWait() {
    if (wakeEnds_.empty()) {
        return;
    }
    // One timer serves all wakes by sleeping to the earliest end. With ends at 15 and 17 it wakes
    // at 15, drops the first and is armed again for 17.
    MonotonicInstant first = wakeEnds_.begin()->second;
    for (const auto& [computer, end] : wakeEnds_) {
        first = std::min(first, end);
    }
    wakeWait_ = spawnTask(environment_.work, [weak = weak_from_this(), &clock = environment_.clock,
                                              &main = environment_.main, first]() -> asio::awaitable<void> {
        co_await clock.sleep(first);
        main.post([weak] {
            if (auto self = weak.lock()) {
                self->wakeWaitWoke();
            }
        });
    });
}

void StageViewModel::wakeWaitWoke() {
    // Cleared before arming, so that with no wakes left the handle stays empty and finished can
    // start a new timer.
    wakeWait_ = Task<void>();
    const auto now = environment_.clock.now();
    const auto before = wakeEnds_.size();
    std::erase_if(wakeEnds_, [&](const auto& entry) { return entry.second <= now; });
    armWakeWait();
    // The count stays the same when a snapshot already removed the wake this timer was set for,
    // and then there is nothing new to show.
    if (wakeEnds_.size() != before) {
        refresh();
    }
}

void StageViewModel::answerDesktopControl(std::int64_t claim, bool allows) {
    // The strong reference keeps the model alive until the facade has taken the answer. No member
    // is changed, so nothing is posted back to the main thread.
    spawnTask(environment_.work, [self = shared_from_this(), claim, allows]() -> asio::awaitable<void> {
        co_await self->facade_.answerDesktopControl(claim, allows);
    }).release();
}

} // namespace ov::presentation
