#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/peer/ProtocolVersionRange.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <string_view>

namespace ov {

/// What a side says in its farewell message before it closes a connection.
enum class PeerFarewell { quitting, updating, sleeping, disconnecting, stoppedSharing, signingIn, signingOut, restarting, incompatible };

template <>
struct EnumTokens<PeerFarewell> {
    static constexpr std::array<std::string_view, 9> tokens{"quitting",       "updating",  "sleeping",
                                                            "disconnecting",  "stoppedSharing", "signingIn",
                                                            "signingOut",     "restarting", "incompatible"};
};
OV_DECLARE_STORED_ENUM(PeerFarewell);

/// A notice from the peer: a farewell, or the news that it woke up.
struct PeerNotice {
    std::optional<PeerFarewell> farewell; ///< none means `awake`

    static constexpr PeerNotice awake() noexcept { return {}; }
    static constexpr PeerNotice of(PeerFarewell farewell) noexcept { return {farewell}; }
    constexpr bool isAwake() const noexcept { return !farewell; }

    friend constexpr bool operator==(const PeerNotice&, const PeerNotice&) = default;
};

/// Why a computer refused a display.
struct PeerRefusal {
    enum class Kind { incompatible, unsupportedStream, declined };
    Kind kind = Kind::declined;
    /// The refusing side's range, for `incompatible` only.
    std::optional<ProtocolVersionRange> range;

    static constexpr PeerRefusal incompatible(ProtocolVersionRange range) noexcept { return {Kind::incompatible, range}; }
    static constexpr PeerRefusal unsupportedStream() noexcept { return {Kind::unsupportedStream, std::nullopt}; }
    static constexpr PeerRefusal declined() noexcept { return {Kind::declined, std::nullopt}; }

    friend constexpr bool operator==(const PeerRefusal&, const PeerRefusal&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::PeerFarewell> : ov::TokenHash<ov::PeerFarewell> {};
template <>
struct std::hash<ov::PeerNotice> {
    std::size_t operator()(const ov::PeerNotice& n) const noexcept { return ov::hashValues(n.farewell); }
};
template <>
struct std::hash<ov::PeerRefusal> {
    std::size_t operator()(const ov::PeerRefusal& r) const noexcept {
        return ov::hashValues(static_cast<int>(r.kind), r.range ? ov::hashValues(r.range->current().number, r.range->oldestUnderstood().number) : 0);
    }
};
