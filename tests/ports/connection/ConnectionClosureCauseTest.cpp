/*
 * Checks how the end of a connection becomes one closure cause, and how that cause is then read by
 * the session and in the log. Both tests walk tables: the first feeds the facts known at a
 * channel's end into `ofChannelEnd`, the second takes finished causes and compares their failure
 * kind and the start of their description.
 */
#include "ports/connection/ConnectionClosureCause.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace ov::connection_closure_cause_test {
namespace {

TEST(ConnectionClosureCauseTest, ChannelEndMapping) {
    using Cause = ConnectionClosureCause;
    const auto reset = ChannelFailure::fromPosixError(ECONNRESET);
    const auto brokenPipe = ChannelFailure::fromPosixError(EPIPE);
    const auto refused = ChannelFailure::fromPosixError(ECONNREFUSED);
    const auto timedOut = ChannelFailure::fromPosixError(ETIMEDOUT);
    // The same value goes in as the broken record and into the expected cause, so those rows also
    // check that the error is carried along.
    const auto broken = wire::WireError::truncated(40, 12);
    struct Case {
        const char* name;
        bool denies;
        std::optional<ChannelFailure> failure;
        std::optional<wire::WireError> brokenRecord;
        Cause expected;
    };
    // The rows fix an order of precedence: a local network denial comes first, then a broken
    // record, and after that the channel failure. A reset alone reads as `endedByPeer`, the same
    // reset inside a record is a `protocolViolation`, and a denial inside a record stays
    // `localNetworkDenied`.
    const Case cases[] = {
        {"orderly end", false, std::nullopt, std::nullopt, Cause::endedByPeer()},
        {"reset by peer", false, reset, std::nullopt, Cause::endedByPeer()},
        {"broken pipe", false, brokenPipe, std::nullopt, Cause::endedByPeer()},
        {"refused", false, refused, std::nullopt, Cause::linkLost()},
        {"timed out", false, timedOut, std::nullopt, Cause::linkLost()},
        {"denied, clean", true, std::nullopt, std::nullopt, Cause::localNetworkDenied()},
        {"denied and failed", true, timedOut, std::nullopt, Cause::localNetworkDenied()},
        {"denied inside a record", true, std::nullopt, broken, Cause::localNetworkDenied()},
        {"clean end inside a record", false, std::nullopt, broken, Cause::protocolViolation(broken)},
        {"reset inside a record", false, reset, broken, Cause::protocolViolation(broken)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cause::ofChannelEnd(c.denies, c.failure, c.brokenRecord), c.expected) << c.name;
    }
}

TEST(ConnectionClosureCauseTest, SessionReadingAndLogText) {
    using Cause = ConnectionClosureCause;
    using Kind = ConnectionFailure::Kind;
    struct Case {
        Cause cause;
        Kind failure;
        const char* text;
    };
    // The first two causes share the kind `closedWithoutNotice`, so the kind cannot tell which
    // side closed; the description can.
    const Case cases[] = {
        {Cause::closedByThisDisplay(ConnectionCloseReason::peerSilent), Kind::closedWithoutNotice, "closedByThisDisplay(peerSilent)"},
        {Cause::endedByPeer(), Kind::closedWithoutNotice, "endedByPeer"},
        {Cause::protocolViolation(wire::WireError::recordRejected()), Kind::protocolViolation, "protocolViolation("},
        {Cause::linkLost(), Kind::linkLost, "linkLost"},
        {Cause::localNetworkDenied(), Kind::localNetworkDenied, "localNetworkDenied"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sessionConnectionFailure(c.cause).kind(), c.failure) << c.text;
        // With a start position of 0, `rfind` can match only at the front, so this is a "starts
        // with" test. It lets the `protocolViolation(` row leave the wording of the error open.
        EXPECT_EQ(c.cause.description().rfind(c.text, 0), 0U) << c.cause.description();
    }
}

} // namespace
} // namespace ov::connection_closure_cause_test
