#pragma once

#include "core/concurrency/Broadcast.h"
#include "ports/power/PowerService.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace ov {

class LogSink;

/// This machine's power source from the kernel's power-supply class (/sys/class/power_supply):
/// mains power while some mains or USB supply is online (any non-zero `online`: a USB-C supply in
/// its programmable state reads 2), or when the machine has no battery at all (a desktop); battery
/// otherwise. Only the machine's own supplies count: a supply whose scope is `Device` (a wireless
/// mouse's, keyboard's or headset's battery) is passed over. A folder that cannot be read counts
/// as mains, as a machine without supplies does.
///
/// Promises: the supplies are read once at the start, and every stream starts with that source and
/// then gets each change, which the log tells ("Power source: battery", category `power`, info;
/// not the first reading). A folder that cannot be read is said once in the log (again only after
/// it could be read meanwhile). The supplies are read again every `interval` on a thread of its
/// own, which nothing read from the folder ends before the monitor does; it ends with the monitor
/// (so the log it borrows is written only while the monitor lives).
class SysfsPowerSourceMonitor final : public PowerSourceMonitor {
public:
    static constexpr std::chrono::seconds standardInterval{10};

    explicit SysfsPowerSourceMonitor(LogSink& log, std::filesystem::path supplies = "/sys/class/power_supply",
                                     std::chrono::milliseconds interval = standardInterval);
    ~SysfsPowerSourceMonitor() override;
    SysfsPowerSourceMonitor(const SysfsPowerSourceMonitor&) = delete;
    SysfsPowerSourceMonitor& operator=(const SysfsPowerSourceMonitor&) = delete;

    AsyncQueue<PowerSource> powerSourceUpdates() override;

    /// What the supplies in a folder say: the source, and why the folder could not be read
    /// (empty when it could).
    struct Reading {
        PowerSource source = PowerSource::external;
        std::string unreadable;
    };
    /// The source the supplies in the folder describe; never throws.
    static Reading readSupplies(const std::filesystem::path& supplies) noexcept;
    static PowerSource read(const std::filesystem::path& supplies) noexcept { return readSupplies(supplies).source; }

private:
    void run(std::stop_token stop);
    /// Reads the supplies, saying an unreadable folder once.
    PowerSource readNow();

    LogSink& log_;
    const std::filesystem::path supplies_;
    const std::chrono::milliseconds interval_;
    bool hasSaidUnreadable_ = false;
    PowerSource last_;
    Broadcast<PowerSource> updates_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread thread_;
};

} // namespace ov
