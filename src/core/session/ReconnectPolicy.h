#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/link/LinkKind.h"
#include "core/peer/AppVersion.h"
#include "core/peer/ProtocolVersionRange.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace ov {

/// The state of a search for a peer as the onboarding shows it.
struct PeerSearchState {
    enum class Kind { searching, found, notFound, localNetworkDenied };
    Kind kind = Kind::searching;
    std::optional<LinkKind> link; ///< for `found` only

    static constexpr PeerSearchState searching() noexcept { return {Kind::searching, std::nullopt}; }
    static constexpr PeerSearchState found(LinkKind link) noexcept { return {Kind::found, link}; }
    static constexpr PeerSearchState notFound() noexcept { return {Kind::notFound, std::nullopt}; }
    static constexpr PeerSearchState localNetworkDenied() noexcept { return {Kind::localNetworkDenied, std::nullopt}; }

    friend constexpr bool operator==(const PeerSearchState&, const PeerSearchState&) = default;
};

/// Why a computer session failed to start.
enum class SessionFailure {
    displayUnreachable,
    localNetworkDenied,
    invalidDisplayPanel,
    noUsableStreamFormat,
    virtualDisplayCreationFailed,
    virtualDisplayNeverAppeared,
    previousSessionStillClosing,
    noCapturableDisplays,
    captureNotPermitted,
    encoderUnavailable,
    displayIdentityChanged,
    encryptionFailed,
    secureStorageUnavailable,
};

template <>
struct EnumTokens<SessionFailure> {
    static constexpr std::array<std::string_view, 13> tokens{
        "displayUnreachable",   "localNetworkDenied",          "invalidDisplayPanel",         "noUsableStreamFormat",
        "virtualDisplayCreationFailed", "virtualDisplayNeverAppeared", "previousSessionStillClosing",
        "noCapturableDisplays", "captureNotPermitted",         "encoderUnavailable",          "displayIdentityChanged",
        "encryptionFailed",     "secureStorageUnavailable"};
};
OV_DECLARE_STORED_ENUM(SessionFailure);

/// This build's application version and protocol range.
struct BuildVersions {
    AppVersion app;
    ProtocolVersionRange protocols;

    friend bool operator==(const BuildVersions&, const BuildVersions&) = default;
};

struct FarewellTiming {
    FarewellTiming() = delete;
    /// The longest a side waits for its farewell to be written before it closes anyway.
    static constexpr TimeSpan sendLimit = TimeSpan::seconds(1L);
};

struct LossEvidence;
struct LossContext;
struct LossVerdict;

struct ReconnectPolicy {
    ReconnectPolicy() = delete;

    static constexpr TimeSpan dialDeadline = TimeSpan::seconds(5L);
    static constexpr TimeSpan greetingDeadline = TimeSpan::seconds(5L);
    static constexpr TimeSpan redialDelay = TimeSpan::seconds(1L);
    static constexpr TimeSpan grace = TimeSpan::seconds(10L);
    static constexpr int refusalsThatEndTheSession = 3;
    static constexpr TimeSpan withdrawalDebounce = TimeSpan::seconds(3L);
    static constexpr int unansweredDialsThatShowNotAnswering = 3;

    /// Only on Wi-Fi and Ethernet does an unanswered dial tell anything.
    static constexpr bool reportsUnansweredDials(LinkKind over) noexcept {
        return over == LinkKind::wifi || over == LinkKind::ethernet;
    }

    /// The computer's judgement of one piece of loss evidence (core/session/LossVerdict.h): total,
    /// never throws; instants saturate.
    static LossVerdict verdict(const LossEvidence& on, const LossContext& in, MonotonicInstant at) noexcept;
};

} // namespace ov

template <>
struct std::hash<ov::PeerSearchState> {
    std::size_t operator()(const ov::PeerSearchState& s) const noexcept {
        return ov::hashValues(static_cast<int>(s.kind), s.link ? static_cast<int>(*s.link) : -1);
    }
};
template <>
struct std::hash<ov::SessionFailure> : ov::TokenHash<ov::SessionFailure> {};
