/*
 * Checks three small records kept for sound devices: which ones still count as running, when the
 * requested device list must be written again, and which latency is reported. All take their time
 * or measurements as arguments, so the tests can probe the exact edges. The records change only
 * through their calls, and several tests compare against a fresh object to show that no old state
 * is left behind.
 */
#include "computer/core/devices/SoundDeviceIOHolds.h"
#include "computer/core/devices/SoundDeviceLease.h"
#include "computer/core/devices/SoundReportedLatency.h"

#include <gtest/gtest.h>

namespace ov::sound_device_bookkeeping_test {
namespace {

MonotonicInstant bookkeepingAt(double seconds) { return MonotonicInstant{0} + TimeSpan::seconds(seconds); }

InstallationID bookkeepingDisplay(char first) {
    std::string text = "00000000-0000-0000-0000-0000000000AA";
    text[0] = first;
    return *InstallationID::fromString(text);
}

TEST(SoundDeviceIOHoldsTest, AStoppedDeviceIsHeldForTheGrace) {
    const auto a = bookkeepingDisplay('A');
    SoundDeviceIOHolds holds;
    holds.observe({{a, true}}, bookkeepingAt(1));
    EXPECT_TRUE(holds.isRunning(a, bookkeepingAt(1)));
    holds.observe({{a, false}}, bookkeepingAt(10));
    // The stop at 10 s is followed by a grace of 0.5 s whose end is exclusive: still running at
    // 10.499, stopped at 10.5.
    EXPECT_TRUE(holds.isRunning(a, bookkeepingAt(10.499)));
    EXPECT_FALSE(holds.isRunning(a, bookkeepingAt(10.5)));
    EXPECT_EQ(holds.nextRelease(bookkeepingAt(10)), bookkeepingAt(10.5));
    // Only releases later than the given instant count, so a timer that fires exactly at 10.5 is
    // not set for the same moment again.
    EXPECT_EQ(holds.nextRelease(bookkeepingAt(10.5)), std::nullopt);

    // Reported stopped again: the first stop instant stays.
    holds.observe({{a, false}}, bookkeepingAt(10.3));
    // Had the second report restarted the grace at 10.3, the device would still be held until
    // 10.8.
    EXPECT_FALSE(holds.isRunning(a, bookkeepingAt(10.6)));
    EXPECT_EQ(holds.nextRelease(bookkeepingAt(10.2)), bookkeepingAt(10.5));

    // Running again clears the hold.
    holds.observe({{a, true}}, bookkeepingAt(11));
    // Asking from instant 0 would reveal any hold left over, since its release would lie ahead.
    EXPECT_EQ(holds.nextRelease(bookkeepingAt(0)), std::nullopt);
}

TEST(SoundDeviceIOHoldsTest, NoGraceForNeverRunningOrVanishedDevices) {
    const auto a = bookkeepingDisplay('A');
    const auto b = bookkeepingDisplay('B');
    SoundDeviceIOHolds holds;
    holds.observe({{a, false}}, bookkeepingAt(1));
    // A hold needs a change from running to stopped; a device first seen stopped has none.
    EXPECT_FALSE(holds.isRunning(a, bookkeepingAt(1)));

    holds.observe({{a, true}, {b, true}}, bookkeepingAt(2));
    holds.observe({{b, false}}, bookkeepingAt(3)); // a vanished while running
    // A device missing from the list counts as gone, not as stopped, so it gets no grace.
    EXPECT_FALSE(holds.isRunning(a, bookkeepingAt(3)));
    EXPECT_TRUE(holds.isRunning(b, bookkeepingAt(3.2)));
    holds.observe({}, bookkeepingAt(3.1)); // b vanished while held
    EXPECT_FALSE(holds.isRunning(b, bookkeepingAt(3.2)));
    // Vanished devices must leave no entry behind, or the record would differ from a fresh one in
    // comparison and hash.
    EXPECT_EQ(holds, SoundDeviceIOHolds());
    EXPECT_EQ(std::hash<SoundDeviceIOHolds>{}(holds), std::hash<SoundDeviceIOHolds>{}(SoundDeviceIOHolds()));
}

TEST(SoundDeviceIOHoldsTest, NextReleaseIsTheEarliestStillAhead) {
    SoundDeviceIOHolds holds;
    const auto a = bookkeepingDisplay('A');
    const auto b = bookkeepingDisplay('B');
    holds.observe({{a, true}, {b, true}}, bookkeepingAt(0));
    holds.observe({{a, false}, {b, true}}, bookkeepingAt(1));
    holds.observe({{a, false}, {b, false}}, bookkeepingAt(1.2));
    // The holds end at 1.0 + 0.5 = 1.5 and 1.2 + 0.5 = 1.7. Asked at 1.5, the first no longer lies
    // ahead and the second is returned.
    EXPECT_EQ(holds.nextRelease(bookkeepingAt(1)), bookkeepingAt(1.5));
    EXPECT_EQ(holds.nextRelease(bookkeepingAt(1.5)), bookkeepingAt(1.7));
}

TEST(SoundDeviceLeaseTest, WritesChangesAtOnceAndRenewsNonEmptyLists) {
    const auto a = bookkeepingDisplay('A');
    const std::vector<SoundDeviceRequest> one{
        {a, SoundDeviceUID(a, SoundDeviceKind::output, BuildFlavour::release), "Studio"}};
    SoundDeviceLease lease;
    EXPECT_EQ(lease.nextRenewal(), std::nullopt);
    // The result is the list to write now, or nothing when no write is due. A first list counts as
    // a change.
    EXPECT_EQ(lease.write(one, bookkeepingAt(0)), one);
    EXPECT_EQ(lease.nextRenewal(), bookkeepingAt(5));
    EXPECT_EQ(lease.write(one, bookkeepingAt(4.9)), std::nullopt);
    // An unchanged list is due again 5 s after its last write, not before. This write moves the
    // next renewal to 10.
    EXPECT_EQ(lease.write(one, bookkeepingAt(5)), one);
    EXPECT_EQ(lease.nextRenewal(), bookkeepingAt(10));

    auto renamed = one;
    renamed[0].name = "Studio (2)";
    // A changed name alone makes the list different, so it is written at once, only 0.1 s after
    // the last write.
    EXPECT_EQ(lease.write(renamed, bookkeepingAt(5.1)), renamed);

    const std::vector<SoundDeviceRequest> none;
    // Going empty is a change and is written once. An empty list needs no renewal, so nothing
    // follows even 54 s later.
    EXPECT_EQ(lease.write(none, bookkeepingAt(6)), none);
    EXPECT_EQ(lease.nextRenewal(), std::nullopt);
    EXPECT_EQ(lease.write(none, bookkeepingAt(60)), std::nullopt);

    lease.forget();
    EXPECT_EQ(lease, SoundDeviceLease());
    // Having forgotten is not the same as having written an empty list: after forget() even the
    // empty list is written again.
    EXPECT_EQ(lease.write(none, bookkeepingAt(61)), none);
}

TEST(SoundReportedLatencyTest, StartsByLinkAndChangesOnlyBySteps) {
    using L = LinkKind;
    const std::pair<LinkKind, int> starts[]{{L::thunderbolt, 25}, {L::usbNetwork, 25}, {L::deviceCable, 25},
                                            {L::ethernet, 35},    {L::wifi, 80},       {L::remote, 80},
                                            {L::unknown, 80}};
    for (const auto& [link, millis] : starts) {
        EXPECT_EQ(SoundReportedLatency::startValue(link), TimeSpan::milliseconds(millis)) << toToken(link);
        EXPECT_EQ(SoundReportedLatency(link).reported(), TimeSpan::milliseconds(millis));
    }

    const struct {
        double soundMs, pictureMs;
        bool running;
        std::optional<double> change;
    } rows[]{
        {29.9, 0, false, std::nullopt}, // 4.9 ms above the reported 25 ms
        {30, 0, false, 30},
        {20, 0, false, 20},           // 5 ms below
        {90, 10, true, std::nullopt}, // never under a running stream
        {10, 40, false, 0},           // sound ahead of the picture measures zero
    };
    for (const auto& row : rows) {
        // Each row starts afresh from 25 ms. A change is due at a difference of exactly 5 ms, as
        // with 30 or 20, and only when no stream is running.
        SoundReportedLatency latency(LinkKind::thunderbolt);
        latency.observe(TimeSpan::milliseconds(row.soundMs), TimeSpan::milliseconds(row.pictureMs));
        const auto change = latency.change(row.running);
        if (row.change) {
            EXPECT_EQ(change, TimeSpan::milliseconds(*row.change)) << row.soundMs;
            // change() also stores the value it returns, so the next difference is measured from
            // there.
            EXPECT_EQ(latency.reported(), TimeSpan::milliseconds(*row.change));
        } else {
            EXPECT_EQ(change, std::nullopt) << row.soundMs;
            EXPECT_EQ(latency.reported(), TimeSpan::milliseconds(25));
        }
    }
}

TEST(SoundReportedLatencyTest, LinkChangesAndOverflowingDifferences) {
    SoundReportedLatency latency(LinkKind::thunderbolt);
    latency.linkChanged(LinkKind::wifi);
    // A new link only prepares its start value; the reported latency stays at 25 ms until change()
    // is called.
    EXPECT_EQ(latency.reported(), TimeSpan::milliseconds(25));
    EXPECT_EQ(latency.change(false), TimeSpan::milliseconds(80));

    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    constexpr auto smallest = std::numeric_limits<std::int64_t>::min();
    // Sound less picture would exceed the 64-bit range here, so it stays at the maximum. The
    // opposite case, the minimum less 5, is far below zero and ends as zero.
    latency.observe(TimeSpan(largest), TimeSpan(-5));
    EXPECT_EQ(latency.measured(), TimeSpan(largest));
    EXPECT_EQ(latency.change(false), TimeSpan(largest));
    latency.observe(TimeSpan(smallest), TimeSpan(5));
    EXPECT_EQ(latency.measured(), TimeSpan::zero);
    EXPECT_EQ(latency.change(false), TimeSpan::zero);
}

} // namespace
} // namespace ov::sound_device_bookkeeping_test
