#pragma once

#include "core/common/EnumTokens.h"
#include "core/session/ConnectionFailure.h"
#include "ports/channel/ChannelFailure.h"
#include "wire/text/WireError.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ov {

/// Why this machine closed a connection; recorded locally, never sent to the peer.
enum class ConnectionCloseReason { sessionEnded, superseded, peerSilent, protocolViolation, linkChanged };

template <>
struct EnumTokens<ConnectionCloseReason> {
    static constexpr std::array<std::string_view, 5> tokens{
        "sessionEnded", "superseded", "peerSilent", "protocolViolation", "linkChanged"};
};

/// Why a connection ended. Every channel port reports it once, as its last event.
struct ConnectionClosureCause {
    struct ClosedByThisDisplay {
        ConnectionCloseReason reason;
        friend bool operator==(const ClosedByThisDisplay&, const ClosedByThisDisplay&) = default;
    };
    struct ProtocolViolation {
        wire::WireError error;
        friend bool operator==(const ProtocolViolation& a, const ProtocolViolation& b) {
            return a.error.value() == b.error.value();
        }
    };
    struct EndedByPeer { friend bool operator==(EndedByPeer, EndedByPeer) = default; };
    struct LinkLost { friend bool operator==(LinkLost, LinkLost) = default; };
    struct LocalNetworkDenied { friend bool operator==(LocalNetworkDenied, LocalNetworkDenied) = default; };

    std::variant<ClosedByThisDisplay, ProtocolViolation, EndedByPeer, LinkLost, LocalNetworkDenied> value;

    static ConnectionClosureCause closedByThisDisplay(ConnectionCloseReason reason) { return {ClosedByThisDisplay{reason}}; }
    static ConnectionClosureCause protocolViolation(wire::WireError error) { return {ProtocolViolation{std::move(error)}}; }
    static ConnectionClosureCause endedByPeer() { return {EndedByPeer{}}; }
    static ConnectionClosureCause linkLost() { return {LinkLost{}}; }
    static ConnectionClosureCause localNetworkDenied() { return {LocalNetworkDenied{}}; }

    /// The cause of a channel that reached its end: a path denied local-network access wins over
    /// everything; an end inside a sealed record (`brokenRecord`) is a protocol violation; then a
    /// failure that is not the peer's own end is a lost link; otherwise the peer ended it.
    static ConnectionClosureCause ofChannelEnd(bool deniesLocalNetwork, const std::optional<ChannelFailure>& failure,
                                               std::optional<wire::WireError> brokenRecord = std::nullopt);

    /// The case name followed by its payload in parentheses, as log lines write it.
    std::string description() const;

    friend bool operator==(const ConnectionClosureCause&, const ConnectionClosureCause&) = default;
};

/// The display session's reading of a closure cause.
ConnectionFailure sessionConnectionFailure(const ConnectionClosureCause& cause);

} // namespace ov

template <>
struct std::hash<ov::ConnectionCloseReason> : ov::TokenHash<ov::ConnectionCloseReason> {};
