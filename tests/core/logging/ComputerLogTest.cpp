#include "core/logging/ComputerLog.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ov::computer_log_test {
namespace {

/// Keeps what reaches it with the key it came with.
class KeyedSink final : public LogSink {
public:
    void record(LogEntry entry) override { recordRepeatable(std::move(entry), {}); }
    void recordRepeatable(LogEntry entry, LogRepeatKey key) override { lines.emplace_back(std::move(entry), std::move(key)); }

    std::vector<std::pair<LogEntry, LogRepeatKey>> lines;
};

// The kind of a line is its words with what varies in them left out, so that the same line about
// another connection, generation or path is the same kind, and lines that say different things
// are not.
TEST(ComputerLogTest, AKindIsTheLinesWordsWithoutWhatVaries) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Computer 1B4E28BA-2FA1-11D2-883F-0016D3CCA427 says its screen is locked on 0016D3CC-2FA1-11D2-883F-1B4E28BA0A27",
         "Computer … says its screen is locked on …"},
        {"stream 3 on 1B4E28BA-2FA1-11D2-883F-0016D3CCA427 configured: raw 640x360, generation 12.",
         "stream … on … configured: raw …, generation ….",
        },
        {"A files read of \"notes.bin\" was refused: it is not shared", "A files read of \"…\" was refused: it is not shared"},
        {"A files read of \"with \\ odd", "A files read of \"…\""},
        {"keyboard and mouse: inactive \u2192 forwarding: a ready Computer",
         "keyboard and mouse: inactive \u2192 forwarding: a ready Computer"},
        {"speed test 7 (stream 1) cancelled", "speed test … (stream …) cancelled"},
        {"the name \u201cSecond 2\u201d went   away", "the name \u201c…\u201d went away"},
        {"", ""},
    };
    for (const auto& [message, kind] : cases) {
        EXPECT_EQ(ComputerLog::kindOf(message), kind) << message;
    }
}

// A long line's kind, which count lines quote, is cut where a word ends and says so: never half a
// word, never a trailing comma and space without a mark.
TEST(ComputerLogTest, ALongKindIsCutWhereAWordEndsAndEndsInAnEllipsis) {
    const std::string ellipsis = "\u2026";
    const std::string greeting = "A computer sent a greeting whose display name is not the name it was given, a name "
                                 "named in its greeting earlier";
    const std::string summary = "Closed a files connection after a long while: 3 requests, 0 failed, 0 bytes out, "
                                "0 bytes in, 0 asks ignored";
    const std::string fits(ComputerLog::kindLength, 'a');
    struct Case {
        std::string message;
        std::string kind;
    };
    const std::vector<Case> cases{
        {greeting, "A computer sent a greeting whose display name is not the name it was given, a name named in" +
                       ellipsis},
        {summary, "Closed a files connection after a long while: \u2026 requests, \u2026 failed, \u2026 bytes out, " +
                      ellipsis},
        {std::string(200, 'a'), std::string(ComputerLog::kindLength - ellipsis.size(), 'a') + ellipsis},
        {std::string(ComputerLog::kindLength - 4, 'a') + "\u2192\u2192",
         std::string(ComputerLog::kindLength - 4, 'a') + ellipsis},
        {fits, fits},
    };
    for (const auto& c : cases) {
        const auto kind = ComputerLog::kindOf(c.message);
        EXPECT_EQ(kind, c.kind) << c.message;
        EXPECT_LE(kind.size(), ComputerLog::kindLength) << c.message;
    }
}

// Every line goes on keyed by the computer, with its writer's kind or its own; a computer's lines
// fall into a bounded number of kinds, which its debug lines take no room among.
TEST(ComputerLogTest, EveryLineGoesOnKeyedByTheComputerInBoundedKinds) {
    auto sink = std::make_shared<KeyedSink>();
    ComputerLog log(sink, "Computer A");
    log.info(LogCategory::displaySession, "stream 3 configured");
    log.recordRepeatable({LogLevel::warning, LogCategory::transport, "unknown kind 900"}, {"unknown kind", "elsewhere"});
    ASSERT_EQ(sink->lines.size(), 2u);
    EXPECT_EQ(sink->lines[0].second, (LogRepeatKey{"stream … configured", "Computer A"}));
    EXPECT_EQ(sink->lines[0].first.message, "stream 3 configured");
    EXPECT_EQ(sink->lines[1].second, (LogRepeatKey{"unknown kind", "Computer A"}));

    for (std::size_t index = 0; index < ComputerLog::kindLimit * 2; ++index) {
        log.debug(LogCategory::displaySession, "debug " + std::string(index + 1, 'x'));
    }
    for (std::size_t index = 0; index < ComputerLog::kindLimit * 2; ++index) {
        log.info(LogCategory::displaySession, "kind " + std::string(index + 1, 'x'));
    }
    std::size_t shared = 0;
    for (const auto& [entry, key] : sink->lines) {
        EXPECT_EQ(key.source, "Computer A");
        EXPECT_TRUE(entry.level != LogLevel::debug || !key.kind.empty()) << entry.message;
        shared += key.kind.empty() ? 1 : 0;
    }
    // Two kinds came first; the rest of the limit's kinds are taken by the first new ones.
    EXPECT_EQ(shared, ComputerLog::kindLimit * 2 - (ComputerLog::kindLimit - 2));
    log.info(LogCategory::displaySession, "stream 4 configured");
    EXPECT_EQ(sink->lines.back().second.kind, "stream … configured");
}

// A computer's log made over the log of the address its connection came from is charged to that
// address, as that address's own lines are; made again over itself it is the same log, so the
// parts that share it share its kinds; a computer of no known address is charged to none.
TEST(ComputerLogTest, AComputersLogOverItsAddressIsChargedToTheAddress) {
    auto sink = std::make_shared<KeyedSink>();
    const std::array<std::uint8_t, 4> octets{192, 0, 2, 2};
    const auto address = ComputerLog::atAddress(sink, PeerIPAddress::fromOctets(octets), std::nullopt);
    const auto computer = InstallationID::random();
    const auto log = ComputerLog::of(address, computer);
    EXPECT_EQ(ComputerLog::of(log, computer), log);
    address->info(LogCategory::transport, "Closed a camera connection");
    log->info(LogCategory::transport, "The camera connection ended");
    ComputerLog::of(sink, computer)->info(LogCategory::transport, "The camera connection ended");
    ComputerLog::atAddress(log, std::nullopt, std::nullopt)->info(LogCategory::transport, "Closed a camera connection");
    // An IPv6 address is charged to the address itself, however the computer at it is named; only
    // the person's computer's lines keep keys of their own, not those of a computer known by its key.
    const std::array<std::uint8_t, 16> v6{0xfd, 0, 0x6f, 0x76, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34};
    const auto atV6 = ComputerLog::atAddress(sink, PeerIPAddress::fromOctets(v6),
                                             ConnectionSource::of(*PeerIPAddress::fromOctets(v6)));
    atV6->info(LogCategory::transport, "Closed a camera connection");
    const auto known = ComputerLog::of(atV6, computer);
    known->markKnown();
    known->info(LogCategory::transport, "The camera connection ended");
    known->markPersonsComputer();
    known->info(LogCategory::transport, "The camera connection ended");
    ASSERT_EQ(sink->lines.size(), 7u);
    EXPECT_EQ(sink->lines[0].second.source, "the computer at 192.0.2.2");
    EXPECT_EQ(sink->lines[0].second.origin, "192.0.2.2");
    EXPECT_EQ(sink->lines[1].second.source, ComputerLog::nameOf(computer));
    EXPECT_EQ(sink->lines[1].second.origin, "192.0.2.2");
    EXPECT_EQ(sink->lines[2].second.origin, "");
    EXPECT_EQ(sink->lines[3].second.source, "a computer of no known address");
    EXPECT_EQ(sink->lines[3].second.origin, "");
    EXPECT_EQ(sink->lines[4].second.source, "the computer at fd00:6f76:1::1234");
    EXPECT_EQ(sink->lines[4].second.origin, "fd00:6f76:1::1234");
    EXPECT_FALSE(sink->lines[4].second.own);
    EXPECT_EQ(sink->lines[5].second.origin, "fd00:6f76:1::1234");
    EXPECT_FALSE(sink->lines[5].second.own) << "a key bound to a stranger gives it no keys of its own";
    EXPECT_TRUE(sink->lines[6].second.own) << "the person's computer's keys are its own";
    EXPECT_FALSE(sink->lines[1].second.own);
}

} // namespace
} // namespace ov::computer_log_test
