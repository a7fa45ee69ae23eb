#pragma once

#include "core/session/ConnectionFailure.h"
#include "ports/channel/ChannelFailure.h"
#include "ports/connection/ConnectionClosureCause.h"

#include <optional>
#include <string>
#include <system_error>

namespace ov {

/// How the transport reads a byte channel's end: the cause every connection class closes with, and
/// the failure a dialling side reports.
struct ChannelOutcome {
    /// "POSIX n" for a system error, "DNS n" for a resolver error; none for any other kind.
    static std::optional<std::string> systemCode(const std::error_code& error);
    /// The channel failure of a socket error, its log text the system code where there is one.
    static ChannelFailure failure(const std::error_code& error);
    /// `localNetworkDenied` when denied; else `linkLost` for a failure not ended by the peer; else
    /// `endedByPeer`.
    static ConnectionClosureCause closureCause(const std::optional<ChannelFailure>& failure, bool localNetworkDenied);
    /// For a side that dials out: `closedWithoutNotice` without a failure or for the peer's end,
    /// `refused` for a refusal, `unreachable` otherwise.
    static ConnectionFailure dialFailure(const std::optional<ChannelFailure>& failure, bool localNetworkDenied);
};

} // namespace ov
