#pragma once

#include "platform/clock/MainQueueWatch.h"
#include "ports/system/Diagnostics.h"

#include <memory>

namespace ov {
class ClockService;
class MainQueue;
} // namespace ov

namespace ov::app {

/// This machine as the display describes itself: its name (the pretty host name of
/// /etc/machine-info, else the host name), the kernel release as the system version, the processor
/// architecture, the firmware's product name (DMI, for diagnostics), and this process's CPU time and
/// resident memory. Linux machines have no model family or identifier of the kind the wire carries:
/// the family is `other` and no identifier is given. Each sample carries how late the main
/// queue's work started since the previous sample, while the statistics watch it.
class HostSystemInformation final : public SystemInformationProvider {
public:
    /// Made on the main thread; `main` and `clock` outlive every probe the watch posts.
    HostSystemInformation(std::shared_ptr<ClockService> clock, MainQueue& main);

    asio::awaitable<SystemInformation> systemInformation() override;
    asio::awaitable<ProcessUsageSample> processUsage() override;
    void watchMainQueue(bool watching) override { mainQueue_.setWatching(watching); }

    /// The machine's name now: the PRETTY_HOSTNAME of a machine-info text when it has one, else
    /// `hostName`, else "Linux".
    static std::string computerName(std::string_view machineInfo, std::string_view hostName);
    /// "major.minor.patch" at the start of a kernel release such as "6.1.0-18-amd64"; missing parts are 0.
    static SystemVersion kernelVersion(std::string_view release);

private:
    std::shared_ptr<ClockService> clock_;
    MainQueueWatch mainQueue_;
};

} // namespace ov::app
