#include "transport/listener/UnprovenConnectionTable.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "transport/computer/ComputerHandshakes.h"
#include "transport/support/FakeByteChannel.h"

#include <fmt/format.h>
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
    std::map<std::string, int> arrivals;

    explicit TableScript(UnprovenConnectionTable::Limits limits) : table(limits) {}

    /// Enters one connection from `source` (none: an unknown host); the name of the one it
    /// displaced, "" for none, "refused" when it was not entered.
    std::string enter(const std::optional<std::string>& source) {
        auto newcomer = Newcomer::make(std::make_shared<FakeByteChannel>(step.executor()), sourceNamed(source));
        const auto key = source.value_or("?");
        names[newcomer.get()] = key + std::to_string(++arrivals[key]);
        const auto displaced = table.enter(newcomer);
        if (!displaced) {
            return "";
        }
        return displaced == newcomer ? "refused" : names.at(displaced.get());
    }
    std::vector<std::string> held() {
        std::vector<std::string> result;
        for (const auto& newcomer : table.takeAll()) {
            result.push_back(names.at(newcomer.get()));
        }
        return result;
    }
};

TEST(UnprovenConnectionTable, ASourceAtItsShareEntersNoMoreAndAFullTableGivesUpTheLongestWaiting) {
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
        {"a source at its share is refused, and gives up nothing of its own", {8, 2}, {"a", "b", "a", "a", "a"},
         {"", "", "", "refused", "refused"}, {"a1", "b1", "a2"}},
        {"a full table gives up its oldest, whatever the source", {3, 3}, {"a", "b", "c", "d", "e"},
         {"", "", "", "a1", "b1"}, {"c1", "d1", "e1"}},
        {"a full table and a source at its share: the source is refused", {3, 2}, {"a", "b", "b", "b"},
         {"", "", "", "refused"}, {"a1", "b1", "b2"}},
        {"unknown hosts share one share", {8, 2}, {unknown, unknown, "a", unknown}, {"", "", "", "refused"},
         {"?1", "?2", "a1"}},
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

/// Connections of the person's /64 and beyond at the standard limits (64 in all, 8 an address),
/// each silent or having sent the 28-byte fixed part of a sealed session offer that declares 64
/// bytes and then nothing, as a stranger that starts greetings and stalls does. Addresses are
/// named as above ("1:a0" is fd00:6f76:1:1::a0); a connection is named by its address and its
/// arrival among that address's, such as "1:a0#0".
class StalledGreetings {
public:
    struct Step {
        std::string address;
        int count = 1;
        bool started = true;
    };

    /// Enters `step`'s connections one after another; what became of them, such as "8 held, 56
    /// refused" or "1 held, displaced 1:a0#0".
    std::string enter(const Step& step) {
        int held = 0;
        int refused = 0;
        std::vector<std::string> displaced;
        for (int index = 0; index < step.count; ++index) {
            auto newcomer = make(step.address, step.started);
            const auto gaveWay = table_.enter(newcomer);
            if (gaveWay == newcomer) {
                ++refused;
                continue;
            }
            ++held;
            if (gaveWay) {
                displaced.push_back(names_.at(gaveWay.get()));
            }
        }
        std::string said = std::to_string(held) + " held";
        if (refused > 0) {
            said += ", " + std::to_string(refused) + " refused";
        }
        for (std::size_t index = 0; index < displaced.size(); ++index) {
            said += (index == 0 ? ", displaced " : " ") + displaced[index];
        }
        return said;
    }
    /// How many connections each address holds, such as "1:a0=8 1:b=1", by address.
    std::string heldPerAddress() {
        std::map<std::string, int> counts;
        for (const auto& newcomer : table_.takeAll()) {
            const auto& name = names_.at(newcomer.get());
            ++counts[name.substr(0, name.find('#'))];
        }
        std::string said;
        for (const auto& [address, count] : counts) {
            said += (said.empty() ? "" : " ") + address + "=" + std::to_string(count);
        }
        return said;
    }

private:
    std::shared_ptr<Newcomer> make(const std::string& name, bool started) {
        const auto colon = name.find(':');
        std::array<std::uint8_t, 16> octets{0xfd, 0x00, 0x6f, 0x76, 0x00, 0x01, 0, 0};
        octets[7] = static_cast<std::uint8_t>(std::stoi(name.substr(0, colon)));
        const auto host = std::stoul(name.substr(colon + 1), nullptr, 16);
        octets[14] = static_cast<std::uint8_t>(host >> 8);
        octets[15] = static_cast<std::uint8_t>(host);
        auto channel = std::make_shared<FakeByteChannel>(step_.executor());
        auto newcomer = Newcomer::make(channel, ConnectionSource::of(*PeerIPAddress::fromOctets(octets)));
        newcomer->start(clock_, step_.executor(), clock_.now() + TimeSpan::seconds(5),
                        [](std::span<const std::uint8_t>) { return PreambleVetting{PreambleVetting::Admit{}}; },
                        [](const std::shared_ptr<Newcomer>&, Newcomer::Outcome) {});
        step_.runReady();
        channel->reportState(ChannelState{ChannelState::Ready{}});
        if (started) {
            const computer::SessionOffer offer(wire::SessionToken::random(), true);
            EXPECT_EQ(offer.preamble().size(), 64U);
            channel->deliverBytes(std::span(offer.preamble()).first(28));
            EXPECT_TRUE(newcomer->hasStartedValidly());
        }
        names_[newcomer.get()] = name + "#" + std::to_string(counts_[name]++);
        kept_.push_back(newcomer);
        return newcomer;
    }

    StepExecutor step_;
    VirtualClock clock_{step_};
    UnprovenConnectionTable table_;
    std::map<const Newcomer*, std::string> names_;
    std::map<std::string, int> counts_;
    std::vector<std::shared_ptr<Newcomer>> kept_;
};

// A connection that has started a greeting and stalls counts against its address's share and its
// branch's share of the room as a silent one does: one address holds 8 however many it starts, a
// full room gives up the longest-waiting connection of the busiest branch whatever it has sent (of
// that branch a silent one first), and a computer from another address of the /64 is held.
TEST(UnprovenConnectionTable, StartedAndStalledGreetingsShareTheRoomAsSilenceDoes) {
    using Step = StalledGreetings::Step;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> outcomes; ///< per step
        std::string held;
    };
    std::vector<Step> eightAddresses;
    for (int index = 0; index < 8; ++index) {
        eightAddresses.push_back({fmt::format("1:a{}", index), 8});
    }
    const std::vector<std::string> eightHeld(8, "8 held");
    const auto then = [](std::vector<Step> steps, std::initializer_list<Step> more) {
        steps.insert(steps.end(), more);
        return steps;
    };
    const auto outcomes = [](std::vector<std::string> said, std::initializer_list<std::string> more) {
        said.insert(said.end(), more);
        return said;
    };
    // Half of each address's connections silent, the later half.
    std::vector<Step> mixed;
    for (int index = 0; index < 8; ++index) {
        mixed.push_back({fmt::format("1:a{}", index), 4, true});
    }
    for (int index = 0; index < 8; ++index) {
        mixed.push_back({fmt::format("1:a{}", index), 4, false});
    }
    const std::vector<std::string> mixedHeld(16, "4 held");
    const Case cases[] = {
        {"one address starts 64 at once: it holds 8, and a computer of its /64 is held beside them",
         {{"1:a0", 64}, {"1:5"}},
         {"8 held, 56 refused", "1 held"},
         "1:5=1 1:a0=8"},
        {"one address's silent connections and stalled ones share one share",
         {{"1:a0", 4, false}, {"1:a0", 8}, {"1:a0", 2, false}, {"1:5"}},
         {"4 held", "4 held, 4 refused", "0 held, 2 refused", "1 held"},
         "1:5=1 1:a0=8"},
        {"eight addresses of the /64 hold 8 started each: a computer of that /64 takes the place of the "
         "longest-waiting",
         then(eightAddresses, {{"1:5"}}),
         outcomes(eightHeld, {"1 held, displaced 1:a0#0"}),
         "1:5=1 1:a0=7 1:a1=8 1:a2=8 1:a3=8 1:a4=8 1:a5=8 1:a6=8 1:a7=8"},
        {"the address that gave way opens again: the longest-waiting of an address holding more gives way, not the "
         "computer",
         then(eightAddresses, {{"1:5"}, {"1:a0"}, {"1:a1"}}),
         outcomes(eightHeld, {"1 held, displaced 1:a0#0", "1 held, displaced 1:a1#0", "1 held, displaced 1:a0#1"}),
         "1:5=1 1:a0=7 1:a1=8 1:a2=8 1:a3=8 1:a4=8 1:a5=8 1:a6=8 1:a7=8"},
        {"a computer of another /64 takes from the crowding /64",
         then(eightAddresses, {{"2:5"}, {"2:6"}}),
         outcomes(eightHeld, {"1 held, displaced 1:a0#0", "1 held, displaced 1:a1#0"}),
         "1:a0=7 1:a1=7 1:a2=8 1:a3=8 1:a4=8 1:a5=8 1:a6=8 1:a7=8 2:5=1 2:6=1"},
        {"a mix of started and silent: the branch's longest-waiting silent one goes first",
         then(mixed, {{"1:5"}, {"1:6"}}),
         outcomes(mixedHeld, {"1 held, displaced 1:a0#4", "1 held, displaced 1:a1#4"}),
         "1:5=1 1:6=1 1:a0=7 1:a1=7 1:a2=8 1:a3=8 1:a4=8 1:a5=8 1:a6=8 1:a7=8"},
        {"the crowding /64 gives way though all its connections started, not another /64's silent share",
         [] {
             std::vector<Step> steps{{"2:5", 8, false}};
             for (int index = 0; index < 7; ++index) {
                 steps.push_back({fmt::format("1:a{}", index), 8});
             }
             steps.push_back({"1:5"});
             return steps;
         }(),
         outcomes(eightHeld, {"1 held, displaced 1:a0#0"}),
         "1:5=1 1:a0=7 1:a1=8 1:a2=8 1:a3=8 1:a4=8 1:a5=8 1:a6=8 2:5=8"},
        {"a second computer of the /64 is held too, and neither gives way to the crowd",
         then(eightAddresses, {{"1:5"}, {"1:6"}, {"1:a0"}, {"1:a1"}, {"1:a2"}}),
         outcomes(eightHeld, {"1 held, displaced 1:a0#0", "1 held, displaced 1:a1#0", "1 held, displaced 1:a2#0",
                              "1 held, displaced 1:a0#1", "1 held, displaced 1:a1#1"}),
         "1:5=1 1:6=1 1:a0=7 1:a1=7 1:a2=8 1:a3=8 1:a4=8 1:a5=8 1:a6=8 1:a7=8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StalledGreetings room;
        std::vector<std::string> seen;
        for (const auto& step : c.steps) {
            seen.push_back(room.enter(step));
        }
        EXPECT_EQ(seen, c.outcomes);
        EXPECT_EQ(room.heldPerAddress(), c.held);
    }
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
// takes an earlier one's place; a place, which has sent nothing, gives way before a connection that
// has started its preamble; a place that gave way cannot be filled; a connection that could not be
// built lets its place go; and emptying the table lets every held place go.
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

    // Two connections that have started their preamble beside the held place of e.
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
    EXPECT_EQ(table.count(), 3U) << "the place of e and the two that started";
    const auto next = table.reserve(sourceNamed("h"));
    ASSERT_TRUE(next.place);
    EXPECT_EQ(next.displaced.place, held[4]) << "the held place gives way before the connections that started";
    const auto last = table.reserve(sourceNamed("i"));
    ASSERT_TRUE(last.place);
    EXPECT_EQ(last.displaced.place, next.place) << "the held place of h goes before the connections that started";
    EXPECT_EQ(table.takeAll().size(), 2U) << "only built connections are handed back";
    EXPECT_FALSE(table.fill(*last.place, Newcomer::make(std::make_shared<FakeByteChannel>(step.executor()), sourceNamed("i"))))
        << "a place held when the table was emptied was filled";
}

} // namespace
} // namespace ov::unproven_connection_table_test
