/*
 * Joins one session's control channel to the places that take its data connections, and ends them
 * together. The factory creates the peer first and the control channel second, because the
 * channel's closure callback has to point back at the peer. Control messages and closes are
 * forwarded to that channel; its closure comes back through the callback and is passed on to the
 * video receivers and every slot with the same cause. Facts about the computer and the link are
 * copied out at construction, so reading them later needs neither the channel nor a lock.
 */
#include "transport/admission/ChannelDisplayPeerConnection.h"


#include "core/identity/FrameSequenceNumber.h" // CameraSender.h uses it without including it
#include "ports/camera/CameraSender.h"
#include "ports/clipboard/ClipboardChannel.h"
#include "ports/files/FilesConnection.h"
#include "ports/frame/FramePath.h"
#include "ports/sound/MicrophonePorts.h"
#include "ports/sound/SoundPorts.h"
#include "transport/channel/ControlChannel.h"
#include "transport/sealing/SealedChannel.h"

namespace ov {

// Complete only in this source file, so other code cannot create the token. The constructor can
// therefore stay public for make_shared while construction still goes through the factory.
struct ChannelDisplayPeerConnection::Private {};

// The port and the closable connection are separate bases of one object, so only a dynamic cast
// can cross between them. It yields null for a connection that lacks the port, and otherwise
// shares ownership with the original pointer.
template <class Port>
ChannelDisplayPeerConnection::Slot<Port> ChannelDisplayPeerConnection::makeSlot(bool isAdmitting) {
    return Slot<Port>(isAdmitting, [](const std::shared_ptr<ClosableConnection>& connection) -> std::shared_ptr<Port> {
        return std::dynamic_pointer_cast<Port>(connection);
    });
}

namespace {
// Points into the argument, so the result is valid only while that protection lives; null for
// every other kind of protection.
const SessionProtection::Records* records(const SessionProtection& protection) {
    return std::get_if<SessionProtection::Records>(&protection.value);
}
// A carrier's session is sealed by the carrier itself: it reports sealed without keys of its own.
bool isCarried(const SessionProtection& protection) {
    return std::holds_alternative<SessionProtection::Carrier>(protection.value);
}
} // namespace

std::shared_ptr<ChannelDisplayPeerConnection> ChannelDisplayPeerConnection::make(
    std::shared_ptr<ByteChannel> channel, const wire::ConnectionPreamble& preamble, wire::ControlChannelReader reader,
    const SessionProtection& protection, std::int64_t readLength, std::shared_ptr<ClockService> clock,
    std::shared_ptr<LogSink> log) {
    // The control channel is still null after this line, so the methods that forward to it may be
    // used only once the factory has returned.
    auto peer = std::make_shared<ChannelDisplayPeerConnection>(Private{}, channel, preamble, protection);
    std::shared_ptr<SealedChannel> sealing;
    // A carried session and a plain one both leave the sealing null; only one with keys of its own
    // gets a sealed channel.
    if (const auto* sealed = records(protection)) {
        sealing = std::make_shared<SealedChannel>(sealed->session.controlKeys, sealed->limits);
    }
    // The peer owns the control channel, so a strong pointer in its callback could keep both alive
    // for good. If the peer is already gone, the closure has nothing left to pass on.
    std::weak_ptr<ChannelDisplayPeerConnection> weak = peer;
    peer->control_ = ControlChannel::make(std::move(channel), std::move(reader), std::move(sealing), readLength,
                                          std::move(clock), std::move(log), [weak](const ConnectionClosureCause& cause) {
                                              if (auto self = weak.lock()) {
                                                  self->controlClosed(cause);
                                              }
                                          });
    return peer;
}

// The mode describes the data connections and the flag the control channel, so they can differ:
// records with sealsData false give plain mode but a sealed control channel. Sound, microphone and
// clipboard admit from the start, while camera and files wait for the session's decision.
ChannelDisplayPeerConnection::ChannelDisplayPeerConnection(Private, const std::shared_ptr<ByteChannel>& channel,
                                                           const wire::ConnectionPreamble& preamble,
                                                           const SessionProtection& protection)
    : sessionToken_(preamble.sessionToken),
      peerVersions_(preamble.versions),
      interface_(channel->interface()),
      interfaceMedium_(channel->interfaceMedium()),
      peerAddress_(channel->peerAddress()),
      peerSource_(channel->peerSource()),
      securityMode_(isCarried(protection) || (records(protection) && records(protection)->session.sealsData)
                        ? ConnectionSecurityMode::sealed
                        : ConnectionSecurityMode::plain),
      isControlSealed_(records(protection) != nullptr || isCarried(protection)),
      sound_(makeSlot<SoundReceiver>(true)),
      microphone_(makeSlot<MicrophoneSender>(true)),
      camera_(makeSlot<CameraSender>(false)),
      files_(makeSlot<FilesConnection>(false)),
      clipboard_(makeSlot<ClipboardChannel>(true)) {}

void ChannelDisplayPeerConnection::start() { control_->start(); }

// A null log keeps the one already stored, but the peer still counts as greeted.
void ChannelDisplayPeerConnection::markGreeted(std::shared_ptr<LogSink> computerLog) {
    if (computerLog) {
        computerLog_.withLock([&](std::shared_ptr<LogSink>& log) { log = std::move(computerLog); });
    }
    greeted_.store(true, std::memory_order_relaxed);
}

AsyncQueue<PeerConnectionEvent>& ChannelDisplayPeerConnection::events() { return control_->events(); }

void ChannelDisplayPeerConnection::send(const wire::ControlMessage& message) { control_->send(message); }

void ChannelDisplayPeerConnection::sendFinal(const wire::ControlMessage& message, Processed processed) {
    control_->sendFinal(message, std::move(processed));
}

void ChannelDisplayPeerConnection::close(ConnectionCloseReason reason) {
    control_->close(ConnectionClosureCause::closedByThisDisplay(reason));
}

bool ChannelDisplayPeerConnection::isControlClosed() const { return control_->isClosed(); }

void ChannelDisplayPeerConnection::closeControl(const ConnectionClosureCause& cause) { control_->close(cause); }

void ChannelDisplayPeerConnection::admitCameraConnections(bool admitted) {
    camera_.setAdmitting(admitted, ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded));
}

void ChannelDisplayPeerConnection::admitFilesConnections(const std::optional<PeerIdentityKey>& from) {
    // The key is stored before the slot starts admitting, so filesKey() already has it when the
    // first connection is admitted. An empty key both clears the stored one and ends admission.
    filesKey_.withLock([&](std::optional<PeerIdentityKey>& key) { key = from; });
    files_.setAdmitting(from.has_value(), ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded));
}

// A new kind of data connection must be closed here too, or it would outlive its control channel.
void ChannelDisplayPeerConnection::controlClosed(const ConnectionClosureCause& cause) {
    receivers_.closeAll(cause);
    sound_.close(cause);
    microphone_.close(cause);
    camera_.close(cause);
    files_.close(cause);
    clipboard_.close(cause);
}

} // namespace ov
