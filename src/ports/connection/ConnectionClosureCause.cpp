/*
 * Reduces the signs of a channel's end to one closure cause, and turns a cause into log text or
 * into the session's failure kind. A deliberate local close does not pass through ofChannelEnd,
 * which can return only the other four causes. Both readers visit the same variant and end in a
 * catch-all branch, so a new alternative would compile and take that branch until it gets its own.
 */
#include "ports/connection/ConnectionClosureCause.h"

#include <type_traits>

namespace ov {

ConnectionClosureCause ConnectionClosureCause::ofChannelEnd(bool deniesLocalNetwork,
                                                            const std::optional<ChannelFailure>& failure,
                                                            std::optional<wire::WireError> brokenRecord) {
    if (deniesLocalNetwork) {
        return localNetworkDenied();
    }
    if (brokenRecord) {
        return protocolViolation(std::move(*brokenRecord));
    }
    // No failure at all counts as the peer's end, just like a failure whose cause is endedByPeer.
    if (failure && failure->cause != ChannelFailure::Cause::endedByPeer) {
        return linkLost();
    }
    return endedByPeer();
}

std::string ConnectionClosureCause::description() const {
    return std::visit(
        [](const auto& c) -> std::string {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, ClosedByThisDisplay>) {
                // The reason superseded, for example, reads closedByThisDisplay(superseded).
                return "closedByThisDisplay(" + std::string(toToken(c.reason)) + ")";
            } else if constexpr (std::is_same_v<C, ProtocolViolation>) {
                return std::string("protocolViolation(") + c.error.what() + ")";
            } else if constexpr (std::is_same_v<C, EndedByPeer>) {
                return "endedByPeer";
            } else if constexpr (std::is_same_v<C, LinkLost>) {
                return "linkLost";
            } else {
                return "localNetworkDenied";
            }
        },
        value);
}

ConnectionFailure sessionConnectionFailure(const ConnectionClosureCause& cause) {
    using Kind = ConnectionFailure::Kind;
    return std::visit(
        [](const auto& c) -> ConnectionFailure {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, ConnectionClosureCause::ProtocolViolation>) {
                return Kind::protocolViolation;
            } else if constexpr (std::is_same_v<C, ConnectionClosureCause::LinkLost>) {
                return Kind::linkLost;
            } else if constexpr (std::is_same_v<C, ConnectionClosureCause::LocalNetworkDenied>) {
                return Kind::localNetworkDenied;
            } else {
                // ClosedByThisDisplay and EndedByPeer both land here and the reason is dropped, so
                // a close for peerSilent gives the same failure as an end by the peer.
                return Kind::closedWithoutNotice;
            }
        },
        cause.value);
}

} // namespace ov
