/*
 * Meters file content through a token bucket whose rate follows the picture's health. take()
 * spends tokens and marks the current window as having moved content. beatClosed() ends that
 * window, and either learns a calm baseline, grows the allowance or backs off. wireReported() can
 * back off in mid-window and leaves a flag that the next beatClosed() reads, so one strain isn't
 * punished twice.
 */
#include "computer/core/files/FileTransferGovernor.h"

#include "core/time/Saturating.h"

#include <algorithm>
#include <cmath>

namespace ov {
namespace {

double bytesPerSecond(BitRate rate) noexcept { return static_cast<double>(rate.bitsPerSecond()) * 0.125; }

} // namespace

// Reads the parameter, not budget_, because allowance_ is declared first and is therefore
// initialized before it.
FileTransferGovernor::FileTransferGovernor(const FileTransferBudget& budget) noexcept
    : allowance_(std::min(FileTransferLimits::start, budget.ceiling(0))), budget_(budget) {}

void FileTransferGovernor::update(const FileTransferBudget& budget) noexcept {
    budget_ = budget;
    allowance_ = std::min(allowance_, budget_.ceiling(rawFrames_));
}

// Applies the same gates as take() but charges nothing; a timed pause is over at exactly its end
// instant.
bool FileTransferGovernor::allowsContent(MonotonicInstant now, bool prioritized) const noexcept {
    if (!holds_.empty()) {
        return false;
    }
    if (prioritized) {
        return true;
    }
    return pausedWindows_ == 0 && (!pausedUntil_ || *pausedUntil_ <= now);
}

std::optional<TimeSpan> FileTransferGovernor::take(std::int64_t bytes, MonotonicInstant now, bool prioritized) noexcept {
    if (!holds_.empty()) {
        return std::nullopt;
    }
    if (prioritized) {
        movedInWindow_ = true;
        movedSinceReport_ = true;
        return TimeSpan::zero;
    }
    if (pausedWindows_ > 0 || (pausedUntil_ && *pausedUntil_ > now)) {
        return std::nullopt;
    }
    const double rate = bytesPerSecond(allowance_);
    const TimeSpan depthSpan = budget_.isRaw() ? FileTransferLimits::bucketDepthBesideRaw : FileTransferLimits::bucketDepth;
    // The bucket holds at least one upload chunk: at 8 Mbit/s, 100 ms is only 100,000 bytes, so
    // the depth becomes 262,144.
    const double depth =
        std::max(std::trunc(rate * depthSpan.seconds()), static_cast<double>(FileTransferLimits::uploadChunk));
    if (!refilledAt_) {
        tokens_ = depth;
    } else {
        const double elapsed = std::max((now - *refilledAt_).seconds(), 0.0);
        tokens_ = std::min(tokens_ + elapsed * rate, depth);
    }
    refilledAt_ = now;
    // A request larger than the bucket needs only a full bucket but is charged whole, so tokens_
    // can go negative. At 32 Mbit/s the depth is 400,000 bytes; a 1,048,576-byte read leaves
    // -648,576, and the next such read waits about 262 ms.
    const double need = std::min(static_cast<double>(bytes), depth);
    if (tokens_ >= need) {
        tokens_ -= static_cast<double>(bytes);
        movedInWindow_ = true;
        movedSinceReport_ = true;
        return TimeSpan::zero;
    }
    waitedInWindow_ = true;
    return TimeSpan::seconds((need - tokens_) / std::max(rate, 1.0));
}

// One read window's worth of whole reads: 1 Gbit/s moves 6,250,000 bytes in 50 ms, which is 5
// reads.
std::int64_t FileTransferGovernor::readsInFlight() const noexcept {
    const double reads = std::trunc(bytesPerSecond(allowance_) * FileTransferLimits::readWindow.seconds() /
                                    static_cast<double>(FileTransferLimits::readLength));
    if (reads < 2) {
        return 1;
    }
    return reads >= static_cast<double>(FileTransferLimits::maximumReadsInFlight)
               ? FileTransferLimits::maximumReadsInFlight
               : static_cast<std::int64_t>(reads);
}

void FileTransferGovernor::backOff() noexcept {
    allowance_ = std::max(BitRate(allowance_.bitsPerSecond() / 2), FileTransferLimits::floor);
    // Drops saved credit but keeps debt, so no burst follows at the old rate.
    tokens_ = std::min(tokens_, 0.0);
}

std::optional<FileTransferPressure> FileTransferGovernor::beatClosed(const FileBeatFigures& figures,
                                                                     MonotonicInstant now) noexcept {
    // Content from the previous window still counts, so a beat right after a transfer can't become
    // the calm baseline. The flags are copied before the resets below clear them.
    const bool moved = movedInWindow_ || movedInPreviousWindow_;
    const bool movedNow = movedInWindow_;
    const bool backedOff = backedOffInWindow_;

    movedInPreviousWindow_ = movedInWindow_;
    movedInWindow_ = false;
    backedOffInWindow_ = false;
    waitedInPreviousWindow_ = waitedInWindow_;
    waitedInWindow_ = false;
    // Counts down before any new pause is set, so a pause of 1 set further down covers the whole
    // next window.
    pausedWindows_ = std::max<std::int64_t>(pausedWindows_ - 1, 0);
    rawFrames_ = figures.framesAdmitted;
    allowance_ = std::min(allowance_, ceiling());

    if (!moved) {
        // Calm beats teach the governor what the picture looks like without file content.
        baseline_ = figures;
        pressuredPreviousWindow_ = false;
        return std::nullopt;
    }
    const auto pressure = figures.pressure(baseline_);
    if (backedOff) {
        // The wire-delay back-off already counts this window as pressured.
        if (!pressuredPreviousWindow_) {
            // The first such window returns nothing, since wireReported() already returned the
            // strain; a second pressured window in a row starts the timed pause.
            pressuredPreviousWindow_ = true;
            return std::nullopt;
        }
        pausedUntil_ = now + FileTransferLimits::pressureStreakPause;
        return pressure.value_or(FileTransferPressure::wireDelay);
    }
    if (!pressure) {
        pressuredPreviousWindow_ = false;
        // Grows only if content moved in this very window, by half plus a step: 32 Mbit/s becomes
        // 56, capped by the ceiling.
        if (movedNow) {
            const std::int64_t grown =
                addingSaturating(multiplyingSaturating(allowance_.bitsPerSecond(), std::int64_t{3}) / 2,
                                 FileTransferLimits::growthStep.bitsPerSecond());
            allowance_ = std::min(BitRate(grown), ceiling());
        }
        return std::nullopt;
    }
    backOff();
    pausedWindows_ = 1;
    if (pressuredPreviousWindow_) {
        pausedUntil_ = now + FileTransferLimits::pressureStreakPause;
    }
    pressuredPreviousWindow_ = true;
    return pressure;
}

std::optional<FileTransferPressure> FileTransferGovernor::wireReported(TimeSpan percentile95) noexcept {
    const bool moved = movedSinceReport_;
    movedSinceReport_ = false;
    if (!moved) {
        // A report with no content since the last one becomes the new baseline; until one exists,
        // no delay counts as strain.
        wireBaseline_ = percentile95;
        return std::nullopt;
    }
    if (!wireBaseline_) {
        return std::nullopt;
    }
    const TimeSpan scaled(saturatingInt64(
        std::trunc(static_cast<double>(wireBaseline_->nanoseconds()) * FileTransferLimits::wireDelayFactor)));
    // The fixed margin rules for small baselines: 3 ms allows 5 ms rather than 4.5, while 10 ms
    // allows 15.
    const TimeSpan limit = std::max(scaled, *wireBaseline_ + FileTransferLimits::wireDelayMargin);
    if (percentile95 <= limit || backedOffInWindow_) {
        return std::nullopt;
    }
    backOff();
    // Two, because the close of the current window takes one off and the next window must still be
    // paused.
    pausedWindows_ = 2;
    backedOffInWindow_ = true;
    return FileTransferPressure::wireDelay;
}

} // namespace ov
