// A person fixed the port the display listens on, and the program runs on it: starting the program
// again, from the desktop entry or its Settings action, brings the running copy forward (its
// settings in front) and ends with 0, instead of refusing because the running copy holds that
// port; the running copy's log says nothing of an error, and it goes on serving a computer. With
// the port held by another program and no copy running, a start from the desktop's menu (no
// terminal to read) shows its refusal in a small window of its own and ends with 1 after OK, while
// its Settings action opens the settings on Advanced, where the port is chosen: the display listens
// once the port is free, and closing the settings while it is still taken ends the program after a
// window has said why.

#include "app/e2e/ProgramOnScreen.h"
#include "app/e2e/XStacking.h"
#include "app/e2e/XTestKeyboard.h"
#include "core/settings/SettingVocabulary.h"
#include "text/SettingsWording.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ov::fixed_port_copies_on_screen_test {
namespace {

using namespace std::chrono_literals;
using e2e::XStacking;

/// A port of the test's network that nobody holds now.
int freePort() {
    const int probe = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin6_port);
    }
    ::close(probe);
    return port;
}

class FixedPortCopiesOnScreen : public e2e::ProgramOnScreen {
protected:
    FixedPortCopiesOnScreen() : ProgramOnScreen("fixed-port-copies", "1280x800x24") {}

    void TearDown() override {
        if (HasFailure() && second) {
            std::cerr << "later start's output:\n" << second->output();
        }
        second.reset();
        ProgramOnScreen::TearDown();
    }

    /// A returning user's profile whose settings fix the listening port at `port`, as Settings →
    /// Advanced stores it.
    void giveProfileFixingPort(int port) {
        program->writeReturningProfile(true);
        const auto profile = program->folder() / "config" / "orvane" / "app.orvane.Orvane.json";
        std::stringstream text;
        text << std::ifstream(profile).rdbuf();
        auto document = nlohmann::json::parse(text.str());
        document["setting.advanced.listeningPort"] = {{"kind", "fixed"}, {"port", port}};
        std::ofstream(profile) << document.dump();
    }

    /// The Settings action on a profile that fixes `port`, which another program holds: the
    /// settings come up on Advanced, in front.
    void startSettingsOnTakenPort(int port) {
        giveProfileFixingPort(port);
        program->setArguments({"--settings"});
        program->start();
        XStacking x(screen.display());
        const auto isAdvanced = [](const XStacking::Client& c) {
            return c.viewable && c.title == SettingsWording::windowTitle(SettingsTab::advanced);
        };
        ASSERT_TRUE(sandbox::eventually(
            [&] {
                const auto settings = x.clientOf(program->pid(), isAdvanced);
                return settings && x.activeWindow() == settings->window;
            },
            30s))
            << "the settings are not open on Advanced";
    }

    /// A later start of the program in the same session with `arguments`; its exit status.
    std::optional<int> startAgain(std::vector<std::string> arguments) {
        second = std::make_unique<e2e::ProgramRun>(std::filesystem::path(sandbox::Layout::root) / "fixed-port-second",
                                                   ORVANE_PROGRAM, display.busAddress());
        second->showOn(screen.display());
        second->sharesFoldersOf(*program);
        second->setArguments(std::move(arguments));
        second->start();
        return second->waitForEnd(30s);
    }

    std::unique_ptr<e2e::ProgramRun> second;
};

TEST_F(FixedPortCopiesOnScreen, ASecondStartHandsOverToTheCopyThatListensOnTheFixedPort) {
    const int port = freePort();
    ASSERT_GE(port, 1024);
    giveProfileFixingPort(port);
    program->start();
    ASSERT_TRUE(program->waitForLog(" runs the display role")) << "the display role did not start";
    ASSERT_TRUE(program->waitForLog("listening on port " + std::to_string(port))) << "not on the fixed port";
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";

    // The desktop entry once more: the running copy comes forward.
    auto status = startAgain({});
    ASSERT_TRUE(status) << "the later start did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
    EXPECT_EQ(second->output().find("is taken by another program"), std::string::npos) << second->output();
    EXPECT_TRUE(program->waitForLog("another copy asked this one to come forward"));

    // Its Settings action: the running copy's settings come to the front with the keyboard.
    status = startAgain({"--settings"});
    ASSERT_TRUE(status) << "the later start did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
    EXPECT_TRUE(program->waitForLog("another copy asked this one to show its settings"));
    XStacking x(screen.display());
    const auto isSettings = [](const XStacking::Client& c) {
        return c.viewable && c.title == SettingsWording::windowTitle(SettingsTab::general);
    };
    std::optional<XStacking::Client> settings;
    ASSERT_TRUE(sandbox::eventually(
        [&] {
            settings = x.clientOf(program->pid(), isSettings);
            return settings && x.activeWindow() == settings->window;
        },
        10s))
        << "the settings are not the active window (active 0x" << std::hex << x.activeWindow() << ")";
    const auto shot = shoot("fixed-port-second-start-settings");
    ASSERT_TRUE(shot);

    // The running copy still serves a computer on its port.
    startComputer(
        {"--greet", "--raw", "900", "--layout", "bgra", "--size", "320x240", "--rate", "30", "--until-goodbye"},
        "fixed-port-computer.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    EXPECT_TRUE(
        sandbox::eventually([&] { return computer->output().find("greeted by display") != std::string::npos; }, 10s))
        << computer->output();
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(shoot("fixed-port-picture-after-second-starts"));

    // The later starts wrote nothing of their own into the running copy's log: no error, no start.
    const auto log = program->log();
    EXPECT_EQ(log.find(" ERROR "), std::string::npos) << log;
    EXPECT_EQ(log.find("is taken by another program"), std::string::npos) << log;
    EXPECT_EQ(e2e::occurrences(log, "Windows are shown through Qt's"), 1u) << log;
    EXPECT_EQ(e2e::occurrences(log, " runs the display role"), 1u) << log;
    EXPECT_EQ(e2e::occurrences(log, "listening on port " + std::to_string(port)), 1u) << log;
    EXPECT_FALSE(program->process().poll()) << "the running copy goes on";
}

/// A port another program holds (listening), until `close`.
struct HeldByAnotherProgram {
    HeldByAnotherProgram() {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        socklen_t length = sizeof address;
        if (::bind(socket, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(socket, 1) == 0 &&
            ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin6_port);
        }
    }
    ~HeldByAnotherProgram() { close(); }
    void close() {
        if (socket >= 0) {
            ::close(socket);
            socket = -1;
        }
    }
    int socket = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port = 0;
};

TEST_F(FixedPortCopiesOnScreen, TheSettingsActionWithThePortTakenOpensAdvancedAndListensOnceThePortIsFree) {
    HeldByAnotherProgram held;
    ASSERT_GE(held.port, 1024);
    startSettingsOnTakenPort(held.port);
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_TRUE(program->waitForLog("the port the settings fix is taken by another program"));
    EXPECT_TRUE(program->waitForLog("the listener is down: port " + std::to_string(held.port) +
                                    " is taken by another program"));
    ASSERT_TRUE(shoot("fixed-port-held-settings-advanced"));
    // The display tries the port again every second; the failure is said once, then counted.
    std::this_thread::sleep_for(3s);
    const std::string failed = "Could not listen: port " + std::to_string(held.port) + " is taken by another program";
    EXPECT_EQ(e2e::occurrences(program->log(), failed), 1U) << program->log();
    // The other program lets the port go: the display listens on it.
    held.close();
    EXPECT_TRUE(program->waitForLog("listening on port " + std::to_string(held.port), 20s)) << program->log();
    EXPECT_NE(program->log().find(" more times for the same reason"), std::string::npos) << program->log();
    EXPECT_EQ(e2e::occurrences(program->log(), failed), 1U) << program->log();
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(shoot("fixed-port-freed-settings-advanced"));
    // Listening, the settings close as ever: the program goes on.
    ASSERT_TRUE(e2e::pressChordWithXTest(screen.display(), {e2e::leftControlKeysym, e2e::wKeysym}));
    std::this_thread::sleep_for(2s);
    EXPECT_FALSE(program->process().poll()) << "the program ended with its settings";
}

TEST_F(FixedPortCopiesOnScreen, TheSettingsActionWithThePortTakenEndsWithItsSettings) {
    HeldByAnotherProgram held;
    ASSERT_GE(held.port, 1024);
    startSettingsOnTakenPort(held.port);
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(e2e::pressChordWithXTest(screen.display(), {e2e::leftControlKeysym, e2e::wKeysym}));
    // Before it goes, the program says why in a window, as a start refused for the port does.
    XStacking x(screen.display());
    // The active window, titled as the program (as its stage is too).
    std::optional<XStacking::Client> notice;
    ASSERT_TRUE(sandbox::eventually(
        [&] {
            const auto active = x.activeWindow();
            notice = x.clientOf(program->pid(), [active](const XStacking::Client& c) {
                return c.viewable && c.title == "Orvane" && c.window == active;
            });
            return notice.has_value();
        },
        20s))
        << "no window says why the program quits";
    EXPECT_FALSE(x.iconSides(notice->window).empty()) << "the window has the window manager's generic icon";
    ASSERT_TRUE(shoot("fixed-port-held-settings-closed-notice"));
    EXPECT_FALSE(program->process().poll()) << "the program waits for OK";
    ASSERT_TRUE(e2e::pressKeyWithXTest(screen.display(), e2e::returnKeysym)) << "no XTest keyboard";
    const auto status = program->waitForEnd(30s);
    ASSERT_TRUE(status) << "the program did not end with its settings";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
    EXPECT_NE(program->log().find("the settings closed while port " + std::to_string(held.port) +
                                  " is still taken: the program quits"),
              std::string::npos)
        << program->log();
}

TEST_F(FixedPortCopiesOnScreen, AStartWithoutATerminalShowsItsRefusalInAWindowOfItsOwn) {
    // Another program holds the port the settings fix.
    HeldByAnotherProgram held;
    ASSERT_GE(held.port, 1024);
    const int port = held.port;
    giveProfileFixingPort(port);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    program->setStandardError(nowhere);
    program->start();
    ::close(nowhere);

    XStacking x(screen.display());
    const auto isRefusal = [](const XStacking::Client& c) { return c.viewable && c.title == "Orvane"; };
    std::optional<XStacking::Client> refusal;
    ASSERT_TRUE(sandbox::eventually(
        [&] {
            refusal = x.clientOf(program->pid(), isRefusal);
            return refusal && x.activeWindow() == refusal->window;
        },
        20s))
        << "no window tells the refusal";
    EXPECT_FALSE(x.iconSides(refusal->window).empty()) << "the window has the window manager's generic icon";
    ASSERT_TRUE(shoot("fixed-port-held-refusal"));
    EXPECT_FALSE(program->process().poll()) << "the start waits for OK";
    // The sentence is the log's too.
    EXPECT_NE(program->log().find("Orvane cannot start: port " + std::to_string(port) + " is taken by another program"),
              std::string::npos)
        << program->log();
    ASSERT_TRUE(e2e::pressKeyWithXTest(screen.display(), e2e::returnKeysym)) << "no XTest keyboard";
    const auto status = program->waitForEnd(15s);
    ASSERT_TRUE(status) << "the refused start did not end after OK";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "exit status " << *status;
}

} // namespace
} // namespace ov::fixed_port_copies_on_screen_test
