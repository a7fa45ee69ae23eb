// The real program on a link whose IPv6 is off: the waiting screen tells the person, and the
// advertisement tells the computers (its TXT record's IPv6 flag), from the same link-local monitor
// as the Permissions tab. Once the link has its link-local address again, both clear. The notice's
// button opens the network settings, and says beneath itself when no settings program opened them.
// Under a window manager on a 16:10 screen, and without one on a full-HD screen.

#include "app/e2e/ProgramOnScreen.h"
#include "app/e2e/XDesk.h"

#include "discovery/integration/support/AvahiTools.h"
#include "wire/discovery/AdvertisementRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/stat.h>

namespace ov::link_local_on_screen_test {
namespace {

using namespace std::chrono_literals;

/// The display host's link with IPv6 switched off for as long as the object lives: its link-local
/// address goes with it. The sandbox's link is shared by the suite's later tests, so it is switched
/// back on however the test ends.
class IPv6OffOnTheLink {
public:
    IPv6OffOnTheLink() { isOff_ = set(true); }
    ~IPv6OffOnTheLink() { set(false); }
    IPv6OffOnTheLink(const IPv6OffOnTheLink&) = delete;
    IPv6OffOnTheLink& operator=(const IPv6OffOnTheLink&) = delete;

    bool isOff() const { return isOff_; }
    bool turnBackOn() { return set(false); }

private:
    static bool set(bool off) {
        const std::string command = std::string("/usr/sbin/sysctl -q -w net.ipv6.conf.") +
                                    sandbox::Layout::displayInterface + ".disable_ipv6=" + (off ? "1" : "0");
        return std::system(command.c_str()) == 0;
    }
    bool isOff_ = false;
};

/// Whether the peer's daemon sees the display advertised with its IPv6 flag set, or (`flagged`
/// false) advertised without it.
bool advertisedWith(const sandbox::MdnsHost& peer, bool flagged) {
    const std::string flag = std::string(wire::AdvertisementRecord::ipv6Key) + "=" +
                             std::string(wire::AdvertisementRecord::ipv6OffValue);
    const auto services = sandbox::browse(peer, "_orvane._tcp");
    return std::any_of(services.begin(), services.end(), [&](const sandbox::BrowsedService& service) {
        const bool has = std::find(service.text.begin(), service.text.end(), flag) != service.text.end();
        return has == flagged;
    });
}

/// What the peer sees of the display's TXT record, for a failing test's report.
std::string advertisedText(const sandbox::MdnsHost& peer) {
    std::string text;
    for (const auto& service : sandbox::browse(peer, "_orvane._tcp")) {
        text += service.name + ":";
        for (const auto& entry : service.text) {
            text += " " + entry;
        }
        text += "\n";
    }
    return text;
}

/// Bright pixels (text) in the band of rows below the waiting title and its link line, where the
/// notices are drawn.
int noticeInk(const ui::xvfbtest::Screenshot& shot) {
    int ink = 0;
    for (int y = shot.height * 54 / 100; y < shot.height * 9 / 10; ++y) {
        for (int x = shot.width / 10; x < shot.width * 9 / 10; ++x) {
            const auto c = shot.rgb(x, y);
            ink += (c[0] > 150 && c[1] > 150 && c[2] > 150) ? 1 : 0;
        }
    }
    return ink;
}

class LinkLocalOnScreen : public e2e::ProgramOnScreen {
protected:
    explicit LinkLocalOnScreen(std::string size = "1280x800x24") : ProgramOnScreen("link-local-on-screen", std::move(size)) {}

    void noticeAndFlagFollowTheLink(const std::string& shots) {
        IPv6OffOnTheLink off;
        ASSERT_TRUE(off.isOff()) << "IPv6 could not be switched off on the display's link";
        program->writeReturningProfile();
        startAdvertised();
        std::this_thread::sleep_for(1500ms);
        const auto before = shoot(shots + "-before");
        ASSERT_TRUE(before);

        // The gap must last 15 s before it counts; the monitor then names IPv6 off as the cause.
        ASSERT_TRUE(program->waitForLog("No IPv6 link-local on ", 40s)) << "the monitor reported no missing address";
        EXPECT_TRUE(sandbox::eventually([&] { return advertisedWith(peer, true); }, 20s))
            << "the advertisement does not say that IPv6 is off: " << advertisedText(peer);
        std::this_thread::sleep_for(1500ms);
        const auto notice = shoot(shots + "-notice");
        ASSERT_TRUE(notice);
        EXPECT_GT(noticeInk(*notice), noticeInk(*before) + 200) << "the waiting screen shows no link-local notice";

        ASSERT_TRUE(off.turnBackOn());
        ASSERT_TRUE(program->waitForLog("IPv6 link-local back on ", 40s)) << "the monitor did not see the address back";
        EXPECT_TRUE(sandbox::eventually([&] { return advertisedWith(peer, false); }, 20s))
            << "the advertisement still says that IPv6 is off: " << advertisedText(peer);
        std::this_thread::sleep_for(1500ms);
        const auto cleared = shoot(shots + "-cleared");
        ASSERT_TRUE(cleared);
        EXPECT_LT(noticeInk(*cleared), noticeInk(*before) + 200) << "the link-local notice stays after the address came back";
    }
};

/// The notice's button in `shot`, searched in the lower middle of the screen.
std::optional<e2e::StageButtonRun> noticeButton(const ui::xvfbtest::Screenshot& shot) {
    return e2e::stageButton(shot, shot.width / 4, shot.width * 3 / 4, shot.height / 2, shot.height * 9 / 10);
}

/// Lettering in the 50 rows beneath `button`'s face, across the middle half of the screen: pixels
/// lighter than the face, as the stage's grey second-rank lines are drawn.
int inkBeneath(const ui::xvfbtest::Screenshot& shot, const e2e::StageButtonRun& button) {
    const auto face = [&](int y) {
        const auto c = shot.rgb(button.left + 3, y);
        return c[0] > 45 && c[0] < 120 && std::abs(c[0] - c[1]) < 8 && std::abs(c[1] - c[2]) < 8;
    };
    int bottom = button.y;
    while (bottom + 1 < shot.height && face(bottom + 1)) {
        ++bottom;
    }
    int ink = 0;
    for (int y = bottom + 4; y < std::min(bottom + 54, shot.height); ++y) {
        for (int x = shot.width / 4; x < shot.width * 3 / 4; ++x) {
            const auto c = shot.rgb(x, y);
            ink += std::min({c[0], c[1], c[2]}) > 110 ? 1 : 0;
        }
    }
    return ink;
}

/// A program `folder`/`name` that writes its arguments to `record` and stays, as a settings window
/// does (its process id then in `record`.pid), or (`exitCode`) ends at once with that code, as one
/// that fails does.
void writeSettingsProgram(const std::filesystem::path& folder, const std::string& name,
                          const std::filesystem::path& record, std::optional<int> exitCode) {
    std::ofstream(folder / name) << "#!/bin/sh\necho \"$@\" >> '" << record.string() << "'\n"
                                 << (exitCode ? "exit " + std::to_string(*exitCode)
                                              : "echo $$ > '" + record.string() + ".pid'\nexec /bin/sleep 30")
                                 << "\n";
    ::chmod((folder / name).c_str(), 0755);
}

class LinkLocalSettingsOnScreen : public LinkLocalOnScreen {
protected:
    explicit LinkLocalSettingsOnScreen(std::string size = "1280x800x24") : LinkLocalOnScreen(std::move(size)) {}

    /// Presses the notice's Open Network Settings on a desktop without a settings program, then with
    /// one: the first press says beneath the button that nothing opened, the second opens the
    /// settings and the line goes.
    void pressingNetworkSettings(const std::string& shots) {
        IPv6OffOnTheLink off;
        ASSERT_TRUE(off.isOff()) << "IPv6 could not be switched off on the display's link";
        // The program looks its settings programs up in a folder of the test's own first; one this
        // machine has is shadowed there by one that fails, so that none opens anything.
        const auto programs = program->folder() / "settings-programs";
        const auto record = program->folder() / "settings-record";
        std::filesystem::create_directories(programs);
        for (const char* name : {"gnome-control-center", "systemsettings", "systemsettings5"}) {
            if (!ui::xvfbtest::onPath(name).empty()) {
                writeSettingsProgram(programs, name, record, 1);
            }
        }
        const char* path = std::getenv("PATH");
        program->setEnvironment("PATH", programs.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
        program->setEnvironment("XDG_CURRENT_DESKTOP", "");
        program->writeReturningProfile();
        startAdvertised();
        ASSERT_TRUE(program->waitForLog("No IPv6 link-local on ", 40s)) << "the monitor reported no missing address";
        std::this_thread::sleep_for(1500ms);
        const auto notice = shoot(shots + "-notice");
        ASSERT_TRUE(notice);
        const auto button = noticeButton(*notice);
        ASSERT_TRUE(button) << "no Open Network Settings button on the waiting screen";
        std::cout << "Open Network Settings: face from x " << button->left << ", " << button->width << " wide, at y "
                  << button->y << "\n";
        const int quiet = inkBeneath(*notice, *button);
        EXPECT_LT(quiet, 50) << "something stands beneath the button before it was pressed";

        e2e::XDesk desk(screen.display());
        desk.clickAt(button->middleX(), button->y + 8);
        EXPECT_TRUE(program->waitForLog("The desktop's settings could not be opened at the network", 10s))
            << "the press did not try the desktop's settings";
        const auto log = program->log();
        if (const auto at = log.find("The desktop's settings could not be opened"); at != std::string::npos) {
            const auto before = log.rfind('\n', at);
            const auto start = before == std::string::npos ? 0 : before + 1;
            std::cout << "log: " << log.substr(start, log.find('\n', at) - start) << "\n";
        }
        std::this_thread::sleep_for(1000ms);
        const auto told = shoot(shots + "-not-opened");
        ASSERT_TRUE(told);
        // The line beneath moves the screen's column up by half its height: the button stays in reach.
        const auto toldButton = noticeButton(*told);
        ASSERT_TRUE(toldButton) << "the button went";
        std::cout << "with the line beneath: the button at y " << toldButton->y << ", lettering beneath "
                  << inkBeneath(*told, *toldButton) << " pixels (before: " << quiet << ")\n";
        EXPECT_GT(inkBeneath(*told, *toldButton), quiet + 200) << "nothing beneath the button says that nothing opened";

        // The desktop's control centre, now there, opens them: the line goes.
        writeSettingsProgram(programs, "gnome-control-center", record, std::nullopt);
        desk.clickAt(toldButton->middleX(), toldButton->y + 8);
        const auto askedForNetwork = [&] {
            return sandbox::readFile(record.string()).find("network") != std::string::npos;
        };
        EXPECT_TRUE(sandbox::eventually(askedForNetwork, 10s))
            << "the control centre was not asked for the network panel";
        std::this_thread::sleep_for(2500ms);
        const auto opened = shoot(shots + "-opened");
        ASSERT_TRUE(opened);
        const auto openedButton = noticeButton(*opened);
        ASSERT_TRUE(openedButton) << "the button went";
        EXPECT_LT(inkBeneath(*opened, *openedButton), 50) << "the line stays after the settings opened";
        EXPECT_EQ(e2e::occurrences(program->log(), "The desktop's settings could not be opened at the network"), 1u);
        // The settings window it stands for closes.
        if (const auto pid = sandbox::readFile(record.string() + ".pid"); !pid.empty()) {
            ::kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
        }
    }
};

class LinkLocalSettingsOnBareScreen : public LinkLocalSettingsOnScreen {
protected:
    LinkLocalSettingsOnBareScreen() : LinkLocalSettingsOnScreen("1920x1080x24") { withWindowManager = false; }
};

TEST_F(LinkLocalSettingsOnScreen, theNoticesNetworkSettingsButtonSaysWhenNoSettingsProgramOpenedThem) {
    pressingNetworkSettings("link-local-settings-openbox-1280x800");
}

TEST_F(LinkLocalSettingsOnBareScreen, withoutAWindowManagerTheButtonSaysSoToo) {
    pressingNetworkSettings("link-local-settings-bare-1920x1080");
}

class LinkLocalOnBareScreen : public LinkLocalOnScreen {
protected:
    LinkLocalOnBareScreen() : LinkLocalOnScreen("1920x1080x24") { withWindowManager = false; }
};

TEST_F(LinkLocalOnScreen, aLinkWithIPv6OffIsToldOnTheWaitingScreenAndInTheAdvertisementUntilItsAddressIsBack) {
    noticeAndFlagFollowTheLink("link-local-openbox-1280x800");
}

TEST_F(LinkLocalOnBareScreen, withoutAWindowManagerTheNoticeAndTheFlagFollowTheLinkToo) {
    noticeAndFlagFollowTheLink("link-local-bare-1920x1080");
}

} // namespace
} // namespace ov::link_local_on_screen_test
