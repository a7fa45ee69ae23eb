#pragma once

// A test of the real program on the daemon sandbox's link: the display host runs the program, the
// peer host the test computer that finds it. Skipped, with why, where the sandbox cannot be made.
// What the program, the test computer and both hosts said is printed when the test fails. Fixtures
// that need more beside the link (a screen, a sound server) start it in their own SetUp, then call
// `startLink`.

#include "app/e2e/ProgramRun.h"

#include "discovery/integration/support/AvahiTools.h"
#include "discovery/integration/support/MdnsHost.h"
#include "discovery/integration/support/Sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ov::e2e {

class ProgramOnLink : public ::testing::Test {
protected:
    /// `folder` is the program's scratch folder below the sandbox.
    explicit ProgramOnLink(std::string folder) : folder_(std::move(folder)) {}

    void SetUp() override {
        if (!sandbox::unavailableReason().empty()) {
            GTEST_SKIP() << sandbox::unavailableReason();
        }
    }

    void TearDown() override {
        if (HasFailure() && program) {
            std::cerr << "program log:\n" << program->log() << "program output:\n" << program->output();
            if (computer) {
                std::cerr << "test computer:\n" << computer->output();
            }
            std::cerr << display.logs() << peer.logs();
        }
        computer.reset();
        program.reset();
    }

    /// Starts both hosts and prepares the program's run on the display host (not started yet).
    void startLink() {
        display.start();
        peer.start();
        program = std::make_unique<ProgramRun>(std::filesystem::path(sandbox::Layout::root) / folder_, ORVANE_PROGRAM,
                                               display.busAddress());
    }

    /// The program, started and advertised on the link.
    void startAdvertised() {
        program->start();
        ASSERT_TRUE(program->waitForLog(" runs the display role")) << "the display role did not start";
        ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    }

    /// The port the program listens on, from its start-up line; empty before it said one (or
    /// while the line is still being written).
    std::string portFromLog() const {
        const auto log = program->log();
        const std::string said = "listening on port ";
        const auto at = log.find(said);
        if (at == std::string::npos) {
            return {};
        }
        const auto begin = at + said.size();
        const auto end = log.find_first_not_of("0123456789", begin);
        return end == std::string::npos ? std::string() : log.substr(begin, end - begin);
    }

    /// The program, started and advertised on the link; `listeningPort` is then the port it
    /// listens on.
    void startListening() {
        startAdvertised();
        listeningPort = portFromLog();
        ASSERT_FALSE(listeningPort.empty()) << "the program said no port";
    }

    /// The test computer on the peer: it browses for the display, then acts as `options` say; what it
    /// says goes to `outputName` in the sandbox.
    void startComputer(const std::vector<std::string>& options, const std::string& outputName) {
        std::vector<std::string> arguments{ORVANE_TEST_COMPUTER, "--browse", "_orvane._tcp", "--wait", "20"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        computer = std::make_unique<sandbox::ChildProcess>(
            sandbox::avahiTool(peer, arguments, std::string(sandbox::Layout::root) + "/" + outputName));
    }

    sandbox::MdnsHost display = sandbox::MdnsHost::display();
    sandbox::MdnsHost peer = sandbox::MdnsHost::peer();
    std::unique_ptr<ProgramRun> program;
    std::unique_ptr<sandbox::ChildProcess> computer;
    /// Set by `startListening`.
    std::string listeningPort;

private:
    std::string folder_;
};

} // namespace ov::e2e
