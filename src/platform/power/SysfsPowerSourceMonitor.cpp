#include "platform/power/SysfsPowerSourceMonitor.h"

#include "core/logging/LogSink.h"

#include <fmt/format.h>

#include <charconv>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

namespace ov {

namespace {

/// The first word of a small sysfs file; empty when it cannot be read.
std::string firstWord(const std::filesystem::path& file) {
    std::ifstream stream(file);
    std::string word;
    stream >> word;
    return word;
}

/// Whether a supply's `online` says it powers the machine: any non-zero value (a USB-C supply in
/// its programmable state reads 2, a fixed one 1).
bool isOnline(const std::string& online) {
    int value = 0;
    const auto [rest, error] = std::from_chars(online.data(), online.data() + online.size(), value);
    return error == std::errc{} && rest == online.data() + online.size() && value != 0;
}

} // namespace

SysfsPowerSourceMonitor::SysfsPowerSourceMonitor(LogSink& log, std::filesystem::path supplies,
                                                 std::chrono::milliseconds interval)
    : log_(log), supplies_(std::move(supplies)), interval_(interval), last_(readNow()),
      updates_(Broadcast<PowerSource>::withLatest(last_, StreamBuffering::bufferingNewest(1))) {
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

SysfsPowerSourceMonitor::~SysfsPowerSourceMonitor() {
    thread_.request_stop();
    wake_.notify_all();
    thread_ = {};
    updates_.finish();
}

AsyncQueue<PowerSource> SysfsPowerSourceMonitor::powerSourceUpdates() { return updates_.makeStream(); }

SysfsPowerSourceMonitor::Reading SysfsPowerSourceMonitor::readSupplies(const std::filesystem::path& supplies) noexcept {
    Reading reading;
    try {
        bool hasBattery = false;
        std::error_code error;
        // Every step says its failure in `error`: a folder that goes away while it is read ends
        // this reading, never the thread that reads.
        for (std::filesystem::directory_iterator entry(supplies, error), end; !error && entry != end;
             entry.increment(error)) {
            const auto& path = entry->path();
            // A supply of a device (a mouse's or a headset's battery, a keyboard's charger) powers
            // that device, not this machine: it never decides the source.
            if (firstWord(path / "scope") == "Device") {
                continue;
            }
            const auto type = firstWord(path / "type");
            if (type == "Mains" || type == "USB") {
                if (isOnline(firstWord(path / "online"))) {
                    return reading;
                }
            } else if (type == "Battery") {
                // A battery slot without a battery in it counts for nothing.
                const auto present = firstWord(path / "present");
                hasBattery = hasBattery || present.empty() || present == "1";
            }
        }
        if (error) {
            reading.unreadable = error.message();
            return reading;
        }
        reading.source = hasBattery ? PowerSource::battery : PowerSource::external;
    } catch (const std::exception& failure) {
        reading.unreadable = failure.what();
    }
    return reading;
}

PowerSource SysfsPowerSourceMonitor::readNow() {
    const auto reading = readSupplies(supplies_);
    if (reading.unreadable.empty()) {
        hasSaidUnreadable_ = false;
    } else if (!std::exchange(hasSaidUnreadable_, true)) {
        log_.info(LogCategory::power, fmt::format("the power supplies cannot be read ({}: {}): this machine counts as "
                                                  "on mains power",
                                                  supplies_.string(), reading.unreadable));
    }
    return reading.source;
}

void SysfsPowerSourceMonitor::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        wake_.wait_for(lock, stop, interval_, [] { return false; });
        if (stop.stop_requested()) {
            return;
        }
        const auto now = readNow();
        if (now != last_) {
            last_ = now;
            log_.info(LogCategory::power, "Power source: " + std::string(toToken(now)));
            updates_.publish(now);
        }
    }
}

} // namespace ov
