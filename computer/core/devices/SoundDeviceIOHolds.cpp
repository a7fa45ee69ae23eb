/*
 * Remembers which displays' sound devices are running and treats a stopped one as running until a
 * grace period ends. observe() sorts each display into the running set or the stop times, never
 * both, and the queries judge these against an instant the caller passes in.
 */
#include "computer/core/devices/SoundDeviceIOHolds.h"

#include "computer/core/devices/SoundDevicePolicy.h"
#include "core/common/HashCombine.h"

#include <iterator>

namespace ov {

void SoundDeviceIOHolds::observe(const std::unordered_map<InstallationID, bool>& states, MonotonicInstant at) {
    for (const auto& [display, runs] : states) {
        if (runs) {
            running_.insert(display);
            stoppedAt_.erase(display);
        } else if (running_.erase(display) > 0) {
            stoppedAt_[display] = at; // only a running-to-stopped transition starts the grace
        }
    }
    // `states` is taken as the complete list: a display missing from it loses its hold at once,
    // without any grace.
    std::erase_if(running_, [&](const InstallationID& display) { return !states.contains(display); });
    std::erase_if(stoppedAt_, [&](const auto& entry) { return !states.contains(entry.first); });
}

bool SoundDeviceIOHolds::isRunning(const InstallationID& display, MonotonicInstant at) const noexcept {
    if (running_.contains(display)) {
        return true;
    }
    const auto stopped = stoppedAt_.find(display);
    // The end is exclusive, so at the exact instant nextRelease() reports, the display no longer
    // counts as running.
    return stopped != stoppedAt_.end() && at < stopped->second + SoundDevicePolicy::ioStopGrace;
}

std::optional<MonotonicInstant> SoundDeviceIOHolds::nextRelease(MonotonicInstant after) const noexcept {
    std::optional<MonotonicInstant> next;
    for (const auto& [display, stopped] : stoppedAt_) {
        const MonotonicInstant release = stopped + SoundDevicePolicy::ioStopGrace;
        // Expired stop times stay in the map until observe() removes them, so they are skipped
        // here. Passing the returned instant back as `after` leads on to the next later release.
        if (release > after && (!next || release < *next)) {
            next = release;
        }
    }
    return next;
}

std::size_t SoundDeviceIOHolds::hash() const noexcept {
    // Sets and dictionaries have no order: sum the members' hashes.
    std::size_t runningHash = running_.size();
    for (const auto& display : running_) {
        runningHash += std::hash<InstallationID>{}(display);
    }
    std::size_t stoppedHash = stoppedAt_.size();
    for (const auto& [display, stopped] : stoppedAt_) {
        stoppedHash += hashValues(display, stopped);
    }
    return hashValues(runningHash, stoppedHash);
}

} // namespace ov
