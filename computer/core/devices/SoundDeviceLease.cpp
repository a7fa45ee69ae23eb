/*
 * Remembers the last list it handed out and when, and answers each write by comparing against that
 * pair, while nextRenewal tells the caller when an unchanged list falls due.
 */
#include "computer/core/devices/SoundDeviceLease.h"

#include "core/common/HashCombine.h"

namespace ov {

std::optional<std::vector<SoundDeviceRequest>> SoundDeviceLease::write(const std::vector<SoundDeviceRequest>& requests,
                                                                       MonotonicInstant at) {
    // The comparison is by order too, so the same devices in another order count as a change.
    if (written_ && *written_ == requests && (requests.empty() || !writtenAt_ || at < *writtenAt_ + renewal)) {
        return std::nullopt;
    }
    written_ = requests;
    writtenAt_ = at;
    return requests;
}

std::optional<MonotonicInstant> SoundDeviceLease::nextRenewal() const noexcept {
    if (written_ && !written_->empty() && writtenAt_) {
        return *writtenAt_ + renewal;
    }
    return std::nullopt;
}

void SoundDeviceLease::forget() noexcept {
    written_.reset();
    writtenAt_.reset();
}

std::size_t SoundDeviceLease::hash() const noexcept {
    std::size_t seed = 0;
    // Hashes a lease that has written nothing differently from one that wrote an empty list.
    hashInto(seed, written_.has_value());
    if (written_) {
        hashRange(seed, *written_);
    }
    hashInto(seed, writtenAt_);
    return seed;
}

} // namespace ov
