#pragma once

#include "core/common/EnumTokens.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ov {

/// A network service systemd-networkd keeps, with the configuration file it keeps it by ("" where
/// networkd names none).
struct NetworkdService {
    std::string service;
    std::string configuration;
    bool operator==(const NetworkdService&) const = default;
};

/// Why this machine's links lack IPv6 link-local addresses.
struct LinkLocalCause {
    struct IPv6Off {
        std::vector<std::string> services; ///< the network services with IPv6 switched off
        /// Those of them a network manager keeps: their IPv6 is turned on in its settings, and this
        /// program's repair leaves them alone.
        std::vector<std::string> managed;
        /// Those of `managed` that systemd-networkd keeps; NetworkManager keeps the others.
        std::vector<NetworkdService> networkd;
        /// The services the repair may turn back on, in their order.
        std::vector<std::string> repairable() const;
        bool operator==(const IPv6Off&) const = default;
    };
    struct CgaBroken {
        bool operator==(const CgaBroken&) const = default;
    };
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };
    std::variant<IPv6Off, CgaBroken, Unknown> value{Unknown{}};

    static LinkLocalCause ipv6Off(std::vector<std::string> services, std::vector<std::string> managed = {},
                                  std::vector<NetworkdService> networkd = {}) {
        return {IPv6Off{std::move(services), std::move(managed), std::move(networkd)}};
    }
    static LinkLocalCause cgaBroken() { return {CgaBroken{}}; }
    static LinkLocalCause unknown() { return {Unknown{}}; }

    bool operator==(const LinkLocalCause&) const = default;
};

/// The system's secure neighbour discovery (SEND) state, as far as it could be read.
struct SecureNeighborState {
    std::optional<std::int64_t> opmode;
    std::optional<std::int64_t> opstate;

    /// Broken cryptographic addresses when SEND is on (opmode 1) but not running (opstate 0).
    LinkLocalCause cause() const;
    /// "SEND opmode 1, opstate 0"; an unknown value is written "?".
    std::string description() const;

    bool operator==(const SecureNeighborState&) const = default;
};

struct LinkLocalVerdict {
    struct Missing {
        std::vector<std::string> interfaces;
        LinkLocalCause cause;
        bool operator==(const Missing&) const = default;
    };
    struct Ok {
        bool operator==(const Ok&) const = default;
    };
    std::variant<Ok, Missing> value{Ok{}};

    static LinkLocalVerdict ok() { return {}; }
    static LinkLocalVerdict missing(std::vector<std::string> interfaces, LinkLocalCause cause) {
        return {Missing{std::move(interfaces), std::move(cause)}};
    }
    bool isMissing() const noexcept { return std::holds_alternative<Missing>(value); }
    std::optional<LinkLocalCause> cause() const;

    bool operator==(const LinkLocalVerdict&) const = default;
};

/// Why a repair did not run to its end: the prompt dismissed, the administrator's right refused to
/// this account, no authentication agent to ask for it, the change failed, or a copy others may
/// change asked for no right.
enum class LinkLocalRepairFailure { cancelled, failed, damaged, notAuthorized, noAuthenticationAgent };
template <>
struct EnumTokens<LinkLocalRepairFailure> {
    static constexpr std::array<std::string_view, 5> tokens{"cancelled", "failed", "damaged", "notAuthorized",
                                                            "noAuthenticationAgent"};
};

enum class NeighborReply { silent, answering, unknown };
template <>
struct EnumTokens<NeighborReply> {
    static constexpr std::array<std::string_view, 3> tokens{"silent", "answering", "unknown"};
};

/// Turns a gap in link-local addresses into a `missing` verdict only once it has lasted
/// `persistence` with the same interfaces and no network change, so that the brief gaps of a link
/// coming up never warn; once missing, every change shows at once.
struct LinkLocalTracker {
    static constexpr TimeSpan persistence = TimeSpan::seconds(std::int64_t{15});

    LinkLocalVerdict verdict;
    std::vector<std::string> pendingInterfaces;
    std::optional<MonotonicInstant> pendingSince;

    void observe(const std::vector<std::string>& missing, const LinkLocalCause& cause, MonotonicInstant now,
                 bool networkChanged);
    /// The owner polls while this holds.
    bool isWatching() const noexcept { return pendingSince.has_value() || verdict.isMissing(); }

    bool operator==(const LinkLocalTracker&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::LinkLocalCause> {
    std::size_t operator()(const ov::LinkLocalCause& cause) const noexcept;
};
template <>
struct std::hash<ov::SecureNeighborState> {
    std::size_t operator()(const ov::SecureNeighborState& state) const noexcept;
};
template <>
struct std::hash<ov::LinkLocalVerdict> {
    std::size_t operator()(const ov::LinkLocalVerdict& verdict) const noexcept;
};
template <>
struct std::hash<ov::LinkLocalTracker> {
    std::size_t operator()(const ov::LinkLocalTracker& tracker) const noexcept;
};
