// The desktop asked to stay awake over a session bus of the test's own, on which the test plays the
// desktop portal and GNOME's session manager, each there, missing or (the portal) refusing.

#include "platform/power/DesktopSleepInhibitor.h"

#include "platform/integration/FakeDesktopServices.h"
#include "platform/integration/PrivateBus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace ov::desktop_sleep_inhibitor_test {
namespace {

using testing::FakeDesktopPortal;
using testing::FakeGnomeSessionManager;
using testing::FakeServiceCall;
using Calls = std::vector<FakeServiceCall>;

class DesktopBus : public ::testing::Test {
protected:
    void SetUp() override {
        daemon = testing::findDbusDaemon();
        if (!daemon) {
            GTEST_SKIP() << "dbus-daemon is not installed (package dbus): the desktop's services are not tried";
        }
        bus = std::make_unique<testing::PrivateBus>(*daemon);
        ASSERT_FALSE(bus->address().empty()) << "the private message bus did not start";
    }
    // Kept beyond SetUp because the table test starts a further bus from it for every case.
    std::optional<std::filesystem::path> daemon;
    std::unique_ptr<testing::PrivateBus> bus;
};

// What the portal does in a case: it is absent from the bus, grants Inhibit, or is there and
// answers Inhibit with an error.
enum class Portal { missing, answers, refuses };

TEST_F(DesktopBus, ThePortalIsAskedFirstAndGnomesSessionManagerOnlyWhereThePortalDoesNotHold) {
    struct Case {
        const char* name;
        Portal portal;
        bool gnome;
        std::optional<DesktopInhibitService> heldBy;
    };
    // An empty `heldBy` means that no service holds. A refusing portal and a missing one both lead
    // on to GNOME, but only the refusing one has a call to show for it.
    const Case cases[] = {
        {"portal and GNOME", Portal::answers, true, DesktopInhibitService::portal},
        {"portal alone", Portal::answers, false, DesktopInhibitService::portal},
        {"a refusing portal and GNOME", Portal::refuses, true, DesktopInhibitService::gnomeSessionManager},
        {"GNOME alone", Portal::missing, true, DesktopInhibitService::gnomeSessionManager},
        {"neither", Portal::missing, false, std::nullopt},
    };
    for (const auto& [name, portalIs, gnomeIsThere, heldBy] : cases) {
        SCOPED_TRACE(name);
        // A bus of each case's own: no name is left over from the case before.
        bus = std::make_unique<testing::PrivateBus>(*daemon);
        ASSERT_FALSE(bus->address().empty());
        // Both fakes are declared after this case's bus and end with the pass, `continue`
        // included, so they are gone before the next pass replaces the bus.
        std::optional<FakeDesktopPortal> portal;
        if (portalIs != Portal::missing) {
            portal.emplace(bus->address(), portalIs == Portal::refuses);
            ASSERT_TRUE(portal->isReady());
        }
        std::optional<FakeGnomeSessionManager> gnome;
        if (gnomeIsThere) {
            gnome.emplace(bus->address());
            ASSERT_TRUE(gnome->isReady());
        }
        DesktopSleepInhibitor inhibitor("Orvane", bus->address());
        const auto answer = inhibitor.inhibit(desktopInhibitSuspend | desktopInhibitIdle, "Orvane session");
        // The two flags combine to 12, and both services are sent that same number. The portal's
        // Inhibit has no argument for the application, so "Orvane" appears only in GNOME's list,
        // where "0" is the window.
        const Calls portalInhibit{{"Inhibit", {"", "12", "Orvane session"}}};
        const Calls gnomeInhibit{{"Inhibit", {"Orvane", "0", "Orvane session", "12"}}};
        // Holds for the refusing portal too, since the fake records a call before it refuses it.
        if (portal) {
            EXPECT_EQ(portal->calls(), portalInhibit);
        }
        if (!heldBy) {
            EXPECT_FALSE(answer.hold);
            // The failure tells of both attempts in the order they were made: the portal's at the
            // very start, GNOME's after a semicolon.
            EXPECT_EQ(answer.failure.rfind("the desktop portal: ", 0), 0U) << answer.failure;
            EXPECT_NE(answer.failure.find("; GNOME's session manager: "), std::string::npos) << answer.failure;
            EXPECT_EQ(inhibitor.heldCount(), 0U);
            // There is no hold to dereference or release in this case.
            continue;
        }
        ASSERT_TRUE(answer.hold) << answer.failure;
        EXPECT_EQ(answer.heldBy, *heldBy);
        EXPECT_EQ(inhibitor.heldCount(), 1U);
        if (*heldBy == DesktopInhibitService::portal) {
            ASSERT_EQ(portal->held().size(), 1U);
            // Taken before the release, which empties the list; the path is needed afterwards to
            // check which request was closed.
            const auto request = portal->held()[0];
            if (gnome) {
                EXPECT_TRUE(gnome->calls().empty()) << "GNOME is not asked where the portal holds";
            }
            inhibitor.release(*answer.hold);
            inhibitor.release(*answer.hold); // released once only
            EXPECT_TRUE(portal->held().empty());
            // Close has no arguments on the bus. The fake lists the object path it was called on,
            // so this shows that the right request was closed, and once.
            EXPECT_EQ(portal->calls(), (Calls{portalInhibit[0], {"Close", {request}}}));
        } else {
            EXPECT_EQ(gnome->calls(), gnomeInhibit);
            ASSERT_EQ(gnome->held().size(), 1U);
            // The fake counts up from 90 and is new in each case, so this is "91".
            const auto cookie = gnome->held()[0];
            inhibitor.release(*answer.hold);
            inhibitor.release(*answer.hold);
            EXPECT_TRUE(gnome->held().empty());
            // The fake records an Uninhibit even for a cookie it no longer holds, so a second one
            // sent by the repeated release would show here.
            EXPECT_EQ(gnome->calls(), (Calls{gnomeInhibit[0], {"Uninhibit", {cookie}}}));
            if (portal) {
                EXPECT_EQ(portal->calls(), portalInhibit) << "nothing is closed where nothing was held";
            }
        }
        EXPECT_EQ(inhibitor.heldCount(), 0U);
    }
}

TEST_F(DesktopBus, HoldsAreReleasedOneByOneAndAPortalThatComesLaterIsAskedAtTheNextInhibition) {
    FakeGnomeSessionManager gnome(bus->address());
    ASSERT_TRUE(gnome.isReady());
    DesktopSleepInhibitor inhibitor("Orvane", bus->address());
    const auto first = inhibitor.inhibit(desktopInhibitSuspend, "Orvane waiting for a Computer");
    ASSERT_TRUE(first.hold) << first.failure;
    EXPECT_EQ(first.heldBy, DesktopInhibitService::gnomeSessionManager);

    // The portal joins while GNOME's hold is still out. The next inhibition has to try the portal
    // again, and the first hold stays with GNOME.
    FakeDesktopPortal portal(bus->address());
    ASSERT_TRUE(portal.isReady());
    const auto second = inhibitor.inhibit(desktopInhibitSuspend | desktopInhibitIdle, "Orvane session");
    ASSERT_TRUE(second.hold) << second.failure;
    EXPECT_EQ(second.heldBy, DesktopInhibitService::portal);
    // release is given nothing but this number, so holds at different services may not share one,
    // or the wrong hold could be ended.
    EXPECT_NE(*first.hold, *second.hold);
    EXPECT_EQ(inhibitor.heldCount(), 2U);

    inhibitor.release(*first.hold);
    EXPECT_TRUE(gnome.held().empty());
    EXPECT_EQ(portal.held().size(), 1U) << "the session's hold stays";
    inhibitor.release(12345); // never handed out
    EXPECT_EQ(portal.held().size(), 1U);
    inhibitor.release(*second.hold);
    EXPECT_TRUE(portal.held().empty());
    // The two calls are the first hold's Inhibit and its Uninhibit. A third would mean that GNOME
    // was also asked for the session or was sent the unknown 12345.
    EXPECT_EQ(gnome.calls().size(), 2U) << "GNOME was asked once, for the wait";
}

TEST(DesktopSleepInhibitorWithoutBus, ANonexistentBusIsSaidAndNothingIsHeld) {
    DesktopSleepInhibitor inhibitor("Orvane", "unix:path=/nonexistent/orvane/session-bus");
    const auto answer = inhibitor.inhibit(desktopInhibitSuspend, "Orvane session");
    EXPECT_FALSE(answer.hold);
    // Without a bus neither service is named: the failure starts with the bus itself, unlike the
    // "neither" case above, where the bus is up and both attempts are told.
    EXPECT_EQ(answer.failure.rfind("no session bus: ", 0), 0U) << answer.failure;
    inhibitor.release(1);
    EXPECT_EQ(inhibitor.heldCount(), 0U);
}

} // namespace
} // namespace ov::desktop_sleep_inhibitor_test
