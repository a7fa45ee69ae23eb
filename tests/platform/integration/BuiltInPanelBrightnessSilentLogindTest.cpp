// The panel's brightness control with its backlight route, against a logind on a private bus that
// takes every SetBrightness and answers none: the write runs off the I/O pool and waits alone, the
// pool and the control's reads go on meanwhile, and the write is given up on within its bus limit.

#include "core/logging/testing/RecordingLogSink.h"
#include "platform/TemporaryFolder.h"
#include "platform/clock/UptimeClock.h"
#include "platform/integration/PrivateBus.h"
#include "platform/integration/ServedConnection.h"
#include "platform/power/BacklightBrightnessRoute.h"
#include "platform/power/BuiltInPanelBrightness.h"

#include <asio/bind_executor.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ov::built_in_panel_brightness_silent_logind_test {
namespace {

using namespace std::chrono_literals;

/// logind's session as a hung logind is: it takes each SetBrightness and answers none.
class SilentLogindSession {
public:
    explicit SilentLogindSession(const std::string& address) : served_(address) {
        if (served_.bus() == nullptr) {
            return;
        }
        sd_bus_add_object_vtable(served_.bus(), nullptr, "/org/freedesktop/login1/session/auto",
                                 "org.freedesktop.login1.Session", table, this);
        isUp_ = served_.serve("org.freedesktop.login1");
    }
    bool isUp() const { return isUp_; }
    int calls() const { return calls_.load(); }

private:
    static int take(sd_bus_message*, void* self, sd_bus_error*) {
        ++static_cast<SilentLogindSession*>(self)->calls_;
        return 1;  // handled, and no reply is ever sent
    }
    static constexpr sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("SetBrightness", "ssu", "", &SilentLogindSession::take, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    std::atomic<int> calls_ = 0;
    bool isUp_ = false;
    ov::testing::ServedConnection served_;
};

template <class Done>
bool waitFor(Done done, std::chrono::milliseconds patience = 10s) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

void writeText(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text << "\n"; }

TEST(BuiltInPanelBrightnessSilentLogind, AnUnansweredWriteHoldsUpNeitherTheIOPoolNorTheReads) {
    const auto daemon = ov::testing::findDbusDaemon();
    if (!daemon) {
        GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs dbus)";
    }
    ov::testing::PrivateBus bus(*daemon);
    ASSERT_FALSE(bus.address().empty());
    SilentLogindSession logind(bus.address());
    ASSERT_TRUE(logind.isUp());

    ov::testing::TemporaryFolder folder;
    const auto device = folder.path() / "backlight" / "intel_backlight";
    std::filesystem::create_directories(device);
    writeText(device / "type", "raw");
    writeText(device / "max_brightness", "100");
    writeText(device / "brightness", "40");
    auto route = BacklightBrightnessRoute::open(folder.path() / "backlight", bus.address());
    ASSERT_TRUE(route);

    // The I/O pool, of one thread so that anything that blocks it shows.
    asio::io_context pool;
    auto work = asio::make_work_guard(pool);
    std::thread running([&pool] { pool.run(); });
    auto log = std::make_shared<RecordingLogSink>();
    auto control = BuiltInPanelBrightness::make(pool.get_executor(), std::make_shared<UptimeClock>(), log,
                                                std::move(route), std::nullopt, nullptr, false);
    std::mutex mutex;
    std::vector<std::optional<std::uint32_t>> published;
    auto updates = control->brightnessUpdates();
    const auto follow = [&](auto& self) -> void {
        updates.next(asio::bind_executor(pool, [&](std::error_code, std::optional<std::optional<PanelBrightness>> v) {
            if (!v) {
                return;
            }
            {
                const std::lock_guard lock(mutex);
                published.push_back(*v ? std::optional((*v)->millionths()) : std::nullopt);
            }
            self(self);
        }));
    };
    asio::post(pool, [&] { follow(follow); });
    const auto hasPublished = [&](std::uint32_t millionths) {
        const std::lock_guard lock(mutex);
        return !published.empty() && published.back() == millionths;
    };
    ASSERT_TRUE(waitFor([&] { return hasPublished(400'000); }));

    control->setBrightness(PanelBrightness(900'000));
    ASSERT_TRUE(waitFor([&] { return logind.calls() >= 1; })) << "the control asked logind";
    const auto refused = "Panel brightness: backlight intel_backlight did not take 90 %";

    std::atomic<bool> markerRan = false;
    asio::post(pool, [&] { markerRan = true; });
    EXPECT_TRUE(waitFor([&] { return markerRan.load(); })) << "the pool serves other work while logind holds the call";
    // Someone else moves the panel meanwhile: the control still reads it and says so.
    writeText(device / "brightness", "60");
    control->readNow();
    EXPECT_TRUE(waitFor([&] { return hasPublished(600'000); })) << "the control's reads go on while the write is out";
    EXPECT_FALSE(log->contains(refused)) << "the write was still out";

    // Given up on within the bus's limit: the refusal is said and the panel read again.
    EXPECT_TRUE(waitFor([&] { return log->contains(refused); }));
    EXPECT_EQ(logind.calls(), 1);

    control.reset();
    work.reset();
    pool.stop();
    running.join();
}

} // namespace
} // namespace ov::built_in_panel_brightness_silent_logind_test
