#include "application/session/DisplaySession.h"

#include "application/handshake/InputMapping.h"
#include "core/analytics/AnalyticsEvent.h"
#include "core/common/EnumTokens.h"
#include "ports/sound/SoundPorts.h"
#include "ports/stage/StageSurface.h"
#include "ports/store/PeerRecordStore.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/use_awaitable.hpp>

namespace ov {

namespace {
namespace I = SessionInputs;
namespace A = SessionActions;
namespace E = SessionEvents;

bool isComputerLocked(const DisplaySessionState& state) {
    const auto phase = state.stagePhase();
    return phase && phase->kind == StagePhase::Kind::computerLocked;
}
} // namespace

void DisplaySessionConnection::cancelIntakes() {
    intake.cancel();
    soundIntake.cancel();
    microphoneIntake.cancel();
    cameraIntake.cancel();
    filesIntake.cancel();
    clipboardIntake.cancel();
}

DisplaySession::DisplaySession(const asio::any_io_executor& executor, InstallationID computer,
                               DisplaySessionEnvironment environment, std::shared_ptr<SessionStageBoard> board,
                               std::shared_ptr<SessionPowerActivities> activities, DisplaySessionFacts facts,
                               BecameDormant becameDormant)
    : Actor(executor),
      computer_(computer),
      mailbox_(std::make_shared<DisplaySessionMailbox>()),
      environment_(std::move(environment)),
      board_(std::move(board)),
      activities_(std::move(activities)),
      becameDormant_(std::move(becameDormant)),
      state_(environment_.build, environment_.device, facts.cable, environment_.computerWake != nullptr),
      cable_(std::move(facts.cable)),
      brightness_(facts.brightness),
      soundOutput_(std::move(facts.soundOutput)),
      volumeReport_(facts.volumeReport),
      playerVolume_(facts.playerVolume) {}

void DisplaySession::start() {
    if (consumer_) {
        return;
    }
    // The consumer holds the session: a session lives as long as its mailbox is being read.
    consumer_ = spawn([self = shared_from_this()]() -> asio::awaitable<void> { co_await self->consume(); });
}

asio::awaitable<void> DisplaySession::quit(wire::WireGoodbyeReason reason) {
    AsyncQueue<bool> resumed;
    if (!mailbox_->yield(I::Quit{std::make_shared<QuitCompletion>(resumed.feeder()), mapping::farewell(reason)})) {
        co_return;
    }
    // Closed when the quit was handled, or when the input was dropped with the mailbox.
    [[maybe_unused]] auto end = co_await resumed.next(asio::use_awaitable);
}

void DisplaySession::stop() {
    consumer_.cancel();
    timers_.cancelAll();
    panelWatch_.cancel();
    for (auto& [id, connection] : connections_) {
        connection.cancelIntakes();
        // A stream and its receiver hold each other until the stream lets go.
        for (auto& [index, stream] : connection.streams) {
            if (auto receiver = stream->close()) {
                receiver->close();
            }
        }
    }
    for (auto& [id, closing] : farewellClosures_) {
        closing.cancel();
    }
    for (auto& task : detached_) {
        task.cancel();
    }
    if (speedTest_) {
        speedTest_->overdue.cancel();
    }
}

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
    if (auto* adopt = std::get_if<I::Adopt>(&input)) {
        co_await this->adopt(adopt->greeted);
    } else if (const auto* m = std::get_if<I::Message>(&input)) {
        co_await receive(m->message, m->connection, m->arrivedAt);
    } else if (const auto* c = std::get_if<I::Closed>(&input)) {
        co_await connectionClosed(c->connection, c->cause);
    } else if (auto* v = std::get_if<I::VideoStream>(&input)) {
        streamArrived(std::move(v->receiver), v->connection);
    } else if (auto* p = std::get_if<I::Pipeline>(&input)) {
        co_await pipelineReported(p->report, p->pipeline, p->connection);
    } else if (const auto* p = std::get_if<I::PictureMissed>(&input)) {
        pictureMissed(p->connection);
    } else if (const auto* t = std::get_if<I::TimerFired>(&input)) {
        co_await timerFired(t->timer, t->tag);
    } else if (const auto* p = std::get_if<I::PanelChanged>(&input)) {
        panelChanged(p->panel);
    } else if (const auto* g = std::get_if<I::GreetingStated>(&input)) {
        co_await greetingStated(g->connection);
    } else if (const auto* c = std::get_if<I::CableChanged>(&input)) {
        cable_ = c->cable;
        co_await reduce(E::CableChanged{c->cable});
    } else if (const auto* l = std::get_if<I::LockChanged>(&input)) {
        lockChanged(l->locked);
    } else if (const auto* b = std::get_if<I::BrightnessChanged>(&input)) {
        brightnessChanged(b->brightness);
    } else if (auto* m = std::get_if<I::MicrophoneConnection>(&input)) {
        co_await microphoneConnectionArrived(std::move(m->sender), m->connection);
    } else if (auto* s = std::get_if<I::SoundConnection>(&input)) {
        // Sound the device-wide switch turned off is never played.
        if (soundConsented()) {
            soundConnectionArrived(std::move(s->receiver), s->connection);
        } else {
            s->receiver->close();
        }
    } else if (const auto* s = std::get_if<I::SoundPipeline>(&input)) {
        soundPipelineReported(s->report, s->stream, s->connection);
    } else if (auto* c = std::get_if<I::Camera>(&input)) {
        co_await cameraConnectionArrived(std::move(c->sender), c->connection);
    } else if (auto* f = std::get_if<I::Files>(&input)) {
        co_await filesConnectionArrived(std::move(f->files), f->connection);
    } else if (auto* c = std::get_if<I::ClipboardChannel>(&input)) {
        co_await clipboardChannelArrived(std::move(c->channel), c->connection);
    } else if (const auto* o = std::get_if<I::SoundOutputChanged>(&input)) {
        soundOutputChanged(o->output);
    } else if (const auto* v = std::get_if<I::SoundVolumeChanged>(&input)) {
        soundVolumeChanged(v->report, v->player);
    } else if (std::get_if<I::FilesSharingChanged>(&input)) {
        for (const auto& id : connectionIDs()) {
            tellFiles(id);
        }
    } else if (std::get_if<I::MicrophoneChanged>(&input)) {
        // The hub's availability now is told, whatever the input carried.
        for (const auto& id : connectionIDs()) {
            tellMicrophone(id);
        }
    } else if (std::get_if<I::CameraAvailabilityChanged>(&input)) {
        for (const auto& id : connectionIDs()) {
            tellCamera(id);
        }
    } else if (std::get_if<I::PlacementChanged>(&input)) {
        for (const auto& id : connectionIDs()) {
            tellPlacement(id);
        }
    } else if (std::get_if<I::SoundConsentChanged>(&input)) {
        soundConsentChanged();
    } else if (const auto* w = std::get_if<I::WakeAddressesChanged>(&input)) {
        for (const auto& id : connectionIDs()) {
            tellWakeAddresses(w->addresses, id);
        }
    } else if (const auto* a = std::get_if<I::Away>(&input)) {
        co_await stepAway(a->away);
    } else if (const auto* s = std::get_if<I::DisplayWillSleep>(&input)) {
        sleepReason_ = s->reason;
        co_await reduce(E::DisplayWillSleep{});
    } else if (const auto* d = std::get_if<I::DesktopControl>(&input)) {
        if (isAdopted(d->connection)) {
            const auto end = d->status.ended ? std::optional(static_cast<wire::WireDesktopControlEnd>(*d->status.ended))
                                             : std::nullopt;
            send(wire::DesktopControlState(static_cast<wire::WireDesktopControlState>(d->status.kind), end),
                 d->connection);
        }
    } else if (const auto* j = std::get_if<I::LinkJitterChanged>(&input)) {
        linkJitter_ = j->jitter;
        if (sound_) {
            sound_->pipeline->updateLinkJitter(j->jitter);
        }
    } else if (auto* q = std::get_if<I::Quit>(&input)) {
        co_await reduce(E::QuitRequested{q->farewell});
        co_await farewellsDelivered();
        q->completion->resume();
    } else if (std::get_if<I::StandAlonePictureWanted>(&input)) {
        if (const auto live = state_.liveConnection()) {
            pictureMissed(*live);
        }
    } else if (std::get_if<I::FirstFrameShownOnStage>(&input) || std::get_if<I::BC7Changed>(&input)) {
        for (const auto& id : connectionIDs()) {
            stateFacts(id);
        }
    } else if (std::get_if<I::Reconnect>(&input)) {
        if (const auto live = state_.liveConnection()) {
            if (auto* connection = find(*live)) {
                connection->connection->close(ConnectionCloseReason::linkChanged);
            }
        }
    } else if (std::get_if<I::WakeComputer>(&input)) {
        requestComputerWake();
    } else if (const auto* b = std::get_if<I::Bursts>(&input)) {
        burstsReported(b->connection, b->event);
    } else if (const auto* o = std::get_if<I::BurstStreamOverdue>(&input)) {
        burstStreamOverdue(o->connection, o->test);
    } else if (const auto* f = std::get_if<I::Flooded>(&input)) {
        if (isAdopted(f->connection)) {
            log().warning(LogCategory::displaySession,
                          "connection " + f->connection.uuidString() +
                              " sends faster than its inputs are handled; closing it");
            co_await reduce(E::ConnectionEnded{f->connection, ConnectionFailure::Kind::protocolViolation});
            close(f->connection, ConnectionCloseReason::protocolViolation);
        }
    }
    co_await settle();
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

asio::awaitable<void> DisplaySession::reduce(const DisplaySessionEvent& event) {
    const bool wasLocked = isComputerLocked(state_);
    const auto effects = state_.reduce(event, clock().now());
    if (isComputerLocked(state_) != wasLocked) {
        log().info(LogCategory::displaySession, "the lock screen of Computer " + computer_.uuidString() + " is " +
                                                    (wasLocked ? "lifted" : "shown"));
    }
    ConnectionCloseReason closing = state_.isEnded() ? ConnectionCloseReason::sessionEnded
                                                     : ConnectionCloseReason::superseded;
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

asio::awaitable<void> DisplaySession::perform(const DisplaySessionEffect& effect, ConnectionCloseReason closing) {
    log().debug(LogCategory::displaySession, "performing " + describe(effect.action));
    const auto& action = effect.action;
    if (const auto* refuse = std::get_if<A::Refuse>(&action)) {
        this->refuse(refuse->connection);
    } else if (const auto* c = std::get_if<A::CloseConnection>(&action)) {
        close(c->connection, closing);
    } else if (const auto* c = std::get_if<A::ConfigureReceiver>(&action)) {
        configureReceiver(c->connection, c->generation);
    } else if (const auto* c = std::get_if<A::ConfirmFrameAccepted>(&action)) {
        confirmFrameAccepted(c->connection, c->generation);
    } else if (const auto* r = std::get_if<A::RequestPicture>(&action)) {
        send(wire::PictureRequest{wire::WirePictureRequestReason::stageResumed}, r->connection);
    } else if (const auto* p = std::get_if<A::SendTimeProbe>(&action)) {
        ++nextProbe_;  // wraps
        send(wire::TimeProbe{nextProbe_, clock().now().nanoseconds()}, p->connection);
    } else if (const auto* s = std::get_if<A::AnnounceSleep>(&action)) {
        deliverFarewell(wire::SleepNotice{sleepReason_}, s->connection);
    } else if (const auto* g = std::get_if<A::SayGoodbye>(&action)) {
        if (auto* connection = find(g->connection)) {
            deliverFarewell(connection->handshake->notice(g->farewell), g->connection);
        }
    } else if (const auto* r = std::get_if<A::RememberComputer>(&action)) {
        if (environment_.peerRecords) {
            co_await environment_.peerRecords->rememberLastComputer(r->peer);
        }
        board_->rememberComputer(r->peer);
    } else if (const auto* w = std::get_if<A::FollowComputerWake>(&action)) {
        co_await followComputerWake(w->cue);
    } else if (const auto* t = std::get_if<A::ArmTimer>(&action)) {
        timers_.arm(t->timer, effect.tag, t->at, strand(), environment_.clock, mailbox_);
    } else if (const auto* t = std::get_if<A::CancelTimer>(&action)) {
        timers_.cancel(t->timer);
    } else if (const auto* e = std::get_if<A::SessionEnded>(&action)) {
        co_await activities_->forget(computer_);
        recordEnd(e->cause);
    } else if (std::holds_alternative<A::LightPanel>(action)) {
        log().info(LogCategory::power,
                   "the wake notice of Computer " + computer_.uuidString() + ": lighting the panel");
        co_await activities_->lightPanel();
    } else if (std::holds_alternative<A::RemovePicture>(action)) {
        removePicture();
    } else if (std::holds_alternative<A::ResetClockOffset>(action)) {
        clockOffsets_.reset();
        cursorClock_ = CursorClockMapping();
        for (auto& [id, connection] : connections_) {
            if (connection.picture) {
                connection.picture->pipeline->updateClockOffset(std::nullopt);
            }
        }
        if (sound_) {
            sound_->pipeline->updateClockOffset(std::nullopt);
        }
    }
}

void DisplaySession::refuse(const ConnectionID& connection) {
    const auto* adopted = find(connection);
    if (!adopted) {
        return;
    }
    const bool onlyForBeingPlain = adopted->handshake->refusesOnlyForBeingPlain();
    send(adopted->handshake->incompatibleRefusal(), connection);
    if (onlyForBeingPlain && environment_.analytics) {
        environment_.analytics(AnalyticsEvent::displayRefusedConnection(DisplayRefusalReason::plainRefused));
    }
    const auto notice = state_.waitingNotice();
    const auto* incompatible = notice ? std::get_if<WaitingScreenNotice::Incompatible>(&notice->value) : nullptr;
    if (!incompatible) {
        return;
    }
    if (environment_.analytics) {
        environment_.analytics(AnalyticsEvent::incompatiblePeer(incompatible->requirement));
    }
    const bool here = incompatible->requirement == UpdateRequirement::thisMac;
    log().warning(LogCategory::displaySession, "Computer " + computer_.uuidString() + " refused: " +
                                                   (here ? "this machine" : "the Computer") + " needs an update");
}

asio::awaitable<void> DisplaySession::timerFired(DisplaySessionTimer timer, EffectTag tag) {
    if (timer != DisplaySessionTimer::livenessCheck) {
        co_await reduce(E::TimerFired{timer, tag});
        co_return;
    }
    MonotonicInstant lastHeard = clock().now();
    if (const auto live = state_.liveConnection()) {
        if (const auto* connection = find(*live)) {
            lastHeard = connection->lastHeard->current();
        }
    }
    co_await reduce(E::LivenessCheckDue{tag, lastHeard});
}

DisplaySessionConnection* DisplaySession::find(const ConnectionID& connection) {
    const auto found = connections_.find(connection);
    return found == connections_.end() ? nullptr : &found->second;
}

std::vector<ConnectionID> DisplaySession::connectionIDs() const {
    std::vector<ConnectionID> ids;
    ids.reserve(connections_.size());
    for (const auto& [id, connection] : connections_) {
        ids.push_back(id);
    }
    return ids;
}

void DisplaySession::startDetached(std::function<asio::awaitable<void>()> work) {
    // Work for other actors that the session does not wait for; kept so that it is cancelled with
    // the session, and pruned as it finishes.
    std::erase_if(detached_, [](const Task<void>& task) { return task.isFinished(); });
    detached_.push_back(spawnTask(strand(), std::move(work)));
}

} // namespace ov
