// This machine's services as the real program uses them: the screen-recording permission is read
// as the session's type says (granted on X11, not granted in a Wayland session), the network's
// return is heard from the kernel's announcements and told in the log, and the links' network
// configuration is asked of NetworkManager.

#include "app/e2e/ProgramOnLink.h"

#include <filesystem>
#include <thread>

namespace ov::program_host_services_test {
namespace {

using namespace std::chrono_literals;

class ProgramHostServices : public e2e::ProgramOnLink {
protected:
    ProgramHostServices() : ProgramOnLink("program-host-services") {}

    /// A run of the program in a folder of its own below the sandbox, not started yet.
    void prepare(const std::string& folder) {
        program = std::make_unique<e2e::ProgramRun>(std::filesystem::path(sandbox::Layout::root) / folder,
                                                    ORVANE_PROGRAM, display.busAddress());
    }
};

TEST_F(ProgramHostServices, TheScreenRecordingPermissionIsReadAsTheSessionTypeSays) {
    startLink();
    struct Row {
        const char* sessionType;
        const char* told;
    };
    const Row rows[] = {{"x11", "Screen sharing: granted"}, {"wayland", "Screen sharing: notGranted"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.sessionType);
        prepare(std::string("program-host-services-") + row.sessionType);
        program->setEnvironment("XDG_SESSION_TYPE", row.sessionType);
        program->start();
        ASSERT_TRUE(program->waitForLog(" runs the display role")) << "the display role did not start";
        // Read when the first run's onboarding begins, or by the service's own look two seconds in.
        EXPECT_TRUE(program->waitForLog(row.told, 10s)) << program->log();
        EXPECT_EQ(e2e::occurrences(program->log(), "Screen sharing: "), 1u) << "told once, while it stays";
        program->process().stop();
    }
}

TEST_F(ProgramHostServices, TheNetworksReturnIsHeardFromTheKernelAndTold) {
    startLink();
    startAdvertised();
    // The display's only routable address goes and comes back.
    const auto address = [](const char* change) {
        return sandbox::runToEnd({.arguments = {"ip", "address", change,
                                                std::string(sandbox::Layout::displayAddress) + "/24", "dev",
                                                sandbox::Layout::displayInterface}},
                                 sandbox::Layout::root, 10s)
            .exitCode;
    };
    ASSERT_EQ(address("del"), 0);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(program->log().find("The network returned"), std::string::npos) << "a loss is no return";
    ASSERT_EQ(address("add"), 0);
    EXPECT_TRUE(program->waitForLog("The network returned", 10s));
    EXPECT_EQ(e2e::occurrences(program->log(), "The network returned"), 1u);
}

TEST_F(ProgramHostServices, TheLinksNetworkConfigurationIsAskedOfNetworkManager) {
    // Where NetworkManager runs it answers, and the program says nothing of it.
    if (std::filesystem::exists("/run/NetworkManager")) {
        GTEST_SKIP() << "NetworkManager runs on this machine";
    }
    startLink();
    startAdvertised();
    EXPECT_TRUE(program->waitForLog("NetworkManager does not answer on the system bus", 10s)) << program->log();
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(e2e::occurrences(program->log(), "NetworkManager does not answer"), 1u) << "said once, while it stays";
}

} // namespace
} // namespace ov::program_host_services_test
