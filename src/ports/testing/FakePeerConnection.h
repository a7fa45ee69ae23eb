#pragma once

#include "core/concurrency/LockedValue.h"
#include "ports/connection/PeerConnection.h"

#include <asio/any_io_executor.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace ov::testing {

/// A control connection driven by the test: it plays the transport's side (messages arriving,
/// the channel ending, the wire breaking) and keeps the port's promises: one `closed`, always last,
/// nothing after it, and every send after the end refused.
class FakePeerConnection : public virtual PeerConnection {
public:
    struct Facts {
        wire::SessionToken sessionToken{};
        wire::ProtocolVersions peerVersions = wire::ProtocolVersions::thisBuild();
        std::optional<NetworkInterfaceID> interface;
        ConnectionSecurityMode securityMode = ConnectionSecurityMode::plain;
    };

    /// `queue` is the channel's queue, on which `processed` closures run.
    FakePeerConnection(asio::any_io_executor queue, Facts facts);

    wire::SessionToken sessionToken() const override { return facts_.sessionToken; }
    wire::ProtocolVersions peerVersions() const override { return facts_.peerVersions; }
    std::optional<NetworkInterfaceID> interface() const override { return facts_.interface; }
    ConnectionSecurityMode securityMode() const override { return facts_.securityMode; }
    AsyncQueue<PeerConnectionEvent>& events() override { return events_; }
    void send(const wire::ControlMessage& message) override;
    void sendFinal(const wire::ControlMessage& message, Processed processed) override;
    void close(ConnectionCloseReason reason) override;

    // The transport's side.
    void deliver(ReceivedControlMessage message);
    void skipUnknownMessage(std::uint16_t kind, std::uint32_t length);
    /// Reported only when it differs from the last value (a connection starts viable).
    void reportViability(bool isViable);
    /// The control channel reached its end.
    void endChannel(bool deniesLocalNetwork, std::optional<ChannelFailure> failure);
    void breakWire(wire::WireError error);
    /// The next send fails to encode.
    void failNextEncoding() { failNextEncoding_ = true; }
    /// From now on final messages stay unwritten (their `processed` waits) until `releaseFinalWrites`,
    /// as on a connection whose peer stopped reading; released with a failure, they failed to write.
    void holdFinalWrites();
    void releaseFinalWrites(std::optional<ChannelFailure> failure = std::nullopt);
    /// Called with every message that was queued.
    void onSend(std::function<void(const wire::ControlMessage&)> observer) { sendObserver_ = std::move(observer); }

    bool isClosed() const;
    std::optional<ConnectionClosureCause> closureCause() const;
    int sentCount() const;

protected:
    /// Runs once, after `closed` was yielded, to end what hangs off the connection.
    virtual void didClose(const ConnectionClosureCause&) {}
    /// Closes with `cause` unless already closed; true when this call closed it.
    bool closeWith(ConnectionClosureCause cause);
    asio::any_io_executor queue_;

private:
    void admitSend(const wire::ControlMessage& message);

    Facts facts_;
    AsyncQueue<PeerConnectionEvent> events_;
    mutable std::mutex mutex_;
    std::optional<ConnectionClosureCause> closure_;
    bool viable_ = true;
    bool failNextEncoding_ = false;
    bool holdsFinalWrites_ = false;
    std::vector<Processed> heldFinalWrites_;
    int sent_ = 0;
    std::function<void(const wire::ControlMessage&)> sendObserver_;
};

} // namespace ov::testing
