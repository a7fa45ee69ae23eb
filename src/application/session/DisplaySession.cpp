/*
 * Runs one computer's session as a sequential loop over a mailbox. consume() takes one input at a
 * time, and handle() gives it to the session's own entry or to the part that takes it, then runs
 * the settle pass. What bears on the session's state becomes an event for reduce(): state_
 * decides, and perform() carries out the resulting effects in order before the next input is
 * taken. Timers and connections come back as inputs of the same mailbox, so the state changes in
 * one place. start() begins the loop, quit() ends the session with farewells, and stop() cancels
 * what is still running.
 */
#include "application/session/DisplaySession.h"

#include "application/handshake/InputMapping.h"
#include "core/analytics/AnalyticsEvent.h"
#include "core/common/EnumTokens.h"
#include "core/common/Overloaded.h"
#include "core/logging/ComputerLog.h"
#include "ports/power/PanelBrightnessControl.h"
#include "ports/sound/SoundPorts.h"
#include "ports/stage/StageSurface.h"
#include "ports/store/PeerRecordStore.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/use_awaitable.hpp>

#include <functional>

namespace ov {

namespace {
namespace I = SessionInputs;
namespace A = SessionActions;
namespace E = SessionEvents;

// Without a stage phase the computer counts as not locked.
bool isComputerLocked(const DisplaySessionState& state) {
    const auto phase = state.stagePhase();
    return phase && phase->kind == StagePhase::Kind::computerLocked;
}

/// The environment as the session's parts use it: a seam whose absence only means that nothing
/// happens is filled with its absent implementation, so the parts never test for it; and the log
/// is the computer's own, through which every line the session and its parts write is limited by
/// the computer and the line's kind.
DisplaySessionEnvironment withAbsentSeamsFilled(DisplaySessionEnvironment environment, InstallationID computer) {
    if (environment.log) {
        environment.log = ComputerLog::of(std::move(environment.log), computer);
    }
    if (!environment.brightness) {
        environment.brightness = std::make_shared<NoPanelBrightnessControl>();
    }
    if (!environment.soundVolume) {
        environment.soundVolume = std::make_shared<NoSessionSoundVolume>();
    }
    if (!environment.peerRecords) {
        environment.peerRecords = std::make_shared<NoPeerRecordStore>();
    }
    return environment;
}

/// The inputs a part takes on its own.
template <class Input, class Part>
concept TakenBy = requires(Part& part, Input& input) {
    // Inputs reach the visitor as non-const references. A part that gained a handle() for a type
    // the session lists by const reference would therefore win over the session's own entry, and
    // two parts taking the same type would make the call ambiguous and fail to compile.
    part.handle(input);
};
} // namespace

// Members are initialised in the order the class declares them, so mailbox_, environment_ and
// state_ must be declared before the parts built from them. The parts are given environment_, not
// the parameter, which has been moved from by then. The environment must carry a log, since it is
// dereferenced here. The parts also receive the session while it is still being built, so their
// constructors must not rely on members declared after them.
DisplaySession::DisplaySession(const asio::any_io_executor& executor, InstallationID computer,
                               DisplaySessionEnvironment environment, std::shared_ptr<SessionStageBoard> board,
                               std::shared_ptr<SessionPowerActivities> activities, DisplaySessionFacts facts,
                               BecameDormant becameDormant)
    : Actor(executor), computer_(computer), mailbox_(std::make_shared<DisplaySessionMailbox>()),
      environment_(withAbsentSeamsFilled(std::move(environment), computer)), board_(std::move(board)), activities_(std::move(activities)),
      becameDormant_(std::move(becameDormant)),
      state_(environment_.build, environment_.device, facts.cable, environment_.computerWake != nullptr),
      cable_(std::move(facts.cable)), standing_(facts.standing),
      connections_(strand(), environment_.clock, environment_.log, mailbox_, *this),
      settle_(computer_, state_, *mailbox_, *board_, activities_, *this),
      facts_(environment_, computer_, *board_, *this, facts.brightness),
      devices_(environment_, computer_, mailbox_, *this, std::move(facts.soundOutput), facts.volumeReport,
               facts.playerVolume),
      desktop_(environment_, computer_, mailbox_, *this),
      speedTest_(strand(), environment_.clock, *environment_.log, mailbox_, *this),
      files_(environment_, computer_, *this), touch_(environment_, computer_, *this),
      pictures_(SessionPictures::Environment{environment_.pictures, environment_.tileStreams,
                                             environment_.bc7FailureCause, environment_.analytics,
                                             environment_.clock, *environment_.log, mailbox_, computer_},
                *this) {}

// The session must already be owned by a shared_ptr, because shared_from_this() throws otherwise;
// that is why the loop cannot be started from the constructor. A second call while the consumer is
// set does nothing.
void DisplaySession::start() {
    if (consumer_) {
        return;
    }
    // The consumer holds the session: a session lives as long as its mailbox is being read.
    consumer_ = spawn([self = shared_from_this()]() -> asio::awaitable<void> { co_await self->consume(); });
}

// Queues the farewell behind the inputs already waiting and returns once it was handled. If the
// mailbox no longer takes inputs there is nothing to wait for, and it returns at once.
asio::awaitable<void> DisplaySession::quit(wire::WireGoodbyeReason reason) {
    AsyncQueue<bool> resumed;
    if (!mailbox_->yield(I::Quit{std::make_shared<QuitCompletion>(resumed.feeder()), mapping::farewell(reason)})) {
        co_return;
    }
    // Closed when the quit was handled, or when the input was dropped with the mailbox.
    [[maybe_unused]] auto end = co_await resumed.next(asio::use_awaitable);
}

// Cancels without awaiting the cancelled tasks. The consumer holds a reference to the session, so
// the session can outlive this call until that coroutine has ended.
void DisplaySession::stop() {
    consumer_.cancel();
    timers_.cancelAll();
    panelWatch_.cancel();
    connections_.stop();
    pictures_.closeStreams();
    for (auto& task : detached_) {
        task.cancel();
    }
    speedTest_.stop();
}

// An input is finished, its effects and settle pass included, before the next is taken, so two
// handlers never interleave. The price is that a handler which waits holds up the inputs behind
// it. The loop ends when the mailbox yields no input.
asio::awaitable<void> DisplaySession::consume() {
    while (auto input = co_await mailbox_->next()) {
        co_await handle(*input);
    }
}

// GCC 12 takes the frame of this large coroutine, which Asio's frame allocator gets from
// `aligned_alloc` and returns with `free`, for one released by a mismatched `operator delete`.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
asio::awaitable<void> DisplaySession::handle(DisplaySessionInput& input) {
    // A table: one entry per alternative the session handles itself, then one per part for the
    // inputs that are that part's alone, so that an input nobody takes does not compile. The
    // visitor is a named local that outlives the step it returns; an entry handled without a wait
    // does its work and returns a finished step.
    const auto visitor = Overloaded{
        // Connections and what the computer says on them.
        [&](I::Adopt& a) { return adopt(a.greeted); },
        [&](const I::Message& m) { return receive(m.message, m.connection, m.arrivedAt); },
        [&](const I::Closed& c) { return connectionClosed(c.connection, c.cause); },
        [&](const I::GreetingStated& g) { return greetingStated(g.connection); },
        [&](const I::TimerFired& t) { return timerFired(t.timer, t.tag); },
        [&](const I::Flooded& f) -> asio::awaitable<void> {
            // A report about a connection that is no longer adopted is ignored. Otherwise the
            // state learns of the end first, so that its effects are performed before the
            // connection is closed here.
            if (isAdopted(f.connection)) {
                log().warning(LogCategory::displaySession, "connection " + f.connection.uuidString() +
                                                               " sends faster than its inputs are handled; closing it");
                co_await reduce(E::ConnectionEnded{f.connection, ConnectionFailure::Kind::protocolViolation});
                close(f.connection, ConnectionCloseReason::protocolViolation);
            }
        },
        [&](const I::Reconnect&) {
            const auto live = state_.liveConnection();
            if (auto* connection = live ? find(*live) : nullptr) {
                connection->connection->close(ConnectionCloseReason::linkChanged);
            }
            return session::done();
        },
        [&](const I::Quit& q) -> asio::awaitable<void> {
            // The order matters to the caller of quit(): the event makes the state issue its
            // effects, the farewells are then waited for, and only after that is the caller
            // resumed.
            quitFarewell_ = q.farewell;
            co_await reduce(E::QuitRequested{q.farewell});
            co_await connections_.farewellsDelivered();
            q.completion->resume();
        },
        // Pictures and the stage.
        [&](const I::PanelChanged& p) {
            panelChanged(p.panel);
            return session::done();
        },
        [&](const I::StandAlonePictureWanted&) {
            if (const auto live = state_.liveConnection()) {
                pictures_.pictureMissed(*live);
            }
            return session::done();
        },
        [&](const I::FirstFrameShownOnStage&) { return restateFacts(); },
        [&](const I::BC7Changed&) { return restateFacts(); },
        // This machine's facts.
        [&](const I::CableChanged& c) -> asio::awaitable<void> {
            // Stored before the event is reduced, so that effects performed during the reduction
            // already see the new cable.
            cable_ = c.cable;
            co_await reduce(E::CableChanged{c.cable});
        },
        [&](const I::Away& a) -> asio::awaitable<void> {
            if (facts_.stepAway(a.away)) {
                co_await devices_.stepAway(a.away);
            }
        },
        [&](const I::DisplayWillSleep& s) -> asio::awaitable<void> {
            // Kept before reducing because the effect that announces the sleep names only the
            // connection; perform() reads the reason from this member.
            sleepReason_ = s.reason;
            co_await reduce(E::DisplayWillSleep{});
        },
        [&](const I::WakeComputer&) {
            requestComputerWake();
            return session::done();
        },
        // Published by the settle pass that follows, for the stage to judge by.
        [&](const I::StandingChanged& s) {
            standing_ = s.standing;
            return session::done();
        },
        // What is a part's alone goes to that part.
        [&]<TakenBy<SessionDevices> Input>(Input& devices) { return devices_.handle(devices); },
        [&]<TakenBy<SessionDesktop> Input>(Input& desktop) { return desktop_.handle(desktop); },
        [&]<TakenBy<SessionPictures> Input>(Input& pictures) { return pictures_.handle(pictures); },
        [&]<TakenBy<SessionFilesAndClipboard> Input>(Input& files) { return files_.handle(files); },
        [&]<TakenBy<SessionMachineFacts> Input>(Input& facts) { return facts_.handle(facts); },
        [&]<TakenBy<SessionSpeedTest> Input>(Input& speedTest) { return speedTest_.handle(speedTest); },
    };
    // An entry that is not a coroutine has done its work by the time the visit returns; a
    // coroutine entry starts only when the step is awaited.
    auto step = std::visit(visitor, input);
    co_await std::move(step);
    // Runs after every handled input, including those that changed nothing, so an entry may simply
    // store a value and leave its publication to this pass.
    co_await settle_.pass();
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Applies one event to the state and performs the effects it asks for, in their order, each
// awaited before the next. The state is already changed when the first effect runs, so perform()
// and its helpers read the outcome of the event, not the situation before it.
asio::awaitable<void> DisplaySession::reduce(const DisplaySessionEvent& event) {
    const bool wasLocked = isComputerLocked(state_);
    const auto effects = state_.reduce(event, clock().now());
    if (isComputerLocked(state_) != wasLocked) {
        log().info(LogCategory::displaySession,
                   "the lock screen of Computer " + computer_.uuidString() + " is " + (wasLocked ? "lifted" : "shown"));
    }
    // An effect that closes a connection does not say why, so the reason is worked out here from
    // the event. The event's own reason takes precedence over the general one: a liveness check
    // that ends the session closes with peerSilent, not sessionEnded, while an event without a
    // reason of its own gives superseded as long as the session goes on.
    ConnectionCloseReason closing =
        state_.isEnded() ? ConnectionCloseReason::sessionEnded : ConnectionCloseReason::superseded;
    if (std::holds_alternative<E::LivenessCheckDue>(event)) {
        closing = ConnectionCloseReason::peerSilent;
    } else if (std::holds_alternative<E::CableChanged>(event)) {
        closing = ConnectionCloseReason::linkChanged;
    } else if (const auto* ended = std::get_if<E::ConnectionEnded>(&event);
               ended && ended->failure.kind() == ConnectionFailure::Kind::protocolViolation) {
        closing = ConnectionCloseReason::protocolViolation;
    }
    for (const auto& effect : effects) {
        co_await perform(effect, closing);
    }
}

// The entries refer to the effect and the reason by reference across their waits. That holds
// because reduce() keeps the effects and awaits each call before going on.
asio::awaitable<void> DisplaySession::perform(const DisplaySessionEffect& effect, ConnectionCloseReason closing) {
    log().record(LogEntry{isRoutine(effect.action) ? LogLevel::trace : LogLevel::debug, LogCategory::displaySession,
                          "performing " + describe(effect.action)});
    const auto visitor = Overloaded{
        [&](const A::Refuse& r) -> asio::awaitable<void> {
            refuse(r.connection);
            co_return;
        },
        [&](const A::CloseConnection& c) -> asio::awaitable<void> {
            close(c.connection, closing);
            co_return;
        },
        [&](const A::ConfigureReceiver& c) -> asio::awaitable<void> {
            pictures_.configureReceiver(c.connection, c.generation);
            co_return;
        },
        [&](const A::ConfirmFrameAccepted& c) -> asio::awaitable<void> {
            confirmFrameAccepted(c.connection, c.generation);
            co_return;
        },
        [&](const A::RequestPicture& r) -> asio::awaitable<void> {
            send(wire::PictureRequest{wire::WirePictureRequestReason::stageResumed}, r.connection);
            co_return;
        },
        [&](const A::SendTimeProbe& p) -> asio::awaitable<void> {
            // Incremented before use, so each probe carries a number different from the one before
            // it; the time is read as the message is built.
            ++nextProbe_; // wraps
            send(wire::TimeProbe{nextProbe_, clock().now().nanoseconds()}, p.connection);
            co_return;
        },
        [&](const A::AnnounceSleep& s) -> asio::awaitable<void> {
            // The reason was stored by the DisplayWillSleep input before the event was reduced.
            connections_.deliverFarewell(wire::SleepNotice{sleepReason_}, s.connection);
            co_return;
        },
        [&](const A::SayGoodbye& g) -> asio::awaitable<void> {
            // The notice is made by the connection's own handshake, so a connection that can no
            // longer be found gets no farewell.
            if (auto* connection = find(g.connection)) {
                connections_.deliverFarewell(connection->handshake->notice(g.farewell), g.connection);
            }
            co_return;
        },
        [&](const A::RememberComputer& r) -> asio::awaitable<void> {
            // Named, not written inside the co_await (GCC 12 destroys such a temporary too early).
            std::function<asio::awaitable<void>()> remember = [records = environment_.peerRecords, peer = r.peer] {
                return records->rememberLastComputer(peer);
            };
            // The board is told only after the store's work has been awaited. The work captures
            // its own share of the store and a copy of the peer, so it needs neither the session
            // nor the effect. The store is never null, since an absent one was replaced at
            // construction.
            co_await awaitOutside(std::move(remember));
            board_->rememberComputer(r.peer);
        },
        [&](const A::FollowComputerWake& w) -> asio::awaitable<void> { co_await followComputerWake(w.cue); },
        [&](const A::ArmTimer& t) -> asio::awaitable<void> {
            // The tag goes with the timer, and timerFired() hands the tag of a firing to the
            // state, which can thereby match it to an arming.
            timers_.arm(t.timer, effect.tag, t.at, strand(), environment_.clock, mailbox_);
            co_return;
        },
        [&](const A::CancelTimer& t) -> asio::awaitable<void> {
            timers_.cancel(t.timer);
            co_return;
        },
        [&](const A::SessionEnded& e) -> asio::awaitable<void> {
            std::function<asio::awaitable<void>()> forget = [activities = activities_, computer = computer_] {
                return activities->forget(computer);
            };
            // The activities forget the computer before the end is recorded, so whatever
            // recordEnd() sets off finds that already done.
            co_await awaitOutside(std::move(forget));
            recordEnd(e.cause);
        },
        [&](const A::LightPanel&) -> asio::awaitable<void> {
            log().info(LogCategory::power,
                       "the wake notice of Computer " + computer_.uuidString() + ": lighting the panel");
            std::function<asio::awaitable<void>()> light = [activities = activities_] { return activities->lightPanel(); };
            co_await awaitOutside(std::move(light));
        },
        [&](const A::RemovePicture&) -> asio::awaitable<void> {
            pictures_.removePicture();
            co_return;
        },
        [&](const A::ResetClockOffset&) -> asio::awaitable<void> {
            resetClockOffset();
            co_return;
        },
    };
    // Every entry here is a coroutine, so the visit only creates the step and nothing is performed
    // until it is awaited.
    auto step = std::visit(visitor, effect.action);
    co_await std::move(step);
}

// Clears the session's own estimate and every part that was given one, with no wait in between, so
// no input is handled while some still use the old offset and others have none.
void DisplaySession::resetClockOffset() {
    clockOffsets_.reset();
    desktop_.resetCursorClock();
    pictures_.updateClockOffset(std::nullopt);
    devices_.clockOffsetChanged(std::nullopt);
}

// Sends the refusal and reports it, but does not close the connection; closing is an effect of its
// own. A connection that is no longer adopted is skipped.
void DisplaySession::refuse(const ConnectionID& connection) {
    const auto* adopted = find(connection);
    if (!adopted) {
        return;
    }
    // Plainness alone is reported as its own analytics event, apart from the incompatibility
    // below; one refusal may yield either, both or neither.
    const bool onlyForBeingPlain = adopted->handshake->refusesOnlyForBeingPlain();
    send(adopted->handshake->incompatibleRefusal(), connection);
    if (onlyForBeingPlain && environment_.analytics) {
        environment_.analytics(AnalyticsEvent::displayRefusedConnection(DisplayRefusalReason::plainRefused));
    }
    // The event has already been reduced, so the notice is the one this refusal led to. Without an
    // incompatibility notice there is no update to report and the method ends here.
    const auto notice = state_.waitingNotice();
    const auto* incompatible = notice ? std::get_if<WaitingScreenNotice::Incompatible>(&notice->value) : nullptr;
    if (!incompatible) {
        return;
    }
    if (environment_.analytics) {
        environment_.analytics(AnalyticsEvent::incompatiblePeer(incompatible->requirement));
    }
    const bool here = incompatible->requirement == UpdateRequirement::thisMachine;
    log().warning(LogCategory::displaySession, "Computer " + computer_.uuidString() + " refused: " +
                                                   (here ? "this machine" : "the Computer") + " needs an update");
}

// Timers other than the liveness check go to the state as they are. The liveness check also needs
// the time the computer was last heard, which the connection keeps and the state is not given
// otherwise.
asio::awaitable<void> DisplaySession::timerFired(DisplaySessionTimer timer, EffectTag tag) {
    if (timer != DisplaySessionTimer::livenessCheck) {
        co_await reduce(E::TimerFired{timer, tag});
        co_return;
    }
    // Without a live connection the present moment stands in, which amounts to no silence at all.
    // With one last heard at 10 s and a check at 13 s, the state receives 10 s and, from reduce(),
    // the current time, and can see 3 s of silence.
    MonotonicInstant lastHeard = clock().now();
    if (const auto live = state_.liveConnection()) {
        if (const auto* connection = find(*live)) {
            lastHeard = connection->lastHeard->current();
        }
    }
    co_await reduce(E::LivenessCheckDue{tag, lastHeard});
}

// Finished tasks are removed only on the next call, so the list may hold some until then; stop()
// cancels whatever it still contains.
void DisplaySession::startDetached(std::function<asio::awaitable<void>()> work) {
    // Work for other actors that the session does not wait for; kept so that it is cancelled with
    // the session, and pruned as it finishes.
    std::erase_if(detached_, [](const Task<void>& task) { return task.isFinished(); });
    detached_.push_back(spawnTask(strand(), std::move(work)));
}

} // namespace ov
