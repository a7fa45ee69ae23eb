// Computers that only greet, sealed and naming an identity key, and drop, against the running
// program: each is bound to its key for the run, and none of them is left in the settings file's
// peer records once the program has ended. Only the person's own computers are remembered there.

#include "app/e2e/ProgramOnLink.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace ov::stranger_peer_records_test {
namespace {

using namespace std::chrono_literals;
using sandbox::eventually;

class StrangerPeerRecords : public e2e::ProgramOnLink {
protected:
    StrangerPeerRecords() : ProgramOnLink("stranger-peer-records") {}

    void SetUp() override {
        ProgramOnLink::SetUp();
        if (IsSkipped()) {
            return;
        }
        startLink();
        program->writeReturningProfile();
    }
};

TEST_F(StrangerPeerRecords, ComputersThatOnlyGreetedLeaveNoPeerRecord) {
    ASSERT_NO_FATAL_FAILURE(startListening());
    constexpr int strangers = 3;
    for (int index = 0; index < strangers; ++index) {
        const std::string seed = fmt::format("{:064x}", 0x5eed00 + index);
        std::vector<std::string> arguments{ORVANE_TEST_COMPUTER, "127.0.0.1", listeningPort, "--from",
                                           fmt::format("127.0.0.{}", 30 + index), "--sealed", "--greet",
                                           "--identity-seed", seed};
        sandbox::ChildProcess stranger(sandbox::avahiTool(
            display, arguments, fmt::format("{}/stranger-{}.out", sandbox::Layout::root, index)));
        const auto ended = stranger.waitFor(30s);
        EXPECT_NE(stranger.output().find("greeted by display"), std::string::npos) << stranger.output();
        EXPECT_TRUE(ended) << stranger.output();
    }
    ASSERT_TRUE(eventually(
        [&] { return e2e::occurrences(program->log(), "is bound to the identity key it stated encrypted") >= strangers; },
        30s))
        << "the strangers were not bound to their keys for the run";
    ::kill(program->pid(), SIGTERM);
    ASSERT_TRUE(program->waitForEnd(20s)) << "the program did not end after SIGTERM";

    std::ifstream file(program->folder() / "config" / "orvane" / "app.orvane.Orvane.json");
    ASSERT_TRUE(file) << "no settings file";
    const auto settings = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(file), {}), nullptr, false);
    ASSERT_TRUE(settings.is_object());
    std::string records;
    for (const auto& [key, value] : settings.items()) {
        if (key.starts_with("peer.")) {
            records += key + ": " + value.dump() + "\n";
        }
    }
    EXPECT_TRUE(records.empty()) << "peer records of computers that only greeted:\n" << records;
}

} // namespace
} // namespace ov::stranger_peer_records_test
