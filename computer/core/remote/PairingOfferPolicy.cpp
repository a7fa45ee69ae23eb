/*
 * A set expiresAt_ marks the offer as open, and `close` is the one way out of that state: it
 * clears the offer and keeps the cause for later arrivals. The order is open, arrive, enter, as
 * digits count only once a device is being asked. Expiry takes effect when a call passes a late
 * enough instant.
 */
#include "computer/core/remote/PairingOfferPolicy.h"

#include "core/common/StoredForm.h"
#include "core/session/RemoteLimits.h"

namespace ov {

OV_DEFINE_STORED_ENUM(PairingOfferEnd)
OV_DEFINE_STORED_ENUM(PairingArrival)

void PairingOfferPolicy::close(PairingOfferEnd cause) noexcept {
    expiresAt_.reset();
    attemptsLeft_ = 0;
    asking_.reset();
    end_ = cause;
}

bool PairingOfferPolicy::open(MonotonicInstant now, std::int64_t linkedDevices) noexcept {
    // A refusal leaves the state as it was; success replaces even an offer still open, with fresh
    // attempts and no asking device.
    if (!canOpen(linkedDevices)) {
        return false;
    }
    asking_.reset();
    expiresAt_ = now + RemoteLimits::pairingOfferLife;
    attemptsLeft_ = RemoteLimits::pairingAttempts;
    end_.reset();
    return true;
}

void PairingOfferPolicy::expire(MonotonicInstant now) noexcept {
    if (expiresAt_ && now >= *expiresAt_) {
        close(PairingOfferEnd::expired);
    }
}

void PairingOfferPolicy::finish(PairingOfferEnd cause) noexcept {
    // With no offer open, the earlier cause stays, since `arrive` still reads it.
    if (expiresAt_) {
        close(cause);
    }
}

PairingArrival PairingOfferPolicy::arrive(const InstallationID& device, bool isPaired, std::int64_t pairedDevices,
                                          MonotonicInstant now) noexcept {
    if (!expiresAt_) {
        // Any other end, and an offer never opened, reads as expired.
        return end_ == PairingOfferEnd::paired ? PairingArrival::used : PairingArrival::expired;
    }
    if (now >= *expiresAt_) {
        close(PairingOfferEnd::expired);
        return PairingArrival::expired;
    }
    if (asking_ && *asking_ != device) {
        return PairingArrival::used;
    }
    // A device already paired adds nothing to the count, so the limit does not hold it back.
    if (pairedDevices < RemoteLimits::devicesPerComputer || isPaired) {
        asking_ = device;
        return PairingArrival::ask;
    }
    return PairingArrival::deviceLimit;
}

PairingDigitsOutcome PairingOfferPolicy::enter(bool correct, MonotonicInstant now) noexcept {
    if (!expiresAt_) {
        return PairingDigitsOutcome::notAsked();
    }
    if (now >= *expiresAt_) {
        close(PairingOfferEnd::expired);
        return PairingDigitsOutcome::notAsked();
    }
    if (!asking_) {
        return PairingDigitsOutcome::notAsked();
    }
    if (correct) {
        close(PairingOfferEnd::paired);
        return PairingDigitsOutcome::paired();
    }
    // From 2 left, a wrong entry answers wrong(1), and the next closes the offer and answers
    // wrong(0).
    --attemptsLeft_;
    if (attemptsLeft_ > 0) {
        return PairingDigitsOutcome::wrong(attemptsLeft_);
    }
    close(PairingOfferEnd::attemptsSpent);
    return PairingDigitsOutcome::wrong(0);
}

void PairingOfferPolicy::leave(const InstallationID& device) noexcept {
    // The offer stays open for another device, but attempts already spent are not given back.
    if (asking_ == device) {
        asking_.reset();
    }
}

} // namespace ov
