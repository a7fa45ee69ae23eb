/*
 * Runs desktop control as one claim at a time, with its state changed on the actor's strand. A
 * request passes the key, pace, permission and approval checks and then becomes the claim, is held
 * for the pace, or waits behind another computer's claim. A new claim is active at once or waits
 * with a question on the stage; a periodic check turns it active, times it out or notices a lost
 * permission. Endings of a claim go through `end`, which releases input, resets the stage and
 * tells the computers concerned. Other work can run on the hub while a coroutine awaits, so claim
 * state is looked at again after such a wait.
 */
#include "application/devices/DesktopControlHub.h"

#include "application/devices/DesktopControlApprovals.h"
#include "application/devices/DesktopControlBoard.h"
#include "core/concurrency/ClockService.h"
#include "core/logging/ComputerLog.h"
#include "core/logging/LogRepeatKey.h"
#include "core/logging/LogSink.h"
#include "ports/input/DesktopControlApprovalStore.h"
#include "ports/input/DesktopInputPoster.h"
#include "ports/input/InputPostingPermission.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace ov {

std::string describe(const DesktopControlStatus& status) {
    using Kind = DesktopControlStatus::Kind;
    switch (status.kind) {
    case Kind::off:
        return status.ended ? "off(" + std::string(toToken(*status.ended)) + ")" : "off";
    case Kind::active:
        return "active";
    case Kind::needsPermission:
        return "needsPermission";
    case Kind::heldByOther:
        return "heldByOther";
    case Kind::locked:
        return "locked";
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return "off";
}

// The constructor is private, which rules out `std::make_shared`. The hub has to be owned by a
// `shared_ptr` from the beginning, because its methods call `shared_from_this` and its tasks take
// weak references.
std::shared_ptr<DesktopControlHub> DesktopControlHub::make(const asio::any_io_executor& executor,
                                                           std::shared_ptr<DesktopInputPoster> poster,
                                                           std::shared_ptr<InputPostingPermission> permission,
                                                           std::shared_ptr<DesktopControlApprovalStore> approvals,
                                                           std::shared_ptr<DesktopControlBoard> board,
                                                           std::shared_ptr<ClockService> clock,
                                                           std::shared_ptr<LogSink> log) {
    return std::shared_ptr<DesktopControlHub>(new DesktopControlHub(executor, std::move(poster), std::move(permission),
                                                                    std::move(approvals), std::move(board),
                                                                    std::move(clock), std::move(log)));
}

// `computerLogs_` is built from the member `log_`, not from the parameter, which has been moved
// from by then. This relies on `log_` being declared before `computerLogs_`.
DesktopControlHub::DesktopControlHub(const asio::any_io_executor& executor, std::shared_ptr<DesktopInputPoster> poster,
                                     std::shared_ptr<InputPostingPermission> permission,
                                     std::shared_ptr<DesktopControlApprovalStore> approvals,
                                     std::shared_ptr<DesktopControlBoard> board, std::shared_ptr<ClockService> clock,
                                     std::shared_ptr<LogSink> log)
    : Actor(executor), poster_(std::move(poster)), permission_(std::move(permission)), approvals_(std::move(approvals)),
      board_(std::move(board)), clock_(std::move(clock)), log_(std::move(log)), computerLogs_(log_) {}

// The check for an existing watch runs inside the posted work, so two quick calls are handled one
// after the other and the second finds the task already set. The task holds the hub weakly and
// does not prolong its life.
void DesktopControlHub::start() {
    Actor::post([self = shared_from_this()] {
        if (self->placementWatch_) {
            return;
        }
        self->placementWatch_ = self->spawn(
            [weak = self->weak_from_this(), stream = self->board_->placementUpdates()]() mutable -> asio::awaitable<void> {
                for (;;) {
                    auto placements = co_await stream.next();
                    if (!placements) {
                        co_return;
                    }
                    // The received placements serve only as a signal: `placementsChanged` reads
                    // the claim's placement from the board itself, so it judges the present state
                    // and not an update that was queued earlier.
                    if (auto hub = weak.lock()) {
                        hub->placementsChanged();
                    }
                }
            });
    });
}

asio::awaitable<void> DesktopControlHub::request(bool active, InstallationID computer, std::string name,
                                                 ConnectionID connection, std::optional<PeerIdentityKey> statedKey,
                                                 std::optional<PeerIdentityKey> provenKey, bool isLocked, Tell tell) {
    return onStrand([self = shared_from_this(), active, computer, name = std::move(name), connection,
                     statedKey = std::move(statedKey), provenKey = std::move(provenKey), isLocked,
                     tell = std::move(tell)]() mutable -> asio::awaitable<void> {
        if (!active) {
            self->stopRequested(computer, tell);
            co_return;
        }
        // Named, not a temporary of the awaited call: GCC 12 destroys such temporaries twice.
        Ask ask{computer, std::move(name), connection, std::move(statedKey), std::move(provenKey), isLocked,
                std::move(tell)};
        co_await self->start(std::move(ask));
    });
}

// Ending a claim answers through the claim's own `tell`, so the one passed in is used only when
// the computer holds no claim. Stopping an active claim gives plain `off`; cancelling one that
// still waits gives `off(declined)`. Without a claim, whatever the computer has held or waiting is
// dropped first, so it is not taken up later.
void DesktopControlHub::stopRequested(InstallationID computer, const Tell& tell) {
    if (claim_ && claim_->computer == computer) {
        end(claim_->isActive ? DesktopControlStatus::off() : DesktopControlStatus::off(DesktopControlEnd::declined),
            false, true);
        return;
    }
    std::erase_if(held_, [&](const Ask& ask) { return ask.computer == computer; });
    waiting_.erase(computer);
    tell(DesktopControlStatus::off());
}

// Takes an ask to one outcome: refused, held for the pace, answered behind an existing claim, or
// made the claim. The two awaits, for the permission and for the approvals, come before any change
// to the stage. From the last pace check down to the end nothing is awaited, so no other ask can
// make a claim in between.
asio::awaitable<void> DesktopControlHub::start(Ask ask) {
    const InstallationID computer = ask.computer;
    if (!ask.statedKey) {
        // Control is given only to a computer the user approved by its key: without one there is
        // nothing to approve, and nobody is asked.
        logForComputer(computer, "desktop control of " + computer.uuidString() +
                                     " refused: it named no identity key to approve");
        waiting_.erase(computer);
        ask.tell(DesktopControlStatus::off());
        co_return;
    }
    // A public key is no secret: it travels in greetings, files offers and the settings document.
    // Anyone may state one the user approved, so only a key the computer proved finds its approval.
    if (ask.provenKey != ask.statedKey) {
        // From here on a proven key that is present equals the stated one, so later code need only
        // test whether there is one.
        ask.provenKey.reset();
    }
    // Only an ask that could make a claim is paced. While a claim exists the ask goes on and is
    // answered below, as that leaves the stage as it is.
    if (!claim_ && isPaced()) {
        hold(std::move(ask));
        co_return;
    }
    const auto answer = co_await permission_->permission();
    // Another ask may have become the claim during the await; going on would overwrite it.
    if (claim_) {
        answerWhileClaimed(ask);
        co_return;
    }
    // The approvals are read only for a claim about to be made, at most once a pace.
    bool approved = false;
    if (ask.provenKey) {
        approved = co_await isApproved(*ask.provenKey);
    }
    if (claim_) {
        answerWhileClaimed(ask);
        co_return;
    }
    // Checked a second time because a claim may have been made and ended during the awaits:
    // `claim_` is then empty, yet the pace counts from that newer claim.
    if (isPaced()) {
        hold(std::move(ask));
        co_return;
    }
    // This ask replaces what the computer left earlier. A leftover waiting entry would be told
    // `off` when the new claim ends, and a leftover held ask would be started again.
    waiting_.erase(computer);
    std::erase_if(held_, [&](const Ask& other) { return other.computer == computer; });
    // Leaving here, or below for want of a picture, uses up no claim number and does not move
    // `lastClaimAt_`, so the computer's next ask is not paced because of it.
    if (ask.isLocked) {
        ask.tell(DesktopControlStatus::locked());
        co_return;
    }
    board_->placeForControl(computer);
    // `placeForControl` does nothing when no picture shows, so the result is read back: without
    // picture in picture there is no claim.
    if (board_->placement(computer) != StagePlacement::pictureInPicture) {
        ask.tell(DesktopControlStatus::off());
        co_return;
    }
    // Counts up from 1 and is not reused while the hub lives, which lets a late answer or check be
    // told apart from one for the present claim.
    ++claims_;
    lastClaimAt_ = clock_->now();
    // Both are needed. Approved and granted starts control at once; approved without the grant
    // waits for XTest; without an approval the user is asked even when the grant is there.
    const bool isActive = approved && answer == AccessibilityPermission::granted;
    if (approved) {
        // Published for an approval found in the store even when the claim still has to wait for
        // the grant; a yes given later is published by `answerPermission`.
        personApprovals_.publish(computer);
    }
    claim_ = Claim{.computer = computer,
                   .connection = ask.connection,
                   .number = claims_,
                   .askedAt = *lastClaimAt_,
                   .tell = ask.tell,
                   .statedKey = *ask.statedKey,
                   .provenKey = ask.provenKey,
                   .name = ask.name,
                   .isApproved = approved,
                   .askedUser = !approved,
                   .isActive = isActive};
    const std::string of = "desktop control of " + computer.uuidString();
    const std::string earlier = ": approved earlier (key proven on its files connection)";
    if (!isActive) {
        board_->askForDesktopControl(
            DesktopControlAsk{claims_, ask.name, ask.statedKey->bytes, ask.provenKey.has_value()});
        // X has no permission of its own for posting input: what is waited for is the XTest
        // extension, without which no input can be posted here.
        std::string waits = of + " waits until input can be posted on this desktop (XTest)" + earlier;
        if (!approved) {
            waits = of + " waits for the user's approval" +
                    (ask.provenKey ? std::string() : std::string(", and asks: its key is stated, not proven"));
        }
        logForComputer(ask.computer, waits);
        ask.tell(DesktopControlStatus::needsPermission());
        // The short interval applies while waiting, so a yes or a grant takes effect within about
        // a second; an active claim is checked every five.
        watch(waitingCheck);
    } else {
        logForComputer(ask.computer, of + " starts" + earlier);
        ask.tell(DesktopControlStatus::active());
        watch(activeCheck);
    }
}

// Expects a claim to exist, as both callers have just checked. The holder asking again hears its
// present state and the claim is left alone.
void DesktopControlHub::answerWhileClaimed(const Ask& ask) {
    if (claim_->computer == ask.computer) {
        ask.tell(claim_->isActive ? DesktopControlStatus::active() : DesktopControlStatus::needsPermission());
        return;
    }
    // Moves the computer from held to waiting, so it is not in both. A repeated ask replaces the
    // earlier waiting entry, and `end` later calls the newest `tell` once.
    std::erase_if(held_, [&](const Ask& other) { return other.computer == ask.computer; });
    waiting_.insert_or_assign(ask.computer, Waiting{ask.connection, ask.tell});
    ask.tell(DesktopControlStatus::heldByOther());
}

bool DesktopControlHub::isPaced() const { return lastClaimAt_ && clock_->now() < *lastClaimAt_ + claimPace; }

// Needs `lastClaimAt_` to be set, which holds because callers come here only after `isPaced()`
// returned true. A newer ask takes the place of the computer's earlier one in the list, so asking
// repeatedly neither lengthens the list nor loses its turn. One timer serves the held asks
// together.
void DesktopControlHub::hold(Ask ask) {
    const auto found =
        std::find_if(held_.begin(), held_.end(), [&](const Ask& other) { return other.computer == ask.computer; });
    if (found != held_.end()) {
        *found = std::move(ask);
    } else {
        held_.push_back(std::move(ask));
    }
    if (isPaceArmed_) {
        return;
    }
    isPaceArmed_ = true;
    pace_ = spawn([weak = weak_from_this(), clock = clock_, at = *lastClaimAt_ + claimPace]() -> asio::awaitable<void> {
        try {
            co_await clock->sleep(at);
        } catch (const std::system_error&) {
            // A sleep that fails ends the task without taking up the held asks.
            co_return;
        }
        if (auto hub = weak.lock()) {
            co_await hub->takeHeld();
        }
    });
}

asio::awaitable<void> DesktopControlHub::takeHeld() {
    // This runs in the pace's task: an ask held again meanwhile arms a new one without ending this.
    pace_.release();
    // Cleared before the asks are started, so that one which has to be held again can arm a new
    // timer.
    isPaceArmed_ = false;
    // Emptied before the loop because `start` may put asks back into `held_`, which would disturb
    // an iteration over it. They are taken in order of arrival: with A and B held, if A becomes
    // the claim, B finds it and is told `heldByOther`.
    auto held = std::exchange(held_, {});
    for (auto& ask : held) {
        co_await start(std::move(ask));
    }
}

// Matches by key alone; the stored name plays no part. The store is read anew each time, so a
// forgotten computer is not found again.
asio::awaitable<bool> DesktopControlHub::isApproved(const PeerIdentityKey& key) {
    const auto approvals = co_await approvals_->approvals();
    co_return std::any_of(approvals.begin(), approvals.end(),
                          [&](const DesktopControlApproval& approval) { return approval.computerKey == key; });
}

// Events are posted only when computer, connection and active state all match the claim. Input
// sent over another connection of the same computer is dropped, as is input that arrives while the
// claim still waits.
void DesktopControlHub::post(std::vector<DesktopInputEvent> events, InstallationID from, ConnectionID on) {
    Actor::post([self = shared_from_this(), events = std::move(events), from, on]() mutable {
        // Counted before the events are moved away. If the poster takes 7 of 10, `posted` grows by
        // 7 and `dropped_` by 3.
        const auto count = static_cast<std::int64_t>(events.size());
        if (self->claim_ && self->claim_->computer == from && self->claim_->connection == on && self->claim_->isActive) {
            // Counted as the poster took them: input beyond what it keeps waiting is refused there.
            const auto taken = static_cast<std::int64_t>(self->poster_->post(std::move(events)));
            self->claim_->posted += taken;
            self->dropped_ += count - taken;
        } else {
            self->dropped_ += count;
        }
    });
}

// A yes does not start control by itself: it marks the claim approved, and `recheck` makes it
// active once the permission is granted too. A no ends the claim as declined.
asio::awaitable<void> DesktopControlHub::answerPermission(std::int64_t claim, bool allows) {
    return onStrand([self = shared_from_this(), claim, allows]() -> asio::awaitable<void> {
        if (!self->claim_ || self->claim_->number != claim) {
            // The question it answers is gone: its claim ended, and a later claim, whoever makes
            // it, is asked about with a question of its own.
            self->log_->info(LogCategory::displaySession,
                             std::string("the user's ") + (allows ? "yes" : "no") + " to desktop-control question " +
                                 std::to_string(claim) + " came after that claim ended: it changes nothing");
            co_return;
        }
        // An answer, yes or no, to a claim that already runs changes nothing.
        if (self->claim_->isActive) {
            co_return;
        }
        if (!allows) {
            self->end(DesktopControlStatus::off(DesktopControlEnd::declined), false, false);
            co_return;
        }
        // Kept to recognise the claim after the store has been awaited, when `claim_` may be empty
        // or hold a later one.
        const auto number = self->claim_->number;
        if (!self->claim_->isApproved) {
            // Remembered only for a key the computer proved: an approval kept for a stated key
            // would hand control to whoever states it next.
            const auto key = self->claim_->provenKey;
            if (key) {
                // Taken before the store is read: the claim is looked at again only after.
                const auto name = self->claim_->name;
                auto approvals = co_await self->approvals_->approvals();
                // The computer may have been stored while the question was open; the test keeps a
                // key from being listed twice.
                if (std::none_of(approvals.begin(), approvals.end(),
                                 [&](const DesktopControlApproval& approval) { return approval.computerKey == *key; })) {
                    approvals.push_back(DesktopControlApproval{*key, name});
                    co_await self->approvals_->setApprovals(std::move(approvals));
                }
                // The claim may have ended during the store's awaits. Without this test the lines
                // below would read an empty `claim_` or approve a claim the user was not asked
                // about.
                if (!self->claim_ || self->claim_->number != number) {
                    co_return;
                }
            }
            self->claim_->isApproved = true;
            self->personApprovals_.publish(self->claim_->computer);
            self->log_->info(LogCategory::displaySession,
                             "the user allowed " + self->claim_->computer.uuidString() + " to control this computer" +
                                 (key ? std::string() : " this time: its key is stated, not proven, so it is asked again"));
        }
        // The system asks for the permission itself; the next check notices the grant.
        co_await self->permission_->requestPermission();
    });
}

// Clears the computer from waiting, held and claim alike. With a connection given, entries made
// over another one stay, so the late release of an old connection leaves an ask from a newer one
// in place. Waiting and held asks are dropped without being told; a claim ends with `off`.
void DesktopControlHub::release(InstallationID computer, std::optional<ConnectionID> connection) {
    Actor::post([self = shared_from_this(), computer, connection] {
        const auto found = self->waiting_.find(computer);
        if (!connection || (found != self->waiting_.end() && found->second.connection == *connection)) {
            self->waiting_.erase(computer);
        }
        std::erase_if(self->held_, [&](const Ask& ask) {
            return ask.computer == computer && (!connection || ask.connection == *connection);
        });
        if (self->claim_ && self->claim_->computer == computer &&
            (!connection || *connection == self->claim_->connection)) {
            self->end(DesktopControlStatus::off(), false, false);
        }
    });
}

void DesktopControlHub::locked(InstallationID computer) {
    Actor::post([self = shared_from_this(), computer] {
        if (self->claim_ && self->claim_->computer == computer) {
            // Unlike the other endings, a lock keeps the window in picture in picture.
            self->end(DesktopControlStatus::locked(), true, false);
        }
    });
}

asio::awaitable<std::vector<DesktopControlApproval>> DesktopControlHub::approvedComputers() {
    return onStrand([self = shared_from_this()]() -> asio::awaitable<std::vector<DesktopControlApproval>> {
        co_return co_await self->approvals_->approvals();
    });
}

// The store is changed first and the claim ended after it, so an ask that follows the end finds no
// approval. The claim is looked at even if nothing was stored: a yes given to a key that was
// merely stated lives in the claim alone and is withdrawn too.
asio::awaitable<void> DesktopControlHub::forget(PeerIdentityKey key) {
    return onStrand([self = shared_from_this(), key = std::move(key)]() -> asio::awaitable<void> {
        co_await DesktopControlApprovals::remove(*self->approvals_, *self->log_, key);
        self->approvalWithdrawn(key, "the user forgot it");
    });
}

asio::awaitable<void> DesktopControlHub::forgetAll() {
    return onStrand([self = shared_from_this()]() -> asio::awaitable<void> {
        co_await DesktopControlApprovals::removeAll(*self->approvals_, *self->log_);
        self->approvalWithdrawn(std::nullopt, "every setting was reset");
    });
}

// Comparing the stated key is enough, because a proven key kept in the claim equals it. With no
// key given, a claim under any key ends, provided it was approved.
void DesktopControlHub::approvalWithdrawn(const std::optional<PeerIdentityKey>& key, const std::string& why) {
    // A claim still waiting on the question holds no approval: the question stays and is answered.
    if (!claim_ || !claim_->isApproved || (key && claim_->statedKey != *key)) {
        return;
    }
    log_->info(LogCategory::displaySession, "desktop control of " + claim_->computer.uuidString() +
                                                " loses its approval (" + why + "), so it ends now");
    end(DesktopControlStatus::off(DesktopControlEnd::declined), false, false);
}

// Posted, so the tasks are replaced on the hub, where they are also set. Held asks go together
// with the timer that would have taken them up.
void DesktopControlHub::stop() {
    Actor::post([self = shared_from_this()] {
        self->pace_ = Task<void>();
        self->held_.clear();
        self->check_ = Task<void>();
        self->placementWatch_ = Task<void>();
    });
}

// Ends the claim when its window is gone from the stage or back to full screen. The change that
// `end` itself causes on the board comes back here as an update and finds no claim.
void DesktopControlHub::placementsChanged() {
    if (!claim_) {
        return;
    }
    const auto placement = board_->placement(claim_->computer);
    if (!placement || *placement == StagePlacement::fullScreen) {
        end(DesktopControlStatus::off(DesktopControlEnd::backToFullScreen), false, false);
    }
}

// Replaces the previous check, so one interval is in force at a time. The loop goes on as long as
// `recheck` returns true. Each deadline is taken from the present time, so slow checks do not pile
// up. The hub is held strongly only during a check, not during the sleep.
void DesktopControlHub::watch(TimeSpan every) {
    check_ = spawn([weak = weak_from_this(), clock = clock_, every]() -> asio::awaitable<void> {
        for (;;) {
            try {
                co_await clock->sleep(clock->now() + every);
            } catch (const std::system_error&) {
                co_return;
            }
            auto hub = weak.lock();
            if (!hub || !co_await hub->recheck()) {
                co_return;
            }
        }
    });
}

// Returns whether the running loop should check again: false when the claim is gone, has changed,
// has ended here or has just become active.
asio::awaitable<bool> DesktopControlHub::recheck() {
    if (!claim_) {
        co_return false;
    }
    const auto number = claim_->number;
    const auto answer = co_await permission_->permission();
    // Comparing the number, and not just testing for a claim, keeps an answer fetched for one
    // claim from being applied to its successor.
    if (!claim_ || claim_->number != number) {
        co_return false;
    }
    const bool granted = answer == AccessibilityPermission::granted;
    if (claim_->isActive) {
        if (!granted) {
            end(DesktopControlStatus::off(DesktopControlEnd::lostPermission), false, false);
            co_return false;
        }
        co_return true;
    }
    // A missing grant and a missing approval share one deadline, counted from when the claim was
    // made; a yes does not restart it. A claim made at 100 s is still kept by a check at 219 s and
    // ends as declined at 220 s.
    if (!granted || !claim_->isApproved) {
        if (clock_->now() < claim_->askedAt + permissionWait) {
            co_return true;
        }
        end(DesktopControlStatus::off(DesktopControlEnd::declined), false, false);
        co_return false;
    }
    // Set before the computer is told, so that input it sends in reply finds an active claim.
    claim_->isActive = true;
    board_->askForDesktopControl(std::nullopt);
    computerLogs_.of(claim_->computer)
        ->info(LogCategory::displaySession,
               "desktop control of " + claim_->computer.uuidString() +
                   (claim_->askedUser ? " starts after the user's approval"
                                      : " starts now that input can be posted on this desktop (XTest)"));
    claim_->tell(DesktopControlStatus::active());
    // Starts a new loop at the longer interval; the false returned next ends the one that made
    // this check.
    watch(activeCheck);
    co_return false;
}

void DesktopControlHub::logForComputer(const InstallationID& computer, std::string text) {
    computerLogs_.of(computer)->recordRepeatable(LogEntry{LogLevel::info, LogCategory::displaySession, std::move(text)},
                                                 LogRepeatKey{"desktop control", ComputerLog::nameOf(computer)});
}

// The one way out for a claim; without one it does nothing, so a second ending is harmless.
// `keepsPlacement` leaves the window in its picture, and `cancelledByComputer` changes only the
// log text.
void DesktopControlHub::end(DesktopControlStatus status, bool keepsPlacement, bool cancelledByComputer) {
    if (!claim_) {
        return;
    }
    const Claim claim = std::move(*claim_);
    // Emptied before the calls below, so that code they lead to sees no claim and cannot end it
    // twice.
    claim_.reset();
    check_ = Task<void>();
    poster_->releaseHeldInput();
    board_->endControl(claim.computer, keepsPlacement);
    logForComputer(claim.computer,
               "desktop control of " + claim.computer.uuidString() + " ended (" +
                   (cancelledByComputer ? std::string("cancelled by the Computer") : describe(status)) +
                   "): " + std::to_string(claim.posted) + " events posted, " + std::to_string(dropped_) + " dropped");
    // The count belongs to the hub and not to the claim: it covers input refused since the last
    // ending, from any computer, and starts again at zero.
    dropped_ = 0;
    claim.tell(status);
    // Taken out before the loop so that a `tell` which leads to changes in `waiting_` does not
    // disturb the iteration. Waiting computers do not move up: if B and C waited behind A, both
    // hear `off` and have to ask again.
    auto waiting = std::exchange(waiting_, {});
    for (auto& [computer, entry] : waiting) {
        entry.tell(DesktopControlStatus::off());
    }
}

} // namespace ov
