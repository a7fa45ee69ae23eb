/*
 * Tests how a folder of power supplies is reduced to one answer, external or battery, and how a
 * monitor that keeps rereading the folder passes changes on. Supplies are planted in temporary
 * folders as subfolders with one small text file per attribute, so the host's own supplies play no
 * part. The first test calls the static reading directly. The other two start a monitor with an
 * interval of a few milliseconds, take its stream of updates and pull values from it one at a
 * time, with a time limit on each wait.
 */
#include "platform/power/SysfsPowerSourceMonitor.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "platform/TemporaryFolder.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace ov::sysfs_power_source_monitor_test {
namespace {

/// One supply of the power-supply class with its attributes.
void plantSupply(const std::filesystem::path& folder, const std::string& name,
                 std::initializer_list<std::pair<const char*, const char*>> attributes) {
    // An existing supply folder is accepted, so a second call can change one attribute: the file
    // named is truncated and rewritten, the others keep their values.
    std::filesystem::create_directories(folder / name);
    for (const auto& [attribute, value] : attributes) {
        std::ofstream(folder / name / attribute) << value << "\n";
    }
}

TEST(SysfsPowerSourceMonitor, TheSuppliesSayWhetherTheMachineRunsOnMainsOrBattery) {
    struct SupplyCase {
        const char* what;
        std::vector<std::pair<std::string, std::vector<std::pair<const char*, const char*>>>> supplies;
        PowerSource expected;
    };
    // External has two sources: a supply that is online, or no battery that belongs to the
    // machine. So the empty slot (present 0) gives external with nothing online, while a battery
    // without a present file counts as there. An online of 2 counts like 1, but "yes" does not.
    // Scope Device takes a battery or a charger out of the decision.
    const std::vector<SupplyCase> cases{
        {"a desktop without supplies", {}, PowerSource::external},
        {"a laptop on its charger",
         {{"AC", {{"type", "Mains"}, {"online", "1"}}}, {"BAT0", {{"type", "Battery"}, {"present", "1"}}}},
         PowerSource::external},
        {"a laptop unplugged",
         {{"AC", {{"type", "Mains"}, {"online", "0"}}}, {"BAT0", {{"type", "Battery"}, {"present", "1"}}}},
         PowerSource::battery},
        {"charged over USB", {{"ucsi", {{"type", "USB"}, {"online", "1"}}}, {"BAT1", {{"type", "Battery"}}}},
         PowerSource::external},
        {"an empty battery slot", {{"BAT0", {{"type", "Battery"}, {"present", "0"}}}}, PowerSource::external},
        {"a desktop with a wireless mouse's battery",
         {{"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}}}},
         PowerSource::external},
        {"a mouse's battery discharging beside mains power",
         {{"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}}},
          {"AC", {{"type", "Mains"}, {"online", "1"}}}},
         PowerSource::external},
        {"the machine's own battery discharging with mains offline",
         {{"BAT0", {{"type", "Battery"}, {"scope", "System"}, {"status", "Discharging"}}},
          {"AC", {{"type", "Mains"}, {"online", "0"}}}},
         PowerSource::battery},
        {"the machine's own battery with mains online",
         {{"BAT0", {{"type", "Battery"}, {"scope", "System"}, {"status", "Charging"}}},
          {"AC", {{"type", "Mains"}, {"online", "1"}}}},
         PowerSource::external},
        {"a laptop unplugged with a mouse beside it",
         {{"BAT0", {{"type", "Battery"}}}, {"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}}}},
         PowerSource::battery},
        {"a device's charger online does not power the machine",
         {{"BAT0", {{"type", "Battery"}}}, {"dock-usb", {{"type", "USB"}, {"scope", "Device"}, {"online", "1"}}}},
         PowerSource::battery},
        {"a USB-C supply in its programmable state",
         {{"ucsi-source-psy-USBC000:001", {{"type", "USB"}, {"online", "2"}}}, {"BAT0", {{"type", "Battery"}}}},
         PowerSource::external},
        {"mains that says 2", {{"ADP1", {{"type", "Mains"}, {"online", "2"}}}, {"BAT0", {{"type", "Battery"}}}},
         PowerSource::external},
        {"a USB-C port with nothing plugged in",
         {{"ucsi-source-psy-USBC000:001", {{"type", "USB"}, {"online", "0"}}}, {"BAT0", {{"type", "Battery"}}}},
         PowerSource::battery},
        {"an online that is no number", {{"AC", {{"type", "Mains"}, {"online", "yes"}}}, {"BAT0", {{"type", "Battery"}}}},
         PowerSource::battery},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case keeps supplies from leaking into the next. The first case
        // leaves it empty but existing, unlike the missing folder tested below.
        testing::TemporaryFolder folder;
        for (const auto& [name, attributes] : c.supplies) {
            std::filesystem::create_directories(folder.path() / name);
            for (const auto& [attribute, value] : attributes) {
                std::ofstream(folder.path() / name / attribute) << value << "\n";
            }
        }
        EXPECT_EQ(SysfsPowerSourceMonitor::read(folder.path()), c.expected) << c.what;
    }
}

std::optional<PowerSource> nextPowerSource(AsyncQueue<PowerSource>& updates);

TEST(SysfsPowerSourceMonitor, AFolderThatCannotBeReadCountsAsMainsAndIsSaidOnce) {
    // `place` is a plain function pointer, so the lambdas in the table can capture nothing and get
    // the root as an argument.
    struct FolderCase {
        const char* what;
        /// Makes the folder's place in `root` and returns it.
        std::filesystem::path (*place)(const std::filesystem::path& root);
    };
    const FolderCase cases[] = {
        {"no folder at all", [](const std::filesystem::path& root) { return root / "power_supply"; }},
        {"a file where the folder should be",
         [](const std::filesystem::path& root) {
             std::ofstream(root / "power_supply") << "not a folder\n";
             return root / "power_supply";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TemporaryFolder root;
        const auto supplies = c.place(root.path());
        // A failed reading still carries a usable source; the reason for the failure travels
        // beside it in `unreadable`.
        const auto reading = SysfsPowerSourceMonitor::readSupplies(supplies);
        EXPECT_EQ(reading.source, PowerSource::external);
        EXPECT_FALSE(reading.unreadable.empty());

        // Read at the start and then many times over: said once, and the thread lives on to see
        // the folder when it comes.
        RecordingLogSink log;
        // The log is declared before the monitor and so is destroyed after it, which keeps it
        // there for as long as the monitor may write to it.
        SysfsPowerSourceMonitor monitor(log, supplies, std::chrono::milliseconds(5));
        auto updates = monitor.powerSourceUpdates();
        EXPECT_EQ(nextPowerSource(updates), PowerSource::external);
        // At 5 ms a reading this leaves time for up to about twenty failed readings. A slow
        // machine makes fewer, which weakens the check but cannot fail it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto said = log.messages(LogCategory::power);
        // Must be an ASSERT: the lines below index said[0].
        ASSERT_EQ(said.size(), 1U);
        // rfind from position 0 can match only at the start, so a result of 0 means the message
        // has this prefix. The system's own reason follows it and is not compared.
        EXPECT_EQ(said[0].rfind("the power supplies cannot be read (" + supplies.string() + ": ", 0), 0U) << said[0];
        EXPECT_NE(said[0].find("): this machine counts as on mains power"), std::string::npos) << said[0];
        // Removing a path that is not there is no error, so this serves both cases. In the second
        // the file has to go first, or the folder could not be created in its place.
        std::filesystem::remove(supplies);
        plantSupply(supplies, "BAT0", {{"type", "Battery"}, {"present", "1"}});
        // Getting battery as the very next value also shows that the repeated external readings
        // put nothing more on the stream.
        EXPECT_EQ(nextPowerSource(updates), PowerSource::battery);
    }
}

/// The stream's next value, waited for with a generous real-time safety net (never a measure).
std::optional<PowerSource> nextPowerSource(AsyncQueue<PowerSource>& updates) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (updates.bufferedCount() == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The empty optional equals no PowerSource, so a value that never comes fails the caller's
    // EXPECT_EQ instead of hanging the test.
    if (updates.bufferedCount() == 0) {
        return std::nullopt;
    }
    asio::io_context io;
    std::optional<PowerSource> next;
    // Started only once a value is buffered, so the coroutine has something to take and run()
    // comes back. An exception would be dropped by `detached` and show up as an empty optional.
    asio::co_spawn(io, [&]() -> asio::awaitable<void> { next = co_await updates.next(asio::use_awaitable); },
                   asio::detached);
    io.run();
    return next;
}

TEST(SysfsPowerSourceMonitor, AStreamStartsWithTheSourceNowThenGetsTheChange) {
    testing::TemporaryFolder folder;
    // Both supplies stand before the monitor starts; with BAT0 alone, its first reading could be
    // battery.
    plantSupply(folder.path(), "AC", {{"type", "Mains"}, {"online", "1"}});
    plantSupply(folder.path(), "BAT0", {{"type", "Battery"}, {"present", "1"}});
    RecordingLogSink log;
    SysfsPowerSourceMonitor monitor(log, folder.path(), std::chrono::milliseconds(20));
    auto updates = monitor.powerSourceUpdates();
    EXPECT_EQ(nextPowerSource(updates), PowerSource::external);
    EXPECT_TRUE(log.messages(LogCategory::power).empty()) << "the first reading is no change";
    // Only online is rewritten. The type file still says Mains, so AC is now an offline charger
    // beside a present battery.
    plantSupply(folder.path(), "AC", {{"online", "0"}});
    EXPECT_EQ(nextPowerSource(updates), PowerSource::battery);
    // Compared without any wait, so the test relies on the message being logged before the value
    // reaches the stream.
    EXPECT_EQ(log.messages(LogCategory::power), std::vector<std::string>{"Power source: battery"});
    EXPECT_EQ(log.entries().back().level, LogLevel::info);
}

} // namespace
} // namespace ov::sysfs_power_source_monitor_test
