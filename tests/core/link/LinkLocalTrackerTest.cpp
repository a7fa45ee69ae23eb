/*
 * Feeds a LinkLocalTracker hand-picked instants and checks when a gap on the listed interfaces
 * becomes a missing verdict. Each observe() call passes the interfaces, a cause, the time and a
 * flag for a network change, and the tracker carries the pending gap and the verdict from one call
 * to the next, so the order of calls matters. The other tests cover the values around it: which
 * services a cause calls repairable, how a secure neighbor state maps to a cause, and how tokens
 * are read.
 */
#include "core/link/LinkLocalTracker.h"

#include <gtest/gtest.h>

namespace ov::link_local_tracker_test {
namespace {

// Takes fractions, so that a test can stop just short of a limit, as 114.9 does against 115,
// without waiting.
MonotonicInstant at(double seconds) { return MonotonicInstant(0) + TimeSpan::seconds(seconds); }

const std::vector<std::string> en0{"en0"};
const std::vector<std::string> en0en1{"en0", "en1"};
const LinkLocalCause off = LinkLocalCause::ipv6Off({"Wi-Fi"});

TEST(LinkLocalTrackerTest, TheRepairableServicesAreThoseNoNetworkManagerKeeps) {
    // The result is the first list without the names in the second: eth0 and veth0 drop out and
    // usb0 remains. The case after it shows that the order of the first list is kept.
    const auto mixed = LinkLocalCause::IPv6Off{{"eth0", "usb0", "veth0"}, {"eth0", "veth0"}};
    EXPECT_EQ(mixed.repairable(), std::vector<std::string>{"usb0"});
    EXPECT_EQ((LinkLocalCause::IPv6Off{{"usb0", "eth0"}, {}}).repairable(), (std::vector<std::string>{"usb0", "eth0"}));
    EXPECT_TRUE((LinkLocalCause::IPv6Off{{"eth0"}, {"eth0"}}).repairable().empty());
    // Which services are kept changes the cause, so the monitor publishes it.
    EXPECT_NE(LinkLocalCause::ipv6Off({"eth0"}), LinkLocalCause::ipv6Off({"eth0"}, {"eth0"}));
    EXPECT_NE(std::hash<LinkLocalCause>{}(LinkLocalCause::ipv6Off({"eth0"})),
              std::hash<LinkLocalCause>{}(LinkLocalCause::ipv6Off({"eth0"}, {"eth0"})));
}

TEST(LinkLocalTrackerTest, AGapTurnsIntoMissingOnlyAfterFifteenSeconds) {
    LinkLocalTracker tracker;
    EXPECT_FALSE(tracker.isWatching());
    // The gap starts with this first observation at 100. At 114.9 it has lasted 14.9 seconds and
    // the verdict is still ok; at 115 it has lasted exactly 15, which is enough.
    tracker.observe(en0, off, at(100), false);
    EXPECT_TRUE(tracker.isWatching());
    tracker.observe(en0, off, at(114.9), false);
    EXPECT_EQ(tracker.verdict, LinkLocalVerdict::ok());
    tracker.observe(en0, off, at(115), false);
    EXPECT_EQ(tracker.verdict, LinkLocalVerdict::missing(en0, off));
    // Reaching the verdict clears the start of the gap but keeps its interfaces, so an empty
    // pendingSince does not mean that the tracker has stopped watching.
    EXPECT_FALSE(tracker.pendingSince);
    EXPECT_EQ(tracker.pendingInterfaces, en0);
    EXPECT_TRUE(tracker.isWatching());
}

TEST(LinkLocalTrackerTest, AChangedListOrANetworkChangeRestartsTheGap) {
    LinkLocalTracker tracker;
    tracker.observe(en0, off, at(100), false);
    tracker.observe(en0en1, off, at(110), false);
    EXPECT_EQ(tracker.pendingSince, at(110));
    // Counted from 100 this would be 24.9 seconds, but the new list restarted the gap at 110, so
    // only 14.9 have passed.
    tracker.observe(en0en1, off, at(124.9), false);
    EXPECT_FALSE(tracker.verdict.isMissing());
    tracker.observe(en0en1, off, at(125), false);
    EXPECT_TRUE(tracker.verdict.isMissing());

    LinkLocalTracker changed;
    changed.observe(en0, off, at(0), false);
    // Twenty seconds would be enough for a verdict, yet the change flag wins and the gap starts
    // again at 20.
    changed.observe(en0, off, at(20), true);
    EXPECT_FALSE(changed.verdict.isMissing());
    EXPECT_EQ(changed.pendingSince, at(20));

    LinkLocalTracker backwards;
    backwards.observe(en0, off, at(50), false);
    backwards.observe(en0, off, at(10), false); // a clock that reads earlier: a negative span, no verdict
    EXPECT_FALSE(backwards.verdict.isMissing());
}

TEST(LinkLocalTrackerTest, OnceMissingChangesShowAtOnce) {
    LinkLocalTracker tracker;
    tracker.observe(en0, off, at(0), false);
    tracker.observe(en0, off, at(15), false);
    // One second after the verdict, both the longer list and the new cause appear in it without
    // another wait of 15 seconds.
    tracker.observe(en0en1, LinkLocalCause::cgaBroken(), at(16), false);
    EXPECT_EQ(tracker.verdict, LinkLocalVerdict::missing(en0en1, LinkLocalCause::cgaBroken()));
    EXPECT_EQ(tracker.verdict.cause(), LinkLocalCause::cgaBroken());
    // An empty list ends the gap whatever cause comes with it. The comparison with a fresh tracker
    // shows that nothing of the earlier gap is left behind.
    tracker.observe({}, off, at(17), false);
    EXPECT_EQ(tracker, LinkLocalTracker{});
    EXPECT_FALSE(tracker.isWatching());
    EXPECT_FALSE(tracker.verdict.cause());
}

TEST(SecureNeighborStateTest, CauseAndDescription) {
    struct Case {
        SecureNeighborState state;
        LinkLocalCause cause;
        const char* description;
    };
    // Only opmode 1 together with opstate 0 means cgaBroken. An opstate that was not read is not
    // taken for 0: it leaves the cause unknown and shows as a question mark.
    const Case cases[] = {
        {{1, 0}, LinkLocalCause::cgaBroken(), "SEND opmode 1, opstate 0"},
        {{1, std::nullopt}, LinkLocalCause::unknown(), "SEND opmode 1, opstate ?"},
        {{2, 0}, LinkLocalCause::unknown(), "SEND opmode 2, opstate 0"},
        {{std::nullopt, std::nullopt}, LinkLocalCause::unknown(), ""},  // nothing read: nothing told
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.state.cause(), c.cause) << c.description;
        EXPECT_EQ(c.state.description(), c.description);
    }
}

TEST(LinkLocalTokensTest, TokensAreCaseNamesAndReadExactly) {
    EXPECT_EQ(toToken(LinkLocalRepairFailure::damaged), "damaged");
    EXPECT_EQ(fromToken<LinkLocalRepairFailure>("cancelled"), LinkLocalRepairFailure::cancelled);
    EXPECT_FALSE(fromToken<LinkLocalRepairFailure>("Cancelled"));
    EXPECT_EQ(fromToken<NeighborReply>("answering"), NeighborReply::answering);
    EXPECT_FALSE(fromToken<NeighborReply>("quiet"));
    EXPECT_EQ(allCases<NeighborReply>().size(), 3u);
}

} // namespace
} // namespace ov::link_local_tracker_test
