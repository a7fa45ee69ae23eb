#include "computer/core/stream/LockScreenCapture.h"

namespace ov {

namespace {

template <class Alternative, class Variant>
bool holds(const Variant& phase) noexcept {
    return std::holds_alternative<Alternative>(phase);
}

} // namespace

LockScreenDecision LockScreenCapture::startSecureScreen(bool tellsLock, MonotonicInstant now) {
    phase_ = StartingSecureScreen{std::nullopt, now + secureScreenFrameWait};
    return LockScreenDecision::captureSecureScreen(tellsLock, secureScreenFrameWait);
}

LockScreenDecision LockScreenCapture::review(const LockScreenFacts& facts, std::int64_t picturesCaptured,
                                             bool lockIsTold, MonotonicInstant now) {
    bool eligibleNow = false;
    bool justWoke = false;
    bool reviewSoon = false;
    if (!facts.areDisplaysAwake) {
        wereDisplaysAwake_ = false;
        reviewSoon = facts.isLocked && !facts.isWithheld && facts.isEligible && screensWokeAt_ &&
                     now < *screensWokeAt_ + screensWakeSettle;
    } else if (facts.isSystemAsleep && !screensWokeAt_) {
        wereDisplaysAwake_ = false;
    } else {
        justWoke = !wereDisplaysAwake_;
        wereDisplaysAwake_ = true;
        eligibleNow = facts.isEligible;
    }

    const Phase previous = phase_;
    const bool showingDesktop = holds<WatchingDesktopCapture>(previous) || holds<ShowingDesktopCapture>(previous);
    if (!facts.isLocked) {
        phase_ = Unlocked{};
        if (showingDesktop) {
            return facts.hidesDesktop ? LockScreenDecision::tellLock(false) : LockScreenDecision::none();
        }
        if (holds<StartingSecureScreen>(previous)) {
            return LockScreenDecision::endSecureScreen(false);
        }
        if (holds<ShowingSecureScreen>(previous)) {
            return LockScreenDecision::endSecureScreen(facts.hidesDesktop);
        }
        return LockScreenDecision::none();
    }
    if (facts.isWithheld) {
        phase_ = Tile{true};
        if (showingDesktop) {
            return LockScreenDecision::tellLock(false);
        }
        if (holds<StartingSecureScreen>(previous)) {
            return LockScreenDecision::endSecureScreen(false);
        }
        if (holds<ShowingSecureScreen>(previous)) {
            return LockScreenDecision::endSecureScreen(true);
        }
        return LockScreenDecision::none();
    }
    if (const auto* tile = std::get_if<Tile>(&phase_)) {
        if (eligibleNow && (tile->mayRetry || justWoke)) {
            return startSecureScreen(false, now);
        }
        return reviewSoon ? LockScreenDecision::reviewAgain(screensWakeReview) : LockScreenDecision::none();
    }
    if (holds<Unlocked>(phase_)) {
        if (!eligibleNow) {
            phase_ = Tile{true};
            return reviewSoon ? LockScreenDecision::reviewAgain(screensWakeReview) : LockScreenDecision::none();
        }
        if (!lockIsTold) {
            phase_ = WatchingDesktopCapture{picturesCaptured, now + desktopFrameWait};
            return LockScreenDecision::holdLock(desktopFrameWait);
        }
        return startSecureScreen(false, now);
    }
    return LockScreenDecision::none();
}

LockScreenDecision LockScreenCapture::due(std::int64_t picturesCaptured, MonotonicInstant now) {
    if (const auto* watching = std::get_if<WatchingDesktopCapture>(&phase_)) {
        if (now < watching->until) {
            return LockScreenDecision::none();
        }
        if (picturesCaptured > watching->picturesAtLock) {
            phase_ = ShowingDesktopCapture{};
            return LockScreenDecision::tellLock(true);
        }
        return startSecureScreen(true, now);
    }
    if (const auto* starting = std::get_if<StartingSecureScreen>(&phase_)) {
        if (now < starting->until) {
            return LockScreenDecision::none();
        }
        phase_ = Tile{false};
        return LockScreenDecision::endSecureScreen(false);
    }
    return LockScreenDecision::none();
}

LockScreenDecision LockScreenCapture::secureScreenRequested(std::optional<CaptureGeneration> generation) {
    auto* starting = std::get_if<StartingSecureScreen>(&phase_);
    if (!starting || starting->generation) {
        return LockScreenDecision::none();
    }
    if (!generation) {
        phase_ = Tile{false};
        return LockScreenDecision::endSecureScreen(false);
    }
    starting->generation = generation;
    return LockScreenDecision::none();
}

LockScreenDecision LockScreenCapture::captureStarted(CaptureGeneration generation) {
    const auto* starting = std::get_if<StartingSecureScreen>(&phase_);
    if (!starting || starting->generation != generation) {
        return LockScreenDecision::none();
    }
    phase_ = ShowingSecureScreen{generation};
    return LockScreenDecision::announceSecureScreen(generation);
}

std::optional<LockScreenDecision> LockScreenCapture::captureStopped(CaptureInterruption interruption,
                                                                    CaptureGeneration generation, MonotonicInstant now) {
    if (const auto* starting = std::get_if<StartingSecureScreen>(&phase_)) {
        if (starting->generation == generation) {
            phase_ = Tile{false};
            return LockScreenDecision::endSecureScreen(false);
        }
        return std::nullopt;
    }
    if (holds<ShowingDesktopCapture>(phase_)) {
        if (interruption == CaptureInterruption::stoppedByUserThroughSystem) {
            return std::nullopt;
        }
        return startSecureScreen(true, now);
    }
    if (const auto* showing = std::get_if<ShowingSecureScreen>(&phase_)) {
        if (showing->generation == generation) {
            phase_ = Tile{false};
            return LockScreenDecision::endSecureScreen(true);
        }
    }
    return std::nullopt;
}

LockScreenDecision LockScreenCapture::displayRemoved() {
    if (holds<Unlocked>(phase_)) {
        return LockScreenDecision::none();
    }
    LockScreenDecision decision = LockScreenDecision::none();
    if (holds<WatchingDesktopCapture>(phase_) || holds<ShowingDesktopCapture>(phase_)) {
        decision = LockScreenDecision::tellLock(false);
    } else if (holds<StartingSecureScreen>(phase_)) {
        decision = LockScreenDecision::endSecureScreen(false);
    } else if (holds<ShowingSecureScreen>(phase_)) {
        decision = LockScreenDecision::endSecureScreen(true);
    }
    phase_ = Tile{true};
    return decision;
}

LockScreenAnnouncement LockScreenCapture::announcing(CaptureGeneration generation) {
    if (holds<WatchingDesktopCapture>(phase_) || holds<Unlocked>(phase_)) {
        return LockScreenAnnouncement::desktop;
    }
    if (holds<ShowingDesktopCapture>(phase_)) {
        return LockScreenAnnouncement::lockPicture;
    }
    if (const auto* showing = std::get_if<ShowingSecureScreen>(&phase_); showing && showing->generation == generation) {
        return LockScreenAnnouncement::lockPicture;
    }
    const bool wasTile = holds<Tile>(phase_);
    phase_ = Tile{true};
    return wasTile ? LockScreenAnnouncement::desktopRetriesLockPicture : LockScreenAnnouncement::replacesLockPicture;
}

} // namespace ov
