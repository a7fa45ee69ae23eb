#pragma once

#include "core/common/HashCombine.h"
#include "core/time/ByteCount.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ov {

/// The configured and connected VPN services.
struct VPNConfigurations {
    std::int64_t configured = 0;
    std::int64_t connected = 0;
    friend bool operator==(const VPNConfigurations&, const VPNConfigurations&) = default;
};

/// This machine at export time, for the diagnostics summary.
struct HostFacts {
    std::string systemDescription;
    std::int64_t processorCount = 0;
    std::int64_t activeProcessorCount = 0;
    ByteCount physicalMemory;
    /// "nominal", "fair", "serious", "critical" or "unknown"; Linux reports no such state.
    std::string thermalState = "unknown";
    bool isLowPowerModeEnabled = false;
    TimeSpan uptime;
    std::optional<VPNConfigurations> vpnConfigurations;

    /// The facts now: the distribution's name and the kernel release, processors configured and
    /// online, installed memory, and the time since boot (suspended time included).
    static HostFacts current(std::optional<VPNConfigurations> vpnConfigurations);

    friend bool operator==(const HostFacts&, const HostFacts&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::VPNConfigurations> {
    std::size_t operator()(const ov::VPNConfigurations& v) const noexcept { return ov::hashValues(v.configured, v.connected); }
};
template <>
struct std::hash<ov::HostFacts> {
    std::size_t operator()(const ov::HostFacts& h) const noexcept {
        return ov::hashValues(h.systemDescription, h.processorCount, h.activeProcessorCount, h.physicalMemory.bytes(),
                              h.thermalState, h.isLowPowerModeEnabled, h.uptime.nanoseconds(), h.vpnConfigurations);
    }
};
