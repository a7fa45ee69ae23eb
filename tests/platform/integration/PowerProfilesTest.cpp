// The power profile against a private D-Bus daemon on which the test plays power-profiles-daemon,
// under its older name, its newer one, or with an answer that is no profile's name.

#include "platform/diagnostics/PowerProfiles.h"
#include "platform/integration/PrivateBus.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <thread>

namespace ov::power_profiles_test {
namespace {

/// power-profiles-daemon's ActiveProfile under one name, on its own thread.
class FakePowerProfiles {
public:
    FakePowerProfiles(const std::string& address, const char* name, const char* path, std::string profile)
        : profile_(std::move(profile)) {
        bus_ = testing::connectTo(address);
        if (bus_ == nullptr) {
            // thread_ stays unstarted here, which is how the destructor knows there is nothing to
            // stop.
            return;
        }
        // The property is in place before the name is taken, so a client that finds the name also
        // finds ActiveProfile. `this` comes back as `self` in activeProfile.
        sd_bus_add_object_vtable(bus_, nullptr, path, name, table, this);
        sd_bus_request_name(bus_, name, 0);
        stop_ = eventfd(0, EFD_CLOEXEC);
        // Started last, since run() uses both bus_ and stop_.
        thread_ = std::thread([this] { run(); });
    }
    ~FakePowerProfiles() {
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(stop_, &one, sizeof one);
            // The join comes before stop_ and the bus are closed, because run() polls both until
            // it returns.
            thread_.join();
            ::close(stop_);
        }
        sd_bus_flush_close_unref(bus_);
    }
    bool isUp() const { return bus_ != nullptr; }

private:
    void run() {
        for (;;) {
            // Messages that sd-bus has already read into its queue no longer make the descriptor
            // readable, so the queue is emptied before poll waits.
            while (sd_bus_process(bus_, nullptr) > 0) {
            }
            pollfd waits[2] = {{sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0}, {stop_, POLLIN, 0}};
            ::poll(waits, 2, 100);
            // Nothing reads the eventfd, so one write keeps it readable and the stop is seen even
            // if it came while a message was being answered.
            if ((waits[1].revents & POLLIN) != 0) {
                return;
            }
        }
    }
    // The "s" appended here has to match the type the table declares for the property.
    static int activeProfile(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                             sd_bus_error*) {
        return sd_bus_message_append(reply, "s", static_cast<FakePowerProfiles*>(self)->profile_.c_str());
    }
    static constexpr sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("ActiveProfile", "s", &FakePowerProfiles::activeProfile, 0, 0),
        SD_BUS_VTABLE_END,
    };

    std::string profile_;
    sd_bus* bus_ = nullptr;
    int stop_ = -1;
    std::thread thread_;
};

constexpr const char* newName = "org.freedesktop.UPower.PowerProfiles";
constexpr const char* newPath = "/org/freedesktop/UPower/PowerProfiles";
constexpr const char* oldName = "net.hadess.PowerProfiles";
constexpr const char* oldPath = "/net/hadess/PowerProfiles";

TEST(PowerProfiles, TheDesktopsActiveProfileUnderEitherNameAndNothingElse) {
    const auto daemon = testing::findDbusDaemon();
    if (!daemon) {
        GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs dbus)";
    }
    testing::PrivateBus bus(*daemon);
    // The address is empty when the daemon let no client in.
    ASSERT_FALSE(bus.address().empty());
    EXPECT_EQ(PowerProfiles::active(bus.address()), std::nullopt) << "nobody tells a profile yet";
    EXPECT_EQ(PowerProfiles::active("unix:path=/nonexistent/bus"), std::nullopt);
    {
        // This block ends both fakes before the last one asks for newName, which has one owner at
        // a time.
        FakePowerProfiles older(bus.address(), oldName, oldPath, "power-saver");
        ASSERT_TRUE(older.isUp());
        EXPECT_EQ(PowerProfiles::active(bus.address()), "power-saver") << "the name before version 0.20";
        // `older` still answers, so this result shows which name wins when both are present.
        FakePowerProfiles newer(bus.address(), newName, newPath, "performance");
        ASSERT_TRUE(newer.isUp());
        EXPECT_EQ(PowerProfiles::active(bus.address()), "performance") << "the current name first";
    }
    // A string of the right D-Bus type but with a line break and markup has to come back as no
    // profile, not as text.
    FakePowerProfiles odd(bus.address(), newName, newPath, "balanced\n<b>now</b>");
    ASSERT_TRUE(odd.isUp());
    EXPECT_EQ(PowerProfiles::active(bus.address()), std::nullopt) << "not a profile's name";
}

} // namespace
} // namespace ov::power_profiles_test
