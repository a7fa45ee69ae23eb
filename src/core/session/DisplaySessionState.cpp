/*
 * Reduces the events of one computer's session to state changes and an ordered list of tagged
 * effects. `reduce` wraps the state in a `Reduction`, sends the event to its handler and then
 * derives the wake cues from how the stage changed. At most one connection is live; while
 * streaming, a newer one waits as a spare and takes over when it announces a stream or the live
 * one ends. A lost picture leads through a linger period to a new handshake or to the end, after
 * which further events yield nothing. The remaining methods read the state without changing it.
 */
#include "core/session/DisplaySessionState.h"

#include <type_traits>

namespace ov {

using StageKind = DisplayStage::Kind;
using Timer = DisplaySessionTimer;
namespace E = SessionEvents;
namespace A = SessionActions;

// Lock and picture are ordered by generation. With a lock dated 5 and picture 5 shown, an unlock
// gives `unlocking(5)`, and only a first frame of generation 6 or later clears it. Had picture 6
// been shown during the lock, the unlock would clear it at once. A repeated lock keeps its first
// date, and an unlock without a lock changes nothing.
void DisplayConnection::followLock(bool locked) noexcept {
    using L = ComputerScreenLock::Kind;
    if (screenLock.kind == L::locked) {
        if (locked) {
            return;
        }
        const auto since = screenLock.since;
        // Wait for a newer picture only when the lock began at or after the last picture shown;
        // a lock older than the picture on stage has nothing left to hide.
        if (!shown || (since && *since >= *shown)) {
            screenLock = ComputerScreenLock::unlocking(since);
        } else {
            screenLock = ComputerScreenLock::unlocked();
        }
        return;
    }
    if (locked) {
        // Dated by the generation announced last, which may be newer than the one shown.
        screenLock = ComputerScreenLock::locked(announced);
    }
}

DisplaySessionState::DisplaySessionState(BuildVersions build, DeviceKind device, CableState cable, bool callsComputer)
    : build(std::move(build)), device(device), cable(std::move(cable)), callsComputer(callsComputer) {}

/// One call of `reduce`: the state, the instant and the effects emitted so far.
struct DisplaySessionState::Reduction {
    // A reference, not a copy: each step sees what the steps before it changed, and the changes
    // outlive the `Reduction`.
    DisplaySessionState& s;
    MonotonicInstant now;
    std::vector<DisplaySessionEffect> effects;

    void emit(DisplaySessionAction action) { effects.push_back({s.tags.issue(), std::move(action)}); }
    // The effect and the timer table share one tag. `reduce` checks a firing against the table, so
    // issuing a second tag here would make the timer's own firing look foreign.
    void arm(Timer timer, MonotonicInstant at) {
        const EffectTag tag = s.tags.issue();
        effects.push_back({tag, A::ArmTimer{timer, at}});
        s.timers.arm(timer, tag);
    }
    // Cancels only a timer the table held as armed, so callers may disarm without asking first.
    void disarm(Timer timer) {
        if (s.timers.disarm(timer)) {
            emit(A::CancelTimer{timer});
        }
    }
    bool isLive(const ConnectionID& id) const { return s.live && s.live->id == id; }
    bool isSpare(const ConnectionID& id) const { return s.spare && s.spare->id == id; }
    void closeSpare() {
        if (s.spare) {
            emit(A::CloseConnection{s.spare->id});
            s.spare.reset();
        }
    }
    void removePictureIfShown() {
        if (s.hasPicture) {
            emit(A::RemovePicture{});
            s.hasPicture = false;
        }
    }

    // Shared steps.
    void replaceLive(DisplayConnection connection) {
        // Closes the old connection before its id is overwritten. The picture, the spare and the
        // stage are left to the caller, which lets a linger keep its picture across a
        // reconnection.
        if (s.live) {
            emit(A::CloseConnection{s.live->id});
        }
        s.live = std::move(connection);
        arm(Timer::livenessCheck, ConnectionLiveness::nextCheck(now));
    }
    // The live connection stays open with its liveness timer running; the session ends when that
    // connection does. Clearing `hasStreamed` after `SessionEnded` keeps `end` from reporting the
    // same session again.
    void enterRefused(UpdateRequirement requirement) {
        closeSpare();
        removePictureIfShown();
        disarm(Timer::lingerQuiet);
        disarm(Timer::lingerEnd);
        if (s.hasStreamed) {
            emit(A::SessionEnded{DisplaySessionEndCause::incompatible});
            s.hasStreamed = false;
        }
        s.stage = DisplayStage::refused(requirement);
    }
    // Keeps the live connection if there is one, with its liveness suspended, so an awake notice
    // can resume on it. `lose` comes here after the live connection has been dropped, hence the
    // test. `hasStreamed` is left alone because it decides which stage follows on waking.
    void enterComputerAsleep() {
        closeSpare();
        if (s.live) {
            s.live->liveness.suspend();
        }
        emit(A::ResetClockOffset{});
        removePictureIfShown();
        disarm(Timer::lingerQuiet);
        disarm(Timer::lingerEnd);
        s.stage = DisplayStage::computerAsleep();
    }
    // Effects are emitted first, while the ids, the picture flag and the armed timers are still
    // there to read; the state is cleared afterwards. `hasStreamed` survives, as `fire` reads it
    // after the end.
    void end(DisplaySessionEndCause cause) {
        if (s.live) {
            emit(A::CloseConnection{s.live->id});
        }
        if (s.spare) {
            emit(A::CloseConnection{s.spare->id});
        }
        if (s.hasPicture) {
            emit(A::RemovePicture{});
        }
        for (const Timer timer : s.timers.armedTimers()) {
            s.timers.disarm(timer);
            emit(A::CancelTimer{timer});
        }
        if (s.hasStreamed) {
            emit(A::SessionEnded{cause});
        }
        s.live.reset();
        s.spare.reset();
        s.hasPicture = false;
        // Comes after the last effect of the ending, so those effects still carry tags issued
        // before the advance.
        s.tags.advanceGeneration();
        s.lastEnd = cause;
        // Cleared for every ending; a caller that ends because of silence has to set it after
        // `end` returns.
        s.endedWithSilentComputer = false;
        s.stage = DisplayStage::ended(cause);
    }

    // Greeting and refusal.
    void greet(const E::ComputerGreeted& e) {
        // The first accepted greeting binds the session to one installation; greetings from
        // another are ignored.
        if (s.computer && s.computer->installationID != e.facts.peer.installationID) {
            return;
        }
        // A repeated greeting must not replace a connection by itself, which would emit a close
        // for the very id being kept.
        if (isLive(e.connection) || isSpare(e.connection)) {
            return;
        }
        s.computer = e.facts.peer;
        DisplayConnection connection;
        connection.id = e.connection;
        // The two ends may see the link differently; the lower rank wins, and on a tie the local
        // view is taken.
        connection.link = rank(e.facts.linkView) < rank(e.localLink) ? e.facts.linkView : e.localLink;
        connection.liveness = ConnectionLiveness::heardAt(now);

        const auto verdict = CompatibilityVerdict::judge(s.build.protocols, e.facts.peer.protocolVersions,
                                                         s.device != DeviceKind::computer, e.facts.offersTouch);
        if (!verdict.isCompatible()) {
            // The refusal goes out first, then the refused connection becomes live in place of the
            // old one. It must be live for its later end to be noticed by `endConnection`.
            emit(A::Refuse{e.connection});
            replaceLive(std::move(connection));
            enterRefused(*verdict.incompatibility);
            return;
        }
        switch (s.stage.kind) {
        case StageKind::awaitingComputer:
        case StageKind::refused:
        case StageKind::computerAsleep:
            s.powerRequest.reset();
            replaceLive(std::move(connection));
            s.stage = DisplayStage::handshaking();
            break;
        case StageKind::handshaking:
            replaceLive(std::move(connection));
            break;
        case StageKind::lingering: {
            // The stage stays lingering and its timers keep running: the old picture remains until
            // the new connection shows a frame or `lingerEnd` fires.
            replaceLive(std::move(connection));
            s.stage.linger->isComputerUpdating = false;
            break;
        }
        case StageKind::streaming:
            // The running picture is not disturbed by a newcomer. Only the latest spare is kept,
            // and it has no liveness timer until it becomes live.
            closeSpare();
            s.spare = std::move(connection);
            break;
        case StageKind::ended:
            break;
        }
    }

    void receiveRefusal(const E::RefusedByComputer& e) {
        if (isSpare(e.connection)) {
            closeSpare();
            return;
        }
        if (!isLive(e.connection) || s.stage.is(StageKind::refused)) {
            return;
        }
        // Decides which side must update. If the oldest protocol understood here is 3, a peer
        // whose current one is 5 puts the update on this machine, while a peer at 2 must update
        // itself. Without a range the peer is asked to.
        if (e.refusal.kind == PeerRefusal::Kind::incompatible && e.refusal.range) {
            enterRefused(e.refusal.range->current() >= s.build.protocols.oldestUnderstood() ? UpdateRequirement::thisMachine
                                                                                          : UpdateRequirement::peer);
        } else if (e.refusal.kind == PeerRefusal::Kind::incompatible) {
            enterRefused(UpdateRequirement::peer);
        } else {
            end(DisplaySessionEndCause::computerDisconnected);
        }
    }

    // Pictures, lock, sleep and power.
    void announce(const E::StreamAnnounced& e) {
        // The handover: the old live connection is closed only now that the spare has a stream to
        // offer. The stage stays as it is, and the new connection counts as having shown nothing
        // until its first frame.
        if (isSpare(e.connection)) {
            if (s.live) {
                emit(A::CloseConnection{s.live->id});
            }
            s.live = std::move(s.spare);
            // Moving out of an optional leaves it engaged, so it has to be emptied or `isSpare`
            // would still look into it.
            s.spare.reset();
            arm(Timer::livenessCheck, ConnectionLiveness::nextCheck(now));
        }
        if (!isLive(e.connection) || s.stage.is(StageKind::refused)) {
            return;
        }
        s.live->announced = e.generation;
        s.live->liveness.hear(now);
        emit(A::ConfigureReceiver{e.connection, e.generation});
    }

    void showFirstFrame(const E::FirstFrameShown& e) {
        // A frame of an earlier generation can arrive after a newer announcement; it neither
        // confirms nor shows anything.
        if (!isLive(e.connection) || s.live->announced != e.generation) {
            return;
        }
        emit(A::ConfirmFrameAccepted{e.connection, e.generation});
        s.hasFailedPicture = false;
        s.live->liveness.hear(now);
        s.live->shown = e.generation;
        auto& lock = s.live->screenLock;
        // The comparison is strict: a frame of the same generation as the lock may show what was
        // there before it. Without a date any first frame clears the state.
        if (lock.kind == ComputerScreenLock::Kind::unlocking && (!lock.since || *lock.since < e.generation)) {
            lock = ComputerScreenLock::unlocked();
        }
        // Must precede the assignment below, so the computer is remembered once, at the first
        // picture.
        if (!s.hasStreamed && s.computer) {
            emit(A::RememberComputer{s.computer->remembered()});
        }
        s.hasStreamed = true;
        // The frame came too late for a sleeping computer. It is taken down again, yet
        // `hasStreamed` is already set, so waking leads to streaming and a request for a new
        // picture.
        if (s.stage.is(StageKind::computerAsleep)) {
            emit(A::RemovePicture{});
            return;
        }
        s.hasPicture = true;
        s.powerRequest.reset();
        if (!s.stage.is(StageKind::streaming)) {
            disarm(Timer::lingerQuiet);
            disarm(Timer::lingerEnd);
            s.stage = DisplayStage::streaming();
        }
    }

    void followComputerLock(const E::ComputerLockChanged& e) {
        // The spare follows its own lock, so that the state is right if it takes over; the picture
        // on stage belongs to the live connection and stays.
        if (isSpare(e.connection)) {
            s.spare->followLock(e.locked);
            return;
        }
        if (!isLive(e.connection)) {
            return;
        }
        s.live->liveness.hear(now);
        s.live->followLock(e.locked);
        if (e.locked) {
            removePictureIfShown();
        }
    }

    void screensSlept(const E::ComputerScreensSlept& e) {
        if (isSpare(e.connection)) {
            closeSpare();
            return;
        }
        if (!isLive(e.connection)) {
            return;
        }
        s.live->liveness.hear(now);
        if (!s.hasStreamed) {
            // Notes whether a power request came before the sleep. `endConnection` reads it later
            // to tell a computer that fell silent after sleeping from one that never got that far.
            s.sleptBeforePicture = s.powerRequest.has_value();
        }
        enterComputerAsleep();
    }

    void receiveNotice(const E::NoticeReceived& e) {
        if (isSpare(e.connection)) {
            // A farewell closes the spare without touching the session; an awake notice on it
            // means nothing here.
            if (!e.notice.isAwake()) {
                closeSpare();
            }
            return;
        }
        if (!isLive(e.connection)) {
            return;
        }
        s.live->liveness.hear(now);
        if (e.notice.isAwake()) {
            // Waking matters only from the sleeping stage; elsewhere the notice merely counts as a
            // sign of life.
            if (!s.stage.is(StageKind::computerAsleep)) {
                return;
            }
            s.powerRequest.reset();
            emit(A::ResetClockOffset{});
            s.live->liveness.resume(now, TimeSpan::zero);
            // A session that has shown pictures returns to streaming, though the picture was
            // removed, which is why one is requested below. One that has not goes back to its
            // handshake.
            s.stage = s.hasStreamed ? DisplayStage::streaming() : DisplayStage::handshaking();
            emit(A::LightPanel{});
            if (s.hasStreamed) {
                emit(A::RequestPicture{e.connection});
            }
            return;
        }
        const PeerFarewell farewell = *e.notice.farewell;
        // Sleeping is the one farewell that leaves the connection open here; the others go through
        // `endConnection`.
        if (farewell == PeerFarewell::sleeping) {
            if (!s.hasStreamed) {
                s.powerRequest.reset();
                s.sleptBeforePicture = false;
            }
            enterComputerAsleep();
            return;
        }
        endConnection(e.connection, ConnectionFailure::closedByPeer(farewell));
    }

    void observeCable(const E::CableChanged& e) {
        s.cable = e.cable;
        // Acts on the missing cable at once instead of waiting for silence. A live connection over
        // another kind of link is unaffected, and with a spare at hand `endConnection` switches to
        // it.
        if (s.cable.as<CableState::None>() && s.stage.is(StageKind::streaming) && s.live && isCable(s.live->link)) {
            endConnection(s.live->id, ConnectionFailure::Kind::linkLost);
        }
    }

    // Liveness, loss and linger.
    void livenessCheck(std::optional<MonotonicInstant> lastHeard) {
        if (!s.live) {
            return;
        }
        // Must come before the silence test; a plain `TimerFired` has no such instant, and the
        // check then rests on what the reducer heard itself.
        if (lastHeard) {
            s.live->liveness.hear(*lastHeard);
        }
        if (s.live->liveness.isSilent(now)) {
            endConnection(s.live->id, ConnectionFailure::Kind::silence);
            return;
        }
        emit(A::SendTimeProbe{s.live->id});
        // Each firing arms the next check, so the chain goes on until the connection is found
        // silent or the timer is disarmed.
        arm(Timer::livenessCheck, ConnectionLiveness::nextCheck(now));
    }

    // A farewell rules out a pulled cable. Otherwise silence on a cable link counts as unplugged
    // only if no cable is present, while a lost link on a cable counts in either case.
    bool isUnplugged(LinkKind link, const ConnectionFailure& failure) const {
        return !failure.farewell() && isCable(link) &&
               (failure.kind() == ConnectionFailure::Kind::linkLost || s.cable.as<CableState::None>() != nullptr);
    }

    DisplaySessionEndCause endCause(const ConnectionFailure& failure, bool unplugged) const {
        if (const auto farewell = failure.farewell()) {
            switch (*farewell) {
            case PeerFarewell::sleeping: return DisplaySessionEndCause::computerAsleep;
            case PeerFarewell::disconnecting: return DisplaySessionEndCause::computerDisconnected;
            case PeerFarewell::stoppedSharing:
                return s.device != DeviceKind::computer ? DisplaySessionEndCause::computerStoppedSharing
                                                   : DisplaySessionEndCause::computerDisconnected;
            case PeerFarewell::incompatible: return DisplaySessionEndCause::incompatible;
            case PeerFarewell::quitting:
            case PeerFarewell::updating:
            case PeerFarewell::signingIn:
            case PeerFarewell::signingOut:
            case PeerFarewell::restarting: return DisplaySessionEndCause::computerQuit;
            }
        }
        // Reached when there was no farewell; `unplugged` matters only here.
        return unplugged ? DisplaySessionEndCause::cableUnplugged : DisplaySessionEndCause::linkLost;
    }

    void endConnection(const ConnectionID& connection, const ConnectionFailure& failure) {
        if (isSpare(connection)) {
            closeSpare();
            return;
        }
        if (!isLive(connection)) {
            return;
        }
        // Copied because the link is needed after the reset. `connection` may refer to the id
        // inside `s.live`, as `observeCable` and `livenessCheck` pass it, so it must not be read
        // once `s.live` is empty.
        const DisplayConnection old = *s.live;
        emit(A::CloseConnection{connection});
        s.live.reset();
        disarm(Timer::livenessCheck);
        // With a spare the stage does not change: no linger begins and the picture stays while the
        // spare takes over.
        if (s.spare) {
            s.live = std::move(s.spare);
            s.spare.reset();
            arm(Timer::livenessCheck, ConnectionLiveness::nextCheck(now));
            return;
        }
        switch (s.stage.kind) {
        case StageKind::refused:
            // Saved before `end` replaces the stage that holds it; `mobileStatus` still shows it
            // afterwards.
            s.endedRefusal = s.stage.refusal;
            end(DisplaySessionEndCause::incompatible);
            break;
        case StageKind::streaming:
            lose(failure, old.link);
            break;
        case StageKind::handshaking: {
            const bool unplugged = isUnplugged(old.link, failure);
            // Silence is noted only if the session had shown pictures or had slept after a power
            // request, and the cable is not to blame.
            const bool silent = failure.kind() == ConnectionFailure::Kind::silence &&
                                (s.hasStreamed || s.sleptBeforePicture) && !unplugged;
            if (!s.hasStreamed) {
                s.powerRequest.reset();
            }
            end(endCause(failure, unplugged));
            // Set after `end`, which clears it.
            s.endedWithSilentComputer = silent;
            break;
        }
        // Nothing more to do: a linger is already timed by `lingerEnd`, and a sleeping computer
        // may greet again on a new connection.
        case StageKind::lingering:
        case StageKind::computerAsleep:
        case StageKind::awaitingComputer:
        case StageKind::ended:
            break;
        }
    }

    void linger(LossCause cause, bool overlay, LinkKind link, bool updating, bool silent) {
        s.stage = DisplayStage::lingering(DisplayLinger{cause, overlay, link, updating, silent});
    }

    // Called for a streaming stage whose live connection is already gone and has no spare. The
    // lingering paths emit no `RemovePicture`, so the last picture stays up. They differ in
    // whether the overlay shows at once or after the quiet period, and in when `lingerEnd` falls.
    void lose(const ConnectionFailure& failure, LinkKind link) {
        if (const auto farewell = failure.farewell()) {
            switch (*farewell) {
            case PeerFarewell::quitting:
            case PeerFarewell::updating:
                linger(LossCause::computerQuit, true, link, *farewell == PeerFarewell::updating, false);
                arm(Timer::lingerEnd, now + LingerTiming::duration);
                return;
            case PeerFarewell::sleeping:
                enterComputerAsleep();
                return;
            case PeerFarewell::signingIn:
            case PeerFarewell::signingOut:
            case PeerFarewell::restarting: {
                const LossCause cause = *farewell == PeerFarewell::signingIn    ? LossCause::computerSigningIn
                                        : *farewell == PeerFarewell::signingOut ? LossCause::computerSigningOut
                                                                                : LossCause::computerRestarting;
                // An expected absence: the overlay is held back for the quiet period, and the end
                // is timed by `handOver` instead of `duration`.
                linger(cause, false, link, false, false);
                arm(Timer::lingerQuiet, now + LingerTiming::quietPeriod);
                arm(Timer::lingerEnd, now + LingerTiming::handOver);
                return;
            }
            case PeerFarewell::disconnecting:
            case PeerFarewell::stoppedSharing:
            case PeerFarewell::incompatible:
                end(endCause(failure, false));
                return;
            }
        }
        if (isUnplugged(link, failure)) {
            linger(LossCause::cableUnplugged, true, link, false, false);
            arm(Timer::lingerEnd, now + LingerTiming::duration);
            return;
        }
        // The only linger that can record silence; `fire` passes it on when the time runs out.
        linger(LossCause::linkLost, false, link, false, failure.kind() == ConnectionFailure::Kind::silence);
        arm(Timer::lingerQuiet, now + LingerTiming::quietPeriod);
        arm(Timer::lingerEnd, now + LingerTiming::duration);
    }

    void fire(Timer timer) {
        switch (timer) {
        case Timer::livenessCheck:
            livenessCheck(std::nullopt);
            break;
        case Timer::lingerQuiet:
            if (s.stage.is(StageKind::lingering)) {
                s.stage.linger->showsOverlay = true;
            }
            break;
        case Timer::lingerEnd:
            // Without a live connection the session is over. With one, the computer has greeted
            // again but shown no frame in time, so the old picture goes and the session continues
            // as a handshake.
            if (!s.stage.is(StageKind::lingering)) {
                break;
            }
            if (!s.live) {
                // Copied because `end` replaces the stage that holds it.
                const DisplayLinger l = *s.stage.linger;
                end(displaySessionEndCause(l.cause));
                s.endedWithSilentComputer = l.computerWentSilent && s.hasStreamed;
            } else {
                removePictureIfShown();
                disarm(Timer::lingerQuiet);
                s.stage = DisplayStage::handshaking();
            }
            break;
        case Timer::pictureLasted:
            // The live connection may have changed since the timer was armed, so the cue is sent
            // only if the present one has shown a picture.
            if (s.live && s.live->shown) {
                emit(A::FollowComputerWake{ComputerWakeCue::pictureLasted(s.live->id)});
            }
            break;
        }
    }

    // Computer wake cues.
    struct Before {
        // Taken before the event is handled, so that `followComputerWake` can tell a picture that
        // was already there from a new one.
        bool streaming;
        std::optional<ConnectionID> liveID;
        bool liveShown;
    };

    void followComputerWake(const DisplaySessionEvent& event, const Before& before) {
        if (!s.callsComputer || s.stage.is(StageKind::ended)) {
            return;
        }
        if (s.stage.is(StageKind::streaming)) {
            if (s.live && s.live->shown) {
                // The timer restarts when streaming begins or another connection shows its first
                // picture. A new generation on the same connection leaves it running.
                const bool samePicture = before.streaming && before.liveID == s.live->id && before.liveShown;
                if (!samePicture) {
                    arm(Timer::pictureLasted, now + lastingPicture);
                }
            }
        } else {
            disarm(Timer::pictureLasted);
        }
        // Goes by the type of the event alone, not by what its handler made of it.
        if (std::holds_alternative<E::ComputerGreeted>(event)) {
            emit(A::FollowComputerWake{ComputerWakeCue::greeted()});
        } else if (std::holds_alternative<E::ComputerScreensSlept>(event)) {
            emit(A::FollowComputerWake{ComputerWakeCue::screensSlept()});
        }
        // A linger counts as on stage until its overlay shows. The cue is repeated after each
        // event that finds this true, and a missing live connection counts as unlocked.
        const bool onStage = s.stage.is(StageKind::streaming) || (s.stage.is(StageKind::lingering) && !s.stage.linger->showsOverlay);
        const bool unlocked = !s.live || s.live->screenLock.kind == ComputerScreenLock::Kind::unlocked;
        if (onStage && unlocked) {
            emit(A::FollowComputerWake{ComputerWakeCue::onStage()});
        }
    }
};

// An ended session ignores everything, late timers included. Otherwise the handler runs first and
// the wake cues last, because they depend on the stage it leaves behind.
std::vector<DisplaySessionEffect> DisplaySessionState::reduce(const DisplaySessionEvent& event, MonotonicInstant now) {
    if (isEnded()) {
        return {};
    }
    const Reduction::Before before{stage.is(StageKind::streaming), liveConnection(), live && live->shown.has_value()};
    Reduction r{*this, now, {}};
    r.effects.reserve(8);
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, E::ComputerGreeted>) {
                r.greet(e);
            } else if constexpr (std::is_same_v<T, E::StreamAnnounced>) {
                r.announce(e);
            } else if constexpr (std::is_same_v<T, E::FirstFrameShown>) {
                r.showFirstFrame(e);
            } else if constexpr (std::is_same_v<T, E::RefusedByComputer>) {
                r.receiveRefusal(e);
            } else if constexpr (std::is_same_v<T, E::NoticeReceived>) {
                r.receiveNotice(e);
            } else if constexpr (std::is_same_v<T, E::ComputerScreensSlept>) {
                r.screensSlept(e);
            } else if constexpr (std::is_same_v<T, E::ComputerLockChanged>) {
                r.followComputerLock(e);
            } else if constexpr (std::is_same_v<T, E::ConnectionEnded>) {
                r.endConnection(e.connection, e.failure);
            } else if constexpr (std::is_same_v<T, E::PictureFailed>) {
                if (r.isLive(e.connection)) {
                    hasFailedPicture = true;
                }
            } else if constexpr (std::is_same_v<T, E::SessionSettingsReceived>) {
                if (r.isLive(e.connection)) {
                    suggestedLevel = e.settings.slowConnectionSuggestion();
                }
            } else if constexpr (std::is_same_v<T, E::PowerRequested>) {
                // During a handshake a request is kept even though no picture was shown yet; a
                // request on a spare connection is dropped.
                if (r.isLive(e.connection) && (stage.is(StageKind::handshaking) || hasStreamed)) {
                    powerRequest = e.cause;
                }
            } else if constexpr (std::is_same_v<T, E::CableChanged>) {
                r.observeCable(e);
            } else if constexpr (std::is_same_v<T, E::DisplayWillSleep>) {
                powerRequest.reset();
                if (live) {
                    // Has to come before `end`, whose effects close this connection; effects are
                    // performed in the order returned.
                    r.emit(A::AnnounceSleep{live->id});
                }
                r.end(DisplaySessionEndCause::displayAsleep);
            } else if constexpr (std::is_same_v<T, E::QuitRequested>) {
                powerRequest.reset();
                if (live) {
                    r.emit(A::SayGoodbye{live->id, e.farewell});
                }
                r.end(DisplaySessionEndCause::displayQuit);
            } else if constexpr (std::is_same_v<T, E::TimerFired>) {
                // A firing whose tag the timer table does not accept is dropped, for example one
                // from a timer cancelled in the meantime.
                if (timers.fire(e.timer, e.tag)) {
                    r.fire(e.timer);
                }
            } else if constexpr (std::is_same_v<T, E::LivenessCheckDue>) {
                if (timers.fire(Timer::livenessCheck, e.tag)) {
                    r.livenessCheck(e.lastHeard);
                }
            }
        },
        event);
    r.followComputerWake(event, before);
    // The explicit move is needed: a member of a local object is not moved on return by itself,
    // and the vector would be copied.
    return std::move(r.effects);
}

// A refused session, a sleeping computer and the stages before and after a session let the panel
// rest.
bool DisplaySessionState::keepsPanelAwake() const noexcept {
    return stage.is(StageKind::handshaking) || stage.is(StageKind::streaming) || stage.is(StageKind::lingering);
}

bool DisplaySessionState::isComputerUpdating() const noexcept {
    return stage.is(StageKind::lingering) && stage.linger->isComputerUpdating;
}

std::optional<ConnectionID> DisplaySessionState::liveConnection() const noexcept {
    return live ? std::optional<ConnectionID>(live->id) : std::nullopt;
}

// Empty after a spare has taken over until it shows its own first frame, even though the old
// picture may still be up.
std::optional<ConnectionID> DisplaySessionState::shownConnection() const noexcept {
    return live && live->shown ? std::optional<ConnectionID>(live->id) : std::nullopt;
}

std::optional<WaitingScreenNotice> DisplaySessionState::waitingNotice() const {
    if (stage.is(StageKind::refused)) {
        return WaitingScreenNotice{WaitingScreenNotice::Incompatible{*stage.refusal}};
    }
    return std::nullopt;
}

std::optional<StagePhase> DisplaySessionState::stagePhase() const noexcept {
    switch (stage.kind) {
    case StageKind::refused: return StagePhase::waiting();
    case StageKind::awaitingComputer:
    case StageKind::ended: return std::nullopt;
    case StageKind::computerAsleep: return StagePhase::computerAsleep();
    case StageKind::handshaking:
    case StageKind::streaming:
    case StageKind::lingering: break;
    }
    // The lock goes before connecting and lost. `unlocking` counts as locked too, so the phase
    // changes only with a picture newer than the lock.
    if (live && live->screenLock.kind != ComputerScreenLock::Kind::unlocked) {
        return StagePhase::computerLocked();
    }
    if (stage.is(StageKind::handshaking)) {
        return StagePhase::connecting();
    }
    if (stage.is(StageKind::lingering) && stage.linger->showsOverlay) {
        return StagePhase::lost(stage.linger->cause);
    }
    // Also covers a linger whose overlay is not yet due, so a short interruption does not show in
    // the phase.
    return StagePhase::connected();
}

// The stage is asked first; a failed picture and then a slow connection are reported only if it
// has nothing to say. Refused and ended stages return at once, so neither of those two can appear
// there.
std::optional<MobileStatus> DisplaySessionState::mobileStatus() const noexcept {
    using M = MobileStatus::Kind;
    if (device == DeviceKind::computer) {
        return std::nullopt;
    }
    switch (stage.kind) {
    case StageKind::refused:
        return MobileStatus::of(*stage.refusal == UpdateRequirement::thisMachine ? M::thisDeviceNeedsUpdate : M::computerNeedsUpdate);
    case StageKind::ended:
        if (stage.endCause == DisplaySessionEndCause::computerStoppedSharing) {
            return MobileStatus::of(M::computerStoppedSharing);
        }
        if (stage.endCause == DisplaySessionEndCause::incompatible && endedRefusal) {
            return MobileStatus::of(*endedRefusal == UpdateRequirement::thisMachine ? M::thisDeviceNeedsUpdate
                                                                               : M::computerNeedsUpdate);
        }
        return std::nullopt;
    case StageKind::lingering:
        // Applies to `deviceCable` alone; a linger after losing another kind of link falls through
        // to the general reports.
        if (stage.linger->cause == LossCause::cableUnplugged && stage.linger->lostLink == LinkKind::deviceCable) {
            return MobileStatus::of(M::cableUnpluggedReconnecting);
        }
        break;
    case StageKind::awaitingComputer:
    case StageKind::handshaking:
    case StageKind::streaming:
    case StageKind::computerAsleep: break;
    }
    if (hasFailedPicture) {
        return MobileStatus::of(M::pictureFailed);
    }
    if (suggestedLevel) {
        return MobileStatus::slowConnection(*suggestedLevel);
    }
    return std::nullopt;
}

} // namespace ov
