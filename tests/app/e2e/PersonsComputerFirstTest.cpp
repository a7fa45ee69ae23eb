// Strangers on the person's own network, against the running program, in the test's own network
// namespace, where every address of a few /64s is this machine's (a local route): the person's
// computers share fd00:6f76:1::/64 with a stranger. A stranger holding streaming sessions from
// one address of that /64 keeps no other computer of it out, nor one of another network; a
// stranger rotating through the /64 keeps no computer of another network out. And the person's
// own computer (its picture lasted in an earlier run) comes back while strangers from new
// addresses of its /64 hold every place they get: it is greeted and shown, and the strangers that
// only greeted leave no peer record. Latencies and the places the crowds held are printed, not
// held to a time.

#include "app/e2e/CrowdingComputer.h"
#include "app/e2e/ProgramOnLink.h"

#include "core/identity/Uuid.h"
#include "transport/computer/TestComputer.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/wait.h>

namespace ov::persons_computer_first_test {
namespace {

using namespace std::chrono_literals;
using sandbox::eventually;

constexpr const char* displayAddress = "fd00:6f76:ff::1";
/// How long a greeting, a picture and the program's end may take on a loaded two-core machine
/// under the address sanitizer: generous, so that only a program that stalls misses it.
constexpr auto answerDeadline = 20s;

class PersonsComputerFirst : public e2e::ProgramOnLink {
protected:
    PersonsComputerFirst() : ProgramOnLink("persons-computer-first") {}

    void SetUp() override {
        ProgramOnLink::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The sandbox's network namespace is the program's and this process's: a local route makes
        // every address of a prefix this machine's, and non-local binding lets a socket bind one.
        const int routed = std::system("sysctl -qw net.ipv6.ip_nonlocal_bind=1 && "
                                       "ip -6 route replace local fd00:6f76:1::/48 dev lo && "
                                       "ip -6 route replace local fd00:6f76:2::/64 dev lo && "
                                       "ip -6 route replace local fd00:6f76:ff::/64 dev lo");
        ASSERT_EQ(routed, 0) << "the namespace's routes could not be made";
        startLink();
        program->writeReturningProfile();
        ASSERT_NO_FATAL_FAILURE(startListening());
    }

    /// The port the program's latest start listens on.
    std::uint16_t port() const { return static_cast<std::uint16_t>(std::stoi(listeningPort)); }

    /// The test computer, connecting to the display's address `to` (its IPv6 one unless told) with
    /// `options`.
    std::unique_ptr<sandbox::ChildProcess> testComputer(std::vector<std::string> options, const std::string& outputName,
                                                        const std::string& to = displayAddress) {
        std::vector<std::string> arguments{ORVANE_TEST_COMPUTER, to, listeningPort};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return std::make_unique<sandbox::ChildProcess>(
            sandbox::avahiTool(display, arguments, std::string(sandbox::Layout::root) + "/" + outputName));
    }

    /// A computer from `from` greets and shows three frames (as `installation` when given):
    /// whether it was greeted and shown in full, and its latency to the greeting.
    struct Seen {
        bool greeted = false;
        bool shown = false;
        std::chrono::milliseconds greetedAfter{};
        std::string installation;
    };
    Seen computerIsShown(const std::string& name, const std::string& from,
                         const std::optional<std::string>& installation = std::nullopt, bool sealed = false,
                         const std::string& to = displayAddress) {
        std::vector<std::string> options{"--from", from, "--greet", "--count", "0", "--raw", "3", "--layout", "bgra",
                                         "--size", "320x240"};
        if (installation) {
            options.insert(options.end(), {"--installation", *installation});
        }
        if (sealed) {
            options.emplace_back("--sealed");
        }
        auto computer = testComputer(options, name + ".out", to);
        const auto asked = std::chrono::steady_clock::now();
        Seen seen;
        // A computer the display refuses ends without its greeting: no need to wait the deadline out.
        std::optional<int> endedEarly;
        eventually(
            [&] {
                const auto greeted = [&] { return computer->output().find("greeted by display") != std::string::npos; };
                seen.greeted = greeted();
                if (!seen.greeted && (endedEarly = computer->poll())) {
                    seen.greeted = greeted(); // what it wrote before it ended
                }
                return seen.greeted || endedEarly.has_value();
            },
            answerDeadline);
        seen.greetedAfter =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        const auto ended = endedEarly ? endedEarly : computer->waitFor(answerDeadline);
        const auto output = computer->output();
        seen.shown = seen.greeted && ended && *ended == 0 && output.find("sent 3 raw frames") != std::string::npos;
        const std::string said = "sent a greeting as installation ";
        if (const auto at = output.find(said); at != std::string::npos) {
            seen.installation = output.substr(at + said.size(), 36);
        }
        std::cout << name << " (" << from << "): " << (seen.greeted ? "greeted" : "not greeted") << " after "
                  << seen.greetedAfter.count() << " ms, " << (seen.shown ? "shown" : "not shown") << "\n";
        if (!seen.shown) {
            std::cout << output;
        }
        return seen;
    }

    /// `count` computers that greet plain and announce a stream to the display's address `to`, the
    /// `index`th from `addressAt(index)`; the connections the program kept, held until the result
    /// is dropped.
    std::vector<std::optional<computer::TestComputerConnection>> streamingCrowd(
        int count, const std::function<std::string(int)>& addressAt, const std::string& to = displayAddress) {
        std::vector<std::optional<computer::TestComputerConnection>> held(static_cast<std::size_t>(count));
        for (int index = 0; index < count; ++index) {
            auto& connection = held[static_cast<std::size_t>(index)];
            try {
                connection.emplace(to, port(), 5'000ms, addressAt(index));
                e2e::streamAsCrowdingComputer(*connection);
            } catch (const computer::TestComputerConnection::Failure&) {
                connection.reset();
            }
        }
        return held;
    }

    /// SIGTERM ends the program with status 0.
    void programEndsOnSigterm() {
        ::kill(program->pid(), SIGTERM);
        const auto status = program->waitForEnd(answerDeadline);
        ASSERT_TRUE(status) << "the program did not end after SIGTERM";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
    }

    /// Ends the program and starts it again (after `meanwhile`, when given), listening anew; the
    /// log from `logFrom` on is this start's.
    void restart(const std::function<void()>& meanwhile = {}) {
        ASSERT_NO_FATAL_FAILURE(programEndsOnSigterm());
        if (meanwhile) {
            meanwhile();
        }
        logFrom = program->log().size();
        program->start();
        ASSERT_TRUE(eventually(
            [&] {
                const auto log = program->log().substr(logFrom);
                const std::string said = "listening on port ";
                const auto at = log.find(said);
                const auto end = at == std::string::npos ? at : log.find_first_not_of("0123456789", at + said.size());
                if (end == std::string::npos) {
                    return false;
                }
                listeningPort = log.substr(at + said.size(), end - at - said.size());
                return !listeningPort.empty();
            },
            30s))
            << "the program did not listen again";
    }

    /// The settings document as the program left it.
    nlohmann::json settingsDocument() const {
        std::ifstream file(program->folder() / "config" / "orvane" / "app.orvane.Orvane.json");
        return nlohmann::json::parse(file, nullptr, false);
    }

    /// Starts the program again with a record of the person's computer of `installation`, which
    /// connects plain, as an earlier run in which its picture lasted left it.
    void restartRemembering(const std::string& installation) {
        restart([&] {
            auto document = settingsDocument();
            ASSERT_TRUE(document.is_object());
            document["peer." + installation] = {{"peer", installation},      {"identityShift", 0},
                                                {"measurements", nlohmann::json::array()},
                                                {"declinesAutomaticConnection", false},
                                                {"name", "Own"},             {"pictureLasted", true}};
            std::ofstream(program->folder() / "config" / "orvane" / "app.orvane.Orvane.json") << document.dump();
        });
    }

    /// `count` strangers at once, the `index`th from a new address of the person's /64, each sealed
    /// with an installation and a key of its own, showing a small picture for `seconds`.
    std::vector<std::unique_ptr<sandbox::ChildProcess>> strangersShowing(int first, int count, int seconds) {
        std::vector<std::unique_ptr<sandbox::ChildProcess>> wave;
        for (int index = first; index < first + count; ++index) {
            wave.push_back(testComputer({"--from", fmt::format("fd00:6f76:1::a:{:x}", index), "--greet", "--sealed",
                                         "--identity-seed", fmt::format("{:064x}", 0x57a9e0000 + index), "--count",
                                         "0", "--raw", std::to_string(seconds + 1), "--rate", "1", "--layout", "bgra",
                                         "--size", "64x48"},
                                        fmt::format("stranger-{}.out", index)));
        }
        return wave;
    }

    std::size_t logFrom = 0;

    /// The peer records the settings document keeps, by installation.
    std::vector<std::string> storedPeers() const {
        std::ifstream file(program->folder() / "config" / "orvane" / "app.orvane.Orvane.json");
        std::vector<std::string> peers;
        const auto document = nlohmann::json::parse(file, nullptr, false);
        if (!document.is_object()) {
            return peers;
        }
        for (const auto& [key, value] : document.items()) {
            if (key.starts_with("peer.")) {
                peers.push_back(key.substr(5));
            }
        }
        return peers;
    }
};

struct Row {
    const char* name;
    std::function<std::string(int)> crowd;
    /// A new computer of the crowd's own /64 or /24, the `index`th row's.
    std::function<std::string(int index)> neighbour;
    /// Whether it is told apart from the crowd.
    bool neighbourAdmitted;
    /// The display's address the crowd and the neighbour connect to (its IPv4 one for an IPv4 crowd).
    std::string to = displayAddress;
};

std::string neighbourOfTheFirstNetwork(int index) { return fmt::format("fd00:6f76:1::8:{:x}", index); }

// A crowd of 64 streaming computers, from one address of the person's /64, from as many of its
// addresses, from 64 /64s of its /48 or from 16 IPv4 addresses of one /24, holds its places; then a
// computer from another address of that /64 or /24, and one of another network, come: every one is
// greeted, shown and named in the log, but a new computer beside a crowd that holds a place on each
// of many addresses of its branch, which cannot be told from the crowd.
TEST_F(PersonsComputerFirst, AStrangerOnThePersonsNetworkKeepsNoOtherComputerOut) {
    const std::vector<Row> rows{
        {"one address", [](int) { return std::string("fd00:6f76:1::7"); }, neighbourOfTheFirstNetwork, true},
        {"rotating through the /64", [](int index) { return fmt::format("fd00:6f76:1::{:x}:{:x}", 0x100 + index, index); },
         neighbourOfTheFirstNetwork, false},
        {"64 /64s of the /48", [](int index) { return fmt::format("fd00:6f76:1:{:x}::{:x}", index << 8, 0x100 + index); },
         neighbourOfTheFirstNetwork, false},
        {"16 IPv4 addresses of one /24", [](int index) { return fmt::format("127.0.9.{}", 1 + index % 16); },
         [](int index) { return fmt::format("127.0.9.{}", 100 + index); }, true, "127.0.0.1"},
    };
    int next = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto crowd = streamingCrowd(64, row.crowd, row.to);
        const auto admitted = std::ranges::count_if(crowd, [](const auto& connection) { return connection.has_value(); });
        std::cout << row.name << ": " << admitted << " of 64 streaming sessions admitted\n";
        const auto neighbour =
            computerIsShown(fmt::format("neighbour-{}", next), row.neighbour(next), std::nullopt, false, row.to);
        EXPECT_EQ(neighbour.shown, row.neighbourAdmitted);
        const auto elsewhere = computerIsShown(fmt::format("elsewhere-{}", next), fmt::format("fd00:6f76:2::{:x}", 5 + next));
        EXPECT_TRUE(elsewhere.shown);
        ++next;
        const auto log = program->log();
        for (const auto& seen : {neighbour, elsewhere}) {
            if (seen.shown) {
                ASSERT_FALSE(seen.installation.empty());
                EXPECT_FALSE(e2e::lineWith(log, seen.installation).empty())
                    << "no line names the computer " << seen.installation;
            }
        }
    }
    ASSERT_NO_FATAL_FAILURE(programEndsOnSigterm());
}

// The person's computer shows its picture long enough to be the person's, and the program
// starts again; strangers from new addresses of its /64 greet sealed and drop, then stream and hold
// every place they get. The person's computer comes back from yet another address of the /64: it
// is greeted and shown, a stranger gives way, and only the person's computer has a peer record.
TEST_F(PersonsComputerFirst, ThePersonsComputerComesBackWhileStrangersOfItsNetworkHoldEveryPlace) {
    const auto installation = Uuid::random().uuidString();
    {
        auto own = testComputer({"--from", "fd00:6f76:1::5", "--greet", "--installation", installation, "--sealed",
                                 "--count", "0", "--raw", "40", "--rate", "1", "--layout", "bgra", "--size", "320x240"},
                                "own-first.out");
        EXPECT_TRUE(program->waitForLog("is one of yours from now on: its picture lasted", 90s))
            << "its picture never lasted:\n"
            << own->output();
        own->waitFor(answerDeadline);
    }
    ASSERT_NO_FATAL_FAILURE(programEndsOnSigterm());
    const auto logBefore = program->log().size();
    program->start();
    ASSERT_TRUE(eventually(
        [&] {
            const auto log = program->log().substr(logBefore);
            const std::string said = "listening on port ";
            const auto at = log.find(said);
            const auto end = at == std::string::npos ? at : log.find_first_not_of("0123456789", at + said.size());
            if (end == std::string::npos) {
                return false;
            }
            listeningPort = log.substr(at + said.size(), end - at - said.size());
            return !listeningPort.empty();
        },
        30s))
        << "the program did not listen again";

    // Strangers greet sealed, naming keys, and drop.
    for (int index = 0; index < 8; ++index) {
        auto stranger = testComputer({"--from", fmt::format("fd00:6f76:1::9:{:x}", index), "--greet", "--sealed",
                                      "--identity-seed", fmt::format("{:064x}", 0x5eed00 + index), "--count", "0"},
                                     fmt::format("dropper-{}.out", index));
        stranger->waitFor(answerDeadline);
    }
    auto crowd = streamingCrowd(64, [](int index) { return fmt::format("fd00:6f76:1::{:x}:{:x}", 0x200 + index, index); });
    const auto admitted = std::ranges::count_if(crowd, [](const auto& connection) { return connection.has_value(); });
    std::cout << "strangers of its /64: " << admitted << " of 64 streaming sessions admitted\n";

    const auto back = computerIsShown("own-back", "fd00:6f76:1::6", installation, true);
    EXPECT_TRUE(back.greeted);
    EXPECT_TRUE(back.shown);
    const auto log = program->log().substr(logBefore);
    std::cout << e2e::lineWith(log, "of a computer you have used here") << "\n";
    EXPECT_FALSE(e2e::lineWith(log, "of a computer you have used here").empty()) << "no stranger gave way to it";
    crowd.clear();
    ASSERT_NO_FATAL_FAILURE(programEndsOnSigterm());

    const auto peers = storedPeers();
    std::cout << peers.size() << " peer records kept\n";
    EXPECT_EQ(peers, std::vector<std::string>{installation}) << "a stranger that only greeted left a peer record";
}

// 24 strangers from new addresses of the person's /64, each sealed with an installation and a key of
// its own, show a small picture for 31 s and go on streaming: each has earned its step in this run.
// The person's computer, whose picture lasted in an earlier run, comes back plain: it stands above
// them, is greeted and shown, and one of them gives way.
TEST_F(PersonsComputerFirst, ThePersonsComputerIsGreetedWhileStrangersWhosePicturesLastedHoldEveryPlace) {
    const auto installation = Uuid::random().uuidString();
    ASSERT_NO_FATAL_FAILURE(restartRemembering(installation));
    auto strangers = strangersShowing(0, 24, 70);
    const auto lasted = [&] {
        return e2e::occurrences(program->log().substr(logFrom), "is one of yours from now on: its picture lasted");
    };
    EXPECT_TRUE(eventually([&] { return lasted() >= 24; }, 150s)) << lasted() << " of 24 pictures lasted";
    std::cout << lasted() << " strangers' pictures lasted\n";

    const auto back = computerIsShown("own-back", "fd00:6f76:1::6", installation);
    EXPECT_TRUE(back.greeted);
    EXPECT_TRUE(back.shown);
    const auto log = program->log().substr(logFrom);
    std::cout << e2e::lineWith(log, "of a computer you have used here") << "\n";
    EXPECT_FALSE(e2e::lineWith(log, "of a computer you have used here").empty()) << "no stranger gave way to it";
    for (auto& stranger : strangers) {
        stranger->waitFor(120s);
    }
    ASSERT_NO_FATAL_FAILURE(programEndsOnSigterm());
}

// 140 strangers in waves of 24, each sealed with an installation and a key of its own, show a small
// picture for 31 s in one run: their records are written while there is room, and the record of the
// person's computer, whose picture lasted in an earlier run, is kept.
TEST_F(PersonsComputerFirst, ThePersonsComputersRecordIsKeptThroughStrangersWhosePicturesLasted) {
    const auto installation = Uuid::random().uuidString();
    ASSERT_NO_FATAL_FAILURE(restartRemembering(installation));
    constexpr int strangers = 140;
    for (int first = 0; first < strangers; first += 24) {
        // The sessions of the wave before hold their places until they end: a stranger refused
        // meanwhile comes again at once, until each of the wave has shown its picture.
        std::vector<std::pair<int, std::unique_ptr<sandbox::ChildProcess>>> wave;
        for (int index = first; index < std::min(first + 24, strangers); ++index) {
            wave.emplace_back(index, std::move(strangersShowing(index, 1, 31).front()));
        }
        const auto shown = eventually(
            [&] {
                bool running = false;
                for (auto& [index, stranger] : wave) {
                    if (!stranger) {
                        continue;
                    }
                    if (!stranger->poll()) {
                        running = true;
                    } else if (stranger->output().find("greeted by display") == std::string::npos) {
                        stranger = std::move(strangersShowing(index, 1, 31).front());
                        running = true;
                    } else {
                        stranger.reset();
                    }
                }
                return !running;
            },
            240s);
        EXPECT_TRUE(shown) << "the wave from " << first << " was not shown in full";
    }
    std::cout << e2e::occurrences(program->log().substr(logFrom), "is one of yours from now on: its picture lasted")
              << " of " << strangers << " strangers' pictures lasted\n";
    ASSERT_NO_FATAL_FAILURE(programEndsOnSigterm());
    const auto peers = storedPeers();
    std::cout << peers.size() << " peer records kept\n";
    EXPECT_NE(std::ranges::find(peers, installation), peers.end()) << "the person's computer's record is gone";
    EXPECT_LE(peers.size(), 128U);
    EXPECT_GT(peers.size(), 24U) << "the strangers' pictures did not last";
}

// Three runs: the person's computer connects plain and its picture lasts 34 s; in the next run a
// stranger from another address of its /64 greets sealed, naming its installation and its name
// with a key of its own, and shows a picture for 5 s; in the run after, the person's computer comes
// as before. The stranger changed nothing stored, and the person's computer is greeted and shown.
TEST_F(PersonsComputerFirst, AStrangerNamingThePersonsPlainComputerWithAKeyOfItsOwnChangesNothing) {
    const auto installation = Uuid::random().uuidString();
    {
        auto own = testComputer({"--from", "fd00:6f76:1::5", "--greet", "--installation", installation,
                                 "--computer-name", "Own", "--count", "0", "--raw", "35", "--rate", "1", "--layout",
                                 "bgra", "--size", "320x240"},
                                "own-first.out");
        EXPECT_TRUE(program->waitForLog("is one of yours from now on: its picture lasted", 90s))
            << "its picture never lasted:\n"
            << own->output();
        own->waitFor(answerDeadline);
    }
    ASSERT_NO_FATAL_FAILURE(restart());
    const auto recorded = settingsDocument().value("peer." + installation, nlohmann::json());
    ASSERT_TRUE(recorded.is_object()) << "no record of the person's computer";
    EXPECT_FALSE(recorded.contains("computerKey"));

    {
        auto stranger = testComputer({"--from", "fd00:6f76:1::9", "--greet", "--sealed", "--installation",
                                      installation, "--computer-name", "Own", "--identity-seed",
                                      fmt::format("{:064x}", 0x5eed66), "--count", "0", "--raw", "6", "--rate", "1",
                                      "--layout", "bgra", "--size", "320x240"},
                                     "stranger.out");
        const auto ended = stranger->waitFor(60s);
        EXPECT_TRUE(ended && *ended == 0) << stranger->output();
        EXPECT_NE(stranger->output().find("sent 6 raw frames"), std::string::npos) << stranger->output();
    }
    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_EQ(settingsDocument().value("peer." + installation, nlohmann::json()), recorded)
        << "the stranger changed the person's computer's record";

    const auto again = computerIsShown("own-again", "fd00:6f76:1::5", installation);
    EXPECT_TRUE(again.greeted);
    EXPECT_TRUE(again.shown);
    EXPECT_TRUE(e2e::lineWith(program->log().substr(logFrom), "named no identity key").empty());
    ASSERT_NO_FATAL_FAILURE(programEndsOnSigterm());
}

} // namespace
} // namespace ov::persons_computer_first_test
