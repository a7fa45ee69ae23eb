// The backlight route against a fake sysfs tree and a private D-Bus daemon on which the test plays
// systemd-logind's session object, which (as logind does) writes the level into sysfs.

#include "platform/TemporaryFolder.h"
#include "platform/integration/PrivateBus.h"
#include "platform/power/BacklightBrightnessRoute.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <mutex>
#include <thread>

namespace ov::backlight_brightness_route_test {
namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the whole text is in the file before
// this returns. An existing file is truncated first, which lets a shorter level replace a longer
// one.
void writeText(const fs::path& file, const std::string& text) { std::ofstream(file) << text << "\n"; }

/// A backlight folder: one device per entry, of a type with a maximum and a level.
class FakeBacklights {
public:
    // The folder under root() comes into being with the first device added. Adding a name again
    // overwrites its three files.
    void add(const std::string& name, const std::string& type, long maximum, long level) {
        const auto device = root() / name;
        fs::create_directories(device);
        writeText(device / "type", type);
        writeText(device / "max_brightness", std::to_string(maximum));
        writeText(device / "brightness", std::to_string(level));
    }
    fs::path root() const { return folder_.path() / "backlight"; }
    long level(const std::string& name) const {
        std::ifstream in(root() / name / "brightness");
        // A missing or empty file leaves this -1, which no real level can equal.
        long value = -1;
        in >> value;
        return value;
    }

private:
    testing::TemporaryFolder folder_;
};

/// logind's `SetBrightness` on the caller's session, on a thread of its own.
class FakeLogindSession {
public:
    // When the connection fails, no thread or eventfd is made and isUp() tells the test so.
    // Otherwise the object and the name are requested before the thread starts, so only one thread
    // uses the connection at a time.
    FakeLogindSession(const std::string& address, fs::path backlights, bool refuses)
        : backlights_(std::move(backlights)), refuses_(refuses) {
        bus_ = testing::connectTo(address);
        if (bus_ == nullptr) {
            return;
        }
        sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/login1/session/auto", "org.freedesktop.login1.Session",
                                 table, this);
        sd_bus_request_name(bus_, "org.freedesktop.login1", 0);
        stop_ = eventfd(0, EFD_CLOEXEC);
        thread_ = std::thread([this] { run(); });
    }
    // The thread must be woken and joined before the eventfd and the bus are closed, because run()
    // uses both until it returns.
    ~FakeLogindSession() {
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(stop_, &one, sizeof one);
            thread_.join();
        }
        if (stop_ >= 0) {
            ::close(stop_);
        }
        sd_bus_flush_close_unref(bus_);
    }
    bool isUp() const { return bus_ != nullptr; }
    // Returns a copy made under the lock, since the bus thread may be appending while the test
    // reads.
    std::vector<std::string> calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void run() {
        for (;;) {
            // Each call handles at most one message. Messages already queued inside sd-bus would
            // not make the socket readable again, so they are drained before polling.
            while (sd_bus_process(bus_, nullptr) > 0) {
            }
            // The poll wakes on bus traffic, on the destructor's write to stop_, or after 100 ms
            // at the latest.
            pollfd waits[2] = {{sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0},
                               {stop_, POLLIN, 0}};
            ::poll(waits, 2, 100);
            if ((waits[1].revents & POLLIN) != 0) {
                return;
            }
        }
    }
    // Runs on thread_ from within sd_bus_process; self is the `this` given along with the table.
    // The strings read here belong to the message, so they are copied into calls_.
    static int setBrightness(sd_bus_message* message, void* self, sd_bus_error* error) {
        auto& fake = *static_cast<FakeLogindSession*>(self);
        const char* subsystem = nullptr;
        const char* name = nullptr;
        std::uint32_t value = 0;
        if (sd_bus_message_read(message, "ssu", &subsystem, &name, &value) < 0) {
            return -EINVAL;
        }
        {
            // The call is recorded before the refusal is decided, so calls() lists refused ones
            // too.
            const std::lock_guard lock(fake.mutex_);
            fake.calls_.push_back(std::string(subsystem) + " " + name + " " + std::to_string(value));
        }
        if (fake.refuses_) {
            // Returns a negative errno, which sd-bus turns into an error reply to the caller.
            return sd_bus_error_set(error, "org.freedesktop.DBus.Error.AccessDenied", "not on this seat");
        }
        // The level is written before the reply is sent, so a caller that waits for the reply
        // finds the new value in the file.
        writeText(fake.backlights_ / name / "brightness", std::to_string(value));
        return sd_bus_reply_method_return(message, "");
    }
    // sd-bus keeps a pointer to this table, hence its static storage. The unprivileged flag lets
    // callers in without sd-bus's own capability check.
    static constexpr sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("SetBrightness", "ssu", "", &FakeLogindSession::setBrightness, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    fs::path backlights_;
    bool refuses_;
    sd_bus* bus_ = nullptr;
    int stop_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// googletest builds a new fixture for each test, so no bus or backlight folder is shared. A skip
// in SetUp also keeps the test body from running.
class BacklightBrightnessRouteTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto daemon = testing::findDbusDaemon();
        if (!daemon) {
            GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs dbus)";
        }
        bus_ = std::make_unique<testing::PrivateBus>(*daemon);
        if (bus_->address().empty()) {
            GTEST_SKIP() << "the private bus did not start";
        }
    }
    std::unique_ptr<testing::PrivateBus> bus_;
    FakeBacklights backlights_;
};

TEST_F(BacklightBrightnessRouteTest, ChoosesTheFirmwareBacklightBeforePlatformAndRawOnes) {
    backlights_.add("acpi_video0", "firmware", 100, 50);
    backlights_.add("intel_backlight", "raw", 19200, 9600);
    backlights_.add("zz_platform", "platform", 10, 5);
    backlights_.add("broken", "firmware", 0, 0);  // no usable maximum
    auto route = BacklightBrightnessRoute::open(backlights_.root(), bus_->address());
    ASSERT_TRUE(route);
    EXPECT_EQ(route->device(), "acpi_video0");

    FakeBacklights onlyRaw;
    onlyRaw.add("intel_backlight", "raw", 19200, 4800);
    auto raw = BacklightBrightnessRoute::open(onlyRaw.root(), bus_->address());
    ASSERT_TRUE(raw);
    // 4800 / 19200 is exactly 0.25, so comparing doubles for equality is sound.
    EXPECT_EQ(raw->read(), 0.25);
    EXPECT_TRUE(raw->keepsLevelOverPanelSleep());

    FakeBacklights none;
    EXPECT_FALSE(BacklightBrightnessRoute::open(none.root(), bus_->address())) << "no backlight, no route";
}

TEST_F(BacklightBrightnessRouteTest, WritesThroughLogindWithoutRoot) {
    backlights_.add("intel_backlight", "raw", 19200, 9600);
    FakeLogindSession logind(bus_->address(), backlights_.root(), false);
    ASSERT_TRUE(logind.isUp());
    auto route = BacklightBrightnessRoute::open(backlights_.root(), bus_->address());
    ASSERT_TRUE(route);
    EXPECT_TRUE(route->write(0.3));
    // 0.3 of 19200 is 5760, sent as a device level and not as a fraction.
    EXPECT_EQ(logind.calls(), std::vector<std::string>{"backlight intel_backlight 5760"});
    EXPECT_EQ(backlights_.level("intel_backlight"), 5760);
    // 5760 / 19200 rounds to the same double as the literal 0.3.
    EXPECT_EQ(route->read(), 0.3);
    EXPECT_TRUE(route->write(7.0)) << "levels above full are full";
    EXPECT_EQ(backlights_.level("intel_backlight"), 19200);
}

TEST_F(BacklightBrightnessRouteTest, ARefusedOrUnansweredWriteIsFalse) {
    backlights_.add("intel_backlight", "raw", 100, 40);
    {
        // The block ends this fake's life, and with it its hold on the logind name, before the
        // next route is tried.
        FakeLogindSession refusing(bus_->address(), backlights_.root(), true);
        ASSERT_TRUE(refusing.isUp());
        auto route = BacklightBrightnessRoute::open(backlights_.root(), bus_->address());
        ASSERT_TRUE(route);
        EXPECT_FALSE(route->write(0.9));
        EXPECT_EQ(backlights_.level("intel_backlight"), 40);
    }
    auto alone = BacklightBrightnessRoute::open(backlights_.root(), bus_->address());
    ASSERT_TRUE(alone);
    EXPECT_FALSE(alone->write(0.9)) << "nobody plays logind on this bus";
    auto nowhere = BacklightBrightnessRoute::open(backlights_.root(), "unix:path=/nonexistent/bus");
    // Opening succeeds even with an unreachable bus address; the failure shows in write().
    ASSERT_TRUE(nowhere);
    EXPECT_FALSE(nowhere->write(0.9));
    EXPECT_FALSE(nowhere->write(std::nan(""))) << "not a number";
}

} // namespace
} // namespace ov::backlight_brightness_route_test
