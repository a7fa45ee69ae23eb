/*
 * Checks in two tables how ChannelOutcome reads the end of a connection. One turns a system or
 * asio error into a ChannelFailure with a cause and a log text; the other turns such a failure, or
 * none, together with a local network denial into the closure cause and the kind of a failed dial.
 */
#include "transport/channel/ChannelOutcome.h"

#include <asio/error.hpp>
#include <gtest/gtest.h>

#include <cerrno>

namespace ov::channel_outcome_test {
namespace {

using Cause = ChannelFailure::Cause;

TEST(ChannelOutcomeTest, closureCausesFollowDenialThenTheFailuresCause) {
    struct Row {
        std::optional<ChannelFailure> failure;
        bool denied;
        ConnectionClosureCause expected;
        ConnectionFailure::Kind dialled;
    };
    const ChannelFailure reset{Cause::endedByPeer, "POSIX 104"};
    const ChannelFailure refused{Cause::refused, "POSIX 111"};
    const ChannelFailure other{Cause::other, "POSIX 110"};
    using Kind = ConnectionFailure::Kind;
    // Denial outweighs every failure it is paired with. Without it, no failure at all counts as an
    // end by the peer, just like a reset. A refused connection and other failures share one
    // closure cause, linkLost, but stay apart when dialling, as refused and unreachable.
    const std::vector<Row> rows{
        {std::nullopt, false, ConnectionClosureCause::endedByPeer(), Kind::closedWithoutNotice},
        {reset, false, ConnectionClosureCause::endedByPeer(), Kind::closedWithoutNotice},
        {refused, false, ConnectionClosureCause::linkLost(), Kind::refused},
        {other, false, ConnectionClosureCause::linkLost(), Kind::unreachable},
        {std::nullopt, true, ConnectionClosureCause::localNetworkDenied(), Kind::localNetworkDenied},
        {reset, true, ConnectionClosureCause::localNetworkDenied(), Kind::localNetworkDenied},
        {other, true, ConnectionClosureCause::localNetworkDenied(), Kind::localNetworkDenied},
    };
    for (const auto& row : rows) {
        const std::string label = (row.failure ? row.failure->logText : "none") + (row.denied ? ", denied" : "");
        EXPECT_EQ(ChannelOutcome::closureCause(row.failure, row.denied), row.expected) << label;
        EXPECT_EQ(ChannelOutcome::dialFailure(row.failure, row.denied).kind(), row.dialled) << label;
    }
}

TEST(ChannelOutcomeTest, socketErrorsMapBySymbolAndNameTheirSystemCode) {
    struct Row {
        std::error_code error;
        Cause cause;
        std::optional<std::string> code;
    };
    // Expected codes are built from the platform's own constants because errno numbers differ
    // between systems. The asio reset must give the same code as ECONNRESET, while eof has no
    // system code and counts as other, not as an end by the peer.
    const std::vector<Row> rows{
        {std::error_code(EPIPE, std::system_category()), Cause::endedByPeer, "POSIX " + std::to_string(EPIPE)},
        {std::error_code(ECONNRESET, std::system_category()), Cause::endedByPeer, "POSIX " + std::to_string(ECONNRESET)},
        {std::error_code(ECONNREFUSED, std::system_category()), Cause::refused, "POSIX " + std::to_string(ECONNREFUSED)},
        {std::error_code(ETIMEDOUT, std::system_category()), Cause::other, "POSIX " + std::to_string(ETIMEDOUT)},
        {asio::error::host_not_found, Cause::other, "DNS " + std::to_string(int(asio::error::host_not_found))},
        {asio::error::connection_reset, Cause::endedByPeer, "POSIX " + std::to_string(ECONNRESET)},
        {asio::error::eof, Cause::other, std::nullopt},
    };
    for (const auto& row : rows) {
        const auto failure = ChannelOutcome::failure(row.error);
        EXPECT_EQ(failure.cause, row.cause) << row.error.message();
        EXPECT_EQ(ChannelOutcome::systemCode(row.error), row.code) << row.error.message();
        // Only an error with a system code has to open its log text with it, so for eof the
        // wording is left open.
        if (row.code) {
            EXPECT_TRUE(failure.logText.starts_with(*row.code)) << failure.logText;
        }
    }
}

} // namespace
} // namespace ov::channel_outcome_test
