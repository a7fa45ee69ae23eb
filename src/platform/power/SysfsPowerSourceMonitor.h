#pragma once

#include "core/concurrency/Broadcast.h"
#include "ports/power/PowerService.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace ov {

class LogSink;

/// This machine's power source from the kernel's power-supply class (/sys/class/power_supply):
/// mains power while some mains or USB supply is online, or when the machine has no battery at all
/// (a desktop); battery otherwise. Only the machine's own supplies count: a supply whose scope is
/// `Device` (a wireless mouse's, keyboard's or headset's battery) is passed over.
///
/// Promises: every stream starts with the source now and then gets each change, which the log
/// tells ("Power source: battery", category `power`, info; not the first reading); the supplies are
/// read again every `interval` on a thread of its own, which ends with the monitor (so the log it
/// borrows is written only while the monitor lives).
class SysfsPowerSourceMonitor final : public PowerSourceMonitor {
public:
    static constexpr std::chrono::seconds standardInterval{10};

    explicit SysfsPowerSourceMonitor(LogSink& log, std::filesystem::path supplies = "/sys/class/power_supply",
                                     std::chrono::milliseconds interval = standardInterval);
    ~SysfsPowerSourceMonitor() override;
    SysfsPowerSourceMonitor(const SysfsPowerSourceMonitor&) = delete;
    SysfsPowerSourceMonitor& operator=(const SysfsPowerSourceMonitor&) = delete;

    AsyncQueue<PowerSource> powerSourceUpdates() override;

    /// The source the supplies in the folder describe.
    static PowerSource read(const std::filesystem::path& supplies);

private:
    void run(std::stop_token stop);

    LogSink& log_;
    const std::filesystem::path supplies_;
    const std::chrono::milliseconds interval_;
    Broadcast<PowerSource> updates_;
    PowerSource last_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread thread_;
};

} // namespace ov
