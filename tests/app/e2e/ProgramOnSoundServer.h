#pragma once

// A test of the real program pointed at a sound server of the test's own: a private pulseaudio
// (skipped, with why, where it cannot start), and the program on the sandbox's link set up with
// PULSE_SERVER naming the private server.

#include "app/e2e/ProgramOnLink.h"

#include "sound/integration/support/PulseTestServer.h"

#include <memory>
#include <string>
#include <utility>

namespace ov::e2e {

class ProgramOnSoundServer : public ProgramOnLink {
protected:
    /// `folder` is the program's scratch folder below the sandbox; `withoutServer` says what the
    /// test cannot show when no sound server starts.
    ProgramOnSoundServer(std::string folder, std::string withoutServer)
        : ProgramOnLink(std::move(folder)), withoutServer_(std::move(withoutServer)) {}

    void SetUp() override {
        ProgramOnLink::SetUp();
        if (IsSkipped()) {
            return;
        }
        pulse = std::make_unique<sound::testing::PulseTestServer>();
        if (!pulse->isRunning()) {
            GTEST_SKIP() << "pulseaudio could not be started here, so " << withoutServer_;
        }
        startLink();
        program->setEnvironment("PULSE_SERVER", pulse->address());
    }

    void TearDown() override {
        ProgramOnLink::TearDown();
        pulse.reset();
    }

    std::unique_ptr<sound::testing::PulseTestServer> pulse;

private:
    std::string withoutServer_;
};

} // namespace ov::e2e
