/*
 * Translates the error code or failure a socket ends with into log text, a closure cause or a dial
 * failure. Error codes are first brought into the standard system category, so that the later
 * comparisons need to know one category for system errors. The two functions that judge an ended
 * connection test for denied local network access first, and that answer overrides whatever
 * failure came with it.
 */
#include "transport/channel/ChannelOutcome.h"

#include <asio/error.hpp>

namespace ov {

namespace {

/// Asio reports socket errors in a category of its own; they are the system's error numbers.
std::error_code normalised(const std::error_code& error) {
    if (error.category() == asio::error::get_system_category()) {
        return {error.value(), std::system_category()};
    }
    return error;
}

} // namespace

std::optional<std::string> ChannelOutcome::systemCode(const std::error_code& raw) {
    const std::error_code error = normalised(raw);
    if (!error) {
        return std::nullopt;
    }
    // The number is kept as it is: value 111 in either category gives "POSIX 111".
    if (error.category() == std::system_category() || error.category() == std::generic_category()) {
        return "POSIX " + std::to_string(error.value());
    }
    if (error.category() == asio::error::get_netdb_category() ||
        error.category() == asio::error::get_addrinfo_category()) {
        return "DNS " + std::to_string(error.value());
    }
    return std::nullopt;
}

ChannelFailure ChannelOutcome::failure(const std::error_code& raw) {
    const std::error_code error = normalised(raw);
    ChannelFailure failure = ChannelFailure::fromErrorCode(error);
    // A code of another category keeps the log text that fromErrorCode gave it.
    if (auto code = systemCode(error)) {
        failure.logText = *code + " (" + error.message() + ")";
    }
    return failure;
}

ConnectionClosureCause ChannelOutcome::closureCause(const std::optional<ChannelFailure>& failure,
                                                    bool localNetworkDenied) {
    if (localNetworkDenied) {
        return ConnectionClosureCause::localNetworkDenied();
    }
    // A missing failure counts as an end by the peer, so a lost link needs a failure with another
    // cause.
    if (failure && failure->cause != ChannelFailure::Cause::endedByPeer) {
        return ConnectionClosureCause::linkLost();
    }
    return ConnectionClosureCause::endedByPeer();
}

ConnectionFailure ChannelOutcome::dialFailure(const std::optional<ChannelFailure>& failure, bool localNetworkDenied) {
    using Kind = ConnectionFailure::Kind;
    if (localNetworkDenied) {
        return Kind::localNetworkDenied;
    }
    if (!failure) {
        return Kind::closedWithoutNotice;
    }
    switch (failure->cause) {
    case ChannelFailure::Cause::refused:
        return Kind::refused;
    case ChannelFailure::Cause::endedByPeer:
        return Kind::closedWithoutNotice;
    case ChannelFailure::Cause::other:
        break;
    }
    return Kind::unreachable;
}

} // namespace ov
