/*
 * Decides which encoder preferences are unavailable, and moves the encoded raster along four sizes
 * to match how the encoder copes. A ladder's state belongs to one budget, the level's raster rule
 * plus the desktop mode, and the mutating calls that take a level or stream profile adopt the
 * current budget first, dropping state from another. `observe` takes one closed statistics window
 * at a time and steps by load, while `limit` and `encoderFailed` push the rung down and pin it
 * there. `raster` then turns a rung into a pixel size.
 */
#include "computer/core/stream/EncoderRasterLadder.h"

#include "core/time/Saturating.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ov {

// Without peer capabilities only facts about this computer and session restrict anything, because
// the display is then presumed to decode compressed video. No branch restricts the same preference
// twice, which matters because `emplace` would keep the first reason and drop the second.
std::map<EncoderPreference, EncoderRestriction> EncoderAvailabilityPolicy::restrictions(
    const EncoderAvailabilityFacts& facts) {
    using Kind = EncoderRestriction::Kind;
    std::map<EncoderPreference, EncoderRestriction> result;
    const auto restrict = [&](EncoderPreference preference, Kind kind) {
        result.emplace(preference, EncoderRestriction::of(kind));
    };
    if (facts.lossless) {
        result.emplace(EncoderPreference::lossless, EncoderRestriction::lossless(*facts.lossless));
    }
    const PeerCapabilities* capabilities = facts.capabilities ? &*facts.capabilities : nullptr;
    const bool decodesCompressed = !capabilities || capabilities->decodesCompressedVideo();
    // A failure in this session takes precedence over missing hardware, so it is the reason given
    // when both hold.
    const auto hevcBySelf = [&] {
        if (facts.hevcFailedInSession) {
            restrict(EncoderPreference::hevc, Kind::failedInSession);
        } else if (facts.computerCannotEncodeHEVC) {
            restrict(EncoderPreference::hevc, Kind::computerLacksHardwareHEVC);
        }
    };
    if (!capabilities) {
        hevcBySelf();
    } else if (!capabilities->decodesCompressedVideo()) {
        restrict(EncoderPreference::hevc, Kind::displayCannotDecodeVideo);
    } else if (capabilities->decodesHEVCInHardware()) {
        hevcBySelf();
    } else {
        restrict(EncoderPreference::hevc, Kind::displayLacksHardwareHEVC);
    }

    // Dereferences both `capabilities` and its `bc7` offer, so call it only where both are known
    // to be present.
    const auto bc7WithOffer = [&] {
        if (!capabilities->bc7->isUsable()) {
            restrict(EncoderPreference::bc7, Kind::bc7NotOffered);
        } else if (facts.computerCannotRunBC7) {
            restrict(EncoderPreference::bc7, Kind::bc7ComputerTooSlow);
        }
    };
    if (decodesCompressed) {
        if (facts.h264FailedInSession) {
            restrict(EncoderPreference::h264, Kind::failedInSession);
        }
        if (facts.disablesBC7) {
            restrict(EncoderPreference::bc7, Kind::bc7NotOffered);
        } else if (!capabilities) {
            if (facts.computerCannotRunBC7) {
                restrict(EncoderPreference::bc7, Kind::bc7ComputerTooSlow);
            }
        } else if (!capabilities->bc7) {
            restrict(EncoderPreference::bc7, Kind::bc7NotOffered);
        } else {
            bc7WithOffer();
        }
    } else {
        // `capabilities` cannot be null here, since a missing value makes `decodesCompressed`
        // true. BC7 may remain available on a display that decodes neither H.264 nor HEVC.
        restrict(EncoderPreference::h264, Kind::displayCannotDecodeVideo);
        if (!capabilities->bc7 || facts.disablesBC7) {
            restrict(EncoderPreference::bc7, Kind::bc7NotOffered);
        } else {
            bc7WithOffer();
        }
    }
    return result;
}

namespace {

struct Share {
    std::int64_t numerator;
    std::int64_t denominator;
};
constexpr std::array<Share, 4> rungShares{Share{1, 1}, Share{3, 4}, Share{5, 8}, Share{1, 2}};

// Multiplies before dividing to lose as little as possible: 1080 at 5/8 gives 5400 / 8 = 675.
std::int64_t scaled(std::int64_t side, Share share) noexcept {
    // The product cannot overflow for any real raster; a side beyond that is scaled without it.
    std::int64_t product = 0;
    if (__builtin_mul_overflow(side, share.numerator, &product)) {
        return side / share.denominator * share.numerator;
    }
    return product / share.denominator;
}

} // namespace

// An out-of-range rung is clamped to 0 to 3. The floor is compared by pixel count, not side by
// side, and replaces the fitted size at any rung, including 0, when it has more pixels.
PixelSize EncoderRasterLadder::raster(PixelSize full, std::int64_t rung, PixelSize floor) noexcept {
    const Share share = rungShares[static_cast<std::size_t>(std::clamp<std::int64_t>(rung, 0, 3))];
    const PixelSize target{scaled(full.width, share), scaled(full.height, share)};
    const PixelSize fitted = StreamRasterFit::fit(full, target);
    return floor.pixelCount() > fitted.pixelCount() ? floor : fitted;
}

// Levels with equal raster rules, or with no table entry at all, give equal budgets on the same
// desktop, so switching between them keeps the ladder's state.
EncoderRasterLadder::Budget EncoderRasterLadder::budgetOf(QualityLevel level, const VirtualDisplayMode& desktop) noexcept {
    const auto entry = CompressedLevelTable::entry(level);
    return Budget{entry ? std::optional(entry->raster) : std::nullopt, desktop};
}

// A changed budget clears everything, including failure limits and a change not yet taken. The
// first call also ends up here, as an empty `budget_` equals no budget.
void EncoderRasterLadder::adopt(QualityLevel level, const VirtualDisplayMode& desktop) noexcept {
    const Budget budget = budgetOf(level, desktop);
    if (budget_ == budget) {
        return;
    }
    *this = EncoderRasterLadder{};
    budget_ = budget;
}

// Being const, this cannot adopt a new budget, so it answers the full raster for one the ladder
// has not seen. Without smooth motion only failures and limits count, not steps taken for load.
std::int64_t EncoderRasterLadder::rung(QualityLevel level, const VirtualDisplayMode& desktop,
                                       bool keepsMotionSmooth) const noexcept {
    if (!budget_ || !(*budget_ == budgetOf(level, desktop))) {
        return 0;
    }
    return keepsMotionSmooth ? rung_ : encoderRung_;
}

EncoderRasterLadder::Step EncoderRasterLadder::stepDown(const Change& evidence) noexcept {
    // Falling back right after a step up shows the larger raster was too much, so the rung
    // returned to becomes the limit. After going from 2 up to 1, an overload sets the limit to 2
    // and the rung to 2, and `observe` then refuses to step up again.
    if (lastStepWasUp_) {
        highestAllowedRung_ = addingSaturating(rung_, std::int64_t{1});
    }
    rung_ = addingSaturating(rung_, std::int64_t{1});
    overloadedInARow_ = roomyInARow_ = 0;
    lastStepWasUp_ = false;
    unlogged_ = evidence;
    unlogged_->step = Step::down;
    return Step::down;
}

EncoderRasterLadder::Step EncoderRasterLadder::stepUp(const Change& evidence) noexcept {
    rung_ = subtractingSaturating(rung_, std::int64_t{1});
    lastStepWasUp_ = true;
    overloadedInARow_ = roomyInARow_ = 0;
    unlogged_ = evidence;
    unlogged_->step = Step::up;
    return Step::up;
}

std::optional<EncoderRasterLadder::Step> EncoderRasterLadder::observe(const ComputerStatistics& statistics,
                                                                      const StreamProfile& streaming,
                                                                      const VirtualDisplayMode& desktop,
                                                                      bool held) noexcept {
    // Runs before the early returns, so even an idle window moves the ladder to the current
    // budget.
    adopt(streaming.level, desktop);
    if (held) {
        hold();
    }
    const CompressedEncoding* encoding = streaming.encoding.compressedEncoding();
    if (!encoding || statistics.isIdle || !statistics.encode) {
        return std::nullopt;
    }
    const std::int64_t rate = encoding->frameRateLimit.framesPerSecond();
    if (rate <= 0) {
        return std::nullopt;
    }
    // A rate above one billion would truncate to a zero interval, which is rejected below before
    // anything divides by it.
    const TimeSpan frameInterval(rate > 1'000'000'000 ? 0 : 1'000'000'000 / rate);
    if (frameInterval <= TimeSpan::zero) {
        return std::nullopt;
    }
    const std::int64_t frames = addingSaturating(statistics.framesSent, statistics.encoderBusySkips);
    // Judges only windows in which the encoder was offered at least about half the frames the rate
    // allows. At 50 frames a second a 10 s window allows 500, so 200 is skipped and 300 is judged.
    // A skipped window leaves both runs as they were.
    if (static_cast<double>(frames) < statistics.period.seconds() / frameInterval.seconds() * busyWindowShare) {
        return std::nullopt;
    }
    // With two encodes overlapping, each may take two intervals: a 30 ms median at a 20 ms
    // interval is a load of 0.75 rather than 1.5.
    const std::int64_t inFlight =
        encoding->codec == CompressedCodec::hevc && encoding->usesLowLatencyRateControl ? 2 : 1;
    const double load = statistics.encode->median.seconds() / static_cast<double>(inFlight) / frameInterval.seconds();
    // Rung 3 is the last, and a raster no wider than the desktop is not shrunk further.
    const bool roomToShrink = rung_ <= 2 && desktop.size.width < streaming.raster.width;
    const Change evidence{Step::down, statistics.encode->median, inFlight, frameInterval};

    // A collapsed encoder steps down at once, even while held, without waiting for a second
    // overloaded window.
    if (load > collapsedShare && roomToShrink) {
        return stepDown(evidence);
    }
    if (held) {
        return std::nullopt;
    }
    if (load > overloadedShare) {
        overloadedInARow_ = addingSaturating(overloadedInARow_, std::int64_t{1});
        roomyInARow_ = 0;
        if (roomToShrink && overloadedInARow_ >= overloadedWindows) {
            return stepDown(evidence);
        }
    } else if (load < roomyShare) {
        overloadedInARow_ = 0;
        roomyInARow_ = addingSaturating(roomyInARow_, std::int64_t{1});
        // The limit must lie strictly below the current rung number, so a step up never goes past
        // it.
        if (roomyInARow_ >= roomyWindows && highestAllowedRung_ < rung_) {
            return stepUp(evidence);
        }
    } else {
        // A load between the two thresholds, or exactly on one, breaks both runs.
        overloadedInARow_ = roomyInARow_ = 0;
    }
    return std::nullopt;
}

// Uses maxima, so a limit can shrink the raster but never enlarge it. The codec is recorded even
// when no rung moves, and no change is queued for `takeChange`.
void EncoderRasterLadder::limit(std::int64_t rung, QualityLevel level, const VirtualDisplayMode& desktop,
                                CompressedCodec codec) noexcept {
    adopt(level, desktop);
    rung_ = std::max(rung_, rung);
    encoderRung_ = std::max(encoderRung_, rung);
    highestAllowedRung_ = std::max(highestAllowedRung_, rung);
    limitedBy_ = codec;
    hold();
}

// Answers whether a smaller raster is left to try; on false only the budget may have changed. The
// next rung counts from the one in use: with `rung_` 2 and `encoderRung_` 0, smooth motion moves
// both to 3, while otherwise `encoderRung_` becomes 1 and `rung_` stays 2.
bool EncoderRasterLadder::encoderFailed(const StreamProfile& streaming, const VirtualDisplayMode& desktop,
                                        CompressedCodec preferring, bool keepsMotionSmooth) noexcept {
    adopt(streaming.level, desktop);
    const std::int64_t current = keepsMotionSmooth ? rung_ : encoderRung_;
    if (!streaming.encoding.compressedEncoding() || current >= 3 || desktop.size.width >= streaming.raster.width) {
        return false;
    }
    const std::int64_t next = current + 1;
    rung_ = std::max(rung_, next);
    encoderRung_ = std::max(encoderRung_, next);
    highestAllowedRung_ = std::max(highestAllowedRung_, next);
    limitedBy_ = preferring;
    hold();
    return true;
}

// Limits learned from one codec say nothing about another, so they go with the rest of the state.
// Without a recorded codec, steps taken for load survive the switch.
void EncoderRasterLadder::follow(CompressedCodec codec) noexcept {
    if (limitedBy_ && *limitedBy_ != codec) {
        *this = EncoderRasterLadder{};
    }
}

// Forgets what load did and returns to the rung that failures and limits require. The budget and
// the limiting codec stay.
void EncoderRasterLadder::settle() noexcept {
    rung_ = encoderRung_;
    highestAllowedRung_ = encoderRung_;
    hold();
    lastStepWasUp_ = false;
    unlogged_.reset();
}

} // namespace ov
