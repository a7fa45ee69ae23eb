#pragma once

#include "core/concurrency/AsyncQueue.h"
#include "core/peer/ConnectionSource.h"
#include "core/wake/PeerIPAddress.h"
#include "ports/connection/PeerConnection.h"

#include <memory>
#include <optional>

namespace ov {

class FrameReceiver;
class SoundReceiver;
class MicrophoneSender;
class CameraSender;
class FilesConnection;
class ClipboardChannel;
class LogSink;
struct PeerIdentityKey;

/// The display role's control connection: the session's other connections arrive on it as
/// streams of their own ports, each buffered without limit until read and finished when the
/// control connection closes. A second connection of a kind held once per session (or a second
/// video stream with the same index) becomes current and closes the older with `superseded`;
/// when the control connection closes, every attached receiver and sender reports the same cause.
class DisplayPeerConnection : public virtual PeerConnection {
public:
    virtual bool isControlSealed() const = 0;
    virtual std::optional<InterfaceMedium> interfaceMedium() const = 0;
    /// An IPv4-mapped IPv6 address is given as IPv4; none when the peer is not a host and port.
    virtual std::optional<PeerIPAddress> peerAddress() const = 0;
    /// The source the remote host counts as in every bound on one host (see `ConnectionSource`).
    virtual std::optional<ConnectionSource> peerSource() const {
        const auto address = peerAddress();
        return address ? std::optional(ConnectionSource::of(*address)) : std::nullopt;
    }
    virtual AsyncQueue<std::shared_ptr<FrameReceiver>>& incomingVideoStreams() = 0;
    virtual AsyncQueue<std::shared_ptr<SoundReceiver>>& incomingSoundConnections() = 0;
    virtual AsyncQueue<std::shared_ptr<MicrophoneSender>>& incomingMicrophoneConnections() = 0;
    virtual AsyncQueue<std::shared_ptr<CameraSender>>& incomingCameraConnections() = 0;
    /// Off closes the current camera connection with `closedByThisDisplay(sessionEnded)` and every new one.
    virtual void admitCameraConnections(bool admitted) = 0;
    virtual AsyncQueue<std::shared_ptr<FilesConnection>>& incomingFilesConnections() = 0;
    /// Admits files connections proving this computer key; none admits none and closes the current one.
    virtual void admitFilesConnections(const std::optional<PeerIdentityKey>& from) = 0;
    virtual AsyncQueue<std::shared_ptr<ClipboardChannel>>& incomingClipboardChannels() = 0;
    /// The computer greeted on this connection and was taken at its word: from now on the listener
    /// counts the session as a computer's, which never gives way to a newcomer's connection, and
    /// what a connection the session's token ties to it makes the display write goes through
    /// `computerLog`, that computer's.
    virtual void markGreeted(std::shared_ptr<LogSink> computerLog) = 0;
};

} // namespace ov
