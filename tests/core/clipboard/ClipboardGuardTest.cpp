#include "core/clipboard/ClipboardEchoGuard.h"
#include "core/clipboard/ClipboardTally.h"
#include "core/common/StoredForm.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace ov::clipboard_guard_test {
namespace {

TEST(ClipboardEchoGuardTest, TheLargestOwnWriteWins) {
    ClipboardEchoGuard<std::string> guard;
    EXPECT_FALSE(guard.isOwnWrite(0));
    guard.wrote(7);
    guard.wrote(5);
    EXPECT_EQ(guard.ownWrite, 7);
    EXPECT_FALSE(guard.isOwnWrite(5));
    EXPECT_TRUE(guard.isOwnWrite(7));
    guard.wrote(8);
    EXPECT_TRUE(guard.isOwnWrite(8));
    EXPECT_FALSE(guard.isOwnWrite(7));
}

TEST(ClipboardEchoGuardTest, ItemsNeitherReturnToTheirOriginNorRepeat) {
    ClipboardEchoGuard<std::string> guard;
    const ClipboardDigest item(ClipboardKind::text, 5, 1234);
    const ClipboardDigest sameHashOtherKind(ClipboardKind::url, 5, 1234);
    const ClipboardDigest sameHashOtherLength(ClipboardKind::text, 6, 1234);
    guard.received(item, "A");

    EXPECT_FALSE(guard.admits(item, "A", std::string("A")));
    EXPECT_TRUE(guard.admits(item, "B", std::string("A")));
    EXPECT_FALSE(guard.admits(item, "B", std::string("A")));
    EXPECT_FALSE(guard.admits(item, "B", std::nullopt));
    EXPECT_TRUE(guard.admits(sameHashOtherKind, "B", std::nullopt));
    EXPECT_TRUE(guard.admits(sameHashOtherLength, "B", std::nullopt));
    // A's last item is the one it sent: a local copy of it is not sent back, even with no origin.
    EXPECT_FALSE(guard.admits(item, "A", std::nullopt));

    guard.forget("B");
    EXPECT_TRUE(guard.admits(item, "B", std::string("A")));
}

TEST(ClipboardRecencyTest, OnlyChangesBeforeTheItemWasMadeGiveWay) {
    const auto at = [](std::int64_t seconds) { return MonotonicInstant(0) + TimeSpan::seconds(seconds); };
    struct Case {
        const char* name;
        TimeSpan age;
        MonotonicInstant arrival;
        std::optional<MonotonicInstant> lastPersonChange;
        bool applies;
    };
    const Case cases[] = {
        {"no person changed it", TimeSpan::seconds(2L), at(100), std::nullopt, true},
        {"changed before the item was made", TimeSpan::seconds(2L), at(100), at(97), true},
        {"changed as the item was made", TimeSpan::seconds(2L), at(100), at(98), false},
        {"changed after the item was made", TimeSpan::seconds(2L), at(100), at(99), false},
        {"an age beyond the arrival saturates at instant 0", TimeSpan::seconds(500L), at(100), at(0), false},
        {"a negative age moves the item later", TimeSpan::seconds(-2L), at(100), at(101), true},
        {"a negative age, change after the moved instant", TimeSpan::seconds(-2L), at(100), at(102), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClipboardRecency::applies(c.age, c.arrival, c.lastPersonChange), c.applies) << c.name;
    }
}

TEST(ClipboardTallyTest, CountsSkipsByReasonAndLogsTheTotals) {
    ClipboardTally tally;
    EXPECT_TRUE(tally.isEmpty());
    tally.toDevice = 3;
    tally.toComputer = 1;
    tally.count(ClipboardSkip::tooLarge);
    tally.count(ClipboardSkip::locked);
    EXPECT_FALSE(tally.isEmpty());
    EXPECT_EQ(tally.skipped(), 2);
    EXPECT_EQ(tally.logLine(), "Clipboard: 3 to the device, 1 to the computer, 2 skipped");

    struct Case {
        ClipboardSkip skip;
        std::int64_t ClipboardTally::*counter;
    };
    const Case cases[] = {
        {ClipboardSkip::tooLarge, &ClipboardTally::tooLarge},   {ClipboardSkip::privateItem, &ClipboardTally::privateItems},
        {ClipboardSkip::relay, &ClipboardTally::relay},         {ClipboardSkip::newerHere, &ClipboardTally::newerHere},
        {ClipboardSkip::locked, &ClipboardTally::locked},       {ClipboardSkip::unsupported, &ClipboardTally::unsupported},
    };
    for (const auto& c : cases) {
        ClipboardTally one;
        one.count(c.skip);
        EXPECT_EQ(one.*c.counter, 1);
        EXPECT_EQ(one.skipped(), 1);
        EXPECT_FALSE(one.isEmpty());
    }
}

TEST(ClipboardTallyTest, StoredFormReadsBackByteForByte) {
    const std::string text = R"({"locked":6,"newerHere":5,"privateItems":3,"relay":4,"toComputer":1,)"
                             R"("toDevice":12,"tooLarge":2,"unsupported":7})";
    const auto tally = nlohmann::json::parse(text).get<ClipboardTally>();
    EXPECT_EQ(tally, (ClipboardTally{12, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(nlohmann::json(tally).dump(), text);

    for (const char* key : {"toDevice", "toComputer", "tooLarge", "privateItems", "relay", "newerHere", "locked",
                            "unsupported"}) {
        auto missing = nlohmann::json::parse(text);
        missing.erase(key);
        EXPECT_THROW(missing.get<ClipboardTally>(), StoredFormError) << key;
        auto wrongKind = nlohmann::json::parse(text);
        wrongKind[key] = "1";
        EXPECT_THROW(wrongKind.get<ClipboardTally>(), StoredFormError) << key;
    }
}

TEST(ClipboardTallyTest, SwitchPlaceIsStoredAsItsText) {
    EXPECT_EQ(nlohmann::json(ClipboardSwitchPlace::controls).dump(), "\"controls\"");
    EXPECT_EQ(nlohmann::json("settings").get<ClipboardSwitchPlace>(), ClipboardSwitchPlace::settings);
    EXPECT_THROW(nlohmann::json("Settings").get<ClipboardSwitchPlace>(), StoredFormError);
}

} // namespace
} // namespace ov::clipboard_guard_test
