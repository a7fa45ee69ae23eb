/*
 * Each observation compares the display's report with the device's state and returns what to ask,
 * write and send. A starting volume is agreed first; once the device matches it, the display's
 * volume leads, except while a change made on this computer is on its way out. The caller reports
 * failed actions back and observes again at nextWake at the latest.
 */
#include "computer/core/devices/SoundVolumeFollower.h"

namespace ov {

// The unity request and the last seen device volume survive, since neither belongs to the
// agreement.
void SoundVolumeFollower::resetAgreement() {
    pacing_ = {};
    echoes_.clear();
    written_.reset();
    isConfirmed_ = false;
    start_.reset();
    settable_.reset();
    wanted_.reset();
}

SoundVolumeFollower::Actions SoundVolumeFollower::observe(const std::optional<DisplayVolumeReport>& report,
                                                          const std::optional<SoundVolume>& device,
                                                          std::optional<bool> passesUnity, bool isConnected,
                                                          MonotonicInstant now) {
    const std::optional<SoundVolume> previous = device_;
    device_ = device;
    Actions actions;
    if (!passesUnity) {
        resetAgreement();
        return actions;
    }
    if (askedUnity_ == passesUnity) {
        askedUnity_.reset();
    }
    const bool unity = report.has_value();
    // Asked once per value: the request is remembered until the device shows it or unityFailed
    // clears it, so repeated observations do not repeat it.
    if (*passesUnity != unity && askedUnity_ != unity) {
        askedUnity_ = unity;
        actions.passesUnity = unity;
    }
    if (!report || !report->output || !device) {
        resetAgreement();
        return actions;
    }
    const DisplayOutputVolume& output = *report->output;

    const Settable settable{output.canSetLevel, output.canSetMute};
    // What was agreed rested on which parts the display can set, so a change there starts the
    // agreement over.
    if (settable_ && *settable_ != settable) {
        isConfirmed_ = false;
        start_.reset();
    }
    settable_ = settable;

    if (previous && *previous != *device) {
        heardDevice(*device);
    }

    if (!start_ && !isConfirmed_) {
        // Each part comes from the display where it can set it, else from the device. A display at
        // 400000 that cannot set mute and a muted device at 700000 start at 400000, muted.
        start_ = SoundVolume(output.canSetLevel ? output.volume.levelMillionths() : device->levelMillionths(),
                             output.canSetMute ? output.volume.isMuted() : device->isMuted());
        if (*start_ != output.volume) {
            wanted_ = start_;
        }
    }

    // While disconnected, a wanted volume stays in place and goes out on the first connected
    // observation.
    if (isConnected) {
        if (wanted_) {
            actions.send = pacing_.choose(*wanted_, now);
            wanted_.reset();
        } else {
            actions.send = pacing_.sendDue(now);
        }
    }

    // Once nothing waits and the hold has passed, the display's reports lead again. This runs
    // before deviceWrite, which can then correct the device in the same observation.
    if (pacing_.chosen() && !pacing_.hasWaiting() &&
        (!pacing_.chosenAt() || now >= *pacing_.chosenAt() + AdjustmentPacing<SoundVolume>::echoHold)) {
        pacing_ = {};
    }

    actions.write = deviceWrite(output, *device);
    return actions;
}

void SoundVolumeFollower::heardDevice(const SoundVolume& device) {
    std::size_t echo = 0;
    while (echo < echoes_.size() && !echoes_[echo].matches(device)) {
        ++echo;
    }
    if (echo < echoes_.size()) {
        // The device reporting a write of ours, and every older one with it.
        echoes_.erase(echoes_.begin(), echoes_.begin() + static_cast<std::ptrdiff_t>(echo) + 1);
        return;
    }
    // Forgetting the last write lets the same volume be written again if the device moved away
    // from it.
    echoes_.clear();
    written_.reset();
    if (isConfirmed_) {
        wanted_ = device;
    }
}

std::optional<SoundVolume> SoundVolumeFollower::deviceWrite(const DisplayOutputVolume& output, const SoundVolume& device) {
    const SoundVolume base = start_.value_or(output.volume);
    if (isConfirmed_) {
        // Writing now would put the display's older volume over the change still being sent to it.
        if (pacing_.chosen() || wanted_ || device.matches(base)) {
            return std::nullopt;
        }
    } else if (device.matches(base)) {
        isConfirmed_ = true;
        start_.reset();
        return std::nullopt;
    }
    if (written_ == base) {
        return std::nullopt; // already on its way
    }
    written_ = base;
    echoes_.push_back(base);
    while (echoes_.size() > echoLimit) {
        echoes_.pop_front();
    }
    return base;
}

// Only the newest echo goes, since no report of that write will come; clearing the written volume
// lets the next observation try again.
void SoundVolumeFollower::writeFailed() noexcept {
    if (!echoes_.empty()) {
        echoes_.pop_back();
    }
    written_.reset();
}

std::optional<MonotonicInstant> SoundVolumeFollower::nextWake() const noexcept {
    if (!pacing_.chosen()) {
        return std::nullopt;
    }
    // A waiting send comes before the end of the echo hold.
    if (const auto slot = pacing_.nextSendSlot()) {
        return slot;
    }
    return pacing_.chosenAt() ? std::optional(*pacing_.chosenAt() + AdjustmentPacing<SoundVolume>::echoHold)
                              : std::nullopt;
}

} // namespace ov
