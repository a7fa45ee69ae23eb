#pragma once

#include "core/common/HashCombine.h"
#include "core/time/ByteCount.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ov {

/// The configured and connected VPN services.
struct VPNConfigurations {
    std::int64_t configured = 0;
    std::int64_t connected = 0;
    friend bool operator==(const VPNConfigurations&, const VPNConfigurations&) = default;
};

/// What the kernel tells of the processors being slowed down for heat. Each part is absent where
/// this machine's kernel does not report it (no counters, no thermal zone with a passive trip point).
struct ThermalThrottling {
    /// Times the processors' cores and packages were throttled since the system started: the sum of
    /// the kernel's per-processor `thermal_throttle/*_throttle_count` counters.
    std::optional<std::int64_t> countSinceBoot;
    /// Whether a thermal zone is at or above one of its passive trip points now, where the kernel
    /// slows the processors down to cool them.
    std::optional<bool> now;

    /// Reads `sysfs` (the kernel's /sys, or a copy of its layout).
    static ThermalThrottling read(const std::filesystem::path& sysfs);

    friend bool operator==(const ThermalThrottling&, const ThermalThrottling&) = default;
};

/// This machine at export time, for the diagnostics summary.
struct HostFacts {
    /// The distribution's name (PRETTY_NAME of /etc/os-release), "Linux" without one.
    std::string systemDescription;
    /// The kernel's release ("6.1.0-18-amd64"); empty when the kernel does not tell it.
    std::string kernelRelease;
    std::int64_t processorCount = 0;
    std::int64_t activeProcessorCount = 0;
    ByteCount physicalMemory;
    /// The desktop's power profile ("power-saver", "balanced", "performance"); absent where nothing
    /// on this machine tells it.
    std::optional<std::string> powerProfile;
    ThermalThrottling thermalThrottling;
    TimeSpan uptime;
    std::optional<VPNConfigurations> vpnConfigurations;

    /// The facts now: the distribution's name and the kernel release, processors configured and
    /// online, installed memory, thermal throttling, and the time since boot (suspended time
    /// included); the VPN services and the power profile as the caller asked them.
    static HostFacts current(std::optional<VPNConfigurations> vpnConfigurations,
                             std::optional<std::string> powerProfile = std::nullopt);

    /// The PRETTY_NAME of an os-release text, unquoted; "Linux" when it has none.
    static std::string distributionName(std::string_view osRelease);

    friend bool operator==(const HostFacts&, const HostFacts&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::VPNConfigurations> {
    std::size_t operator()(const ov::VPNConfigurations& v) const noexcept { return ov::hashValues(v.configured, v.connected); }
};
template <>
struct std::hash<ov::ThermalThrottling> {
    std::size_t operator()(const ov::ThermalThrottling& t) const noexcept {
        return ov::hashValues(t.countSinceBoot, t.now);
    }
};
template <>
struct std::hash<ov::HostFacts> {
    std::size_t operator()(const ov::HostFacts& h) const noexcept {
        return ov::hashValues(h.systemDescription, h.kernelRelease, h.processorCount, h.activeProcessorCount,
                              h.physicalMemory.bytes(), h.powerProfile, h.thermalThrottling, h.uptime.nanoseconds(),
                              h.vpnConfigurations);
    }
};
