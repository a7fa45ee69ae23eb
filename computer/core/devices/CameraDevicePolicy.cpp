/*
 * Turns what is known of each display's camera into a sorted list of virtual camera requests, and
 * keeps camera demand alive briefly after the last client leaves. The hold remembers the last
 * client count and when it fell to zero; the caller reports counts, asks for demand and returns at
 * the release time.
 */
#include "computer/core/devices/CameraDevicePolicy.h"

#include "computer/core/devices/DeviceDisplayName.h"
#include "computer/core/devices/SoundDevicePolicy.h"

#include <algorithm>

namespace ov {

bool CameraDevicePolicy::wantsCamera(const CameraDisplayFacts& facts) noexcept {
    return facts.isSwitchedOn && facts.presence != CameraDisplayPresence::absent && facts.hasCamera();
}

std::vector<CameraDeviceRequest> CameraDevicePolicy::cameras(const std::vector<CameraDisplayFacts>& displays,
                                                             bool isOnConsole) {
    if (!isOnConsole) {
        return {};
    }
    std::vector<std::pair<InstallationID, std::string>> pairs;
    pairs.reserve(displays.size());
    for (const CameraDisplayFacts& facts : displays) {
        pairs.emplace_back(facts.display, facts.name);
    }
    // Names are worked out over all displays, wanted or not, so switching one camera on or off
    // does not change what the naming is based on.
    const auto names = SoundDevicePolicy::deviceNames(pairs);
    std::vector<CameraDeviceRequest> requests;
    for (const CameraDisplayFacts& facts : displays) {
        if (!wantsCamera(facts)) {
            continue;
        }
        const auto name = names.find(facts.display);
        const auto maximum = facts.maximumFormat();
        requests.push_back({facts.display, name != names.end() ? name->second : DeviceDisplayName::clean(facts.name),
                            CameraFormatLadder::rastersCappedBy(maximum ? std::optional(maximum->raster) : std::nullopt),
                            facts.isSuspended()});
    }
    std::stable_sort(requests.begin(), requests.end(), [](const CameraDeviceRequest& a, const CameraDeviceRequest& b) {
        return a.display.uuidString() < b.display.uuidString();
    });
    return requests;
}

void CameraDemandHold::observe(std::int64_t streamingClients, MonotonicInstant now) noexcept {
    if (streamingClients > 0) {
        zeroSince_.reset();
    } else if (streamingClients_ > 0) {
        // Only a fall from above zero sets the moment: with 2 clients, then 0 at 100 ms and 0
        // again at 400 ms, demand ends at 600 ms. A first report of zero starts no hold.
        zeroSince_ = now;
    }
    streamingClients_ = std::max<std::int64_t>(streamingClients, 0);
}

bool CameraDemandHold::isDemanded(MonotonicInstant now) const noexcept {
    return streamingClients_ > 0 || (zeroSince_ && now < *zeroSince_ + hold);
}

std::optional<MonotonicInstant> CameraDemandHold::releasesAt() const noexcept {
    // There is no release while clients stream or before any has left; once set, the moment is
    // still returned after it has passed.
    if (streamingClients_ != 0 || !zeroSince_) {
        return std::nullopt;
    }
    return *zeroSince_ + hold;
}

} // namespace ov
