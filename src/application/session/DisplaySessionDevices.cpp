/*
 * Decides what a computer may use on this machine (sound, camera, files, clipboard, desktop
 * control, closing the app, keyboard and mouse, pointer) and connects it to the matching service.
 * Each arriving channel is checked against the handshake and, for some, the stage; a refused one
 * is closed at once, an accepted one is moved into its service. Sound alone is kept here, as one
 * numbered stream whose reports return through the mailbox. Clock estimates reach that stream when
 * it is made and again with each accepted sample.
 */
#include "application/session/DisplaySession.h"

#include "application/devices/KeyboardMouseChannels.h"
#include "application/devices/TouchChannels.h"

#include "ports/camera/CameraSender.h"
#include "ports/clipboard/ClipboardChannel.h"
#include "ports/files/FilesConnection.h"
#include "ports/sound/SoundPorts.h"
#include "ports/stage/StageSurface.h"

namespace ov {

namespace {
namespace I = SessionInputs;
namespace S = session::SoundReports;
using PhaseKind = StagePhase::Kind;

// Gives words for the two reports that end a stream; any other report yields an empty string.
std::string describeSoundFailure(const session::SoundReport& report) {
    if (const auto* failed = std::get_if<S::PlayerFailed>(&report)) {
        return failed->failure;
    }
    if (const auto* ended = std::get_if<S::StreamEnded>(&report)) {
        return ended->cause.description();
    }
    return {};
}
} // namespace

// The strict test: the computer is accepted, this is the live connection, the phase is connected
// or locked, and a surface exists. A locked computer still counts as shown. Camera and the start
// of desktop control depend on it.
bool DisplaySession::isPictureShown(const ConnectionID& connection) const {
    const auto found = connections_.find(connection);
    if (found == connections_.end() || !found->second.handshake->isComputerAccepted()) {
        return false;
    }
    const auto phase = state_.stagePhase();
    return phase && (phase->kind == PhaseKind::connected || phase->kind == PhaseKind::computerLocked) &&
           state_.liveConnection() == connection && surface_ != nullptr;
}

// All must hold at once: this machine offers a camera, the handshake shares it, and the picture is
// on the stage. Off stage the answer is no even if the camera was agreed.
bool DisplaySession::maySeeTheRoom(const ConnectionID& connection) const {
    const auto found = connections_.find(connection);
    return environment_.camera && found != connections_.end() && found->second.handshake->shares().camera &&
           isPictureShown(connection);
}

// Wider than `isPictureShown`: a computer in setup also counts while its live connection is still
// connecting. Files use this test, so they can be served before the first picture.
bool DisplaySession::showsComputer(const ConnectionID& connection) const {
    if (isPictureShown(connection)) {
        return true;
    }
    const auto found = connections_.find(connection);
    if (found == connections_.end()) {
        return false;
    }
    const auto& handshake = *found->second.handshake;
    const auto phase = state_.stagePhase();
    return handshake.isComputerAccepted() && handshake.isComputerInSetup() && state_.liveConnection() == connection &&
           phase && phase->kind == PhaseKind::connecting;
}

// Replaces whatever sound was playing, so a session has at most one stream. A receiver that is
// refused is closed without disturbing the current stream.
void DisplaySession::soundConnectionArrived(std::shared_ptr<SoundReceiver> receiver, const ConnectionID& connection) {
    const auto* adopted = find(connection);
    if (!environment_.sounds || !adopted || !adopted->handshake->isComputerAccepted() ||
        !adopted->handshake->shares().sound) {
        receiver->close();
        return;
    }
    // Has to precede the choice of margin below: ending the old stream stores its margin in
    // `soundMargin_`, which the new stream may then take over.
    endSound();
    const LinkKind link = [&] {
        const auto views = adopted->handshake->linkViews();
        return views ? sessionLink(views->first, views->second) : LinkKind::unknown;
    }();
    // The margin the last stream ended with goes on when its profile is the one for this link.
    SoundPlayoutMargin margin = soundMargin_ && soundMargin_->profile == SoundMarginProfile::forLink(link)
                                    ? *soundMargin_
                                    : SoundPlayoutMargin(link);
    // The number tells streams apart even on the same connection. If stream 4 replaces stream 3, a
    // report of 3 still waiting in the mailbox no longer matches and is dropped.
    const int number = ++nextSoundStream_;
    // The callback keeps the mailbox, not the session, and only posts an input; the report is
    // handled later, in turn with the others.
    auto pipeline = environment_.sounds->make(std::move(receiver), std::move(margin),
                                              [mailbox = mailbox_, connection, number](session::SoundReport report) {
                                                  mailbox->yield(I::SoundPipeline{connection, number, std::move(report)});
                                              });
    // Clock, latency, jitter, volume and pause are all set before `start`, so the first sound
    // already plays under the session's current values.
    pipeline->updateClockOffset(clockOffsets_.estimate());
    pipeline->updatePictureLatency(pictureLatency_);
    pipeline->updateLinkJitter(linkJitter_);
    pipeline->setVolume(playerVolume_);
    if (isSteppedAway_) {
        pipeline->pause(true);
    }
    sound_ = SoundStream{pipeline, connection, number};
    pipeline->start();
    log().info(LogCategory::displaySession, "sound of Computer " + computer_.uuidString() + " plays from " +
                                                connection.uuidString() + " over " + std::string(toToken(link)) +
                                                " as " + std::string(toToken(adopted->handshake->soundCoding())));
}

void DisplaySession::soundPipelineReported(const session::SoundReport& report, int number,
                                           const ConnectionID& connection) {
    // Reports wait in the mailbox, so the stream they speak of may have been ended or replaced by
    // the time they are read.
    if (!sound_ || sound_->number != number || sound_->connection != connection) {
        return;
    }
    const std::string prefix = "sound of Computer " + computer_.uuidString();
    if (std::holds_alternative<S::PlayerFailed>(report)) {
        log().error(LogCategory::displaySession, prefix + " cannot play: " + describeSoundFailure(report));
        // The stream is dropped and the failure recorded before the connections are told, so
        // `tellSound` runs with both already in effect.
        endSound();
        soundPlayerFailed_ = true;
        for (const auto& id : connectionIDs()) {
            tellSound(id);
        }
    } else if (std::holds_alternative<S::StreamEnded>(report)) {
        log().info(LogCategory::displaySession, prefix + " ended: " + describeSoundFailure(report));
        endSound();
    } else {
        // A change of output is only logged; the stream stays in place.
        log().info(LogCategory::displaySession, prefix + " follows a change of this machine's output");
    }
}

// Closing a window also adds it to the session's totals, so each window must be closed once.
// Without a stream, or when the pipeline has no window to give, the totals stay untouched.
std::optional<DisplaySoundStatistics> DisplaySession::closeSoundStatisticsWindow() {
    if (!sound_) {
        return std::nullopt;
    }
    auto window = sound_->pipeline->closeStatisticsWindow();
    if (window) {
        summary_.sound.include(*window);
    }
    return window;
}

void DisplaySession::endSound() {
    if (!sound_) {
        return;
    }
    // Read before the pipeline is stopped and dropped. A pipeline that offers no margin leaves the
    // one from an earlier stream in place.
    if (auto margin = sound_->pipeline->playoutMargin()) {
        soundMargin_ = std::move(margin);
    }
    sound_->pipeline->stop();
    sound_.reset();
}

asio::awaitable<void> DisplaySession::cameraConnectionArrived(std::shared_ptr<CameraSender> sender,
                                                              const ConnectionID& connection) {
    // Judged when the connection's turn comes, not when it was opened: if the picture has left the
    // stage by then, the sender is closed.
    if (!maySeeTheRoom(connection)) {
        sender->close();
        co_return;
    }
    log().info(LogCategory::displaySession, "Computer " + computer_.uuidString() + " streams the camera on " +
                                                connection.uuidString());
    co_await environment_.camera->listen(std::move(sender), computer_);
}

asio::awaitable<void> DisplaySession::filesConnectionArrived(std::shared_ptr<FilesConnection> files,
                                                             const ConnectionID& connection) {
    const auto* adopted = find(connection);
    // Empty for an unknown connection as well as for a computer that has not yet given its facts,
    // so one test below covers both. It is a local copy and outlives the wait that follows.
    const auto facts = adopted ? adopted->handshake->computer() : std::nullopt;
    if (!environment_.files || !facts || !showsComputer(connection)) {
        files->close();
        co_return;
    }
    log().info(LogCategory::displaySession, "Computer " + computer_.uuidString() +
                                                " opened its files connection on " + connection.uuidString());
    co_await environment_.files->serve(std::move(files), facts->peer);
}

asio::awaitable<void> DisplaySession::clipboardChannelArrived(std::shared_ptr<ClipboardChannel> channel,
                                                              const ConnectionID& connection) {
    const auto* adopted = find(connection);
    const auto facts = adopted ? adopted->handshake->computer() : std::nullopt;
    // Unlike files, the clipboard does not depend on the stage: an accepted computer that shares
    // it is served even while another is shown. `facts` being set implies `adopted` is not null,
    // which the later tests rely on.
    if (!environment_.clipboard || !facts || !adopted->handshake->isComputerAccepted() ||
        !adopted->handshake->shares().clipboard) {
        channel->close();
        co_return;
    }
    co_await environment_.clipboard->serve(std::move(channel), facts->peer);
}

void DisplaySession::tellFiles(const ConnectionID& connection) {
    auto* adopted = find(connection);
    if (!environment_.files || !adopted) {
        return;
    }
    // The handshake may have no statement to make, and then nothing is sent.
    if (const auto statement = adopted->handshake->filesStatement(environment_.files->sharing())) {
        sendStatement(*statement, connection);
    }
}

// Brings each connection's admission of files in line with the stage. A key is passed when the
// computer comes on, and none when it leaves, which withdraws the admission.
void DisplaySession::admitFilesOnStage() {
    for (auto& [id, connection] : connections_) {
        const auto key = environment_.files && showsComputer(id) ? connection.handshake->computerFilesKey()
                                                                 : std::nullopt;
        // Compares only whether a key is present, so repeated calls with an unchanged stage do
        // nothing. With `admitsFiles` false and a key present, the connection is told once and the
        // next pass finds both true.
        if (key.has_value() != connection.admitsFiles) {
            connection.admitsFiles = key.has_value();
            connection.connection->admitFilesConnections(key);
        }
    }
}

asio::awaitable<void> DisplaySession::desktopControlRequested(bool active, const ConnectionID& connection) {
    const auto hub = environment_.desktopControl;
    const auto* adopted = find(connection);
    // `state_.computer` is required because its name is handed to the hub below.
    if (!hub || !adopted || !adopted->handshake->isComputerAccepted() || !state_.computer) {
        co_return;
    }
    // Only a computer whose picture is shown, over a sealed control connection, may start to
    // control this machine's desktop: input posted here must not come from a path anyone on the
    // network could have written into.
    if (active && (!isPictureShown(connection) || !adopted->connection->isControlSealed())) {
        send(wire::DesktopControlState(wire::WireDesktopControlState::off), connection);
        co_return;
    }
    // Stays true once a start got this far; a later stop does not clear it.
    asksDesktopControl_ = asksDesktopControl_ || active;
    // Named, not a temporary of the awaited call: GCC 12 destroys such temporaries twice.
    std::function<void(DesktopControlStatus)> tell = [mailbox = mailbox_, connection](DesktopControlStatus status) {
        mailbox->yield(I::DesktopControl{connection, status});
    };
    // The computer is known by the identity key it named inside the sealed connection; the hub
    // lets only a key the user approved control this machine.
    const auto key = adopted->connection->isControlSealed() ? adopted->handshake->computerIdentityKey() : std::nullopt;
    // The hub reports through `tell`, which posts each status to the mailbox, so it is handled as
    // a separate input rather than inside this call.
    co_await hub->request(active, computer_, state_.computer->name, connection, key, isScreenLocked_, tell);
}

asio::awaitable<void> DisplaySession::appCloseRequested(const ConnectionID& connection) {
    const auto* adopted = find(connection);
    if (!environment_.closeApp || !adopted || !adopted->handshake->isComputerAccepted() ||
        !adopted->handshake->shares().closeApp) {
        co_return;
    }
    // Logged before the wait, so the line is written even if `closeApp` does not return.
    log().info(LogCategory::displaySession, "Computer " + computer_.uuidString() + " closes this app on " +
                                                connection.uuidString());
    co_await environment_.closeApp();
}

void DisplaySession::routeKeyboardMouse() {
    const auto& channels = environment_.keyboardMouse;
    if (!channels) {
        return;
    }
    // Left null without a live connection, or when the computer is not accepted or does not share
    // keyboard and mouse. `update` is called all the same, so the channels learn that this
    // computer has no peer now.
    std::shared_ptr<DisplayPeerConnection> peer;
    bool takesCapsLockKey = false;
    if (const auto live = state_.liveConnection()) {
        if (const auto* adopted = find(*live)) {
            const auto& handshake = *adopted->handshake;
            if (handshake.isComputerAccepted() && handshake.shares().keyboardMouse) {
                peer = adopted->connection;
            }
            takesCapsLockKey = handshake.computerTakesCapsLockKey();
        }
    }
    // The book withdraws the channel of a connection that is not sealed: this machine's keys never
    // travel in plain.
    channels->update(computer_, std::move(peer), takesCapsLockKey, clockOffsets_.estimate());
}

void DisplaySession::keyboardMouseStated(KeyboardMouseStatus status, const ConnectionID& connection) {
    // A status from a connection that is no longer live says nothing about the current route and
    // is ignored.
    if (state_.liveConnection() != connection || !environment_.keyboardMouse) {
        return;
    }
    // The route is refreshed before the status is recorded, and the session's status is published
    // last, so it reflects both.
    routeKeyboardMouse();
    environment_.keyboardMouse->stated(status, computer_);
    publish();
}

void DisplaySession::movePointer(const session::Reading::CursorMoved& cursor, const ConnectionID& connection,
                                 MonotonicInstant arrivedAt) {
    auto* adopted = find(connection);
    if (!adopted || state_.liveConnection() != connection) {
        return;
    }
    // Positions overtaken by a newer one, or repeated, are never played.
    if (adopted->cursorSequence && *adopted->cursorSequence >= cursor.sequence) {
        return;
    }
    adopted->cursorSequence = cursor.sequence;
    // Combines the computer's sampling time, the arrival time here and the current offset
    // estimate, so the cursor can be placed in this machine's time.
    const CursorSample sample = cursorClock_.sample(cursor.presence, cursor.sampledAt, arrivedAt, clockOffsets_.estimate());
    if (surface_) {
        surface_->cursorPresenter().updatePresence(sample);
    }
    // Recorded even without a surface, so the pictures know the cursor before one is opened.
    pictures_.recordCursor(connection, sample);
    // Visibility is tested before `point()` is dereferenced, as a hidden cursor has no position to
    // pass on.
    if (environment_.device != DeviceKind::computer && environment_.touch && cursor.presence.isVisible()) {
        environment_.touch->pointerMoved(*cursor.presence.point(), computer_);
    }
}

void DisplaySession::adoptClockSample(const ClockSample& sample) {
    if (!clockOffsets_.add(sample)) {
        return;
    }
    const auto estimate = clockOffsets_.estimate();
    pictures_.updateClockOffset(estimate);
    // Without a stream nothing is lost: the next one is given the current estimate when it is
    // made.
    if (sound_) {
        sound_->pipeline->updateClockOffset(estimate);
    }
}

} // namespace ov
