// The program as a build configured for analytics runs it: with the analytics document beside its
// manifest granting analytics storage, the stage's screen view and the user properties of the
// display role reach the events file in the user's state folder, and so do the end of the
// block-video probe, the summary of a computer's session once it ends and the answer to a
// computer that closes the program; without consent nothing is written.

#include "app/e2e/ProgramRun.h"
#include "core/settings/ApplicationState.h"

#include "discovery/integration/support/AvahiTools.h"
#include "discovery/integration/support/ChildProcess.h"
#include "discovery/integration/support/MdnsHost.h"
#include "discovery/integration/support/Sandbox.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sys/wait.h>

namespace ov::analytics_program_test {
namespace {

using namespace std::chrono_literals;

class AnalyticsProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sandbox::unavailableReason().empty()) {
            GTEST_SKIP() << sandbox::unavailableReason();
        }
        display.start();
        bin = std::filesystem::path(ORVANE_E2E_SCRATCH) /
              (std::string("analytics-bin-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(bin);
        std::filesystem::create_directories(bin);
        e2e::placeProgramIn(bin, true);
    }
    void TearDown() override {
        if (HasFailure() && program) {
            std::cerr << "program log:\n" << program->log() << "program output:\n" << program->output();
            if (computer) {
                std::cerr << "test computer:\n" << computer->output();
            }
        }
        computer.reset();
        program.reset();
        std::filesystem::remove_all(bin);
    }

    void writeAnalyticsDocument(bool consent) {
        std::ofstream(bin / "analytics-package.json")
            << nlohmann::json{{"APP_ID", "1:42:ios:beef"},
                              {"SENDER_ID", "sender"},
                              {"API_KEY", "A" + std::string(38, 'k')},
                              {"PROJECT_ID", "orvane-e2e"},
                              {"ANALYTICS_STORAGE_GRANTED", consent}}
                   .dump();
    }

    /// Runs the program until its role runs and, with consent, until the role's user property is
    /// written (they follow the role's start), then ends it with SIGTERM.
    void runOnce(bool recordsEvents) {
        program = std::make_unique<e2e::ProgramRun>(std::filesystem::path(sandbox::Layout::root) / "analytics-program",
                                                    (bin / "orvane").string(), display.busAddress());
        // A returning user's profile: no first run stands before the stage.
        program->writeReturningProfile();
        program->start();
        ASSERT_TRUE(program->waitForLog(" runs the display role")) << "the display role did not start";
        if (recordsEvents) {
            (void)sandbox::eventually(
                [this] {
                    // The stage shows once the role has said whether a first run is open: its view comes
                    // after the role's properties.
                    const auto events = sandbox::readFile(eventsFile().string());
                    return events.find("\"userProperty\":\"role\"") != std::string::npos &&
                           events.find("\"screen_class\":\"stage\"") != std::string::npos;
                },
                10s);
        } else {
            (void)sandbox::eventually([this] { return std::filesystem::exists(eventsFile()); }, 2s);
        }
        ::kill(program->pid(), SIGTERM);
        ASSERT_TRUE(program->waitForEnd(10s)) << "the program did not end after SIGTERM";
    }

    /// The events file's lines that are events named `name`.
    std::vector<nlohmann::json> eventsNamed(const std::string& name) const {
        std::vector<nlohmann::json> found;
        std::ifstream in(eventsFile());
        for (std::string line; std::getline(in, line);) {
            const auto event = nlohmann::json::parse(line, nullptr, false);
            if (event.is_object() && event.value("event", "") == name) {
                found.push_back(event);
            }
        }
        return found;
    }

    std::filesystem::path eventsFile() const { return program->folder() / "state" / "orvane" / "Analytics" / "events.jsonl"; }

    sandbox::MdnsHost display = sandbox::MdnsHost::display();
    std::filesystem::path bin;
    std::unique_ptr<e2e::ProgramRun> program;
    std::unique_ptr<sandbox::ChildProcess> computer;
};

TEST_F(AnalyticsProgram, WithConsentTheStageViewAndTheDisplayRolesPropertiesReachTheEventsFile) {
    writeAnalyticsDocument(true);
    runOnce(true);
    ASSERT_TRUE(std::filesystem::exists(eventsFile())) << "no events file";
    std::ifstream in(eventsFile());
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(nlohmann::json::parse(line));
    }
    const auto holds = [&lines](const nlohmann::json& wanted) {
        return std::find(lines.begin(), lines.end(), wanted) != lines.end();
    };
    EXPECT_TRUE(holds(nlohmann::json{{"userProperty", "role"}, {"value", "display"}}));
    EXPECT_TRUE(holds(nlohmann::json{{"userProperty", "app_version"}, {"value", "0.1 (1)"}}));
    // The stage window appeared: its screen view went through the same front.
    EXPECT_TRUE(holds(nlohmann::json{{"event", "screen_view"},
                                     {"parameters", {{"screen_class", "stage"}, {"screen_name", "stage"}}}}));
    EXPECT_NE(program->log().find("the analytics package records events for the project orvane-e2e"), std::string::npos);
}

TEST_F(AnalyticsProgram, AComputersSessionThatEndsLeavesItsSummaryInTheEventsFile) {
    writeAnalyticsDocument(true);
    sandbox::MdnsHost peer = sandbox::MdnsHost::peer();
    peer.start();
    program = std::make_unique<e2e::ProgramRun>(std::filesystem::path(sandbox::Layout::root) / "analytics-program",
                                                (bin / "orvane").string(), display.busAddress());
    program->start();
    ASSERT_TRUE(program->waitForLog(" runs the display role")) << "the display role did not start";
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";

    // A computer shows a second of raw pictures and leaves without a goodbye: after the linger the
    // display ends its session.
    computer = std::make_unique<sandbox::ChildProcess>(sandbox::avahiTool(
        peer, {ORVANE_TEST_COMPUTER, "--browse", "_orvane._tcp", "--wait", "20", "--greet", "--raw", "30", "--size",
               "320x240", "--rate", "30"},
        std::string(sandbox::Layout::root) + "/analytics-computer.out"));
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown";
    ASSERT_TRUE(computer->waitFor(40s)) << "the test computer did not end";
    ASSERT_TRUE(program->waitForLog(" ended: ", 40s)) << "the session did not end";
    EXPECT_TRUE(sandbox::eventually([this] { return !eventsNamed("display_session_ended").empty(); }, 10s));

    ::kill(program->pid(), SIGTERM);
    ASSERT_TRUE(program->waitForEnd(10s)) << "the program did not end after SIGTERM";
    const auto ended = eventsNamed("display_session_ended");
    ASSERT_EQ(ended.size(), 1U);
    const auto& parameters = ended.front()["parameters"];
    EXPECT_EQ(parameters.value("link", ""), "ethernet") << ended.front().dump();
    // The test computer announces its raw stream at the highest quality, sealed nothing and left
    // without a goodbye.
    EXPECT_EQ(parameters.value("quality", ""), "highest") << ended.front().dump();
    EXPECT_EQ(parameters.value("codec", ""), "raw") << ended.front().dump();
    EXPECT_EQ(parameters.value("end_cause", ""), "linkLost") << ended.front().dump();
    EXPECT_EQ(parameters.value("encrypted", ""), "false") << ended.front().dump();
    // The block-video probe measured this display before the computer was greeted, and again at
    // each change of the display configuration: each end is recorded.
    const auto log = program->log();
    std::size_t probes = 0;
    for (auto at = log.find("BC7 decode probe: "); at != std::string::npos; at = log.find("BC7 decode probe: ", at + 1)) {
        ++probes;
    }
    ASSERT_GT(probes, 0U) << "the probe did not end";
    const auto probed = eventsNamed("bc7_probe_finished");
    ASSERT_EQ(probed.size(), probes) << "not every end of the probe was recorded";
    for (const auto& event : probed) {
        EXPECT_TRUE(event["parameters"].contains("outcome")) << event.dump();
    }
}

TEST_F(AnalyticsProgram, AComputerThatClosesTheProgramLeavesTheAnswerInTheEventsFile) {
    writeAnalyticsDocument(true);
    sandbox::MdnsHost peer = sandbox::MdnsHost::peer();
    peer.start();
    program = std::make_unique<e2e::ProgramRun>(std::filesystem::path(sandbox::Layout::root) / "analytics-program",
                                                (bin / "orvane").string(), display.busAddress());
    program->writeReturningProfile();
    program->start();
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    computer = std::make_unique<sandbox::ChildProcess>(sandbox::avahiTool(
        peer, {ORVANE_TEST_COMPUTER, "--browse", "_orvane._tcp", "--wait", "20", "--sealed", "--greet", "--close-app"},
        std::string(sandbox::Layout::root) + "/analytics-close-computer.out"));
    const auto status = program->waitForEnd(60s);
    ASSERT_TRUE(status) << "the program did not close";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
    ASSERT_TRUE(computer->waitFor(20s)) << "the test computer did not end";
    EXPECT_NE(computer->output().find("received goodbye: quit"), std::string::npos) << computer->output();
    const auto answered = eventsNamed("display_app_close_answered");
    ASSERT_EQ(answered.size(), 1U) << sandbox::readFile(eventsFile().string());
    EXPECT_EQ(answered.front()["parameters"], (nlohmann::json{{"outcome", "closed"}})) << answered.front().dump();
}

TEST_F(AnalyticsProgram, WithoutConsentNothingIsWritten) {
    writeAnalyticsDocument(false);
    runOnce(false);
    EXPECT_FALSE(std::filesystem::exists(eventsFile()));
    EXPECT_NE(program->log().find("the configuration does not grant analytics storage"), std::string::npos);
}

} // namespace
} // namespace ov::analytics_program_test
