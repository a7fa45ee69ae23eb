/*
 * Drives the freedesktop notification service against a played server on a private D-Bus daemon
 * and compares three views of each post: the caller's result, what the server kept and what was
 * logged. A test that plays a server waits until it is ready before making the service and
 * posting. The server's switches (reading markup, refusing, holding answers) select the path under
 * test. One test leaves the server out, and another gives an address where no bus listens.
 */
#include "platform/workspace/FreedesktopNotifications.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "platform/RunNow.h"
#include "platform/TemporaryFolder.h"
#include "platform/integration/FakeNotificationServer.h"
#include "platform/integration/PrivateBus.h"
#include "platform/integration/ToolRun.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>

#include <optional>
#include <string>
#include <vector>

namespace ov::freedesktop_notifications_test {
namespace {

using testing::FakeNotificationServer;
using testing::failureOf;
using testing::runNow;

// GoogleTest builds a new fixture for each test, so names owned on the bus, notification ids and
// log lines never carry over from one test to the next.
class FreedesktopNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The daemon is started while the members are built, so an empty address is the first sign
        // that it failed. The test is then skipped, not failed.
        if (bus.address().empty()) {
            GTEST_SKIP() << "no private dbus-daemon could be started";
        }
    }
    FreedesktopNotificationService service(std::optional<std::string> address) {
        return FreedesktopNotificationService({"Orvane", std::move(address)}, *log);
    }

    testing::TemporaryFolder folder;
    // When no daemon is found the bare program name is tried, so the member can still be built and
    // SetUp decides by the address.
    testing::PrivateBus bus{testing::findDbusDaemon().value_or("dbus-daemon")};
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
};

TEST_F(FreedesktopNotificationsTest, ANotificationReachesTheServerAsTheMonitorSeesIt) {
    FakeNotificationServer server(bus.address(), false);
    ASSERT_TRUE(server.isReady());
    // The monitor has to be on the bus before the first post: a Notify sent earlier would be
    // missing from its output.
    testing::BackgroundTool monitor({"dbus-monitor", "--address", bus.address(),
                                     "interface='org.freedesktop.Notifications',member='Notify'"},
                                    folder.path() / "monitor.out");
    ASSERT_TRUE(monitor.waitForOutput("NameAcquired")) << monitor.output();

    auto notifications = service(bus.address());
    EXPECT_TRUE(runNow(notifications.requestAuthorization()));
    EXPECT_FALSE(failureOf<UserNotificationError>(notifications.post({"update", "An update is ready", "Orvane 2.1 installs when you quit."})));
    // The first post is answered with id 1. This one repeats the identifier "update", so it is
    // sent with replaces 1 and the server's counter stays put. "other" is new and is sent with
    // replaces 0.
    EXPECT_FALSE(failureOf<UserNotificationError>(notifications.post({"update", "An update is ready", "Now 2.2."})));
    EXPECT_FALSE(failureOf<UserNotificationError>(notifications.post({"other", "Studio <b>joined</b>", "a & b <i>c</i>"})));

    const auto received = server.received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].application, "Orvane");
    EXPECT_EQ(received[0].summary, "An update is ready");
    EXPECT_EQ(received[0].body, "Orvane 2.1 installs when you quit.");
    EXPECT_EQ(received[0].replaces, 0u);
    // In the notification protocol, -1 leaves the expiry time to the server.
    EXPECT_EQ(received[0].timeout, -1);
    EXPECT_EQ(received[1].replaces, 1u) << "the same identifier replaces the notification shown before";
    EXPECT_EQ(received[2].replaces, 0u);
    // A server that shows bodies as written gets them as written.
    EXPECT_EQ(received[2].body, "a & b <i>c</i>");

    // The monitor is a process of its own and may print after the posts have returned. Waiting for
    // the second body ensures the first notification, printed before it, can be searched for too.
    ASSERT_TRUE(monitor.waitForOutput("Now 2.2.")) << monitor.output();
    const auto seen = monitor.output();
    EXPECT_NE(seen.find("member=Notify"), std::string::npos) << seen;
    EXPECT_NE(seen.find("string \"An update is ready\""), std::string::npos) << seen;
    EXPECT_NE(seen.find("string \"Orvane 2.1 installs when you quit.\""), std::string::npos) << seen;
    EXPECT_TRUE(log->messages(LogCategory::notifications).empty());
}

TEST_F(FreedesktopNotificationsTest, AServerThatHoldsItsAnswerHoldsUpNotTheCallersExecutor) {
    FakeNotificationServer server(bus.address(), false);
    ASSERT_TRUE(server.isReady());
    // Shut before the post, so that the server takes the call but cannot answer it yet.
    server.answers.shut();
    auto notifications = service(bus.address());
    asio::io_context caller;  // one thread, the caller's
    // Empty until the coroutine ends. Any exception other than UserNotificationError is dropped by
    // detached and leaves it empty, which fails the check below as well.
    std::optional<bool> posted;
    // Made here, not in the coroutine below: gcc 12 destroys a co_await operand's temporaries twice.
    auto posting = notifications.post({"update", "An update is ready", "Orvane 2.1 installs when you quit."});
    // Queued ahead of the handler that opens the gate: the post is already waiting when the single
    // thread gets to that handler.
    asio::co_spawn(
        caller,
        [&]() -> asio::awaitable<void> {
            try {
                co_await std::move(posting);
                posted = true;
            } catch (const UserNotificationError&) {
                posted = false;
            }
        },
        asio::detached);
    // Runs only where the posting left the caller's thread free: the server answers then.
    asio::post(caller, [&server] { server.answers.open(); });
    caller.run();
    EXPECT_EQ(posted, std::optional<bool>(true)) << "the notification was not posted";
    EXPECT_EQ(server.received().size(), 1U);
}

TEST_F(FreedesktopNotificationsTest, AServerThatReadsMarkupGetsTheBodyAsText) {
    FakeNotificationServer server(bus.address(), true);
    ASSERT_TRUE(server.isReady());
    auto notifications = service(bus.address());
    EXPECT_FALSE(failureOf<UserNotificationError>(notifications.post({"joined", "Studio", "<a href=\"https://example.com\">x</a> & y"})));
    ASSERT_EQ(server.received().size(), 1u);
    // The angle brackets and the ampersand are escaped while the quotes stay as they are, so the
    // link shows as typed text.
    EXPECT_EQ(server.received()[0].body, "&lt;a href=\"https://example.com\"&gt;x&lt;/a&gt; &amp; y");
    EXPECT_EQ(server.received()[0].summary, "Studio");
}

TEST_F(FreedesktopNotificationsTest, WithoutABusOrAServerNothingIsAllowedAndTheLogSaysWhyOnce) {
    struct Row {
        const char* name;
        std::string address;
        std::string line;
    };
    // Nothing creates "no-bus" in the temporary folder, so connecting fails. The second row
    // reaches a running bus on which no one owns the notification name.
    const Row rows[] = {
        {"no session bus", "unix:path=" + (folder.path() / "no-bus").string(),
         "Notifications cannot be shown: there is no session bus ("},
        {"no notification server", bus.address(), "Notifications cannot be shown: no notification server runs on the session bus"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row counts its own lines: one authorization request and two posts must together log
        // a single one.
        log->clear();
        auto notifications = service(row.address);
        EXPECT_FALSE(runNow(notifications.requestAuthorization()));
        EXPECT_EQ(failureOf<UserNotificationError>(notifications.post({"x", "title", "body"})), UserNotificationFailure::notAuthorized);
        EXPECT_EQ(failureOf<UserNotificationError>(notifications.post({"x", "title", "body"})), UserNotificationFailure::notAuthorized);
        const auto lines = log->messages(LogCategory::notifications);
        ASSERT_EQ(lines.size(), 1u);
        // Only the beginning is compared, since the first row's line goes on with a reason after
        // the bracket.
        EXPECT_TRUE(lines[0].starts_with(row.line)) << lines[0];
    }
}

TEST_F(FreedesktopNotificationsTest, ARefusedNotificationFailsWithTheServersReason) {
    FakeNotificationServer server(bus.address(), false);
    ASSERT_TRUE(server.isReady());
    // The server is present but answers with an error, so the failure is "failed" and not
    // "notAuthorized", and the error's text ends up in the log line.
    server.refuses = true;
    auto notifications = service(bus.address());
    EXPECT_EQ(failureOf<UserNotificationError>(notifications.post({"x", "title", "body"})), UserNotificationFailure::failed);
    EXPECT_EQ(log->messages(LogCategory::notifications),
              std::vector<std::string>{"A notification could not be posted: the server is full"});
}

} // namespace
} // namespace ov::freedesktop_notifications_test
