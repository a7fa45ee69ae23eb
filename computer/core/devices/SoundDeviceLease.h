#pragma once

#include "computer/core/devices/SoundDevicePolicy.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace ov {

/// When the device list must be written again for the sound plug-in: at once on every change, and
/// every `renewal` while the list holds devices, so the plug-in's reader never sees it expire. An
/// unchanged empty list is written once.
class SoundDeviceLease {
public:
    static constexpr TimeSpan renewal = TimeSpan::seconds(5);
    /// How long the plug-in's reader trusts a written list.
    static constexpr TimeSpan lifetime = TimeSpan::seconds(15);

    SoundDeviceLease() = default;

    /// The list to write now, or none.
    std::optional<std::vector<SoundDeviceRequest>> write(const std::vector<SoundDeviceRequest>& requests,
                                                         MonotonicInstant at);
    std::optional<MonotonicInstant> nextRenewal() const noexcept;
    /// The next `write` writes, whatever it is given.
    void forget() noexcept;

    friend bool operator==(const SoundDeviceLease&, const SoundDeviceLease&) = default;
    std::size_t hash() const noexcept;

private:
    std::optional<std::vector<SoundDeviceRequest>> written_;
    std::optional<MonotonicInstant> writtenAt_;
};

} // namespace ov

template <>
struct std::hash<ov::SoundDeviceLease> {
    std::size_t operator()(const ov::SoundDeviceLease& l) const noexcept { return l.hash(); }
};
