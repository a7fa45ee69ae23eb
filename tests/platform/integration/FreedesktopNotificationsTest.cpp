#include "platform/workspace/FreedesktopNotifications.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "platform/RunNow.h"
#include "platform/TemporaryFolder.h"
#include "platform/integration/ServedConnection.h"
#include "platform/integration/ToolRun.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>

#include <systemd/sd-bus.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

namespace ov::freedesktop_notifications_test {
namespace {

using testing::failureOf;
using testing::runNow;

/// A session bus of the test's own: no services to start, every message visible to a monitor.
class PrivateSessionBus {
public:
    explicit PrivateSessionBus(const std::filesystem::path& folder)
        : address_("unix:path=" + (folder / "bus").string()), config_(folder / "session.conf") {
        std::ofstream(config_) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                  "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig><type>session</type><listen>"
                               << address_
                               << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                  "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                  "<allow own=\"*\"/></policy></busconfig>\n";
        daemon_.emplace(std::vector<std::string>{"dbus-daemon", "--nofork", "--print-address=1",
                                                 "--config-file=" + config_.string()},
                        folder / "dbus-daemon.out");
        ready_ = daemon_->waitForOutput("unix:path=");
    }
    bool isReady() const { return ready_; }
    const std::string& address() const { return address_; }

private:
    std::string address_;
    std::filesystem::path config_;
    std::optional<testing::BackgroundTool> daemon_;
    bool ready_ = false;
};

/// A notification server on the bus: it keeps what it is sent and answers with increasing ids, or
/// refuses every notification when told to.
class FakeNotificationServer {
public:
    struct Received {
        std::string application;
        std::uint32_t replaces = 0;
        std::string summary;
        std::string body;
        std::int32_t timeout = 0;
    };

    FakeNotificationServer(const std::string& address, bool readsMarkup) : readsMarkup_(readsMarkup) {
        sd_bus_new(&bus_);
        sd_bus_set_address(bus_, address.c_str());
        sd_bus_set_bus_client(bus_, 1);
        if (sd_bus_start(bus_) < 0 ||
            sd_bus_add_object_vtable(bus_, &slot_, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                     vtable, this) < 0 ||
            sd_bus_request_name(bus_, "org.freedesktop.Notifications", 0) < 0) {
            return;
        }
        ready_ = true;
        thread_ = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                if (sd_bus_process(bus_, nullptr) > 0) {
                    continue;
                }
                sd_bus_wait(bus_, 50'000);
            }
        });
    }
    ~FakeNotificationServer() {
        answers.open();
        thread_ = {};
        sd_bus_slot_unref(slot_);
        sd_bus_flush_close_unref(bus_);
    }

    bool isReady() const { return ready_; }
    std::vector<Received> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    std::atomic<bool> refuses{false};
    /// Shut: Notify calls are taken and answered only once it opens.
    testing::AnswerGate answers;

private:
    static int onNotify(sd_bus_message* message, void* self, sd_bus_error* error) {
        auto& server = *static_cast<FakeNotificationServer*>(self);
        const char* application = nullptr;
        const char* icon = nullptr;
        const char* summary = nullptr;
        const char* body = nullptr;
        Received received;
        if (sd_bus_message_read(message, "susss", &application, &received.replaces, &icon, &summary, &body) < 0 ||
            sd_bus_message_skip(message, "asa{sv}") < 0 || sd_bus_message_read(message, "i", &received.timeout) < 0) {
            return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "unreadable notification");
        }
        server.answers.pass();
        if (server.refuses) {
            return sd_bus_error_set(error, SD_BUS_ERROR_FAILED, "the server is full");
        }
        received.application = application;
        received.summary = summary;
        received.body = body;
        std::uint32_t id = 0;
        {
            std::lock_guard lock(server.mutex_);
            server.received_.push_back(received);
            id = received.replaces != 0 ? received.replaces : ++server.nextId_;
        }
        return sd_bus_reply_method_return(message, "u", id);
    }
    static int onCapabilities(sd_bus_message* message, void* self, sd_bus_error*) {
        const bool markup = static_cast<FakeNotificationServer*>(self)->readsMarkup_;
        const char* withMarkup[] = {"body", "body-markup", nullptr};
        const char* plain[] = {"body", nullptr};
        sd_bus_message* reply = nullptr;
        sd_bus_message_new_method_return(message, &reply);
        sd_bus_message_append_strv(reply, const_cast<char**>(markup ? withMarkup : plain));
        const int result = sd_bus_send(nullptr, reply, nullptr);
        sd_bus_message_unref(reply);
        return result;
    }

    static constexpr sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", onNotify, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetCapabilities", "", "as", onCapabilities, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END};

    bool readsMarkup_;
    sd_bus* bus_ = nullptr;
    sd_bus_slot* slot_ = nullptr;
    bool ready_ = false;
    mutable std::mutex mutex_;
    std::vector<Received> received_;
    std::uint32_t nextId_ = 0;
    std::jthread thread_;
};

class FreedesktopNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.isReady()) {
            GTEST_SKIP() << "no private dbus-daemon could be started";
        }
    }
    FreedesktopNotificationService service(std::optional<std::string> address) {
        return FreedesktopNotificationService({"Orvane", std::move(address)}, *log);
    }

    testing::TemporaryFolder folder;
    PrivateSessionBus bus{folder.path()};
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
};

TEST_F(FreedesktopNotificationsTest, ANotificationReachesTheServerAsTheMonitorSeesIt) {
    FakeNotificationServer server(bus.address(), false);
    ASSERT_TRUE(server.isReady());
    testing::BackgroundTool monitor({"dbus-monitor", "--address", bus.address(),
                                     "interface='org.freedesktop.Notifications',member='Notify'"},
                                    folder.path() / "monitor.out");
    ASSERT_TRUE(monitor.waitForOutput("NameAcquired")) << monitor.output();

    auto notifications = service(bus.address());
    EXPECT_TRUE(runNow(notifications.requestAuthorization()));
    EXPECT_FALSE(failureOf<UserNotificationError>(notifications.post({"update", "An update is ready", "Orvane 2.1 installs when you quit."})));
    EXPECT_FALSE(failureOf<UserNotificationError>(notifications.post({"update", "An update is ready", "Now 2.2."})));
    EXPECT_FALSE(failureOf<UserNotificationError>(notifications.post({"other", "Studio <b>joined</b>", "a & b <i>c</i>"})));

    const auto received = server.received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].application, "Orvane");
    EXPECT_EQ(received[0].summary, "An update is ready");
    EXPECT_EQ(received[0].body, "Orvane 2.1 installs when you quit.");
    EXPECT_EQ(received[0].replaces, 0u);
    EXPECT_EQ(received[0].timeout, -1);
    EXPECT_EQ(received[1].replaces, 1u) << "the same identifier replaces the notification shown before";
    EXPECT_EQ(received[2].replaces, 0u);
    // A server that shows bodies as written gets them as written.
    EXPECT_EQ(received[2].body, "a & b <i>c</i>");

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
    server.answers.shut();
    auto notifications = service(bus.address());
    asio::io_context caller;  // one thread, the caller's
    std::optional<bool> posted;
    // Made here, not in the coroutine below: gcc 12 destroys a co_await operand's temporaries twice.
    auto posting = notifications.post({"update", "An update is ready", "Orvane 2.1 installs when you quit."});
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
    EXPECT_EQ(server.received()[0].body, "&lt;a href=\"https://example.com\"&gt;x&lt;/a&gt; &amp; y");
    EXPECT_EQ(server.received()[0].summary, "Studio");
}

TEST_F(FreedesktopNotificationsTest, WithoutABusOrAServerNothingIsAllowedAndTheLogSaysWhyOnce) {
    struct Row {
        const char* name;
        std::string address;
        std::string line;
    };
    const Row rows[] = {
        {"no session bus", "unix:path=" + (folder.path() / "no-bus").string(),
         "Notifications cannot be shown: there is no session bus ("},
        {"no notification server", bus.address(), "Notifications cannot be shown: no notification server runs on the session bus"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        log->clear();
        auto notifications = service(row.address);
        EXPECT_FALSE(runNow(notifications.requestAuthorization()));
        EXPECT_EQ(failureOf<UserNotificationError>(notifications.post({"x", "title", "body"})), UserNotificationFailure::notAuthorized);
        EXPECT_EQ(failureOf<UserNotificationError>(notifications.post({"x", "title", "body"})), UserNotificationFailure::notAuthorized);
        const auto lines = log->messages(LogCategory::notifications);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with(row.line)) << lines[0];
    }
}

TEST_F(FreedesktopNotificationsTest, ARefusedNotificationFailsWithTheServersReason) {
    FakeNotificationServer server(bus.address(), false);
    ASSERT_TRUE(server.isReady());
    server.refuses = true;
    auto notifications = service(bus.address());
    EXPECT_EQ(failureOf<UserNotificationError>(notifications.post({"x", "title", "body"})), UserNotificationFailure::failed);
    EXPECT_EQ(log->messages(LogCategory::notifications),
              std::vector<std::string>{"A notification could not be posted: the server is full"});
}

} // namespace
} // namespace ov::freedesktop_notifications_test
