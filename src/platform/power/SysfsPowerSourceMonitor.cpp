#include "platform/power/SysfsPowerSourceMonitor.h"

#include "core/logging/LogSink.h"

#include <fstream>
#include <string>

namespace ov {

namespace {

/// The first word of a small sysfs file; empty when it cannot be read.
std::string firstWord(const std::filesystem::path& file) {
    std::ifstream stream(file);
    std::string word;
    stream >> word;
    return word;
}

} // namespace

SysfsPowerSourceMonitor::SysfsPowerSourceMonitor(LogSink& log, std::filesystem::path supplies,
                                                 std::chrono::milliseconds interval)
    : log_(log), supplies_(std::move(supplies)), interval_(interval),
      updates_(Broadcast<PowerSource>::withLatest(read(supplies_), StreamBuffering::bufferingNewest(1))),
      last_(read(supplies_)) {
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

SysfsPowerSourceMonitor::~SysfsPowerSourceMonitor() {
    thread_.request_stop();
    wake_.notify_all();
    thread_ = {};
    updates_.finish();
}

AsyncQueue<PowerSource> SysfsPowerSourceMonitor::powerSourceUpdates() { return updates_.makeStream(); }

PowerSource SysfsPowerSourceMonitor::read(const std::filesystem::path& supplies) {
    bool hasBattery = false;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(supplies, error)) {
        // A supply of a device (a mouse's or a headset's battery, a keyboard's charger) powers
        // that device, not this machine: it never decides the source.
        if (firstWord(entry.path() / "scope") == "Device") {
            continue;
        }
        const auto type = firstWord(entry.path() / "type");
        if (type == "Mains" || type == "USB") {
            if (firstWord(entry.path() / "online") == "1") {
                return PowerSource::external;
            }
        } else if (type == "Battery") {
            // A battery slot without a battery in it counts for nothing.
            const auto present = firstWord(entry.path() / "present");
            hasBattery = hasBattery || present.empty() || present == "1";
        }
    }
    return hasBattery ? PowerSource::battery : PowerSource::external;
}

void SysfsPowerSourceMonitor::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        wake_.wait_for(lock, stop, interval_, [] { return false; });
        if (stop.stop_requested()) {
            return;
        }
        const auto now = read(supplies_);
        if (now != last_) {
            last_ = now;
            log_.info(LogCategory::power, "Power source: " + std::string(toToken(now)));
            updates_.publish(now);
        }
    }
}

} // namespace ov
