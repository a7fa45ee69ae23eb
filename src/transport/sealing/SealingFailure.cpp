/*
 * Translates one sealing failure for its different readers: a wire error for the channel, a
 * connection failure for the session, and text. Each form is worked out from the stored case, and
 * the length counts for `recordTooLarge` alone.
 */
#include "transport/sealing/SealingFailure.h"

#include "transport/channel/TransportLimits.h"
#include "wire/framing/SealedRecord.h"

#include <algorithm>

namespace ov {

wire::WireError SealingFailure::wireError() const {
    switch (which_) {
    case Case::recordTooLarge:
        // Raised to 0 before the cast, since -1 would wrap to the largest unsigned value.
        return wire::WireError::recordTooLarge(static_cast<std::uint64_t>(std::max<std::int64_t>(length_, 0)),
                                               static_cast<std::uint64_t>(TransportLimits::sealedRecordLength));
    case Case::truncatedRecord:
        return wire::WireError::truncated(static_cast<std::int64_t>(wire::SealedRecord::overhead), 0);
    default:
        return wire::WireError::recordRejected();
    }
}

ConnectionFailure SealingFailure::connectionFailure() const noexcept {
    return which_ == Case::identityChanged ? ConnectionFailure::Kind::identityChanged
                                           : ConnectionFailure::Kind::encryptionFailed;
}

std::string SealingFailure::description() const {
    std::string text(toToken(which_));
    if (which_ == Case::recordTooLarge) {
        // Prints the length as it was given, so -1 reads `recordTooLarge(-1)` here while
        // `wireError` reports 0.
        text += "(" + std::to_string(length_) + ")";
    }
    return text;
}

} // namespace ov
