#pragma once

#include "core/concurrency/LockedValue.h"
#include "ports/listener/DisplayPeerConnection.h"
#include "transport/admission/IncomingConnectionSlot.h"
#include "transport/admission/SealedAdmission.h"
#include "transport/admission/SessionPeer.h"
#include "transport/channel/ClosableConnection.h"
#include "transport/media/ChannelFrameReceiver.h"
#include "wire/control/ControlChannelReader.h"

#include <array>
#include <atomic>
#include <memory>

namespace ov {

class ByteChannel;
class ClockService;
class ControlChannel;
class LogSink;

/// The display's side of one session with one computer: its control channel and one place per kind
/// of data connection, handed to the session as streams. Holds no policy: the session decides when
/// cameras and files are admitted. When the control channel closes, for whatever reason, every data
/// connection closes with the same cause and every stream ends.
class ChannelDisplayPeerConnection final : public DisplayPeerConnection,
                                           public SessionPeer,
                                           public std::enable_shared_from_this<ChannelDisplayPeerConnection> {
public:
    /// Builds the control channel over `channel` (already past its preamble, which `reader` consumed);
    /// reading starts with `start()`.
    static std::shared_ptr<ChannelDisplayPeerConnection> make(std::shared_ptr<ByteChannel> channel,
                                                              const wire::ConnectionPreamble& preamble,
                                                              wire::ControlChannelReader reader,
                                                              const SessionProtection& protection, std::int64_t readLength,
                                                              std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log);

    void start();

    // PeerConnection
    wire::SessionToken sessionToken() const override { return sessionToken_; }
    wire::ProtocolVersions peerVersions() const override { return peerVersions_; }
    std::optional<NetworkInterfaceID> interface() const override { return interface_; }
    ConnectionSecurityMode securityMode() const override { return securityMode_; }
    AsyncQueue<PeerConnectionEvent>& events() override;
    void send(const wire::ControlMessage& message) override;
    void sendFinal(const wire::ControlMessage& message, Processed processed) override;
    void close(ConnectionCloseReason reason) override;

    // DisplayPeerConnection
    bool isControlSealed() const override { return isControlSealed_; }
    std::optional<InterfaceMedium> interfaceMedium() const override { return interfaceMedium_; }
    std::optional<PeerIPAddress> peerAddress() const override { return peerAddress_; }
    std::optional<ConnectionSource> peerSource() const override { return peerSource_; }
    AsyncQueue<std::shared_ptr<FrameReceiver>>& incomingVideoStreams() override { return receivers_.stream(); }
    AsyncQueue<std::shared_ptr<SoundReceiver>>& incomingSoundConnections() override { return sound_.stream(); }
    AsyncQueue<std::shared_ptr<MicrophoneSender>>& incomingMicrophoneConnections() override { return microphone_.stream(); }
    AsyncQueue<std::shared_ptr<CameraSender>>& incomingCameraConnections() override { return camera_.stream(); }
    void admitCameraConnections(bool admitted) override;
    AsyncQueue<std::shared_ptr<FilesConnection>>& incomingFilesConnections() override { return files_.stream(); }
    void admitFilesConnections(const std::optional<PeerIdentityKey>& from) override;
    AsyncQueue<std::shared_ptr<ClipboardChannel>>& incomingClipboardChannels() override { return clipboard_.stream(); }
    void markGreeted(std::shared_ptr<LogSink> computerLog) override;

    // SessionPeer
    bool isControlClosed() const override;
    bool hasGreeted() const override { return greeted_.load(std::memory_order_relaxed); }
    void closeControl(const ConnectionClosureCause& cause) override;
    bool admitsFilesConnection() const override { return files_.isAdmitting(); }
    std::optional<PeerIdentityKey> filesKey() const override { return filesKey_.current(); }

    /// The slots the router attaches data connections to. Each takes a connection that is also the
    /// slot's port; false when the slot is closed or not admitting (the caller then closes it).
    bool adoptVideoStream(const std::shared_ptr<IncomingVideoStream>& receiver) { return receivers_.adopt(receiver); }
    bool adoptSound(const std::shared_ptr<ClosableConnection>& connection) { return sound_.adopt(connection); }
    bool adoptMicrophone(const std::shared_ptr<ClosableConnection>& connection) { return microphone_.adopt(connection); }
    bool adoptCamera(const std::shared_ptr<ClosableConnection>& connection) { return camera_.adopt(connection); }
    bool adoptFiles(const std::shared_ptr<ClosableConnection>& connection) { return files_.adopt(connection); }
    bool adoptClipboard(const std::shared_ptr<ClosableConnection>& connection) { return clipboard_.adopt(connection); }
    bool admitsCameraConnection() const { return camera_.isAdmitting(); }
    /// The log of the computer that greeted on this connection; none before it greeted.
    std::shared_ptr<LogSink> computerLog() const {
        return computerLog_.withLock([](const std::shared_ptr<LogSink>& log) { return log; });
    }

    struct Private;
    ChannelDisplayPeerConnection(Private, const std::shared_ptr<ByteChannel>& channel, const wire::ConnectionPreamble& preamble,
                                 const SessionProtection& protection);

private:
    template <class Port>
    using Slot = IncomingConnectionSlot<ClosableConnection, Port>;
    template <class Port>
    static Slot<Port> makeSlot(bool isAdmitting);

    void controlClosed(const ConnectionClosureCause& cause);

    const wire::SessionToken sessionToken_;
    const wire::ProtocolVersions peerVersions_;
    const std::optional<NetworkInterfaceID> interface_;
    const std::optional<InterfaceMedium> interfaceMedium_;
    const std::optional<PeerIPAddress> peerAddress_;
    const std::optional<ConnectionSource> peerSource_;
    const ConnectionSecurityMode securityMode_;
    const bool isControlSealed_;
    std::shared_ptr<ControlChannel> control_;

    FrameReceiverSet receivers_;
    Slot<SoundReceiver> sound_;
    Slot<MicrophoneSender> microphone_;
    Slot<CameraSender> camera_;
    Slot<FilesConnection> files_;
    Slot<ClipboardChannel> clipboard_;
    LockedValue<std::optional<PeerIdentityKey>> filesKey_{std::nullopt};
    std::atomic<bool> greeted_{false};
    LockedValue<std::shared_ptr<LogSink>> computerLog_{nullptr};
};

} // namespace ov
