#include "transport/listener/UnprovenConnectionTable.h"

#include "core/concurrency/StepExecutor.h"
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

} // namespace
} // namespace ov::unproven_connection_table_test
