#pragma once

// The stage's screen tests: the shared virtual screen and test pictures, a window manager on it, and a
// presenter output that counts what a surface presented.

#include "rendering/support/XvfbScreen.h"

namespace ov::ui::xvfbtest {

using namespace ov::xvfbtest;

/// A window manager of its own on the virtual screen, so full screen and the floating picture
/// are a window manager's decisions as on a desktop.
class WindowManager {
public:
    bool start(const std::string& program, const std::string& display) {
        std::string displayVariable = "DISPLAY=" + display;
        std::vector<char*> env;
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::strncmp(*e, "DISPLAY=", 8) != 0) {
                env.push_back(*e);
            }
        }
        env.push_back(displayVariable.data());
        env.push_back(nullptr);
        std::string path = program;
        char* argv[] = {path.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int failed = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, env.data());
        posix_spawn_file_actions_destroy(&actions);
        return failed == 0;
    }
    /// Ends the window manager and waits for it; its windows stay, unmanaged.
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    ~WindowManager() { stop(); }

private:
    pid_t pid_ = -1;
};

/// Counts the pictures a surface presented.
struct CountingPresented final : FramePresenterOutput {
    int presented = 0;
    void framePresenterDidPresent(FramePresenter&, const PresentedFrame&) override { ++presented; }
    void framePresenterNeedsFreshPicture(FramePresenter&, PresenterRecovery) override {}
};

} // namespace ov::ui::xvfbtest
