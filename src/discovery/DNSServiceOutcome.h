#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace ov {

/// The reading of a service discovery error code, shared by every discovery user.
struct DNSServiceOutcome {
    struct Success {
        friend bool operator==(Success, Success) = default;
    };
    struct LocalNetworkDenied {
        friend bool operator==(LocalNetworkDenied, LocalNetworkDenied) = default;
    };
    struct DaemonUnavailable {
        friend bool operator==(DaemonUnavailable, DaemonUnavailable) = default;
    };
    struct Failed {
        std::int32_t code;
        friend bool operator==(Failed, Failed) = default;
    };
    std::variant<Success, LocalNetworkDenied, DaemonUnavailable, Failed> value;

    static constexpr std::int32_t policyDeniedCode = -65570;
    static constexpr std::int32_t defunctConnectionCode = -65569;
    static constexpr std::int32_t serviceNotRunningCode = -65563;

    static DNSServiceOutcome success() { return {Success{}}; }
    static DNSServiceOutcome localNetworkDenied() { return {LocalNetworkDenied{}}; }
    static DNSServiceOutcome daemonUnavailable() { return {DaemonUnavailable{}}; }
    static DNSServiceOutcome failed(std::int32_t code) { return {Failed{code}}; }

    /// 0 success, the policy-denied code a local-network denial, the defunct-connection and
    /// service-not-running codes an unavailable daemon, anything else a failure with its code.
    static DNSServiceOutcome fromCode(std::int32_t code);
    /// The same reading of an Avahi error: access refused by the daemon's policy is the local
    /// network denied; a missing, disconnected or unreachable daemon is unavailable.
    static DNSServiceOutcome fromAvahiError(int error);

    bool isSuccess() const noexcept { return std::holds_alternative<Success>(value); }
    /// The case name, with a failure's code in parentheses: "failed(-12)".
    std::string description() const;

    friend bool operator==(const DNSServiceOutcome&, const DNSServiceOutcome&) = default;
};

/// The 32-bit flags of a service discovery reply.
struct DNSReplyFlags {
    static constexpr std::uint32_t moreComing = 1;
    static constexpr std::uint32_t add = 2;

    std::uint32_t rawValue = 0;

    bool isAdd() const noexcept { return (rawValue & add) != 0; }
    bool isMoreComing() const noexcept { return (rawValue & moreComing) != 0; }

    friend bool operator==(DNSReplyFlags, DNSReplyFlags) = default;
};

} // namespace ov
