/*
 * Pairs the reason a connection ended with the peer's farewell, and builds the pair so that a
 * farewell is present exactly when the kind is closedByPeer.
 */
#pragma once

#include "core/common/HashCombine.h"
#include "core/session/PeerFarewell.h"

#include <optional>

namespace ov {

/// How a connection ended.
class ConnectionFailure {
public:
    enum class Kind {
        localNetworkDenied,
        unreachable,
        refused,
        linkLost,
        silence,
        closedByPeer,
        closedWithoutNotice,
        protocolViolation,
        encryptionRequired,
        peerCannotEncrypt,
        encryptionFailed,
        identityChanged,
        secureStorageUnavailable,
    };

    /// Any case but `closedByPeer`, which carries its farewell.
    constexpr ConnectionFailure(Kind kind) noexcept : kind_(kind == Kind::closedByPeer ? Kind::closedWithoutNotice : kind) {}
    // The only way to build a closedByPeer value from a farewell: the public constructor turns
    // that kind into closedWithoutNotice, because it has no farewell to attach.
    static constexpr ConnectionFailure closedByPeer(PeerFarewell farewell) noexcept {
        return ConnectionFailure(Kind::closedByPeer, farewell);
    }

    constexpr Kind kind() const noexcept { return kind_; }
    /// The farewell of `closedByPeer`; none for every other case.
    constexpr std::optional<PeerFarewell> farewell() const noexcept { return farewell_; }

    // Two closedByPeer failures are equal only when their farewells match too; for the other kinds
    // both farewells are empty and the kind alone decides.
    friend constexpr bool operator==(const ConnectionFailure& a, const ConnectionFailure& b) noexcept {
        return a.kind_ == b.kind_ && a.farewell_ == b.farewell_;
    }

private:
    constexpr ConnectionFailure(Kind kind, PeerFarewell farewell) noexcept : kind_(kind), farewell_(farewell) {}
    Kind kind_;
    std::optional<PeerFarewell> farewell_;
};

} // namespace ov

template <>
struct std::hash<ov::ConnectionFailure> {
    std::size_t operator()(const ov::ConnectionFailure& f) const noexcept {
        return ov::hashValues(static_cast<int>(f.kind()), f.farewell());
    }
};
