/*
 * Decides which frames may enter an encoding session and holds each under a token until a claim
 * takes it out. Admission copies the settings, target, lifetime and epoch of that moment into the
 * pending entry, so a claimed frame can be answered without looking at what was prepared since.
 * The claimed frame then goes back to the record functions, which compare its session serial with
 * the installed one, and to the verdict, which compares its lifetime and epoch with the current
 * ones. Nothing here locks or waits.
 */
#include "video/encoder/EncoderGate.h"

#include <algorithm>
#include <limits>

namespace ov::video {

EncodeAdmission EncoderGate::admit(const CapturedFrame& frame, const EncodeRequest& request, const PixelBuffer* surface,
                                   MonotonicInstant at) {
    using Case = EncodeDropReason::Case;
    // Must come first: the size check below dereferences settings_ without testing it.
    if (!settings_ || !target_ || isSpent_) {
        return {EncodeDropReason::of(Case::notPrepared)};
    }
    if (surface == nullptr) {
        return {EncodeDropReason::of(Case::surfaceUnavailable)};
    }
    if (surface->size() != settings_->sourceRaster) {
        return {EncodeDropReason::of(Case::sizeMismatch)};
    }
    if (surface->layout() != PixelLayout::nv12VideoRange || surface->planeCount() < 2) {
        return {EncodeDropReason::of(Case::unsupportedPixelFormat)};
    }
    // With eight frames pending the ninth is refused, which keeps the vector within the capacity
    // reserved by the constructor.
    if (pending_.size() >= pendingFrameLimit) {
        return {EncodeDropReason::of(Case::droppedByRateControl)};
    }
    // After a wrap a token may still belong to a pending frame; it is skipped, never reused.
    auto token = nextToken_;
    // If token 5 is still pending when nextToken_ is 5, the frame gets 6 and nextToken_ becomes 7.
    // The search ends because fewer than eight tokens can be taken here.
    while (find(token) != pending_.end()) {
        token = token == std::numeric_limits<std::uint64_t>::max() ? 1 : token + 1;
    }
    nextToken_ = token == std::numeric_limits<std::uint64_t>::max() ? 1 : token + 1;
    pending_.emplace_back(token, PendingFrame{frame.sequence, frame.generation, request, frame.carriesColourSpace,
                                              *settings_, *target_, lifetime_, epoch_, at, 0});
    return {EncodeAdmission::Accepted{token}};
}

// Pending frames stay in place: the raised epoch turns their answers into drops, while a changed
// lifetime would silence them. The installed serial also stays until install replaces it.
std::uint64_t EncoderGate::beginEpoch(CompressionSettings settings, DeliveryTarget target) {
    settings_ = std::move(settings);
    target_ = std::move(target);
    isSpent_ = false;
    ++epoch_;
    budget_ = EncoderFailureBudget{};
    return takeSerial();
}

std::uint64_t EncoderGate::takeSerial() noexcept {
    const auto serial = nextSerial_;
    // Wraps to 1 because serial 0 stands for no session.
    nextSerial_ = serial == std::numeric_limits<std::uint64_t>::max() ? 1 : serial + 1;
    return serial;
}

// The epoch, serial and budget stay as they are, so frames already pending are still delivered,
// with the settings copied at their admission.
void EncoderGate::retune(CompressionSettings settings, DeliveryTarget target) {
    settings_ = std::move(settings);
    target_ = std::move(target);
}

void EncoderGate::abandon(std::uint64_t serial) {
    // Serial 4 leaves nextSerial_ at 5, so abandoning 4 clears the preparation. Once someone has
    // taken 5, nextSerial_ is 6 and the newer preparation is kept.
    const auto following = serial == std::numeric_limits<std::uint64_t>::max() ? 1 : serial + 1;
    if (nextSerial_ == following) {
        settings_.reset();
        target_.reset();
    }
}

void EncoderGate::spend() noexcept {
    isSpent_ = true;
    // Without a live serial, late failures of the last session are no longer counted.
    currentSerial_ = 0;
}

void EncoderGate::invalidate() {
    settings_.reset();
    target_.reset();
    isSpent_ = false;
    // Clearing the pending list does not reach frames that were already claimed; the new lifetime
    // is what suppresses their answers.
    ++lifetime_;
    ++epoch_;
    pending_.clear();
}

EncoderGate::Pending::iterator EncoderGate::find(std::uint64_t token) {
    return std::find_if(pending_.begin(), pending_.end(), [token](const auto& entry) { return entry.first == token; });
}

bool EncoderGate::markSubmitted(std::uint64_t token, std::uint64_t serial) {
    const auto found = find(token);
    if (found == pending_.end()) {
        return false;
    }
    // The frame may have been claimed as overdue before this call, hence the lookup. From here on
    // claimAll finds it by its session.
    found->second.sessionSerial = serial;
    return true;
}

bool EncoderGate::canRetune(const CompressionSettings& to) const {
    return settings_ && target_ && !isSpent_ && !to.needsNewSession(*settings_);
}

std::optional<EncoderGate::LiveConfiguration> EncoderGate::liveConfiguration() const {
    if (!settings_ || !target_ || isSpent_) {
        return std::nullopt;
    }
    return LiveConfiguration{*settings_, *target_, lifetime_};
}

std::optional<PendingFrame> EncoderGate::claim(std::uint64_t token) {
    const auto found = find(token);
    if (found == pending_.end()) {
        return std::nullopt;
    }
    auto frame = std::move(found->second);
    pending_.erase(found);
    return frame;
}

std::vector<PendingFrame> EncoderGate::claimAll(std::uint64_t sessionSerial) {
    std::vector<PendingFrame> claimed;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.sessionSerial == sessionSerial) {
            claimed.push_back(std::move(it->second));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    return claimed;
}

// The limit is inclusive: a frame admitted at 3.0 s is taken at exactly 4.0 s, the instant
// armOverdueCheck answers for it.
std::vector<PendingFrame> EncoderGate::claimOverdue(MonotonicInstant at) {
    // Cleared even when nothing is overdue, so that the caller can arm a check for the frames that
    // remain.
    isOverdueCheckScheduled_ = false;
    std::vector<PendingFrame> claimed;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.admittedAt + answerDeadline <= at) {
            claimed.push_back(std::move(it->second));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    return claimed;
}

std::optional<MonotonicInstant> EncoderGate::armOverdueCheck() {
    if (isOverdueCheckScheduled_ || pending_.empty()) {
        return std::nullopt;
    }
    isOverdueCheckScheduled_ = true;
    // Entries are in order of admission calls, but their times come from the callers, so the
    // earliest is searched for.
    const auto earliest = std::min_element(pending_.begin(), pending_.end(), [](const auto& a, const auto& b) {
        return a.second.admittedAt < b.second.admittedAt;
    });
    return earliest->second.admittedAt + answerDeadline;
}

void EncoderGate::apply(const EncoderFailureAction& action) noexcept {
    if (std::holds_alternative<EncoderFailureAction::RecreateSession>(action.value)) {
        budget_.sessionRecreated();
        // Failures still arriving from the old session are ignored until install names its
        // replacement.
        currentSerial_ = 0;
    } else if (std::holds_alternative<EncoderFailureAction::EndSession>(action.value)) {
        isSpent_ = true;
        currentSerial_ = 0;
    }
}

std::optional<GateFailureOutcome> EncoderGate::recordFailure(const PendingFrame& frame, const EncoderFailure& failure,
                                                             bool sessionIsHung, MonotonicInstant now) {
    // The test for 0 is needed because a frame that was never submitted also carries serial 0 and
    // would match an empty gate.
    if (frame.sessionSerial != currentSerial_ || currentSerial_ == 0 || isSpent_) {
        return std::nullopt;
    }
    auto decision = budget_.recordFailure(failure, now);
    // The failure is recorded first so that it still gets its log decision; a hung session then
    // overrides only the action.
    if (sessionIsHung) {
        // Read before apply, which reports a new recreation to the budget.
        decision.action = budget_.sessionRecreations() >= EncoderFailureBudget::sessionRecreationLimit
                              ? EncoderFailureAction{EncoderFailureAction::EndSession{SessionEndCause::encoderFailed}}
                              : EncoderFailureAction{EncoderFailureAction::RecreateSession{}};
    }
    apply(decision.action);
    return GateFailureOutcome{decision.action, std::move(decision.log)};
}

std::optional<GateFailureOutcome> EncoderGate::recordDroppedFrame(const PendingFrame& frame) {
    if (frame.sessionSerial != currentSerial_ || currentSerial_ == 0 || isSpent_) {
        return std::nullopt;
    }
    const auto action = budget_.recordDroppedFrame();
    apply(action);
    return GateFailureOutcome{action, std::nullopt};
}

// A late success of a replaced session must not end the failure run of the live one.
void EncoderGate::recordSuccess(const PendingFrame& frame) noexcept {
    if (frame.sessionSerial == currentSerial_ && currentSerial_ != 0) {
        budget_.recordSuccess();
    }
}

DeliveryVerdict EncoderGate::verdict(const PendingFrame& frame) const noexcept {
    // Tested first because invalidate raises both counters; the other order would deliver drops
    // that should be suppressed.
    if (frame.lifetime != lifetime_) {
        return DeliveryVerdict::suppress;
    }
    if (frame.epoch != epoch_) {
        return DeliveryVerdict::deliverAsDrop;
    }
    return DeliveryVerdict::deliver;
}

} // namespace ov::video
