#include "transport/listener/UnprovenConnectionTable.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "transport/computer/ComputerHandshakes.h"
#include "transport/support/FakeByteChannel.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace ov::unproven_connection_table_test {
namespace {

using testing::FakeByteChannel;

/// The source a test names by a letter: an address of 192.0.2.0/24.
std::optional<ConnectionSource> sourceNamed(const std::optional<std::string>& name) {
    if (!name) {
        return std::nullopt;
    }
    const std::array<std::uint8_t, 4> octets{192, 0, 2, static_cast<std::uint8_t>(name->front())};
    return ConnectionSource::of(*PeerIPAddress::fromOctets(octets));
}

/// Connections are named by their source and their arrival among that source's, such as "a1".
struct TableScript {
    StepExecutor step;
    UnprovenConnectionTable table;
    std::map<const Newcomer*, std::string> names;

    explicit TableScript(UnprovenConnectionTable::Limits limits) : table(limits) {}

    /// Enters one connection from `source` (none: an unknown host); the name of the one it displaced.
    std::string enter(const std::optional<std::string>& source) {
        auto newcomer = Newcomer::make(std::make_shared<FakeByteChannel>(step.executor()), sourceNamed(source));
        const std::string name =
            source.value_or("?") + std::to_string(table.countFrom(sourceNamed(source)) + 1 + displacedFrom(source));
        names[newcomer.get()] = name;
        const auto displaced = table.enter(newcomer);
        if (!displaced) {
            return "";
        }
        ++displacedCount[source.value_or("?")];
        return names.at(displaced.get());
    }
    std::size_t displacedFrom(const std::optional<std::string>& source) { return displacedCount[source.value_or("?")]; }
    std::vector<std::string> held() {
        std::vector<std::string> result;
        for (const auto& newcomer : table.takeAll()) {
            result.push_back(names.at(newcomer.get()));
        }
        return result;
    }
    std::map<std::string, std::size_t> displacedCount;
};

TEST(UnprovenConnectionTable, ANewConnectionDisplacesTheLongestWaitingOfItsSourceOrElseOfAll) {
    struct Case {
        const char* name;
        UnprovenConnectionTable::Limits limits;
        std::vector<std::optional<std::string>> arrivals;
        std::vector<std::string> displaced; ///< per arrival, "" for none
        std::vector<std::string> held;      ///< oldest first
    };
    const std::optional<std::string> unknown;
    const Case cases[] = {
        {"room for everyone", {4, 2}, {"a", "b", "a"}, {"", "", ""}, {"a1", "b1", "a2"}},
        {"a source over its share gives up its own oldest, not anyone else's", {8, 2}, {"a", "b", "a", "a", "a"},
         {"", "", "", "a1", "a2"}, {"b1", "a3", "a4"}},
        {"a full table gives up its oldest, whatever the source", {3, 3}, {"a", "b", "c", "d", "e"},
         {"", "", "", "a1", "b1"}, {"c1", "d1", "e1"}},
        {"a full table and a source at its share: the source pays", {3, 2}, {"a", "b", "b", "b"}, {"", "", "", "b1"},
         {"a1", "b2", "b3"}},
        {"unknown hosts share one share", {8, 2}, {unknown, unknown, "a", unknown}, {"", "", "", "?1"},
         {"?2", "a1", "?3"}},
        {"bounds of zero still take the newest", {0, 0}, {"a", "b"}, {"", "a1"}, {"b1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TableScript script(c.limits);
        std::vector<std::string> displaced;
        for (const auto& source : c.arrivals) {
            displaced.push_back(script.enter(source));
            EXPECT_LE(script.table.count(), std::max<std::size_t>(c.limits.total, 1));
        }
        EXPECT_EQ(displaced, c.displaced);
        EXPECT_EQ(script.held(), c.held);
        EXPECT_EQ(script.table.count(), 0U);
    }
}

// A full table of six along the address tree: "1:7" names fd00:6f76:1:1::7, an address of the /64
// fd00:6f76:1:1::/64; "2:5" one of fd00:6f76:1:2::/64, another /64 of the same /56. A newcomer displaces the
// longest-waiting connection of the busiest branch at the first level where its own holds less.
TEST(UnprovenConnectionTable, AFullTableTakesRoomFromTheBusiestBranchOfTheAddressTree) {
    struct Case {
        const char* name;
        std::vector<std::string> held; // oldest first
        std::string newcomer;
        std::string displaced;
    };
    const Case cases[] = {
        {"one address beside the household: the busy address pays",
         {"1:7", "1:8", "1:7", "1:7", "1:7", "1:7"}, "1:9", "1:7#0"},
        {"a host rotating through one /64: a newcomer of another /64 takes from it",
         {"1:a", "1:b", "1:c", "1:d", "2:5", "1:e"}, "2:6", "1:a#0"},
        {"a newcomer of the rotating host's own /64: as one of the crowd, the oldest goes",
         {"1:a", "1:b", "1:c", "1:d", "1:e", "1:f"}, "1:1234", "1:a#0"},
        {"the household's newcomer while a host on one address of another /64 holds most",
         {"2:5", "2:5", "2:5", "2:5", "1:8", "1:9"}, "1:a", "2:5#0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StepExecutor step;
        UnprovenConnectionTable table({6, 6});
        std::map<const Newcomer*, std::string> names;
        std::map<std::string, int> counts;
        const auto make = [&](const std::string& name) {
            const auto colon = name.find(':');
            std::array<std::uint8_t, 16> octets{0xfd, 0x00, 0x6f, 0x76, 0x00, 0x01, 0, 0};
            octets[7] = static_cast<std::uint8_t>(std::stoi(name.substr(0, colon)));
            const auto host = std::stoul(name.substr(colon + 1), nullptr, 16);
            octets[14] = static_cast<std::uint8_t>(host >> 8);
            octets[15] = static_cast<std::uint8_t>(host);
            auto newcomer = Newcomer::make(std::make_shared<FakeByteChannel>(step.executor()),
                                           ConnectionSource::of(*PeerIPAddress::fromOctets(octets)));
            names[newcomer.get()] = name + "#" + std::to_string(counts[name]++);
            return newcomer;
        };
        for (const auto& held : c.held) {
            EXPECT_FALSE(table.enter(make(held)));
        }
        const auto displaced = table.enter(make(c.newcomer));
        ASSERT_TRUE(displaced);
        EXPECT_EQ(names.at(displaced.get()), c.displaced);
        EXPECT_EQ(table.count(), 6U);
    }
}

// Connections that sent the valid start of a preamble (a join offer's fixed part, its proof still
// owed) are computers at work: a connection that has sent nothing never displaces one, and when
// every connection of a full table is at work, the newcomer itself gives way.
TEST(UnprovenConnectionTable, AConnectionThatStartedAValidPreambleIsNeverDisplacedForOneThatSentNothing) {
    StepExecutor step;
    VirtualClock clock{step};
    std::vector<std::shared_ptr<Newcomer>> kept;
    const auto make = [&](bool startsValidly) {
        auto channel = std::make_shared<FakeByteChannel>(step.executor());
        auto newcomer = Newcomer::make(channel, sourceNamed("a"));
        newcomer->start(clock, step.executor(), clock.now() + TimeSpan::seconds(5),
                        [](std::span<const std::uint8_t>) { return PreambleVetting{PreambleVetting::Admit{}}; },
                        [](const std::shared_ptr<Newcomer>&, Newcomer::Outcome) {});
        step.runReady();
        channel->reportState(ChannelState{ChannelState::Ready{}});
        if (startsValidly) {
            const computer::JoinOffer offer(wire::SessionToken::random(), wire::ChannelKind::video(1));
            channel->deliverBytes(std::span(offer.preamble()).first(28));
            EXPECT_TRUE(newcomer->hasStartedValidly());
        }
        kept.push_back(newcomer);
        return newcomer;
    };
    UnprovenConnectionTable table({3, 3});
    const auto atWork = make(true);
    const auto silent = make(false);
    const auto alsoAtWork = make(true);
    EXPECT_FALSE(table.enter(atWork));
    EXPECT_FALSE(table.enter(silent));
    EXPECT_FALSE(table.enter(alsoAtWork));
    EXPECT_EQ(table.enter(make(false)), silent) << "the silent one goes, though the one at work waited longer";
    EXPECT_NE(table.enter(make(false)), atWork);
    const auto lastComer = make(false);
    UnprovenConnectionTable table2({2, 2});
    EXPECT_FALSE(table2.enter(atWork));
    EXPECT_FALSE(table2.enter(alsoAtWork));
    EXPECT_EQ(table2.enter(lastComer), lastComer) << "every connection is at work: the newcomer gives way";
    EXPECT_EQ(table2.count(), 2U);
}

TEST(UnprovenConnectionTable, ARemovedConnectionFreesItsRoomAndIsRemovedOnce) {
    StepExecutor step;
    UnprovenConnectionTable table({2, 2});
    auto first = Newcomer::make(std::make_shared<FakeByteChannel>(step.executor()), sourceNamed("a"));
    auto second = Newcomer::make(std::make_shared<FakeByteChannel>(step.executor()), sourceNamed("a"));
    EXPECT_FALSE(table.enter(first));
    EXPECT_FALSE(table.enter(second));
    EXPECT_TRUE(table.remove(first.get()));
    EXPECT_FALSE(table.remove(first.get()));
    EXPECT_EQ(table.countFrom(sourceNamed("a")), 1U);
    auto third = Newcomer::make(std::make_shared<FakeByteChannel>(step.executor()), sourceNamed("a"));
    EXPECT_FALSE(table.enter(third));
    EXPECT_EQ(table.count(), 2U);
}

// Places held for connections not yet built follow the same rules: a later one of a full table
// takes an earlier one's place; a place never takes the place of a connection at work; a place
// that gave way cannot be filled; a connection that could not be built lets its place go; and
// emptying the table lets every held place go.
TEST(UnprovenConnectionTable, PlacesHeldForConnectionsNotYetBuiltGiveWayAsConnectionsDo) {
    StepExecutor step;
    VirtualClock clock{step};
    UnprovenConnectionTable table({3, 3});
    std::vector<UnprovenConnectionTable::Place> held;
    std::vector<std::optional<UnprovenConnectionTable::Place>> gaveWay;
    for (const char* source : {"a", "b", "c", "d", "e"}) {
        const auto reserved = table.reserve(sourceNamed(source));
        ASSERT_TRUE(reserved.place) << source;
        EXPECT_FALSE(reserved.displaced.newcomer) << source;
        held.push_back(*reserved.place);
        gaveWay.push_back(reserved.displaced.place);
    }
    EXPECT_EQ(gaveWay, (std::vector<std::optional<UnprovenConnectionTable::Place>>{
                           std::nullopt, std::nullopt, std::nullopt, held[0], held[1]}));
    EXPECT_EQ(table.count(), 3U);
    EXPECT_FALSE(table.fill(held[0], Newcomer::make(std::make_shared<FakeByteChannel>(step.executor()), sourceNamed("a"))))
        << "a place that gave way was filled";
    auto built = Newcomer::make(std::make_shared<FakeByteChannel>(step.executor()), sourceNamed("c"));
    EXPECT_TRUE(table.fill(held[2], built));
    EXPECT_FALSE(table.fill(held[3], nullptr)) << "a place whose connection was not built is let go";
    EXPECT_EQ(table.count(), 2U);
    EXPECT_TRUE(table.remove(built.get()));

    // Connections at work fill the table: a place for a newcomer that sent nothing is not given.
    const auto atWork = [&](const char* source) {
        auto channel = std::make_shared<FakeByteChannel>(step.executor());
        auto newcomer = Newcomer::make(channel, sourceNamed(source));
        newcomer->start(clock, step.executor(), clock.now() + TimeSpan::seconds(5),
                        [](std::span<const std::uint8_t>) { return PreambleVetting{PreambleVetting::Admit{}}; },
                        [](const std::shared_ptr<Newcomer>&, Newcomer::Outcome) {});
        step.runReady();
        channel->reportState(ChannelState{ChannelState::Ready{}});
        const computer::JoinOffer offer(wire::SessionToken::random(), wire::ChannelKind::video(1));
        channel->deliverBytes(std::span(offer.preamble()).first(28));
        return newcomer;
    };
    const auto working = {atWork("f"), atWork("g")};
    for (const auto& newcomer : working) {
        EXPECT_FALSE(table.enter(newcomer));
    }
    EXPECT_EQ(table.count(), 3U) << "the place of e and the two at work";
    const auto next = table.reserve(sourceNamed("h"));
    ASSERT_TRUE(next.place);
    EXPECT_EQ(next.displaced.place, held[4]) << "the held place gives way, not a connection at work";
    const auto last = table.reserve(sourceNamed("i"));
    ASSERT_TRUE(last.place);
    EXPECT_EQ(last.displaced.place, next.place) << "with the rest at work, only the held place of h may go";
    EXPECT_EQ(table.takeAll().size(), 2U) << "only built connections are handed back";
    EXPECT_FALSE(table.fill(*last.place, Newcomer::make(std::make_shared<FakeByteChannel>(step.executor()), sourceNamed("i"))))
        << "a place held when the table was emptied was filled";
}

} // namespace
} // namespace ov::unproven_connection_table_test
