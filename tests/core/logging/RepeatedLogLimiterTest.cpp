#include "core/logging/RepeatedLogLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ov::repeated_log_limiter_test {
namespace {

MonotonicInstant atSeconds(double seconds) {
    return MonotonicInstant(5'000'000'000ULL) + TimeSpan::seconds(seconds);
}

MonotonicInstant atMilliseconds(std::int64_t milliseconds) {
    return MonotonicInstant(5'000'000'000ULL) + TimeSpan::milliseconds(milliseconds);
}

LogEntry refusal(int number) {
    return {LogLevel::info, LogCategory::displaySession, "A files read of \"x\" was refused: " + std::to_string(number)};
}

const LogRepeatKey refusedFromA{"files refusal", "computer A"};
const LogRepeatKey refusedFromB{"files refusal", "computer B"};
const LogRepeatKey unknownFromA{"unknown kind", "computer A"};

// A flood of one key writes its first lines, counts the rest and gives the latest back with the
// count once its minute has passed; other keys, and other computers, keep their own minute.
TEST(RepeatedLogLimiterTest, AFloodOfOneKeyIsWrittenOnceABurstAndCountedAfter) {
    RepeatedLogLimiter limiter({3, TimeSpan::minutes(std::int64_t{1}), 16});
    int written = 0;
    for (int i = 0; i < 10'000; ++i) {
        written += limiter.admits(refusedFromA, refusal(i), atSeconds(i * 0.0001)) ? 1 : 0;
    }
    EXPECT_EQ(written, 3);
    EXPECT_TRUE(limiter.admits(refusedFromB, refusal(0), atSeconds(1)));
    EXPECT_TRUE(limiter.admits(unknownFromA, refusal(0), atSeconds(2)));
    EXPECT_EQ(limiter.nextEnd(), atSeconds(60));

    EXPECT_TRUE(limiter.ended(atSeconds(59.9)).empty());
    const auto summaries = limiter.ended(atSeconds(60));
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].key, refusedFromA);
    EXPECT_EQ(summaries[0].leftOut, 9'997);
    EXPECT_EQ(summaries[0].latest, refusal(9'999));
    // The count in words of its own, then the latest line as it was.
    const auto lines = limiter.summaryLines(summaries[0]);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "9997 lines of the kind \"files refusal\" from computer A were left out in the last "
                                "minute; the latest of them follows");
    EXPECT_EQ(lines[0].category, LogCategory::displaySession);
    EXPECT_EQ(lines[1], refusal(9'999));
    EXPECT_EQ(limiter.nextEnd(), atSeconds(61));

    // The passed key opens a new minute with a new burst; the keys that left nothing out pass quietly.
    EXPECT_TRUE(limiter.admits(refusedFromA, refusal(1), atSeconds(70)));
    EXPECT_TRUE(limiter.ended(atSeconds(62)).empty());
    EXPECT_EQ(limiter.openWindows(), 1u);
}

TEST(RepeatedLogLimiterTest, OneLineLeftOutComesBackAsItselfAndAnEmptyLimiterHasNoEnd) {
    RepeatedLogLimiter limiter({1, TimeSpan::seconds(std::int64_t{2}), 16});
    EXPECT_FALSE(limiter.nextEnd());
    EXPECT_TRUE(limiter.ended(atSeconds(1'000)).empty());
    EXPECT_TRUE(limiter.admits(refusedFromA, refusal(1), atSeconds(0)));
    EXPECT_FALSE(limiter.admits(refusedFromA, refusal(2), atSeconds(1)));
    const auto summaries = limiter.ended(atSeconds(2));
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(limiter.summaryLines(summaries[0]), std::vector<LogEntry>{refusal(2)});
    EXPECT_FALSE(limiter.nextEnd());

    EXPECT_TRUE(limiter.admits(refusedFromA, refusal(3), atSeconds(3)));
    EXPECT_FALSE(limiter.admits(refusedFromA, refusal(4), atSeconds(3)));
    EXPECT_FALSE(limiter.admits(refusedFromA, refusal(5), atSeconds(3)));
    const auto lines = limiter.summaryLines(limiter.ended(atSeconds(5)).at(0));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "2 lines of the kind \"files refusal\" from computer A were left out in the last 2 s; "
                                "the latest of them follows");
    EXPECT_EQ(lines[1], refusal(5));
}

// Keys beyond the capacity share one window of their own, so a computer naming endless sources
// holds no more memory, and its lines are still limited and counted.
TEST(RepeatedLogLimiterTest, KeysBeyondTheCapacityShareOneWindow) {
    RepeatedLogLimiter limiter({2, TimeSpan::minutes(std::int64_t{1}), 4});
    int written = 0;
    for (int i = 0; i < 1'000; ++i) {
        written += limiter.admits({"files refusal", "computer " + std::to_string(i)}, refusal(i), atSeconds(0)) ? 1 : 0;
    }
    EXPECT_EQ(limiter.openWindows(), 5u);
    EXPECT_EQ(written, 4 + 2);
    const auto summaries = limiter.ended(atSeconds(60));
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].key, LogRepeatKey{});
    EXPECT_EQ(summaries[0].leftOut, 1'000 - 6);
}

// A source that names a new computer for every line opens keys for only its share of computers,
// and each of those tells its whole story: a computer whose greeting was written has its end
// written too, though a thousand others came between. The others' lines are counted under the
// source's one count key, which writes none and says whose they were. A known computer of that
// source keeps keys of its own, and no crowd of sources takes the places kept for known computers.
TEST(RepeatedLogLimiterTest, OneSourceOpensKeysForItsShareOfComputersAndKnownComputersKeepTheirOwn) {
    RepeatedLogLimiter limiter({2, TimeSpan::minutes(std::int64_t{1}), 40, 4, 8});
    const std::string flooding = "the addresses of fd00:6f76:1::/64";
    const auto computer = [](int i) { return "the computer at fd00:6f76:1::" + std::to_string(i); };
    std::vector<int> adopted;
    std::vector<int> ended;
    for (int i = 0; i < 1'000; ++i) {
        if (limiter.admits({"adopted", computer(i), flooding}, refusal(i), atSeconds(0))) {
            adopted.push_back(i);
        }
    }
    for (int i = 999; i >= 0; --i) {
        if (limiter.admits({"ended", computer(i), flooding}, refusal(i), atSeconds(0.5))) {
            ended.insert(ended.begin(), i);
        }
    }
    EXPECT_EQ(adopted, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(ended, adopted);
    // Two keys for each of the four computers, and the count key.
    EXPECT_EQ(limiter.openWindows(), 9u);
    EXPECT_TRUE(limiter.admits({"adopted", "Computer K", flooding, true}, refusal(0), atSeconds(1)));
    EXPECT_TRUE(limiter.admits({"ended", "Computer K", flooding, true}, refusal(0), atSeconds(1)));

    // Other sources fill the table up to the places kept for known computers, which still open.
    int others = 0;
    for (int i = 0; i < 100; ++i) {
        const std::string source = "192.0.2." + std::to_string(i);
        others += limiter.admits({"adopted", "the computer at " + source, source}, refusal(i), atSeconds(2)) ? 1 : 0;
    }
    // The places left beside the kept ones, then the shared key's burst.
    EXPECT_EQ(others, 40 - 8 - 11 + 2);
    EXPECT_TRUE(limiter.admits({"adopted", "Computer L", "192.0.2.200", true}, refusal(0), atSeconds(3)));

    const auto summaries = limiter.ended(atSeconds(60));
    const auto count = std::ranges::find_if(summaries, [&](const auto& summary) { return summary.key.source == flooding; });
    ASSERT_NE(count, summaries.end());
    EXPECT_EQ(count->leftOut, 2 * (1'000 - 4));
    const auto lines = limiter.summaryLines(*count);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "1992 lines from the addresses of fd00:6f76:1::/64, whichever computers they named, "
                                "were left out in the last minute: it had opened the repeat keys one source may (for 4 "
                                "computers at most); the latest of them follows");
    EXPECT_EQ(lines[1], refusal(4));
    // Its computers' keys passed with their windows, the last half a second later: the source opens
    // keys for its share again.
    EXPECT_FALSE(limiter.admits({"adopted", computer(5000), flooding}, refusal(0), atSeconds(60)));
    limiter.ended(atSeconds(61));
    EXPECT_TRUE(limiter.admits({"adopted", computer(5001), flooding}, refusal(0), atSeconds(61)));
}

// One computer that words every line anew opens no more keys than its source may hold in all:
// its further kinds are counted under the source's count key.
TEST(RepeatedLogLimiterTest, OneComputerOpensNoMoreKeysThanItsSourceMay) {
    RepeatedLogLimiter limiter({.burst = 1, .capacity = 100, .computersPerOrigin = 4, .keysPerOrigin = 6});
    int written = 0;
    for (int i = 0; i < 50; ++i) {
        written += limiter.admits({"kind " + std::to_string(i), "Computer A", "192.0.2.7"}, refusal(i), atSeconds(0)) ? 1 : 0;
    }
    EXPECT_EQ(written, 6);
    EXPECT_EQ(limiter.openWindows(), 7u);
    EXPECT_FALSE(limiter.admits({"adopted", "Computer B", "192.0.2.7"}, refusal(0), atSeconds(0)));
    EXPECT_TRUE(limiter.admits({"adopted", "Computer C", "192.0.2.8"}, refusal(0), atSeconds(0)));
}

// A crowd's windows open one after another and pass one after another: each is given back at its
// own end, in the order they opened, while the table grows (and rehashes) and passed keys open
// again behind the rest; the next end is always the oldest open window's.
TEST(RepeatedLogLimiterTest, StaggeredWindowsPassOneByOneInTheOrderTheyOpened) {
    RepeatedLogLimiter limiter({1, TimeSpan::minutes(std::int64_t{1}), 8192});
    const auto key = [](int i) { return LogRepeatKey{"files refusal", "computer " + std::to_string(i)}; };
    constexpr int crowd = 2'000;
    for (int i = 0; i < crowd; ++i) {
        ASSERT_TRUE(limiter.admits(key(i), refusal(i), atMilliseconds(i * 10)));
        ASSERT_FALSE(limiter.admits(key(i), refusal(-i), atMilliseconds(i * 10)));
    }
    EXPECT_EQ(limiter.nextEnd(), atSeconds(60));
    for (int i = 0; i < crowd; ++i) {
        const auto summaries = limiter.ended(atMilliseconds(60'000 + i * 10));
        ASSERT_EQ(summaries.size(), 1u) << i;
        EXPECT_EQ(summaries[0].key, key(i));
        EXPECT_EQ(summaries[0].latest, refusal(-i));
        if (i % 2 == 0) {
            // Its minute passed, so it opens a new one, behind every window still open.
            EXPECT_TRUE(limiter.admits(key(i), refusal(i), atMilliseconds(60'000 + i * 10)));
            EXPECT_FALSE(limiter.admits(key(i), refusal(i + 1), atMilliseconds(60'000 + i * 10)));
        }
        if (i + 1 < crowd) {
            EXPECT_EQ(limiter.nextEnd(), atMilliseconds(60'000 + (i + 1) * 10)) << i;
        }
    }
    EXPECT_EQ(limiter.openWindows(), static_cast<std::size_t>(crowd / 2));
    const auto reopened = limiter.ended(atSeconds(200));
    ASSERT_EQ(reopened.size(), static_cast<std::size_t>(crowd / 2));
    for (std::size_t j = 0; j < reopened.size(); ++j) {
        EXPECT_EQ(reopened[j].key, key(static_cast<int>(2 * j)));
    }
    EXPECT_FALSE(limiter.nextEnd());
}

ConnectionSource ula(std::uint8_t network, std::uint16_t host) {
    const std::array<std::uint8_t, 16> octets{0xfd, 0x00, 0x6f, 0x76, 0x00, network, 0, 0, 0, 0, 0, 0, 0, 0,
                                              static_cast<std::uint8_t>(host >> 8),
                                              static_cast<std::uint8_t>(host & 0xff)};
    return ConnectionSource::of(*PeerIPAddress::fromOctets(octets));
}
ConnectionSource v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    const std::array<std::uint8_t, 4> octets{a, b, c, d};
    return ConnectionSource::of(*PeerIPAddress::fromOctets(octets));
}
/// A stranger's key as the log makes it: charged to its address, which it names.
LogRepeatKey strangerKey(const std::string& kind, const std::string& computer, const ConnectionSource& from) {
    return LogRepeatKey{kind, computer, from.text(), false, from};
}
LogEntry lineOf(const LogRepeatKey& key, int number) {
    return {LogLevel::info, LogCategory::displaySession, key.kind + " of " + key.source + ": " + std::to_string(number)};
}

/// The table as the display's log shares it, scaled down: 48 places for strangers, 16 kept.
RepeatedLogLimiter::Settings crowdSettings() {
    return {.burst = 2, .window = TimeSpan::minutes(std::int64_t{1}), .capacity = 64, .computersPerOrigin = 16,
            .reservedForOwn = 16, .keysPerOrigin = 256, .keysKeptPerAddress = 4};
}

/// Strangers' computers on `addresses` that fill every place strangers may take, four kinds of
/// line each, every key having left three lines out; then a flood of their further computers'
/// lines, which take no place and spend the shared key's burst.
struct FilledTable {
    RepeatedLogLimiter limiter{crowdSettings()};
    std::vector<LogRepeatKey> keys;

    explicit FilledTable(const std::vector<ConnectionSource>& addresses) {
        static constexpr std::array<const char*, 4> kinds{"greeting", "adopted", "refusal", "ended"};
        for (std::size_t computer = 0; keys.size() < 48; ++computer) {
            const auto& address = addresses[computer % addresses.size()];
            for (const char* kind : kinds) {
                keys.push_back(strangerKey(kind, "stranger " + std::to_string(computer), address));
            }
        }
        for (const auto& key : keys) {
            for (int line = 0; line < 5; ++line) {
                limiter.admits(key, lineOf(key, line), atSeconds(0));
            }
        }
        for (int computer = 100; computer < 400; ++computer) {
            const auto key = strangerKey("greeting", "stranger " + std::to_string(computer),
                                         addresses[static_cast<std::size_t>(computer) % addresses.size()]);
            limiter.admits(key, lineOf(key, 0), atSeconds(1));
        }
    }
};

// A table filled by strangers of one network: a computer from another network gets its greeting
// and its end written, each taking the place of the oldest key of the crowd's busiest address,
// whose left-out lines come back at once with their count. One beside the crowd, on another
// address of its /64 or /24, does so only when the crowd sits on one address; where the crowd's
// addresses each hold what one computer needs, it is indistinguishable from the crowd and takes
// none. The crowd's own address, at its share, takes nothing of anyone's. The table never holds
// more than its capacity and the shared key.
TEST(RepeatedLogLimiterTest, AStrangerFromElsewhereTakesAPlaceOfAFullTableAlongTheAddressTree) {
    struct Row {
        std::string name;
        std::vector<ConnectionSource> crowd;
        ConnectionSource elsewhere;
        ConnectionSource beside;
        /// The crowd's keys, by the order they opened, that give way to the newcomer's greeting and
        /// end lines.
        std::array<std::size_t, 2> elsewhereTakes;
        std::optional<std::array<std::size_t, 2>> besideTakes;
    };
    std::vector<ConnectionSource> sixtyFour;
    std::vector<ConnectionSource> twentyFour;
    for (std::uint16_t host = 1; host <= 12; ++host) {
        sixtyFour.push_back(ula(1, host));
        twentyFour.push_back(v4(192, 0, 2, static_cast<std::uint8_t>(host)));
    }
    const std::vector<Row> rows{
        {"one address of a /64", {ula(1, 7)}, ula(2, 1), ula(1, 8), {0, 1}, std::array<std::size_t, 2>{0, 1}},
        {"12 addresses of one /64", sixtyFour, v4(198, 51, 100, 7), ula(1, 99), {0, 4}, std::nullopt},
        {"one address of a /24", {v4(192, 0, 2, 7)}, ula(2, 1), v4(192, 0, 2, 8), {0, 1},
         std::array<std::size_t, 2>{0, 1}},
        {"12 addresses of one /24", twentyFour, v4(198, 51, 100, 7), v4(192, 0, 2, 99), {0, 4}, std::nullopt},
    };
    for (const auto& row : rows) {
        for (const bool fromElsewhere : {true, false}) {
            SCOPED_TRACE(row.name + (fromElsewhere ? ", from elsewhere" : ", from beside"));
            FilledTable table(row.crowd);
            auto& limiter = table.limiter;
            EXPECT_LE(limiter.openWindows(), limiter.settings().capacity + 1);
            const auto& address = fromElsewhere ? row.elsewhere : row.beside;
            const auto takes = fromElsewhere ? std::optional(row.elsewhereTakes) : row.besideTakes;
            const auto greeting = strangerKey("greeting", "newcomer", address);
            const auto end = strangerKey("ended", "newcomer", address);
            std::size_t step = 0;
            for (const auto& key : {greeting, end}) {
                const auto now = atSeconds(2.0 + static_cast<double>(step));
                EXPECT_EQ(limiter.admits(key, lineOf(key, 0), now), takes.has_value()) << key.kind;
                EXPECT_LE(limiter.openWindows(), limiter.settings().capacity + 1);
                if (takes) {
                    // The window that gave way has ended: its count and latest line come now.
                    ASSERT_TRUE(limiter.nextEnd());
                    EXPECT_LE(*limiter.nextEnd(), now);
                    const auto summaries = limiter.ended(now);
                    ASSERT_EQ(summaries.size(), 1u) << key.kind;
                    const auto& displaced = table.keys[(*takes)[step]];
                    EXPECT_EQ(summaries[0].key, displaced) << key.kind;
                    EXPECT_EQ(summaries[0].leftOut, 3);
                    EXPECT_EQ(summaries[0].latest, lineOf(displaced, 4));
                    // Its further lines are the newcomer's own window's.
                    EXPECT_TRUE(limiter.admits(key, lineOf(key, 1), now));
                    EXPECT_FALSE(limiter.admits(key, lineOf(key, 2), now));
                } else {
                    EXPECT_TRUE(limiter.ended(now).empty());
                }
                ++step;
            }
            // The crowd's first address, at its share, names a new computer: nothing gives way.
            const auto own = strangerKey("greeting", "stranger 999", row.crowd.front());
            EXPECT_FALSE(limiter.admits(own, lineOf(own, 0), atSeconds(5)));
            EXPECT_TRUE(limiter.ended(atSeconds(5)).empty());
            EXPECT_LE(limiter.openWindows(), limiter.settings().capacity + 1);
        }
    }
}

// Strangers from many networks and addresses, the person's computers and lines that name no
// address, churning through a small table: it never holds more than its capacity and the shared
// key, and every line is either written or counted in a summary, whether the ended windows are
// asked for often or not until the end.
TEST(RepeatedLogLimiterTest, KeysGivingWayLoseNoCountAndTheTableStaysBounded) {
    for (const int askEvery : {7, 1'000'000}) {
        SCOPED_TRACE(askEvery);
        RepeatedLogLimiter limiter(crowdSettings());
        std::mt19937_64 random(141);
        std::int64_t sent = 0;
        std::int64_t accounted = 0;
        const auto take = [&](const std::vector<RepeatedLogLimiter::Summary>& summaries) {
            for (const auto& summary : summaries) {
                accounted += summary.leftOut;
            }
        };
        for (int line = 0; line < 20'000; ++line) {
            const auto now = atMilliseconds(line * 5);
            const auto pick = [&](std::uint64_t count) { return static_cast<std::uint8_t>(random() % count); };
            const std::string kind = "kind " + std::to_string(pick(3));
            const std::string computer = "computer " + std::to_string(pick(3));
            const auto stranger = [&](const ConnectionSource& from) {
                return strangerKey(kind, computer + " at " + from.text(), from);
            };
            LogRepeatKey key;
            switch (random() % 8) {
            case 0:
                key = {kind, computer, "192.0.2.7", true, v4(192, 0, 2, 7)};
                break;
            case 1:
                key = {kind, computer};
                break;
            case 2:
            case 6:
            case 7:
                // A host on one address that names a new computer again and again.
                key = strangerKey(kind, "stranger " + std::to_string(pick(30)), ula(1, 7));
                break;
            case 3:
                key = stranger(v4(192, 0, pick(4), pick(6)));
                break;
            default:
                key = stranger(ula(pick(30), pick(3)));
                break;
            }
            ++sent;
            accounted += limiter.admits(key, lineOf(key, line), now) ? 1 : 0;
            ASSERT_LE(limiter.openWindows(), limiter.settings().capacity + 1) << line;
            if (line % askEvery == 0 && limiter.nextEnd() && !(now < *limiter.nextEnd())) {
                take(limiter.ended(now));
            }
        }
        take(limiter.ended(atSeconds(1'000)));
        EXPECT_EQ(limiter.openWindows(), 0u);
        EXPECT_FALSE(limiter.nextEnd());
        EXPECT_EQ(accounted, sent);
    }
}

// A moved table keeps its windows, their order and the strangers' counts; the one moved from is
// an empty table that works.
TEST(RepeatedLogLimiterTest, AMovedTableKeepsItsWindowsAndCounts) {
    FilledTable table({ula(1, 7)});
    RepeatedLogLimiter moved(std::move(table.limiter));
    const auto greeting = strangerKey("greeting", "newcomer", ula(2, 1));
    EXPECT_TRUE(moved.admits(greeting, lineOf(greeting, 0), atSeconds(2)));
    const auto summaries = moved.ended(atSeconds(2));
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].key, table.keys[0]);
    // The crowd's other keys and the shared one, each with what it left out.
    EXPECT_EQ(moved.ended(atSeconds(100)).size(), table.keys.size() - 1 + 1);
    EXPECT_FALSE(moved.nextEnd());

    RepeatedLogLimiter& emptied = table.limiter;
    EXPECT_EQ(emptied.openWindows(), 0u);
    EXPECT_FALSE(emptied.nextEnd());
    EXPECT_TRUE(emptied.admits(greeting, lineOf(greeting, 0), atSeconds(3)));
    EXPECT_EQ(emptied.openWindows(), 1u);
    EXPECT_TRUE(emptied.ended(atSeconds(100)).empty());
}

} // namespace
} // namespace ov::repeated_log_limiter_test
