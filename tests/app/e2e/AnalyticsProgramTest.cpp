// The program as a build configured for analytics runs it: with the analytics document beside its
// manifest granting analytics storage, the stage's screen view and the user properties of the
// display role reach the events file in the user's state folder; without consent nothing is written.

#include "app/e2e/ProgramRun.h"

#include "discovery/integration/support/AvahiTools.h"
#include "discovery/integration/support/MdnsHost.h"
#include "discovery/integration/support/Sandbox.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace ov {
namespace {

using namespace std::chrono_literals;

class AnalyticsProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sandbox::unavailableReason().empty()) {
            GTEST_SKIP() << sandbox::unavailableReason();
        }
        display.start();
        bin = std::filesystem::path(ORVANE_E2E_SCRATCH) / "analytics-bin";
        std::filesystem::remove_all(bin);
        std::filesystem::create_directories(bin);
        std::error_code error;
        std::filesystem::create_hard_link(ORVANE_PROGRAM, bin / "orvane", error);
        if (error) {
            std::filesystem::copy_file(ORVANE_PROGRAM, bin / "orvane");
        }
        std::filesystem::copy_file(std::filesystem::path(ORVANE_PROGRAM).parent_path() / "orvane-manifest.json",
                                   bin / "orvane-manifest.json");
    }
    void TearDown() override {
        if (HasFailure() && program) {
            std::cerr << "program log:\n" << program->log() << "program output:\n" << program->output();
        }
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
        program->start();
        ASSERT_TRUE(program->waitForLog(" runs the display role")) << "the display role did not start";
        if (recordsEvents) {
            (void)sandbox::eventually(
                [this] { return sandbox::readFile(eventsFile().string()).find("\"userProperty\":\"role\"") != std::string::npos; },
                10s);
        } else {
            (void)sandbox::eventually([this] { return std::filesystem::exists(eventsFile()); }, 2s);
        }
        ::kill(program->pid(), SIGTERM);
        ASSERT_TRUE(program->waitForEnd(10s)) << "the program did not end after SIGTERM";
    }

    std::filesystem::path eventsFile() const { return program->folder() / "state" / "orvane" / "Analytics" / "events.jsonl"; }

    sandbox::MdnsHost display = sandbox::MdnsHost::display();
    std::filesystem::path bin;
    std::unique_ptr<e2e::ProgramRun> program;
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
    EXPECT_TRUE(holds(nlohmann::json{{"userProperty", "app_version"}, {"value", "0.1.0 (1)"}}));
    // The stage window appeared: its screen view went through the same front.
    EXPECT_TRUE(holds(nlohmann::json{{"event", "screen_view"},
                                     {"parameters", {{"screen_class", "stage"}, {"screen_name", "stage"}}}}));
    EXPECT_NE(program->log().find("the analytics package records events for the project orvane-e2e"), std::string::npos);
}

TEST_F(AnalyticsProgram, WithoutConsentNothingIsWritten) {
    writeAnalyticsDocument(false);
    runOnce(false);
    EXPECT_FALSE(std::filesystem::exists(eventsFile()));
    EXPECT_NE(program->log().find("the configuration does not grant analytics storage"), std::string::npos);
}

} // namespace
} // namespace ov
