#pragma once

#include <optional>
#include <string>

namespace ov {

/// The desktop's power profile as power-profiles-daemon tells it over the system bus: the
/// "ActiveProfile" of org.freedesktop.UPower.PowerProfiles (its name since version 0.20), else of
/// net.hadess.PowerProfiles. Typically "power-saver", "balanced" or "performance".
///
/// Promises: none when there is no bus, neither name answers, or the answer is not a short plain
/// word; each bus call waits at most `callTimeoutMicroseconds`. Blocking: call it only on a thread
/// of its own (the diagnostics export's), never on a strand. Nothing is logged.
namespace PowerProfiles {
inline constexpr unsigned long long callTimeoutMicroseconds = 1'000'000;
std::optional<std::string> active(const std::optional<std::string>& busAddress = std::nullopt);
} // namespace PowerProfiles

} // namespace ov
