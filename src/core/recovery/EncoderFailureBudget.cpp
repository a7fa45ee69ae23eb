/*
 * Turns repeated capture and encoder failures into retry delays or an action: keep encoding,
 * recreate the session or end it. The caller must report a completed recreation through
 * sessionRecreated; until then the failure count stays at its limit and each further failure asks
 * for recreation again.
 */
#include "core/recovery/EncoderFailureBudget.h"

#include "core/time/Saturating.h"

#include <algorithm>

namespace ov {

TimeSpan CaptureRetry::failed() noexcept {
    failures = addingSaturating(failures, std::int64_t{1});
    // The first failure uses index 0, and the fourth and later ones stay at index 3.
    const auto index = static_cast<std::size_t>(std::min<std::int64_t>(failures, 4) - 1);
    return delays[index];
}

EncoderFailureAction EncoderFailureBudget::countFailure() noexcept {
    consecutiveFailures_ = addingSaturating(consecutiveFailures_, std::int64_t{1});
    if (consecutiveFailures_ < consecutiveFailureLimit) {
        return {EncoderFailureAction::KeepEncoding{}};
    }
    if (sessionRecreations_ < sessionRecreationLimit) {
        return {EncoderFailureAction::RecreateSession{}};
    }
    return {EncoderFailureAction::EndSession{SessionEndCause::encoderFailed}};
}

EncoderFailureDecision EncoderFailureBudget::recordFailure(const EncoderFailure& failure, MonotonicInstant now) {
    auto log = log_.record(failure, now);
    return EncoderFailureDecision{countFailure(), std::move(log)};
}

void EncoderFailureBudget::sessionRecreated() noexcept {
    sessionRecreations_ = addingSaturating(sessionRecreations_, std::int64_t{1});
    consecutiveFailures_ = 0;
}

} // namespace ov
