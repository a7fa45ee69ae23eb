#include "platform/logging/SystemLogSink.h"
#include "core/logging/ComputerLog.h"

#include "platform/TemporaryFolder.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

namespace ov::system_log_sink_test {
namespace {

using testing::TemporaryFolder;

std::vector<std::string> lines(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::vector<std::string> result;
    for (std::string line; std::getline(file, line);) {
        result.push_back(line);
    }
    return result;
}

/// The part of a line after the time stamp: "INFO  [app] message".
std::string withoutTimestamp(const std::string& line) { return line.substr(line.find(' ') + 1); }

struct SystemLogSinkFixture : ::testing::Test {
    TemporaryFolder temporary;
    std::filesystem::path folder = temporary.path() / "Logs";
    std::mutex unifiedLock;
    std::vector<std::string> unified;
    std::promise<void> gate;

    SystemLogSink::Options options(bool gated = false) {
        SystemLogSink::Options result;
        result.timeZone = LogTimeZone::fixedOffset(std::chrono::seconds(0));
        result.journal = [this](int, LogCategory category, std::string_view, std::string_view message) {
            std::lock_guard lock(unifiedLock);
            unified.push_back(std::string(toToken(category)) + " " + std::string(message));
        };
        if (gated) {
            result.drainGate = gate.get_future().share();
        }
        return result;
    }
};

TEST_F(SystemLogSinkFixture, WritesAdmittedEntriesToTheRoleFileAndPrivatelyToTheSystemLog) {
    SystemLogSink sink(folder, Role::display, "app.orvane", SystemLogSink::defaultCapacity, options());
    sink.trace(LogCategory::app, "hidden trace");
    sink.debug(LogCategory::app, "hidden debug");
    sink.info(LogCategory::sessions, "first\nsecond");
    sink.error(LogCategory::transport, "broken");
    const auto files = sink.flushedLogFiles();
    ASSERT_EQ(files, std::vector{folder / "Display.log"});
    const auto written = lines(folder / "Display.log");
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(withoutTimestamp(written[0]), "INFO  [sessions] first\\nsecond");
    EXPECT_EQ(withoutTimestamp(written[1]), "ERROR [transport] broken");
    std::lock_guard lock(unifiedLock);
    EXPECT_EQ(unified, (std::vector<std::string>{"sessions <private>", "transport <private>"}));
}

/// Records the folders it was asked to open.
class RecordingFolderOpener final : public FolderOpener {
public:
    asio::awaitable<bool> open(std::filesystem::path folder) override {
        opened.push_back(std::move(folder));
        co_return opens;
    }
    std::vector<std::filesystem::path> opened;
    bool opens = true;
};

TEST_F(SystemLogSinkFixture, RevealingWritesWhatIsQueuedAndOpensTheLogFolderEvenBeforeAnyFileExists) {
    for (const bool withEntry : {false, true}) {
        const auto logs = temporary.path() / (withEntry ? "With" : "Without") / "Logs";
        SystemLogSink sink(logs, Role::display, "app.orvane", SystemLogSink::defaultCapacity, options());
        if (withEntry) {
            sink.info(LogCategory::app, "written before the folder shows");
        }
        RecordingFolderOpener opener;
        // Without a file manager the opener fails: the caller hears it, to say where the files are.
        opener.opens = withEntry;
        std::optional<bool> shown;
        asio::io_context io;
        asio::co_spawn(io, sink.revealLogFiles(opener), [&shown](std::exception_ptr, bool opened) { shown = opened; });
        io.run();
        EXPECT_TRUE(std::filesystem::is_directory(logs)) << withEntry;
        EXPECT_EQ(opener.opened, std::vector{logs}) << withEntry;
        EXPECT_EQ(shown, withEntry);
        EXPECT_EQ(sink.folder(), logs);
        if (withEntry) {
            const auto written = lines(logs / "Display.log");
            ASSERT_EQ(written.size(), 1U);
            EXPECT_EQ(withoutTimestamp(written[0]), "INFO  [app] written before the folder shows");
        }
    }
}

TEST_F(SystemLogSinkFixture, ATerminalReadsTheFilesLinesAtTheSinksLevelWhileTheSystemLogStaysPrivate) {
    std::mutex terminalLock;
    std::string terminal;
    auto watched = options();
    watched.terminal = [&](std::string_view text) {
        std::lock_guard lock(terminalLock);
        terminal.append(text);
    };
    SystemLogSink sink(folder, Role::display, "app.orvane", SystemLogSink::defaultCapacity, watched);
    sink.debug(LogCategory::transport, "hidden at the standard level");
    sink.info(LogCategory::transport, "Listening on port 51234");
    sink.setVerbosity(LogVerbosity::debug);
    sink.debug(LogCategory::storage, "now shown");
    sink.flush();
    std::string fileText;
    for (const auto& line : lines(folder / "Display.log")) {
        fileText += line + "\n";
    }
    std::lock_guard lock(terminalLock);
    EXPECT_EQ(terminal, fileText) << "the terminal shows what the file has, line for line";
    EXPECT_EQ(terminal.find("hidden"), std::string::npos);
    EXPECT_NE(terminal.find("INFO  [transport] Listening on port 51234\n"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("DEBUG [storage] now shown\n"), std::string::npos) << terminal;
    std::lock_guard unifiedGuard(unifiedLock);
    EXPECT_EQ(unified, (std::vector<std::string>{"transport <private>", "diagnostics <private>", "storage <private>"}));
}

// A second start holds its files' lines until it knows whether it runs: one that gives way writes
// nothing into the running copy's file, one that runs (or ends undecided) writes them all, in order.
TEST_F(SystemLogSinkFixture, HeldLinesReachTheFilesOnlyWhenThisCopyIsTheOneThatRuns) {
    enum class Decision { keepFiles, keepOutOfFiles, none };
    for (const auto decision : {Decision::keepFiles, Decision::keepOutOfFiles, Decision::none}) {
        SCOPED_TRACE(static_cast<int>(decision));
        std::filesystem::remove_all(folder);
        std::mutex terminalLock;
        std::string terminal;
        auto held = options();
        held.holdsFileLines = true;
        held.terminal = [&](std::string_view text) {
            std::lock_guard lock(terminalLock);
            terminal.append(text);
        };
        {
            SystemLogSink sink(folder, Role::display, "app.orvane", SystemLogSink::defaultCapacity, held);
            sink.info(LogCategory::app, "There is no session bus");
            sink.info(LogCategory::app, "an older copy came forward: this copy gives way");
            sink.flush();
            {
                std::lock_guard lock(terminalLock);
                EXPECT_NE(terminal.find("INFO  [app] There is no session bus\n"), std::string::npos)
                    << "the terminal reads the lines as they come";
            }
            EXPECT_FALSE(std::filesystem::exists(folder / "Display.log")) << "nothing is in the files yet";
            if (decision == Decision::keepFiles) {
                sink.keepFiles();
            } else if (decision == Decision::keepOutOfFiles) {
                sink.keepOutOfFiles();
            }
            sink.info(LogCategory::app, "quitting");
            sink.flush();
        }
        std::vector<std::string> written;
        if (std::filesystem::exists(folder / "Display.log")) {
            for (const auto& line : lines(folder / "Display.log")) {
                written.push_back(withoutTimestamp(line));
            }
        }
        if (decision == Decision::keepOutOfFiles) {
            EXPECT_TRUE(written.empty()) << written.front();
        } else {
            EXPECT_EQ(written, (std::vector<std::string>{"INFO  [app] There is no session bus",
                                                         "INFO  [app] an older copy came forward: this copy gives way",
                                                         "INFO  [app] quitting"}));
        }
        std::lock_guard lock(terminalLock);
        EXPECT_EQ(terminal.find("quitting"), terminal.rfind("quitting")) << "each line reaches the terminal once";
        EXPECT_NE(terminal.find("INFO  [app] quitting\n"), std::string::npos) << terminal;
    }
}

TEST_F(SystemLogSinkFixture, VerbosityChangesAreLoggedOnceAndAdmitLowerLevels) {
    SystemLogSink sink(folder, Role::display, "app.orvane", SystemLogSink::defaultCapacity, options());
    sink.setVerbosity(LogVerbosity::debug);
    sink.setVerbosity(LogVerbosity::debug);
    sink.trace(LogCategory::cursor, "now visible");
    sink.flush();
    const auto written = lines(folder / "Display.log");
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(withoutTimestamp(written[0]), "INFO  [diagnostics] Log level: debug");
    EXPECT_EQ(withoutTimestamp(written[1]), "TRACE [cursor] now visible");
}

TEST_F(SystemLogSinkFixture, AFullQueueDropsTheOldestAndTheLossIsReportedBeforeTheNextEntry) {
    auto sink = std::make_unique<SystemLogSink>(folder, Role::display, "app.orvane",
                                                SystemLogSink::defaultCapacity, options(true));
    // Entries below the verbosity are never queued, so they cannot be counted as dropped.
    sink->debug(LogCategory::app, "not admitted");
    for (int i = 0; i < 50'000; ++i) {
        sink->info(LogCategory::app, std::to_string(i));
    }
    sink->info(LogCategory::app, "newest");
    gate.set_value();
    sink.reset(); // writes everything still queued (a flush now could push out one more entry)
    const auto written = lines(folder / "Display.log");
    ASSERT_EQ(written.size(), 50'001u);
    EXPECT_EQ(withoutTimestamp(written[0]),
              "WARN  [diagnostics] 1 log entries were dropped while logging fell behind");
    // The warning carries the date of the entry it precedes.
    EXPECT_EQ(written[0].substr(0, 29), written[1].substr(0, 29));
    EXPECT_EQ(withoutTimestamp(written[1]), "INFO  [app] 1");
    EXPECT_EQ(withoutTimestamp(written.back()), "INFO  [app] newest");
    std::lock_guard lock(unifiedLock);
    EXPECT_EQ(unified.size(), 50'000u); // the loss warning goes to the file only
}

// A computer's flood of one kind of line leaves the lines before it in place: the first few are
// written, and once its window has passed, one line with the count, without another entry to wake
// the sink; a line of another computer is not held back by it. A window still open when the sink
// ends is counted too.
TEST_F(SystemLogSinkFixture, RepeatedLinesOfOneComputerAreWrittenAFewAWindowAndThenCounted) {
    auto limited = options();
    limited.repeats = {2, TimeSpan::seconds(std::int64_t{2}), 16};
    auto sink = std::make_unique<SystemLogSink>(folder, Role::display, "app.orvane", SystemLogSink::defaultCapacity,
                                                limited);
    sink->info(LogCategory::app, "started");
    const auto refused = [](int i) {
        return LogEntry{LogLevel::info, LogCategory::displaySession, "A files read was refused: " + std::to_string(i)};
    };
    for (int i = 0; i < 10'000; ++i) {
        sink->recordRepeatable(refused(i), {"files refusal", "computer A"});
    }
    sink->recordRepeatable(refused(-1), {"files refusal", "computer B"});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::string> written;
    while (written.size() < 6 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sink->flush();
        written = lines(folder / "Display.log");
    }
    ASSERT_EQ(written.size(), 6u);
    EXPECT_EQ(withoutTimestamp(written[0]), "INFO  [app] started");
    EXPECT_EQ(withoutTimestamp(written[1]), "INFO  [displaySession] A files read was refused: 0");
    EXPECT_EQ(withoutTimestamp(written[2]), "INFO  [displaySession] A files read was refused: 1");
    EXPECT_EQ(withoutTimestamp(written[3]), "INFO  [displaySession] A files read was refused: -1");
    EXPECT_EQ(withoutTimestamp(written[4]), "INFO  [displaySession] 9998 lines of the kind \"files refusal\" from "
                                            "computer A were left out in the last 2 s; the latest of them follows");
    EXPECT_EQ(withoutTimestamp(written[5]), "INFO  [displaySession] A files read was refused: 9999");

    sink->recordRepeatable(refused(1), {"files refusal", "computer A"});
    sink->recordRepeatable(refused(2), {"files refusal", "computer A"});
    sink->recordRepeatable(refused(3), {"files refusal", "computer A"});
    sink.reset();
    written = lines(folder / "Display.log");
    ASSERT_EQ(written.size(), 9u);
    EXPECT_EQ(withoutTimestamp(written[8]), "INFO  [displaySession] A files read was refused: 3");
}

// Every line written through a computer's own log is limited by the computer and the line's kind,
// whoever wrote it: a flood of refused reads of one path and then one refusal of another path
// leave the other path's line as it was, apart from the count, which names the kind and the
// computer. Another computer, and another kind of line, keep their own limit.
TEST_F(SystemLogSinkFixture, AComputersOwnLogLimitsEveryLineByTheComputerAndTheKind) {
    auto limited = options();
    limited.repeats = {2, TimeSpan::seconds(std::int64_t{1}), 16};
    auto sink = std::make_shared<SystemLogSink>(folder, Role::display, "app.orvane", SystemLogSink::defaultCapacity,
                                                limited);
    ComputerLog first(sink, "Computer A");
    ComputerLog second(sink, "Computer B");
    for (int i = 0; i < 1'000; ++i) {
        first.recordRepeatable({LogLevel::info, LogCategory::displaySession,
                                "A files read of \"flood.bin\" was refused: it is not shared"},
                               {"files refusal", "ignored"});
        first.info(LogCategory::displaySession, "Computer A says its screen is locked on connection " + std::to_string(i));
    }
    first.recordRepeatable({LogLevel::info, LogCategory::displaySession,
                            "A files read of \"notes.bin\" was refused: it is not shared"},
                           {"files refusal", {}});
    second.info(LogCategory::displaySession, "Computer B says its screen is locked on connection 1");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::string> written;
    while (written.size() < 9 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sink->flush();
        written = lines(folder / "Display.log");
    }
    ASSERT_EQ(written.size(), 9u);
    std::vector<std::string> texts;
    for (const auto& line : written) {
        texts.push_back(withoutTimestamp(line));
    }
    const std::vector<std::string> expected{
        "INFO  [displaySession] A files read of \"flood.bin\" was refused: it is not shared",
        "INFO  [displaySession] Computer A says its screen is locked on connection 0",
        "INFO  [displaySession] A files read of \"flood.bin\" was refused: it is not shared",
        "INFO  [displaySession] Computer A says its screen is locked on connection 1",
        "INFO  [displaySession] Computer B says its screen is locked on connection 1",
        "INFO  [displaySession] 999 lines of the kind \"files refusal\" from Computer A were left out in the last 1 s; "
        "the latest of them follows",
        "INFO  [displaySession] A files read of \"notes.bin\" was refused: it is not shared",
        "INFO  [displaySession] 998 lines of the kind \"Computer A says its screen is locked on connection …\" from "
        "Computer A were left out in the last 1 s; the latest of them follows",
        "INFO  [displaySession] Computer A says its screen is locked on connection 999",
    };
    EXPECT_EQ(texts, expected);
}

// One address writes its share of the log whatever computers its lines name: a host that greets
// with a new identity for each of its connections, and writes a few lines for each, writes no
// more than the share, and one line counts the rest; what it names once its share is spent opens
// no window of its own, so another address's computer, whose first lines are each of a new kind,
// still has them all written. A line of the program's own is not charged to anyone.
TEST_F(SystemLogSinkFixture, AnAddressWritesItsShareWhateverComputersItsLinesName) {
    auto limited = options();
    limited.repeats = {2, TimeSpan::seconds(std::int64_t{1}), 16};
    limited.originKinds = {3, TimeSpan::seconds(std::int64_t{1}), 64};
    limited.origins = {5, TimeSpan::seconds(std::int64_t{1}), 16};
    auto sink =
        std::make_shared<SystemLogSink>(folder, Role::display, "app.orvane", SystemLogSink::defaultCapacity, limited);
    const std::array<std::uint8_t, 4> flooding{192, 0, 2, 7};
    const std::array<std::uint8_t, 4> other{192, 0, 2, 8};
    auto host = ComputerLog::atAddress(sink, PeerIPAddress::fromOctets(flooding), std::nullopt);
    for (int i = 0; i < 1'000; ++i) {
        const auto computer = ComputerLog::of(host, InstallationID::random());
        computer->info(LogCategory::displaySession, computer->computer() + " is disconnected: it gives way");
        computer->info(LogCategory::transport, "The files connection closed: endedByPeer");
        host->info(LogCategory::transport, "Closed a files connection that did not prove a Computer's key");
    }
    sink->info(LogCategory::app, "still here");
    auto newcomer =
        ComputerLog::of(ComputerLog::atAddress(sink, PeerIPAddress::fromOctets(other), std::nullopt), InstallationID::random());
    for (int kind = 0; kind < 4; ++kind) {
        newcomer->info(LogCategory::displaySession, "newcomer line " + std::string(kind + 1, 'x'));
    }
    sink->flush();
    std::vector<std::string> texts;
    for (const auto& line : lines(folder / "Display.log")) {
        texts.push_back(withoutTimestamp(line));
    }
    ASSERT_EQ(texts.size(), 5u + 1 + 4) << "the host wrote beyond its share";
    EXPECT_EQ(texts[5], "INFO  [app] still here");
    for (int kind = 0; kind < 4; ++kind) {
        EXPECT_EQ(texts[6 + kind], "INFO  [displaySession] newcomer line " + std::string(kind + 1, 'x'));
    }
    // The host's count comes when its window has passed, here at the end.
    host.reset();
    newcomer.reset();
    sink.reset();
    texts.clear();
    for (const auto& line : lines(folder / "Display.log")) {
        texts.push_back(withoutTimestamp(line));
    }
    ASSERT_GE(texts.size(), 12u);
    const auto count = std::find_if(texts.begin(), texts.end(), [](const std::string& text) {
        return text.find("from 192.0.2.7") != std::string::npos;
    });
    ASSERT_NE(count, texts.end()) << "no line counted what the host left out";
    EXPECT_EQ(*count, "INFO  [transport] 2995 lines from 192.0.2.7, whichever computers they named, were "
                      "left out in the last 1 s, beyond the 5 one source may write; the latest of them follows");
    ASSERT_NE(count + 1, texts.end());
    EXPECT_EQ(*(count + 1), "INFO  [transport] Closed a files connection that did not prove a Computer's key");
}

// Of one kind of line, an address writes its share whatever computers the lines name, and the
// count says which kind it left out; its other kinds keep their room.
// The program's last line stays its own: the counts still open come before it, and what a computer
// still causes while its connection closes after them is left out, its count lines too.
TEST_F(SystemLogSinkFixture, AfterTheRepeatsAreEndedTheLastLineStaysLast) {
    auto limited = options();
    limited.repeats = {2, TimeSpan::minutes(std::int64_t{1}), 16};
    auto sink =
        std::make_shared<SystemLogSink>(folder, Role::display, "app.orvane", SystemLogSink::defaultCapacity, limited);
    const std::array<std::uint8_t, 4> octets{192, 0, 2, 10};
    auto computer = ComputerLog::of(ComputerLog::atAddress(sink, PeerIPAddress::fromOctets(octets), std::nullopt),
                                    InstallationID::random());
    for (int i = 0; i < 5; ++i) {
        computer->info(LogCategory::displaySession, "speed test " + std::to_string(i) + " cancelled");
    }
    sink->endRepeats();
    sink->info(LogCategory::app, "quitting");
    for (int i = 5; i < 10; ++i) {
        computer->info(LogCategory::displaySession, "speed test " + std::to_string(i) + " cancelled");
    }
    computer.reset();
    sink.reset();
    std::vector<std::string> texts;
    for (const auto& line : lines(folder / "Display.log")) {
        texts.push_back(withoutTimestamp(line));
    }
    ASSERT_EQ(texts.size(), 2u + 2 + 1) << ::testing::PrintToString(texts);
    EXPECT_NE(texts[2].find("3 lines of the kind"), std::string::npos) << texts[2];
    EXPECT_EQ(texts[3], "INFO  [displaySession] speed test 4 cancelled");
    EXPECT_EQ(texts.back(), "INFO  [app] quitting");
}

TEST_F(SystemLogSinkFixture, OfOneKindAnAddressWritesItsShareWhateverComputersItsLinesName) {
    auto limited = options();
    limited.originKinds = {3, TimeSpan::seconds(std::int64_t{1}), 64};
    auto sink =
        std::make_shared<SystemLogSink>(folder, Role::display, "app.orvane", SystemLogSink::defaultCapacity, limited);
    const std::array<std::uint8_t, 4> octets{192, 0, 2, 9};
    auto host = ComputerLog::atAddress(sink, PeerIPAddress::fromOctets(octets), std::nullopt);
    for (int i = 0; i < 1'000; ++i) {
        ComputerLog::of(host, InstallationID::random())
            ->info(LogCategory::displaySession, "Computer " + std::to_string(i) + " is disconnected: it gives way");
    }
    host->info(LogCategory::transport, "Closed a files connection that did not prove a Computer's key");
    host.reset();
    sink.reset();
    std::vector<std::string> texts;
    for (const auto& line : lines(folder / "Display.log")) {
        texts.push_back(withoutTimestamp(line));
    }
    const std::vector<std::string> expected{
        "INFO  [displaySession] Computer 0 is disconnected: it gives way",
        "INFO  [displaySession] Computer 1 is disconnected: it gives way",
        "INFO  [displaySession] Computer 2 is disconnected: it gives way",
        "INFO  [transport] Closed a files connection that did not prove a Computer's key",
        "INFO  [displaySession] 997 lines of the kind \"Computer … is disconnected: it gives way\" from "
        "192.0.2.9, whichever computers they named, were left out in the last 1 s, beyond the 3 one source may "
        "write; the latest of them follows",
        "INFO  [displaySession] Computer 999 is disconnected: it gives way",
    };
    EXPECT_EQ(texts, expected);
}

/// A host's addresses: the `index`th connection's, and the interface it came in on.
struct FloodRow {
    std::string name;
    std::function<std::pair<PeerIPAddress, std::uint32_t>(int index)> address;
    /// The shares its lines are charged to: each of the first 16 addresses of a network, the
    /// network for the rest, and the branch above for further networks.
    std::size_t sources;
    /// How the count line names the first source.
    std::string countedAs;
    /// The branches beyond whose first writers its further addresses write their first lines as
    /// newcomers (a burst of them, as the flood takes less than a second).
    std::size_t newcomerBranches = 0;
};

/// A computer's coming, a refusal and its going, as it writes them; the lines it wrote.
std::vector<std::string> comeAndGo(ComputerLog& log) {
    const std::vector<std::string> said{"adopted " + log.computer(),
                                        "connection 9 refused: " + log.computer() + " was declined",
                                        log.computer() + " is disconnected: it ended"};
    log.info(LogCategory::displaySession, said[0]);
    log.warning(LogCategory::displaySession, said[1]);
    log.info(LogCategory::displaySession, said[2]);
    return said;
}

PeerIPAddress ipv6(std::array<std::uint8_t, 8> prefix, int host) {
    std::array<std::uint8_t, 16> octets{};
    std::copy(prefix.begin(), prefix.end(), octets.begin());
    octets[8] = 0x02;
    octets[13] = static_cast<std::uint8_t>(host >> 16);
    octets[14] = static_cast<std::uint8_t>(host >> 8);
    octets[15] = static_cast<std::uint8_t>(host);
    return *PeerIPAddress::fromOctets(octets);
}
PeerIPAddress ipv4(std::uint8_t last) {
    const std::array<std::uint8_t, 4> octets{192, 0, 2, last};
    return *PeerIPAddress::fromOctets(octets);
}

// A host that greets with a new identity on every connection, and writes the three lines of a
// connection's coming and going for each, writes at most the keys its shares may open in a
// minute, however many addresses of its network it takes: the first 16 addresses of a network
// have a share each, the rest share their network's, and further networks of a /56 share the
// /56's; its further lines are counted under the share, and the count names it. Another computer
// from elsewhere (in the row of 16 IPv4 addresses, another address of their /24), and the
// person's computer behind the flooding host's own address, keep every first line.
TEST_F(SystemLogSinkFixture, AHostWritesItsSourcesShareHoweverManyAddressesItTakes) {
    const std::array<std::uint8_t, 8> network{0xfd, 0x00, 0x6f, 0x76, 0x00, 0x01, 0, 0};
    const std::array<std::uint8_t, 8> linkLocal{0xfe, 0x80, 0, 0, 0, 0, 0, 0};
    const std::vector<FloodRow> rows{
        {"one address", [](int) { return std::pair(ipv4(7), 0u); }, 1, "from 192.0.2.7"},
        {"64 addresses of one /64", [&](int i) { return std::pair(ipv6(network, i % 64), 0u); }, 17,
         "from fd00:6f76:1:0:200::10", 1},
        {"64 /64s",
         [&](int i) {
             auto prefix = network;
             prefix[7] = static_cast<std::uint8_t>(i % 64);
             return std::pair(ipv6(prefix, i), 0u);
         },
         18, "from the addresses of fd00:6f76:1::/56", 2},
        {"16 IPv4 addresses", [](int i) { return std::pair(ipv4(static_cast<std::uint8_t>(7 + i % 16)), 0u); }, 16,
         "from 192.0.2.7"},
        {"link-local on two interfaces",
         [&](int i) { return std::pair(ipv6(linkLocal, i), static_cast<std::uint32_t>(2 + i % 2)); }, 34,
         "from the addresses of fe80::/64 on interface 2", 2},
        {"IPv4 in IPv6 form",
         [](int i) {
             const std::array<std::uint8_t, 16> mapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 0, 2, 7};
             return std::pair(i % 2 == 0 ? *PeerIPAddress::fromOctets(mapped) : ipv4(7), 0u);
         },
         1, "from 192.0.2.7"},
    };
    // The flood's computers write three kinds of line each.
    const std::size_t keysPerSource = 3 * SystemLogSink::Options{}.repeats.computersPerOrigin;
    for (const auto& row : rows) {
        const TemporaryFolder rowFolder;
        auto sink = std::make_shared<SystemLogSink>(rowFolder.path(), Role::display, "app.orvane",
                                                    SystemLogSink::defaultCapacity, options());
        const auto atAddress = [&](const std::pair<PeerIPAddress, std::uint32_t>& from) {
            return ComputerLog::atAddress(sink, from.first, ConnectionSource::of(from.first, from.second));
        };
        for (int i = 0; i < 4'000; ++i) {
            const auto host = atAddress(row.address(i));
            host->info(LogCategory::transport, "connection " + std::to_string(i) + " accepted over local on eth0 (wired)");
            const auto computer = ComputerLog::of(host, InstallationID::random());
            computer->info(LogCategory::displaySession, "adopted " + computer->computer());
            computer->info(LogCategory::displaySession, computer->computer() + " is disconnected: it ended");
        }
        sink->flush();
        const auto flooded = lines(rowFolder.path() / "Display.log").size();
        // Each key writes its burst; the source opens no more keys than its share, and each
        // newcomer beyond the first writers no more than its first lines.
        const SystemLogSink::Options shares;
        EXPECT_LE(flooded, row.sources * keysPerSource * shares.repeats.burst +
                               row.newcomerBranches * shares.newcomerBurst * shares.firstLines)
            << row.name;

        std::vector<std::string> honest;
        {
            const auto known = ComputerLog::of(atAddress(row.address(0)), InstallationID::random());
            known->markPersonsComputer();
            const auto elsewhere =
                ComputerLog::of(ComputerLog::atAddress(sink, ipv4(200), std::nullopt), InstallationID::random());
            for (const auto& log : {known, elsewhere}) {
                honest.push_back("connection 9 refused: " + log->computer() + " was declined");
                honest.push_back("adopted " + log->computer());
                honest.push_back(log->computer() + " is disconnected: it ended");
                log->warning(LogCategory::displaySession, honest[honest.size() - 3]);
                log->info(LogCategory::displaySession, honest[honest.size() - 2]);
                log->info(LogCategory::displaySession, honest.back());
            }
        }
        sink.reset();
        std::vector<std::string> texts;
        for (const auto& line : lines(rowFolder.path() / "Display.log")) {
            texts.push_back(withoutTimestamp(line));
        }
        {
            for (const auto& line : honest) {
                EXPECT_NE(std::ranges::find_if(texts, [&](const std::string& text) { return text.ends_with(line); }),
                          texts.end())
                    << row.name << ": " << line;
            }
        }
        EXPECT_NE(std::ranges::find_if(texts,
                                       [&](const std::string& text) {
                                           return text.find(" lines " + row.countedAs + ", whichever computers") !=
                                                  std::string::npos;
                                       }),
                  texts.end())
            << row.name;
    }
}

// A flood beside a newcomer of the flood's own network, the newcomer a stranger: a host on one
// address, on each of 16 IPv4 addresses of a /24, on 64 addresses of a /64 or on a hundred of a
// /24 (the computers of an office) leaves a newcomer
// from another address of that network every line of its coming and going. Only a newcomer of a
// network through whose addresses the flood rotates, thousands of them, is charged with the flood
// to the network's spent share: from the log's side it cannot be told from the flood.
TEST_F(SystemLogSinkFixture, ANewcomerOfTheFloodsOwnNetworkKeepsItsLinesUnlessTheFloodRotatesThroughIt) {
    const std::array<std::uint8_t, 8> network{0xfd, 0x00, 0x6f, 0x76, 0x00, 0x01, 0, 0};
    struct Row {
        std::string name;
        std::function<PeerIPAddress(int index)> flood;
        PeerIPAddress newcomer;
        bool newcomerKeepsItsLines;
    };
    const Row rows[] = {
        {"one address of a /64", [&](int) { return ipv6(network, 7); }, ipv6(network, 0x1234), true},
        {"16 IPv4 addresses of a /24", [](int i) { return ipv4(static_cast<std::uint8_t>(7 + i % 16)); }, ipv4(200), true},
        {"64 addresses of a /64", [&](int i) { return ipv6(network, i % 64); }, ipv6(network, 0x1234), true},
        {"a crowd on 100 addresses of a /24", [](int i) { return ipv4(static_cast<std::uint8_t>(7 + i % 100)); },
         ipv4(200), true},
        {"4,000 rotating addresses of a /64", [&](int i) { return ipv6(network, i); }, ipv6(network, 0x12345), false},
    };
    for (const auto& row : rows) {
        const TemporaryFolder rowFolder;
        auto sink = std::make_shared<SystemLogSink>(rowFolder.path(), Role::display, "app.orvane",
                                                    SystemLogSink::defaultCapacity, options());
        for (int i = 0; i < 4'000; ++i) {
            const auto host = ComputerLog::atAddress(sink, row.flood(i), ConnectionSource::of(row.flood(i)));
            const auto computer = ComputerLog::of(host, InstallationID::random());
            computer->info(LogCategory::displaySession, "adopted " + computer->computer());
            computer->warning(LogCategory::displaySession, "connection 9 refused: " + computer->computer() + " was declined");
            computer->info(LogCategory::displaySession, computer->computer() + " is disconnected: it ended");
        }
        const auto newcomer =
            ComputerLog::of(ComputerLog::atAddress(sink, row.newcomer, ConnectionSource::of(row.newcomer)),
                            InstallationID::random());
        const auto said = comeAndGo(*newcomer);
        sink->flush();
        const auto written = lines(rowFolder.path() / "Display.log");
        for (const auto& line : said) {
            const bool found = std::ranges::any_of(written, [&](const std::string& text) { return text.ends_with(line); });
            EXPECT_EQ(found, row.newcomerKeepsItsLines) << row.name << ": " << line;
        }
        std::cout << row.name << ": " << written.size() << " lines written\n";
    }
}

// Hosts on 64 networks, each writing 16 kinds of line for each of 16 computers, fill the table of
// repeated lines; a computer of yet another network still writes every line of its coming and
// going, a key of the crowd giving way, and what that key had left out comes back with its count.
TEST_F(SystemLogSinkFixture, AStrangerFromElsewhereKeepsItsLinesBesideHostsThatFillTheRepeatTable) {
    auto sink = std::make_shared<SystemLogSink>(folder, Role::display, "app.orvane", SystemLogSink::defaultCapacity,
                                                options());
    for (int network = 0; network < 64; ++network) {
        const std::array<std::uint8_t, 8> prefix{0xfd, 0x00, 0x6f, static_cast<std::uint8_t>(network), 0, 1, 0, 0};
        const auto address = ipv6(prefix, 7);
        const auto host = ComputerLog::atAddress(sink, address, ConnectionSource::of(address));
        for (int computer = 0; computer < 16; ++computer) {
            const auto log = ComputerLog::of(host, InstallationID::random());
            for (int kind = 0; kind < 16; ++kind) {
                for (int repeat = 0; repeat < 2; ++repeat) {
                    log->recordRepeatable(LogEntry{LogLevel::info, LogCategory::displaySession,
                                                   "kind " + std::to_string(kind) + " of " + log->computer()},
                                          LogRepeatKey{"kind " + std::to_string(kind), {}});
                }
            }
        }
    }
    const auto elsewhere = ipv4(200);
    const auto newcomer = ComputerLog::of(ComputerLog::atAddress(sink, elsewhere, ConnectionSource::of(elsewhere)),
                                          InstallationID::random());
    const auto said = comeAndGo(*newcomer);
    sink->flush();
    const auto written = lines(folder / "Display.log");
    for (const auto& line : said) {
        EXPECT_TRUE(std::ranges::any_of(written, [&](const std::string& text) { return text.ends_with(line); })) << line;
    }
}

// A branch takes its newcomers as a bucket refills: once a host rotating through its network has
// spent the burst, a newcomer of that network is charged with the host, and one that comes after
// a refill writes its first lines as its own again.
TEST_F(SystemLogSinkFixture, ANetworksNewcomersWriteTheirFirstLinesAsItsBucketRefills) {
    const std::array<std::uint8_t, 8> network{0xfd, 0x00, 0x6f, 0x76, 0x00, 0x01, 0, 0};
    auto settings = options();
    settings.newcomerBurst = 4;
    settings.newcomerEvery = TimeSpan::milliseconds(std::int64_t{200});
    auto sink = std::make_shared<SystemLogSink>(folder, Role::display, "app.orvane", SystemLogSink::defaultCapacity,
                                                settings);
    const auto computerAt = [&](int host) {
        const auto address = ipv6(network, host);
        return ComputerLog::of(ComputerLog::atAddress(sink, address, ConnectionSource::of(address)),
                               InstallationID::random());
    };
    // Far more lines of each kind than the network's share, so its windows are spent.
    for (int i = 0; i < 4'000; ++i) {
        const auto computer = computerAt(i);
        computer->info(LogCategory::displaySession, "adopted " + computer->computer());
        computer->info(LogCategory::displaySession, computer->computer() + " is disconnected: it ended");
    }
    const auto spent = computerAt(0x10000);
    spent->info(LogCategory::displaySession, "adopted " + spent->computer());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto refilled = computerAt(0x10001);
    refilled->info(LogCategory::displaySession, "adopted " + refilled->computer());
    sink->flush();
    const auto written = lines(folder / "Display.log");
    const auto wrote = [&](const std::string& line) {
        return std::ranges::any_of(written, [&](const std::string& text) { return text.ends_with(line); });
    };
    EXPECT_FALSE(wrote("adopted " + spent->computer())) << "a newcomer beyond the burst wrote as its own";
    EXPECT_TRUE(wrote("adopted " + refilled->computer())) << "a newcomer after the refill was charged to the host";
}

TEST_F(SystemLogSinkFixture, AFlushWhoseBarrierIsPushedOutReturnsAtOnce) {
    auto gatedOptions = options(true);
    gatedOptions.queueLimit = 3;
    SystemLogSink sink(folder, Role::display, "app.orvane", SystemLogSink::defaultCapacity, gatedOptions);
    std::atomic<bool> flushed{false};
    std::thread flusher([&] {
        sink.flush();
        flushed = true;
    });
    // Each new entry pushes the oldest item out of the three-item queue; soon that is the barrier.
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!flushed && std::chrono::steady_clock::now() < giveUpAt) {
        sink.info(LogCategory::app, "filler");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(flushed.load());
    flusher.join(); // returns although the drain has not written anything yet
    EXPECT_FALSE(std::filesystem::exists(folder / "Display.log"));
    gate.set_value();
}

TEST_F(SystemLogSinkFixture, QueuedEntriesKeepTheRoleTheyWereRecordedUnder) {
    SystemLogSink sink(folder, Role::display, "app.orvane", SystemLogSink::defaultCapacity, options(true));
    sink.info(LogCategory::app, "as display");
    sink.switchRole(std::nullopt);
    sink.info(LogCategory::onboarding, "while onboarding");
    gate.set_value();
    EXPECT_EQ(sink.flushedLogFiles(), (std::vector{folder / "Display.log", folder / "Onboarding.log"}));
    EXPECT_EQ(withoutTimestamp(lines(folder / "Display.log").at(0)), "INFO  [app] as display");
    EXPECT_EQ(withoutTimestamp(lines(folder / "Onboarding.log").at(0)), "INFO  [onboarding] while onboarding");
}

TEST_F(SystemLogSinkFixture, FailuresOfTheLogFilesGoToStandardErrorAndTheSystemLogOnly) {
    std::ofstream(folder).put('x'); // the folder's place is taken by a file
    std::vector<std::string> failures;
    auto failingOptions = options();
    failingOptions.failureOutput = [&failures](const std::string& text) { failures.push_back(text); };
    SystemLogSink sink(folder, Role::display, "app.orvane", SystemLogSink::defaultCapacity, failingOptions);
    sink.info(LogCategory::app, "lost from the file");
    sink.flush();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].rfind("app.orvane log: The log folder could not be created: ", 0), 0u) << failures[0];
    std::lock_guard lock(unifiedLock);
    ASSERT_EQ(unified.size(), 2u);
    EXPECT_EQ(unified[0], "diagnostics <private>"); // the failure, as an error
    EXPECT_EQ(unified[1], "app <private>");         // the entry still reaches the system log
}

TEST(SystemLogSinkTest, DefaultFolderFollowsTheStateHome) {
    ::setenv("XDG_STATE_HOME", "/state", 1);
    EXPECT_EQ(SystemLogSink::defaultFolder("orvane"), std::filesystem::path("/state/orvane/Logs"));
    ::setenv("XDG_STATE_HOME", "relative", 1);
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(SystemLogSink::defaultFolder("orvane"), std::filesystem::path("/home/u/.local/state/orvane/Logs"));
    ::unsetenv("XDG_STATE_HOME");
}

} // namespace
} // namespace ov::system_log_sink_test

namespace ov::system_log_sink_test {
namespace {

// Tools outside this program read the files: a script with a regular expression and the standard
// ISO 8601 parser must understand every line, in the local zone of the machine too.
TEST(SystemLogSinkTest, LinesParseWithPythonsRegexAndIsoParser) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 is not installed";
    }
    TemporaryFolder temporary;
    {
        SystemLogSink::Options options;
        options.journal = nullptr;
        SystemLogSink sink(temporary.path(), Role::display, "app.orvane", SystemLogSink::defaultCapacity, options);
        sink.info(LogCategory::app, "message");
        sink.warning(LogCategory::speedTest, "two\nlines");
        sink.error(LogCategory::userInterface, "last");
    }
    const std::string script = R"(
import re, sys, datetime
pattern = re.compile(r'^(\S+) (TRACE|DEBUG|INFO |WARN |ERROR) \[(\w+)\] (.*)$')
count = 0
for line in open(sys.argv[1], encoding='utf-8'):
    line = line.rstrip('\n')
    if line.startswith('    '):
        continue
    match = pattern.match(line)
    assert match, line
    stamp = datetime.datetime.fromisoformat(match.group(1))
    assert stamp.tzinfo is not None, line
    count += 1
assert count == 3, count
)";
    const auto scriptPath = temporary.path() / "check.py";
    std::ofstream(scriptPath) << script;
    const std::string command = "python3 " + scriptPath.string() + " " + (temporary.path() / "Display.log").string();
    EXPECT_EQ(std::system(command.c_str()), 0);
}

} // namespace
} // namespace ov::system_log_sink_test
