/*
 * Declares the state machine that decides what one session does next, together with the resources
 * it holds beyond a connection. The owner feeds events through reduce and gets effects back; the
 * private steps share the members below and append their work to the same list. An attempt, if
 * there is one, contains the live connection, while the held display, the timers and the tags sit
 * outside it. The hash specialisations at the end go with the defaulted equality operators, so
 * that whole states can be compared and used as keys.
 */
#pragma once

#include "computer/core/session/ComputerAttempt.h"
#include "computer/core/session/ComputerSessionVocabulary.h"
#include "computer/core/session/RebuildCoordinator.h"
#include "core/identity/Identifier.h"
#include "core/link/CableState.h"
#include "core/link/LinkChoicePolicy.h"
#include "core/peer/AppVersion.h"
#include "core/session/EffectTag.h"
#include "core/session/LossVerdict.h"
#include "core/session/TimerBook.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace ov {

// Declared only: a function may be declared with an incomplete return type, but code that calls
// phase() or status() needs the full definitions.
struct ComputerSessionPhase;
struct ComputerSessionStatus;

/// What outlives a connection: the virtual display and the stream flags.
struct HeldResources {
    std::optional<EffectTag> display; ///< the tag of the effect that created the held virtual display
    std::optional<MonotonicInstant> displayKeptUntil;
    bool isStreamRunning = false;
    bool isStreamStarting = false;
    std::optional<ConnectedDetails> details;

    friend bool operator==(const HeldResources&, const HeldResources&) = default;
};

/// How long the display of the live connection may stay away before the connection ends.
struct AwayGrace {
    AwayGrace() = delete;
    static constexpr TimeSpan length = TimeSpan::seconds(30L);
};

/// One computer's session with one display, as a pure state machine: the driver reduces one
/// event at a time with the current instant, performs the returned effects in order, schedules the
/// timers they arm and reports every started piece of work back with the tag of the effect that
/// started it. Answers carrying a tag the state no longer records are dropped, and after every
/// reduction the armed timers are exactly the net result of the `armTimer` and `cancelTimer`
/// effects. Owns no thread, timer or socket and reads no clock.
class ComputerSessionState {
public:
    using Effects = std::vector<ComputerSessionEffect>;

    ComputerSessionState(InstallationID display, BuildVersions build, DisplayPresence presence, CableState cable,
                         std::optional<SessionBlock> block, bool isNetworkModeAllowed);

    /// The only entry point that changes the state.
    Effects reduce(const ComputerSessionEvent& event, MonotonicInstant now);
    /// The same, appending to a list the caller keeps (and may reuse).
    void reduce(const ComputerSessionEvent& event, MonotonicInstant now, Effects& into);

    // The accessors that return a reference show the member itself, so what was read can change
    // with the next reduce; copy it to compare before and after.
    const InstallationID& display() const noexcept { return display_; }
    const BuildVersions& build() const noexcept { return build_; }
    const DisplayPresence& presence() const noexcept { return presence_; }
    const CableState& cable() const noexcept { return cable_; }
    const std::optional<SessionBlock>& block() const noexcept { return block_; }
    bool isNetworkModeAllowed() const noexcept { return isNetworkModeAllowed_; }
    const std::optional<AppVersion>& displayBuild() const noexcept { return displayBuild_; }
    bool isPictureHeld() const noexcept { return isPictureHeld_; }
    const IdleReason& idleReason() const noexcept { return idleReason_; }
    const std::optional<ComputerAttempt>& attempt() const noexcept { return attempt_; }
    const HeldResources& held() const noexcept { return held_; }
    // Wraps, so compare revisions for equality and not for order.
    std::uint64_t settingsRevision() const noexcept { return settingsRevision_; }
    const RebuildCoordinator<StreamInputs>& rebuild() const noexcept { return rebuild_; }
    const EffectTagIssuer& tags() const noexcept { return tags_; }
    const TimerBook<ComputerSessionTimer>& timers() const noexcept { return timers_; }
    bool isAsleep() const noexcept { return isAsleep_; }
    bool runsDark() const noexcept { return runsDark_; }
    const std::optional<bool>& restLeftForCall() const noexcept { return restLeftForCall_; }
    const std::optional<MonotonicInstant>& unplugReadableFrom() const noexcept { return unplugReadableFrom_; }
    const std::optional<MonotonicInstant>& advertisementGoneSince() const noexcept { return advertisementGoneSince_; }
    bool cableSightingLingers() const noexcept { return cableSightingLingers_; }
    const std::optional<PathOffer>& offeredPath() const noexcept { return offeredPath_; }

    std::optional<ConnectionID> liveConnection() const noexcept;
    bool holdsVirtualDisplay() const noexcept { return held_.display.has_value(); }
    bool isRedialPlanned() const noexcept { return attempt_ && attempt_->plannedRoute.has_value(); }
    bool isStreamRunning() const noexcept { return held_.isStreamRunning; }
    bool isDisplayAway() const noexcept;
    bool offersContinueOverNetwork() const noexcept;
    bool isCableBack() const noexcept;
    bool isLiveConnectionAskedThisSleep() const noexcept;
    bool isLiveConnectionGreeted() const noexcept;

    ComputerSessionPhase phase() const;
    ComputerSessionStatus status() const;

    /// The loss context of the running attempt; none without one.
    std::optional<LossContext> lossContext(MonotonicInstant now) const noexcept;

    // Compares the tag issuer and the timer book too, so two states in the same phase but with a
    // different history of effects can differ.
    friend bool operator==(const ComputerSessionState&, const ComputerSessionState&) = default;

private:
    using Timer = ComputerSessionTimer;

    // Points into attempt_, so the pointer dies when the attempt or its connection is cleared or
    // replaced. After a step that may do so, call live() again and do not reuse the old pointer.
    LiveConnection* live() noexcept { return attempt_ && attempt_->connection ? &*attempt_->connection : nullptr; }
    const LiveConnection* live() const noexcept {
        return attempt_ && attempt_->connection ? &*attempt_->connection : nullptr;
    }

    EffectTag emit(ComputerSessionAction action, Effects& into);
    void arm(Timer timer, MonotonicInstant at, Effects& into);
    void disarm(Timer timer, Effects& into);
    void disarmAllButKept(Effects& into);
    void perform(const RebuildStep<StreamInputs>& step, Effects& into);
    void fireTimer(Timer timer, MonotonicInstant now, Effects& into);
    void resetUnansweredDials() noexcept;
    void liftBlock(MonotonicInstant now, Effects& into);

    // Attempts and dialling.
    void requestConnection(ConnectOrigin origin, MonotonicInstant now, Effects& into);
    void startAttempt(ConnectOrigin origin, MonotonicInstant now, Effects& into);
    void reach(MonotonicInstant now, Effects& into);
    void dial(MonotonicInstant now, Effects& into);
    // The search comes by value: the caller passes the one stored in attempt_->reach, so a copy
    // stays valid if reach is replaced.
    void reviewSearch(PeerSearch search, MonotonicInstant now, Effects& into);
    void startSearching(MonotonicInstant now, Effects& into);
    void armWithdrawalIfNeeded(MonotonicInstant now, Effects& into);
    void finishDial(EffectTag tag, const DialResult& result, MonotonicInstant now, Effects& into);
    // A dial past its deadline, the end of the grace period and a lost advertisement all come in
    // here as evidence, so those timers do not end the attempt themselves.
    void judge(const LossEvidence& evidence, MonotonicInstant now, Effects& into);
    // Reached from a farewell of the display, a reported end, a missed greeting deadline and the
    // end of the away grace; the failure says why.
    void endConnection(const ConnectionID& id, ConnectionFailure failure, MonotonicInstant now, Effects& into);
    void drop(Effects& into);
    void answerCall(MonotonicInstant freshUntil, MonotonicInstant now, Effects& into);
    void callLapsed(MonotonicInstant now, Effects& into);
    void requestStop(SessionEndCause cause, MonotonicInstant now, Effects& into);
    void finishAttempt(const IdleReason& reason, std::optional<PeerFarewell> farewell,
                       std::optional<MonotonicInstant> keepingDisplayUntil, Effects& into);

    // Greeting, refusal and stream set-up.
    void receiveGreeting(const DisplayFacts& facts, const ConnectionID& id, MonotonicInstant now, Effects& into);
    void proceedAfterGreeting(Effects& into);
    std::optional<StreamInputs> inputs(const LiveConnection& connection) const;
    // Set-up comes here from several places: after a measurement with any outcome, when a held
    // picture is released and when a block is lifted.
    void prepareDisplay(Effects& into);
    void configure(const StreamInputs& inputs, const ConnectionID& id, Effects& into);
    void observeDisplayCreation(EffectTag tag, const VirtualDisplayProgress& progress, Effects& into);
    void finishConfiguration(EffectTag tag, const StreamConfigurationOutcome& outcome, MonotonicInstant now,
                             Effects& into);
    void acceptFrame(CaptureGeneration generation, const ConnectionID& id, MonotonicInstant now, Effects& into);
    void failStream(StreamFailure failure, Effects& into);
    void endAfterStreamSetupFailure(SessionFailure failure, Effects& into);
    void enterRefused(UpdateRequirement requirement, bool notifyingDisplay, MonotonicInstant now, Effects& into);
    void receiveRefusal(const PeerRefusal& refusal, const ConnectionID& id, MonotonicInstant now, Effects& into);
    void observeInputs(MonotonicInstant now, Effects& into);

    // Presence, sleep, wake and liveness.
    void observePresence(const DisplayPresence& presence, MonotonicInstant now, Effects& into);
    void observeCable(const CableState& cable, MonotonicInstant now, Effects& into);
    void displayWentAway(const ConnectionID& id, MonotonicInstant now, Effects& into);
    void displayCameBack(const ConnectionID& id, MonotonicInstant now, Effects& into);
    // screensOnly is false when the computer will sleep and true when it runs dark. Screens that
    // go to sleep call announceSleep(true) directly and do not pass through here.
    void prepareForSleep(bool screensOnly, MonotonicInstant now, Effects& into);
    void announceSleep(bool screensOnly, Effects& into);
    void screensWoke(MonotonicInstant now, Effects& into);
    void resumeAfterWake(MonotonicInstant now, Effects& into);
    void resume(const ReachActivity& reach, MonotonicInstant now, Effects& into);
    void waitForWake(MonotonicInstant now, Effects& into);
    // lastHeard is none when the check comes from a plain timer firing; the LivenessCheckDue event
    // hands on the value it carries.
    void checkLiveness(std::optional<MonotonicInstant> lastHeard, MonotonicInstant now, Effects& into);
    void apply(const LossVerdict& verdict, MonotonicInstant now, Effects& into);
    void cancelWork(const ComputerAttempt& attempt, Effects& into);
    void releaseSessionResources(std::optional<MonotonicInstant> keepingDisplayUntil, Effects& into);
    void releaseHeldDisplay(Effects& into);

    // Link migration.
    void followOffer(const std::optional<PathOffer>& offer, MonotonicInstant now, Effects& into);
    void startMigrationIfUseful(MonotonicInstant now, Effects& into);
    void finishMigrationDial(const DialResult& result, MonotonicInstant now, Effects& into);
    void receiveMigrationGreeting(const DisplayFacts& facts, const ConnectionID& id, MonotonicInstant now,
                                  Effects& into);
    void finishMigrationMeasurement(const LinkMeasurementOutcome& outcome, MonotonicInstant now, Effects& into);
    void configureMigrationIfReady(Effects& into);
    void finishMigrationConfiguration(EffectTag tag, const StreamConfigurationOutcome& outcome, MonotonicInstant now,
                                      Effects& into);
    // failed is false when the deadline ran out on a migration that was ready to configure, and
    // true when it ran out in another step.
    void abandonMigration(bool failed, MonotonicInstant now, Effects& into);
    void cancelMigrationWork(const LinkMigration& migration, Effects& into);
    void scheduleMigrationRetry(MonotonicInstant now, Effects& into);
    void observeNetworkMode(bool allowed, MonotonicInstant now, Effects& into);
    void followPreferredLink(MonotonicInstant now, Effects& into);

    InstallationID display_;
    BuildVersions build_;
    DisplayPresence presence_;
    CableState cable_;
    // AccessChanged replaces it whole, and work parked on waitingForAccess moves on only when it
    // becomes none.
    std::optional<SessionBlock> block_;
    bool isNetworkModeAllowed_ = false;
    std::optional<AppVersion> displayBuild_;
    // While true, set-up can stop at heldForSetup; the event that clears it lets set-up go on.
    bool isPictureHeld_ = false;
    // Counts only while attempt_ is empty, so the queries read the two together.
    IdleReason idleReason_;
    // Empty means idle. The live connection, the dial in progress and the planned route are all
    // inside, so resetting it drops them together.
    std::optional<ComputerAttempt> attempt_;
    // Sits outside attempt_, so the display and the stream flags can outlast an attempt.
    HeldResources held_;
    std::uint64_t settingsRevision_ = 0;
    RebuildCoordinator<StreamInputs> rebuild_;
    // Shared by all effects, timers included, so a tag names one effect of this session.
    EffectTagIssuer tags_;
    // Holds the tag under which a timer was last armed; change it through arm and disarm so the
    // queued effects agree with it.
    TimerBook<ComputerSessionTimer> timers_;
    // While true, a redial timer does nothing and screen sleep is not announced.
    bool isAsleep_ = false;
    bool runsDark_ = false;
    std::optional<bool> restLeftForCall_;
    std::optional<MonotonicInstant> unplugReadableFrom_;
    std::optional<MonotonicInstant> advertisementGoneSince_;
    // While true, a cable that seems reachable does not count as back: isCableBack() stays false.
    bool cableSightingLingers_ = false;
    std::optional<PathOffer> offeredPath_;
};

} // namespace ov

// This specialisation must come before the one for ComputerSessionState, whose hash includes the
// held resources.
template <>
struct std::hash<ov::HeldResources> {
    std::size_t operator()(const ov::HeldResources& h) const noexcept {
        return ov::hashValues(h.display, h.displayKeptUntil, h.isStreamRunning, h.isStreamStarting, h.details);
    }
};
template <>
struct std::hash<ov::ComputerSessionState> {
    // Works through public accessors and reads only what operator== compares, so equal states hash
    // alike.
    std::size_t operator()(const ov::ComputerSessionState& s) const noexcept {
        return ov::hashValues(s.display(), s.presence(), s.cable(), s.block(), s.isNetworkModeAllowed(),
                              s.displayBuild(), s.isPictureHeld(), s.idleReason(), s.attempt(), s.held(),
                              s.settingsRevision(), s.rebuild(), s.tags(), s.timers(), s.isAsleep(), s.runsDark(),
                              s.restLeftForCall(), s.unplugReadableFrom(), s.advertisementGoneSince(),
                              s.cableSightingLingers());
    }
};
