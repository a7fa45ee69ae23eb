// Services that answer late, on a bus of the test's own. The desktop's services that answer after
// their limit, as a desktop portal that is still starting does: a late grant holds the activity it
// was asked for until that ends, and one that nothing wants any more is given back as it comes.
// And logind, whose answers the start no longer waits for: one that never answers holds up no
// start, and one that answers after the start fills in its facts when it does.

#include "platform/power/DesktopScreenSaverInhibitor.h"
#include "platform/power/DesktopSleepInhibitor.h"
#include "platform/power/LogindPowerService.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "platform/integration/FakeDesktopServices.h"
#include "platform/integration/FakeLogind.h"
#include "platform/integration/FakeScreenSaver.h"
#include "platform/integration/PrivateBus.h"
#include "platform/power/LatePortal.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sys/socket.h>
#include <vector>
#include <filesystem>
#include <iterator>
#include <thread>

namespace ov::late_answers_test {
namespace {

using namespace std::chrono_literals;
using testing::LatePortal;

/// Waits (a generous real-time safety net, never a measure) until `holds` is true.
bool soon(const std::function<bool()>& holds, std::chrono::seconds within = 15s) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (!holds() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
    }
    return holds();
}

template <class T>
T finish(asio::awaitable<T> call) {
    asio::io_context io;
    std::optional<T> result;
    asio::co_spawn(io, [&]() -> asio::awaitable<void> { result = co_await std::move(call); }, asio::detached);
    io.run();
    return std::move(*result);
}
void finish(asio::awaitable<void> call) {
    asio::io_context io;
    asio::co_spawn(io, std::move(call), asio::detached);
    io.run();
}

bool holdsIdle(const std::vector<testing::LateGrant>& held) {
    return std::any_of(held.begin(), held.end(),
                       [](const auto& grant) { return (grant.flags & desktopInhibitIdle) != 0; });
}

class LateServices : public ::testing::Test {
protected:
    void SetUp() override {
        daemon = testing::findDbusDaemon();
        if (!daemon) {
            GTEST_SKIP() << "dbus-daemon is not installed (package dbus): the desktop's services are not tried";
        }
        bus = std::make_unique<testing::PrivateBus>(*daemon);
        ASSERT_FALSE(bus->address().empty()) << "the private message bus did not start";
    }
    std::shared_ptr<LogindPowerService> power(std::chrono::milliseconds startWait = 2000ms) {
        LogindOptions options;
        options.busAddress = bus->address();
        options.sessionBusAddress = bus->address();
        options.watchesScreens = false;
        options.startWait = startWait;
        return LogindPowerService::make(*log, options);
    }
    bool said(const std::string& part) const {
        const auto lines = log->messages(LogCategory::power);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }

    std::optional<std::filesystem::path> daemon;
    std::unique_ptr<testing::PrivateBus> bus;
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
};

TEST_F(LateServices, APortalsGrantHoldsItsActivityWhenItComesAndGoesWithItWhenItHasEnded) {
    struct Case {
        const char* name;
        std::chrono::milliseconds delay;
        /// The activities end once their grants came, else while the session's call is out.
        bool endsAfterTheGrants;
    };
    const Case cases[] = {
        {"a portal that answers at once", 0ms, true},
        {"a portal 3 s late, the activities ended after its grants", 3000ms, true},
        {"a portal 3 s late, the activities ended before its grants", 3000ms, false},
    };
    for (const auto& [name, delay, endsAfterTheGrants] : cases) {
        SCOPED_TRACE(name);
        bus = std::make_unique<testing::PrivateBus>(*daemon);
        ASSERT_FALSE(bus->address().empty());
        testing::FakeLogind logind(bus->address(), true, false);
        ASSERT_TRUE(logind.isReady());
        LatePortal portal(bus->address(), delay);
        ASSERT_TRUE(portal.isReady());
        const auto service = power();
        // The display waits, then a computer's picture shows: the waiting's hold and the picture's.
        const auto waiting = finish(service->beginActivity(PowerActivityKind::waiting));
        const auto session = finish(service->beginActivity(PowerActivityKind::session));
        ASSERT_TRUE(soon([&] { return portal.asked() == 2; })) << "both activities ask the portal";
        if (endsAfterTheGrants) {
            ASSERT_TRUE(soon([&] { return portal.granted() == 2; }));
            service->finishCalls();
            const auto held = portal.held();
            ASSERT_EQ(held.size(), 2U) << "each grant holds its activity, however late it came";
            EXPECT_EQ(held[0].flags, desktopInhibitSuspend) << "the waiting's grant comes first";
            EXPECT_EQ(held[1].flags, desktopInhibitSuspend | desktopInhibitIdle);
        }
        // The picture ends and the computer leaves; so does the wait, once the computer came.
        finish(service->endActivity(session));
        finish(service->endActivity(waiting));
        service->finishCalls();
        // A late grant still on its way is closed as soon as it comes.
        ASSERT_TRUE(soon([&] { return portal.granted() == 2; }));
        EXPECT_TRUE(soon([&] { return !holdsIdle(portal.held()); })) << "the picture's hold keeps the screen awake";
        EXPECT_TRUE(soon([&] { return portal.held().empty(); })) << "the waiting's hold stays";
        EXPECT_EQ(portal.closed().size(), 2U) << "each grant is closed once";
    }
}

TEST_F(LateServices, APortalsGrantThatCameAfterGnomeHeldTheActivityIsClosedAsItComes) {
    LatePortal portal(bus->address(), 3000ms);
    ASSERT_TRUE(portal.isReady());
    testing::FakeGnomeSessionManager gnome(bus->address());
    ASSERT_TRUE(gnome.isReady());
    DesktopSleepInhibitor inhibitor("Orvane", bus->address());
    const auto answer = inhibitor.inhibit(desktopInhibitSuspend | desktopInhibitIdle, "Orvane session");
    ASSERT_TRUE(answer.hold) << answer.failure;
    EXPECT_FALSE(answer.awaited);
    EXPECT_EQ(answer.heldBy, DesktopInhibitService::gnomeSessionManager);
    EXPECT_EQ(answer.unanswered, std::vector<DesktopInhibitService>{DesktopInhibitService::portal});
    ASSERT_TRUE(soon([&] { return portal.granted() == 1; }));
    EXPECT_TRUE(soon([&] { return portal.closed().size() == 1; })) << "the portal's grant is not wanted";
    EXPECT_TRUE(portal.held().empty());
    EXPECT_EQ(gnome.held().size(), 1U) << "GNOME holds the activity";
    inhibitor.release(*answer.hold);
    EXPECT_TRUE(gnome.held().empty());
    EXPECT_EQ(inhibitor.heldCount(), 0U);
}

/// The sockets this process holds open now.
std::set<int> openSockets() {
    std::set<int> sockets;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc/self/fd", error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code linkError;
        const auto target = std::filesystem::read_symlink(entry->path(), linkError);
        if (!linkError && target.string().starts_with("socket:")) {
            sockets.insert(std::stoi(entry->path().filename().string()));
        }
    }
    return sockets;
}

// The connection the grants were made on breaks while the next inhibition's call is out, as when
// its descriptor is closed under it: the call is asked again on a new connection and granted, and
// the grant made on the broken one is still given back when its activity ends.
TEST_F(LateServices, AGrantOutlivesTheConnectionThatBrokeAndTheCallItBrokeIsAskedAgain) {
    LatePortal portal(bus->address(), 3000ms);
    ASSERT_TRUE(portal.isReady());
    const auto before = openSockets();
    DesktopSleepInhibitor inhibitor("Orvane", bus->address(), log.get());
    const auto session = inhibitor.inhibit(desktopInhibitSuspend | desktopInhibitIdle, "Orvane session");
    ASSERT_TRUE(session.hold) << session.failure;
    EXPECT_TRUE(session.awaited);
    ASSERT_TRUE(soon([&] { return inhibitor.heldCount() == 1; })) << "the session's late grant holds it";
    std::vector<int> opened;
    std::ranges::set_difference(openSockets(), before, std::back_inserter(opened));
    ASSERT_EQ(opened.size(), 1U) << "the inhibitor's connection is not told apart";

    std::optional<DesktopInhibition> waiting;
    std::jthread asker([&] { waiting = inhibitor.inhibit(desktopInhibitSuspend, "Orvane waiting for a Computer"); });
    ASSERT_TRUE(soon([&] { return portal.asked() == 2; }));
    ::shutdown(opened[0], SHUT_RDWR);
    asker.join();
    ASSERT_TRUE(waiting);
    ASSERT_TRUE(waiting->hold) << "the call the break cut was not asked again: " << waiting->failure;
    EXPECT_EQ(portal.asked(), 3U);
    ASSERT_TRUE(soon([&] { return inhibitor.heldCount() == 2; })) << "the waiting's grant came on the new connection";

    // The picture ends: its grant, made on the connection that broke, is closed all the same.
    inhibitor.release(*session.hold);
    EXPECT_TRUE(soon([&] { return !holdsIdle(portal.held()); })) << "the picture's grant is still in effect";
    const auto closedBefore = portal.closed().size();
    inhibitor.release(*waiting->hold);
    EXPECT_TRUE(soon([&] { return portal.closed().size() == closedBefore + 1; })) << "the waiting's grant stays";
    EXPECT_EQ(inhibitor.heldCount(), 0U);
}

// The same for the desktop's screen saver: its cookie, handed out on a connection that broke since,
// is given back when the session ends.
TEST_F(LateServices, AScreenSaversCookieOutlivesTheConnectionThatBroke) {
    testing::FakeScreenSaver saver(bus->address());
    ASSERT_TRUE(saver.isReady());
    const auto before = openSockets();
    DesktopScreenSaverInhibitor inhibitor("Orvane", bus->address(), log.get());
    const auto session = inhibitor.inhibit("Orvane session");
    ASSERT_TRUE(session.cookie) << session.failure;
    std::vector<int> opened;
    std::ranges::set_difference(openSockets(), before, std::back_inserter(opened));
    ASSERT_EQ(opened.size(), 1U) << "the inhibitor's connection is not told apart";
    ::shutdown(opened[0], SHUT_RDWR);
    // A second session's call finds the connection broken and is asked again on a new one.
    const auto second = inhibitor.inhibit("Orvane session");
    ASSERT_TRUE(second.cookie) << second.failure;
    inhibitor.uninhibit(*session.cookie);
    inhibitor.uninhibit(*second.cookie);
    EXPECT_TRUE(soon([&] { return saver.held().empty(); })) << saver.held().size() << " cookies still held";
    EXPECT_EQ(inhibitor.heldCount(), 0U);
}

TEST_F(LateServices, GnomesLateCookieHoldsItsActivityOrIsGivenBackWhereTheActivityHasEnded) {
    for (const bool endsFirst : {false, true}) {
        SCOPED_TRACE(endsFirst ? "the activity ended before the cookie came" : "the cookie came during the activity");
        bus = std::make_unique<testing::PrivateBus>(*daemon);
        ASSERT_FALSE(bus->address().empty());
        testing::FakeGnomeSessionManager gnome(bus->address());
        ASSERT_TRUE(gnome.isReady());
        gnome.holdAnswers();
        DesktopSleepInhibitor inhibitor("Orvane", bus->address());
        const auto answer = inhibitor.inhibit(desktopInhibitSuspend, "Orvane waiting for a Computer");
        ASSERT_TRUE(answer.hold) << answer.failure;
        EXPECT_TRUE(answer.awaited);
        EXPECT_EQ(answer.unanswered, std::vector<DesktopInhibitService>{DesktopInhibitService::gnomeSessionManager});
        EXPECT_EQ(inhibitor.awaitedCount(), 1U);
        if (endsFirst) {
            inhibitor.release(*answer.hold);
        }
        gnome.answer();
        if (endsFirst) {
            EXPECT_TRUE(soon([&] { return gnome.calls().size() == 2; })) << "the late cookie is given back";
            ASSERT_EQ(gnome.calls().size(), 2U);
            EXPECT_EQ(gnome.calls()[1].member, "Uninhibit");
            EXPECT_TRUE(gnome.held().empty());
            EXPECT_EQ(inhibitor.heldCount(), 0U);
            continue;
        }
        ASSERT_TRUE(soon([&] { return inhibitor.heldCount() == 1; })) << "the late cookie holds the activity";
        EXPECT_EQ(gnome.held().size(), 1U);
        inhibitor.release(*answer.hold);
        EXPECT_TRUE(gnome.held().empty());
        EXPECT_EQ(inhibitor.heldCount() + inhibitor.awaitedCount(), 0U);
    }
}

TEST_F(LateServices, AScreenSaversLateCookieIsKeptForItsSessionOrGivenBackWhereTheSessionHasEnded) {
    for (const bool endsFirst : {false, true}) {
        SCOPED_TRACE(endsFirst ? "the session ended before the cookie came" : "the cookie came during the session");
        bus = std::make_unique<testing::PrivateBus>(*daemon);
        ASSERT_FALSE(bus->address().empty());
        testing::FakeScreenSaver desktop(bus->address());
        ASSERT_TRUE(desktop.isReady());
        desktop.holdAnswers();
        DesktopScreenSaverInhibitor inhibitor("Orvane", bus->address());
        const auto inhibition = inhibitor.inhibit("Orvane session");
        EXPECT_TRUE(inhibition.unanswered);
        EXPECT_FALSE(inhibition.cookie);
        ASSERT_TRUE(inhibition.awaited);
        if (endsFirst) {
            inhibitor.forget(*inhibition.awaited);
        }
        desktop.answer();
        if (endsFirst) {
            EXPECT_TRUE(soon([&] { return desktop.calls().size() == 2; })) << "the late cookie is given back";
            EXPECT_TRUE(desktop.held().empty());
            EXPECT_EQ(inhibitor.heldCount(), 0U);
            continue;
        }
        ASSERT_TRUE(soon([&] { return inhibitor.heldCount() == 1; })) << "the late cookie holds the session";
        EXPECT_EQ(desktop.held().size(), 1U);
        inhibitor.forget(*inhibition.awaited);
        EXPECT_TRUE(desktop.held().empty());
        EXPECT_EQ(inhibitor.heldCount(), 0U);
    }
}

TEST_F(LateServices, ALogindThatNeverAnswersHoldsUpNoStart) {
    // logind's name is taken, and nothing it is asked is ever read.
    sd_bus* logind = testing::connectTo(bus->address());
    ASSERT_NE(logind, nullptr);
    ASSERT_GE(sd_bus_request_name(logind, "org.freedesktop.login1", 0), 0);
    const auto started = std::chrono::steady_clock::now();
    const auto service = power(100ms);
    const auto took = std::chrono::steady_clock::now() - started;
    // Its questions at the start (the sleep delay, the session) would hold it 2 s each.
    EXPECT_LT(took, 1500ms) << std::chrono::duration<double>(took).count() << " s";
    EXPECT_TRUE(said("systemd-logind has not answered within 100 ms of the start"));
    EXPECT_FALSE(service->followsSession());
    EXPECT_EQ(finish(service->consoleState()), ConsoleState{}) << "meanwhile as without logind";
    // The questions are given up on in their own time, off the start.
    EXPECT_TRUE(soon([&] { return said("no login session of this program"); }));
    sd_bus_flush_close_unref(logind);
}

TEST_F(LateServices, ALogindThatAnswersAfterTheStartFillsInItsFactsWhenItDoes) {
    testing::FakeLogind logind(bus->address(), false, true);
    ASSERT_TRUE(logind.isReady());
    const auto service = power(0ms);
    EXPECT_TRUE(soon([&] { return service->followsSession(); }));
    EXPECT_TRUE(soon([&] {
        const auto console = finish(service->consoleState());
        return !console.isOnConsole && console.isScreenLocked;
    })) << "the session's state as logind told it";
    EXPECT_TRUE(soon([&] {
        const auto inhibitors = logind.inhibitors();
        return std::any_of(inhibitors.begin(), inhibitors.end(),
                           [](const auto& inhibitor) { return inhibitor.what == "sleep:shutdown"; });
    })) << "the sleep delay is held";
}

} // namespace
} // namespace ov::late_answers_test
