#pragma once

#include "ports/identity/ConnectionIdentity.h"
#include "ports/listener/DisplayPeerConnection.h"
#include "ports/testing/FakePeerConnection.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace ov::testing {

/// A display-role control connection driven by the test, which plays the transport: the session's
/// other connections "arrive" on it. It keeps the port's promises: a second connection of a kind
/// held once per session (or a second video stream with an index in use) becomes current and ends
/// the older with `closedByThisDisplay(superseded)`; camera and files connections arrive only while
/// admitted (neither is admitted at first); when the control connection closes, every attached
/// channel ends with the same cause and every incoming stream finishes.
///
/// A channel is attached together with the way to end it with a cause; the `arrive` overloads for
/// the fakes of this kit supply it.
class FakeDisplayPeerConnection final : public FakePeerConnection, public DisplayPeerConnection {
public:
    using Ender = std::function<void(const ConnectionClosureCause&)>;

    struct DisplayFacts {
        bool isControlSealed = false;
        std::optional<InterfaceMedium> interfaceMedium;
        std::optional<PeerIPAddress> peerAddress;
        /// The interface a link-local `peerAddress` came in on.
        std::uint32_t scopeId = 0;
    };

    FakeDisplayPeerConnection(asio::any_io_executor queue, Facts facts, DisplayFacts displayFacts);
    FakeDisplayPeerConnection(asio::any_io_executor queue, Facts facts);

    bool isControlSealed() const override { return displayFacts_.isControlSealed; }
    std::optional<InterfaceMedium> interfaceMedium() const override { return displayFacts_.interfaceMedium; }
    std::optional<PeerIPAddress> peerAddress() const override { return displayFacts_.peerAddress; }
    std::optional<ConnectionSource> peerSource() const override {
        return displayFacts_.peerAddress
                   ? std::optional(ConnectionSource::of(*displayFacts_.peerAddress, displayFacts_.scopeId))
                   : std::nullopt;
    }
    AsyncQueue<std::shared_ptr<FrameReceiver>>& incomingVideoStreams() override { return videoStreams_; }
    AsyncQueue<std::shared_ptr<SoundReceiver>>& incomingSoundConnections() override { return soundConnections_; }
    AsyncQueue<std::shared_ptr<MicrophoneSender>>& incomingMicrophoneConnections() override { return microphoneConnections_; }
    AsyncQueue<std::shared_ptr<CameraSender>>& incomingCameraConnections() override { return cameraConnections_; }
    void admitCameraConnections(bool admitted) override;
    AsyncQueue<std::shared_ptr<FilesConnection>>& incomingFilesConnections() override { return filesConnections_; }
    void admitFilesConnections(const std::optional<PeerIdentityKey>& from) override;
    AsyncQueue<std::shared_ptr<ClipboardChannel>>& incomingClipboardChannels() override { return clipboardChannels_; }
    void markGreeted(std::shared_ptr<LogSink>) override { greeted_ = true; }
    /// Whether the registry took the computer's greeting on this connection.
    bool isMarkedGreeted() const { return greeted_; }

    // The transport's side. Each returns whether the connection was handed out; one that is not
    // (the control connection has closed, or the kind is not admitted) is ended at once.
    bool arriveVideoStream(std::shared_ptr<FrameReceiver> receiver, Ender end);
    bool arriveSoundConnection(std::shared_ptr<SoundReceiver> receiver, Ender end);
    bool arriveMicrophoneConnection(std::shared_ptr<MicrophoneSender> sender, Ender end);
    bool arriveCameraConnection(std::shared_ptr<CameraSender> sender, Ender end);
    /// Admitted only when the key it proved is the admitted computer key.
    bool arriveFilesConnection(std::shared_ptr<FilesConnection> connection, Ender end);
    bool arriveClipboardChannel(std::shared_ptr<ClipboardChannel> channel, Ender end);

    /// How to end one of this kit's fakes with a cause.
    template <class Fake>
    static Ender enderOf(const std::shared_ptr<Fake>& fake) {
        return [fake](const ConnectionClosureCause& cause) {
            if constexpr (requires { fake->end(cause); }) {
                fake->end(cause);
            } else {
                fake->closeWith(cause);
            }
        };
    }

protected:
    void didClose(const ConnectionClosureCause& cause) override;

private:
    enum class Kind { sound, microphone, camera, files, clipboard };
    /// Makes `end` the current connection of its slot and pushes the port; false (ending it) when closed.
    template <class Port>
    bool attach(std::optional<Kind> kind, std::optional<std::uint8_t> videoIndex, AsyncQueue<std::shared_ptr<Port>>& stream,
                std::shared_ptr<Port> port, Ender end);

    DisplayFacts displayFacts_;
    AsyncQueue<std::shared_ptr<FrameReceiver>> videoStreams_;
    AsyncQueue<std::shared_ptr<SoundReceiver>> soundConnections_;
    AsyncQueue<std::shared_ptr<MicrophoneSender>> microphoneConnections_;
    AsyncQueue<std::shared_ptr<CameraSender>> cameraConnections_;
    AsyncQueue<std::shared_ptr<FilesConnection>> filesConnections_;
    AsyncQueue<std::shared_ptr<ClipboardChannel>> clipboardChannels_;

    std::mutex channelsMutex_;
    std::optional<ConnectionClosureCause> controlClosure_;
    std::map<Kind, Ender> current_;
    std::map<std::uint8_t, Ender> videoByIndex_;
    bool admitsCamera_ = false;
    std::optional<PeerIdentityKey> admittedFilesKey_;
    std::atomic<bool> greeted_ = false;
};

} // namespace ov::testing
