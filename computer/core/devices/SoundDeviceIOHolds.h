#pragma once

#include "core/identity/Identifier.h"
#include "core/time/MonotonicInstant.h"

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace ov {

/// Which displays' virtual sound devices run I/O. A device whose I/O stops still counts as running
/// for the sound devices' stop grace, so a brief stop does not tear the display's sound stream
/// down; a device that vanishes from the observed states is forgotten at once.
class SoundDeviceIOHolds {
public:
    SoundDeviceIOHolds() = default;

    /// `states` covers every known device: true where its I/O runs.
    void observe(const std::unordered_map<InstallationID, bool>& states, MonotonicInstant at);
    bool isRunning(const InstallationID& display, MonotonicInstant at) const noexcept;
    /// The next instant after `after` at which a held device stops counting as running.
    std::optional<MonotonicInstant> nextRelease(MonotonicInstant after) const noexcept;

    friend bool operator==(const SoundDeviceIOHolds&, const SoundDeviceIOHolds&) = default;
    std::size_t hash() const noexcept;

private:
    std::unordered_set<InstallationID> running_;
    std::unordered_map<InstallationID, MonotonicInstant> stoppedAt_;
};

} // namespace ov

template <>
struct std::hash<ov::SoundDeviceIOHolds> {
    std::size_t operator()(const ov::SoundDeviceIOHolds& h) const noexcept { return h.hash(); }
};
