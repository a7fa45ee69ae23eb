#pragma once

// A test of the real program pointed at a sound server of the test's own: a private pulseaudio
// (skipped, with why, where it cannot start), the daemon sandbox's display and peer hosts, and the
// program set up to run on the display host with PULSE_SERVER naming the private server. What the
// program and the test computer said is printed when the test fails.

#include "app/e2e/ProgramRun.h"

#include "discovery/integration/support/AvahiTools.h"
#include "discovery/integration/support/MdnsHost.h"
#include "discovery/integration/support/Sandbox.h"
#include "sound/integration/support/PulseTestServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

namespace ov::e2e {

class ProgramOnSoundServer : public ::testing::Test {
protected:
    /// `folder` is the program's scratch folder below the sandbox; `withoutServer` says what the
    /// test cannot show when no sound server starts.
    ProgramOnSoundServer(std::string folder, std::string withoutServer)
        : folder_(std::move(folder)), withoutServer_(std::move(withoutServer)) {}

    void SetUp() override {
        if (!sandbox::unavailableReason().empty()) {
            GTEST_SKIP() << sandbox::unavailableReason();
        }
        pulse = std::make_unique<sound::testing::PulseTestServer>();
        if (!pulse->isRunning()) {
            GTEST_SKIP() << "pulseaudio could not be started here, so " << withoutServer_;
        }
        display.start();
        peer.start();
        program = std::make_unique<ProgramRun>(std::filesystem::path(sandbox::Layout::root) / folder_, ORVANE_PROGRAM,
                                               display.busAddress());
        program->setEnvironment("PULSE_SERVER", pulse->address());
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
        pulse.reset();
    }

    std::unique_ptr<sound::testing::PulseTestServer> pulse;
    sandbox::MdnsHost display = sandbox::MdnsHost::display();
    sandbox::MdnsHost peer = sandbox::MdnsHost::peer();
    std::unique_ptr<ProgramRun> program;
    std::unique_ptr<sandbox::ChildProcess> computer;

private:
    std::string folder_;
    std::string withoutServer_;
};

} // namespace ov::e2e
