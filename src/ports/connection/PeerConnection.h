#pragma once

#include "core/common/EnumTokens.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/session/ConnectionSecurityPolicy.h"
#include "core/time/MonotonicInstant.h"
#include "ports/channel/ChannelFailure.h"
#include "ports/channel/NetworkInterfaceID.h"
#include "ports/connection/ConnectionClosureCause.h"
#include "wire/text/WireError.h"
#include "wire/control/ControlMessage.h"
#include "wire/control/ProtocolVersions.h"
#include "wire/framing/SessionToken.h"

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

namespace ov {

/// One control message as read, with the names of its ignored and clamped fields and the instant
/// this machine read it. Moved, not copied, from the transport through the registry to a session.
struct ReceivedControlMessage {
    wire::DecodedControlMessage decoded;
    MonotonicInstant arrival;

    const wire::ControlMessage& message() const noexcept { return decoded.message; }

    /// Equal when the decoded messages (with their field lists) and the arrival instants are.
    friend bool operator==(const ReceivedControlMessage&, const ReceivedControlMessage&) = default;
};

/// Everything that happens on one control connection, in wire order; `closed` is always last.
struct PeerConnectionEvent {
    struct Received {
        ReceivedControlMessage message;
        friend bool operator==(const Received&, const Received&) = default;
    };
    /// A message of a kind this build does not know; its body was skipped and the connection stays.
    struct SkippedUnknownMessage {
        std::uint16_t kind = 0;
        std::uint32_t length = 0;
        friend bool operator==(const SkippedUnknownMessage&, const SkippedUnknownMessage&) = default;
    };
    struct ViabilityChanged {
        bool isViable = true;
        friend bool operator==(const ViabilityChanged&, const ViabilityChanged&) = default;
    };
    struct Closed {
        ConnectionClosureCause cause;
        friend bool operator==(const Closed&, const Closed&) = default;
    };

    std::variant<Received, SkippedUnknownMessage, ViabilityChanged, Closed> value;

    friend bool operator==(const PeerConnectionEvent&, const PeerConnectionEvent&) = default;
};

/// Why a control message was not sent: the connection is closed; the message's body is longer
/// than its kind's limit; or a member holds a value its kind cannot carry (a cursor image that is
/// not a PNG, say), which its writer refuses as its reader would.
enum class ControlSendFailureCase { connectionClosed, messageTooLarge, invalidValue };

template <>
struct EnumTokens<ControlSendFailureCase> {
    static constexpr std::array<std::string_view, 3> tokens{"connectionClosed", "messageTooLarge", "invalidValue"};
};

/// Thrown by `send` and `sendFinal`. A message that could not be written keeps the encoder's own
/// error (`encodingError`), with the kind, the length and the limit, or the member it refused.
class ControlSendFailure : public std::exception {
public:
    using Case = ControlSendFailureCase;
    explicit ControlSendFailure(Case which) noexcept : which_(which) {}
    /// The failure of a message whose encoding threw `error`: `messageTooLarge` for a body over its
    /// kind's limit, `invalidValue` for any other refusal.
    static ControlSendFailure encoding(const wire::WireError& error) {
        ControlSendFailure failure(error.as<wire::WireError::MessageTooLarge>() != nullptr ? Case::messageTooLarge
                                                                                           : Case::invalidValue);
        failure.encodingError_ = error;
        return failure;
    }
    Case which() const noexcept { return which_; }
    const char* what() const noexcept override { return toToken(which_).data(); }
    const std::optional<wire::WireError>& encodingError() const noexcept { return encodingError_; }

private:
    Case which_;
    std::optional<wire::WireError> encodingError_;
};

/// The control connection of one session with a peer. Every requirement may be called from any
/// thread. It closes exactly once, for the first reason; `closed` is the last event and the
/// events stream finishes right after it.
class PeerConnection {
public:
    /// How a final send ended: none when its last byte was written, else why writing failed.
    using Processed = std::move_only_function<void(std::optional<ChannelFailure>)>;

    virtual ~PeerConnection() = default;

    virtual wire::SessionToken sessionToken() const = 0;
    virtual wire::ProtocolVersions peerVersions() const = 0;
    virtual std::optional<NetworkInterfaceID> interface() const = 0;
    virtual ConnectionSecurityMode securityMode() const = 0;
    /// One stream per connection, unbounded, one consumer at a time.
    virtual AsyncQueue<PeerConnectionEvent>& events() = 0;
    /// Queues the encoded (and, when sealed, sealed) message; returns before it is written.
    /// Throws `ControlSendFailure` (`connectionClosed`, `messageTooLarge`, `invalidValue`).
    virtual void send(const wire::ControlMessage& message) = 0;
    /// As `send`; `processed` runs on the channel's queue once the bytes were written (none) or
    /// writing failed (the failure). When the call throws, `processed` never runs.
    virtual void sendFinal(const wire::ControlMessage& message, Processed processed) = 0;
    /// Closes with `closedByThisDisplay(reason)`; later calls do nothing. What was sent before is still
    /// written, then the connection ends in order (see the transport's control channel).
    virtual void close(ConnectionCloseReason reason) = 0;
};

} // namespace ov

template <>
struct std::hash<ov::ControlSendFailureCase> : ov::TokenHash<ov::ControlSendFailureCase> {};
