// The real program on a link whose IPv6 is off: the waiting screen tells the person, and the
// advertisement tells the computers (its TXT record's IPv6 flag), from the same link-local monitor
// as the Permissions tab. Once the link has its link-local address again, both clear. Under a window
// manager on a 16:10 screen, and without one on a full-HD screen.

#include "app/e2e/ProgramOnScreen.h"

#include "discovery/integration/support/AvahiTools.h"
#include "wire/discovery/AdvertisementRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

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
