/*
 * Carries samples from one writing thread to one rendering thread through two rings: one holds
 * frames, the other marks that tie runs of frames to stream positions. A write copies its frames,
 * then publishes a mark; rendering compares marks with its own position and turns the difference
 * into silence or skipped frames. Flushes, trims and inserts wait in atomics until the next render
 * begins, which leaves the heads to the rendering thread alone. Head and tail counts keep growing,
 * and a mask turns them into slots.
 */
#include "sound/SoundPlayoutQueue.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace ov::sound {

namespace {

std::uint64_t powerOfTwoAtLeast(std::size_t n) { return std::bit_ceil(std::max<std::uint64_t>(n, 2)); }

} // namespace

// The masks size the two vectors, so they must be declared before them in the class. A request for
// 1000 frames gives 1024 slots and mask 1023.
SoundPlayoutQueue::SoundPlayoutQueue(int channels, std::size_t capacityFrames, std::size_t capacityWrites)
    : channels_(std::max(channels, 1)),
      frameMask_(powerOfTwoAtLeast(capacityFrames) - 1),
      markMask_(powerOfTwoAtLeast(capacityWrites) - 1),
      samples_((frameMask_ + 1) * static_cast<std::size_t>(channels_)),
      marks_(markMask_ + 1) {}

std::int64_t SoundPlayoutQueue::write(std::span<const std::uint8_t> bytes, std::int64_t frames,
                                      std::int64_t at) noexcept {
    const std::size_t frameBytes = static_cast<std::size_t>(channels_) * sizeof(std::int16_t);
    // Dividing the byte count avoids the overflow that multiplying a huge frame count could bring.
    // In stereo, 10 bytes hold 2 whole frames, so asking for 3 writes nothing.
    if (frames <= 0 || bytes.size() / frameBytes < static_cast<std::uint64_t>(frames)) {
        return 0;
    }
    std::int64_t end = 0;
    if (!__builtin_add_overflow(at, frames, &end)) {
        writeEnd_ = std::max(writeEnd_, end);
    }
    const std::uint64_t tail = frameTail_.load(std::memory_order_relaxed);
    // Acquire pairs with the renderer's release of the head: slots counted as free have been read
    // out before they are overwritten.
    const std::uint64_t head = frameHead_.load(std::memory_order_acquire);
    const std::uint64_t room = (frameMask_ + 1) - (tail - head);
    const std::uint64_t markTail = markTail_.load(std::memory_order_relaxed);
    // A full mark ring refuses the write even with frame room left, since the renderer reaches
    // frames through their marks.
    if (room == 0 || markTail - markHead_.load(std::memory_order_acquire) > markMask_) {
        return 0;
    }
    const std::uint64_t count = std::min<std::uint64_t>(static_cast<std::uint64_t>(frames), room);
    const std::size_t channels = static_cast<std::size_t>(channels_);
    const std::uint64_t start = tail & frameMask_;
    // Split at the ring's end: with 8 slots, start 6 and count 5, two frames go to slots 6 and 7
    // and three to the front.
    const std::uint64_t first = std::min(count, (frameMask_ + 1) - start);
    std::memcpy(samples_.data() + start * channels, bytes.data(), first * frameBytes);
    if (first < count) {
        std::memcpy(samples_.data(), bytes.data() + first * frameBytes, (count - first) * frameBytes);
    }
    marks_[markTail & markMask_] = WriteMark{at, static_cast<std::int64_t>(count)};
    // The mark is published before the frames are counted: the renderer plays what the marks say,
    // so a renderer that saw the frames queued but not yet their mark would play silence, move its
    // timeline on and then skip those frames as late.
    markTail_.store(markTail + 1, std::memory_order_release);
    frameTail_.store(tail + count, std::memory_order_release);
    return static_cast<std::int64_t>(count);
}

void SoundPlayoutQueue::markSilence() noexcept {
    // Set at tail 100 this stores 101, which matches when the renderer runs dry at head 100.
    // Frames written later move the head past it, and the mark lapses by itself.
    silenceAt_.store(frameTail_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void SoundPlayoutQueue::flush() noexcept {
    flushFrameTail_.store(frameTail_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    flushMarkTail_.store(markTail_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    flushRequests_.fetch_add(1, std::memory_order_release);
}

void SoundPlayoutQueue::adjust(const SoundTimelineAdjustment& adjustment) noexcept {
    if (adjustment.frames <= 0) {
        return;
    }
    if (adjustment.kind == SoundTimelineAdjustment::Kind::trim) {
        // Requests add up until the next render: two trims of 100 frames are taken as one of 200,
        // yet count as two.
        pendingTrim_.fetch_add(adjustment.frames, std::memory_order_release);
        trims_.fetch_add(1, std::memory_order_relaxed);
    } else {
        pendingInsert_.fetch_add(adjustment.frames, std::memory_order_release);
        inserts_.fetch_add(1, std::memory_order_relaxed);
    }
}

void SoundPlayoutQueue::resumeAt(std::int64_t position) noexcept {
    position_ = position;
    hasPosition_ = true;
    publishedPosition_.store(position_, std::memory_order_relaxed);
    publishedHasPosition_.store(true, std::memory_order_release);
}

void SoundPlayoutQueue::dropQueued(std::uint64_t frameIndex, std::uint64_t markIndex) noexcept {
    // Frames written after the flush may have been rendered before it is seen. Moving the head
    // back would then play slots again that the writer may have refilled.
    if (frameIndex > frameHead_.load(std::memory_order_relaxed)) {
        frameHead_.store(frameIndex, std::memory_order_release);
    }
    if (markIndex > markHead_.load(std::memory_order_relaxed)) {
        markHead_.store(markIndex, std::memory_order_release);
    }
    markLeft_ = 0;
    gapLeft_ = 0;
    playedSinceDry_ = false;
}

// Loads the next mark into gapLeft_ and markLeft_. At position 500, a mark at 520 gives 20 frames
// of silence first; one at 480 with 100 frames skips 20 and leaves 80. A mark that is late as a
// whole still returns true with nothing left, and the callers' loops go on to the next.
bool SoundPlayoutQueue::nextMark() noexcept {
    const std::uint64_t head = markHead_.load(std::memory_order_relaxed);
    if (head == markTail_.load(std::memory_order_acquire)) {
        return false;
    }
    WriteMark mark = marks_[head & markMask_];
    markHead_.store(head + 1, std::memory_order_release);
    if (!hasPosition_) {
        position_ = mark.position;
        hasPosition_ = true;
    }
    if (mark.position > position_) {
        gapLeft_ = mark.position - position_;
    } else if (mark.position < position_) {
        // Frames due before what is rendering now are late: they are skipped, not played late.
        const std::int64_t late = std::min(position_ - mark.position, mark.frames);
        frameHead_.store(frameHead_.load(std::memory_order_relaxed) + static_cast<std::uint64_t>(late),
                         std::memory_order_release);
        mark.frames -= late;
    }
    markLeft_ = mark.frames;
    return true;
}

void SoundPlayoutQueue::takeCommands() noexcept {
    // A flush is handled before a trim, so a trim taken in the same call shortens what was queued
    // after the flush.
    const std::uint64_t flushes = flushRequests_.load(std::memory_order_acquire);
    if (flushes != flushesSeen_) {
        flushesSeen_ = flushes;
        dropQueued(flushFrameTail_.load(std::memory_order_relaxed), flushMarkTail_.load(std::memory_order_relaxed));
    }
    std::int64_t trim = pendingTrim_.exchange(0, std::memory_order_acquire);
    // Trimming uses up silence due before a mark, then frames: with a gap of 30 and 100 frames
    // queued, a trim of 50 removes the gap and 20 frames and moves the position on by 50.
    while (trim > 0) {
        if (markLeft_ == 0 && gapLeft_ == 0 && !nextMark()) {
            break; // nothing queued is left to trim
        }
        if (gapLeft_ > 0) {
            const std::int64_t n = std::min(gapLeft_, trim);
            gapLeft_ -= n;
            position_ += n;
            trim -= n;
            continue;
        }
        const std::int64_t n = std::min(markLeft_, trim);
        frameHead_.store(frameHead_.load(std::memory_order_relaxed) + static_cast<std::uint64_t>(n),
                         std::memory_order_release);
        markLeft_ -= n;
        position_ += n;
        trim -= n;
    }
    insertLeft_ += pendingInsert_.exchange(0, std::memory_order_acquire);
}

SoundPlayoutQueue::RenderOutcome SoundPlayoutQueue::render(std::span<std::int16_t> destination,
                                                           std::int64_t frames) noexcept {
    RenderOutcome outcome;
    const std::size_t channels = static_cast<std::size_t>(channels_);
    frames = std::min<std::int64_t>(frames, static_cast<std::int64_t>(destination.size() / channels));
    takeCommands();
    // Read after the commands ran, so flushed and trimmed frames are not reported as consumed.
    const std::uint64_t headBefore = frameHead_.load(std::memory_order_relaxed);
    std::int64_t done = 0;
    auto silence = [&](std::int64_t n) {
        std::fill_n(destination.data() + static_cast<std::size_t>(done) * channels, static_cast<std::size_t>(n) * channels,
                    std::int16_t{0});
        done += n;
    };
    while (done < frames) {
        const std::int64_t want = frames - done;
        if (insertLeft_ > 0) {
            const std::int64_t n = std::min(insertLeft_, want);
            silence(n);
            insertLeft_ -= n;
            continue;
        }
        if (markLeft_ == 0 && gapLeft_ == 0 && !nextMark()) {
            const std::uint64_t head = frameHead_.load(std::memory_order_relaxed);
            const bool silent = silenceAt_.load(std::memory_order_acquire) == head + 1;
            // One dry spell counts as one underrun, however many calls it lasts, because the flag
            // is set again when frames play.
            if (playedSinceDry_ && !silent) {
                outcome.underran = true;
                underruns_.fetch_add(1, std::memory_order_relaxed);
            }
            playedSinceDry_ = false;
            silence(want);
            // Going dry at 1000 for 200 frames leaves 1200, so 300 frames then written at 1000
            // lose their first 200.
            if (hasPosition_) {
                position_ += want; // the timeline moves on while nothing is there to play
            }
            break;
        }
        if (gapLeft_ > 0) {
            const std::int64_t n = std::min(gapLeft_, want);
            silence(n);
            gapLeft_ -= n;
            position_ += n;
            continue;
        }
        const std::int64_t n = std::min(markLeft_, want);
        const std::uint64_t head = frameHead_.load(std::memory_order_relaxed);
        const std::uint64_t start = head & frameMask_;
        const std::uint64_t first = std::min<std::uint64_t>(static_cast<std::uint64_t>(n), (frameMask_ + 1) - start);
        std::int16_t* out = destination.data() + static_cast<std::size_t>(done) * channels;
        std::memcpy(out, samples_.data() + start * channels, first * channels * sizeof(std::int16_t));
        if (first < static_cast<std::uint64_t>(n)) {
            std::memcpy(out + first * channels, samples_.data(),
                        (static_cast<std::uint64_t>(n) - first) * channels * sizeof(std::int16_t));
        }
        // Stored after the copy, since the writer may overwrite these slots from here on.
        frameHead_.store(head + static_cast<std::uint64_t>(n), std::memory_order_release);
        markLeft_ -= n;
        position_ += n;
        done += n;
        playedSinceDry_ = true;
    }
    outcome.consumed = static_cast<std::int64_t>(frameHead_.load(std::memory_order_relaxed) - headBefore);
    publishedPosition_.store(position_, std::memory_order_relaxed);
    publishedHasPosition_.store(hasPosition_, std::memory_order_release);
    return outcome;
}

std::optional<std::int64_t> SoundPlayoutQueue::renderPosition() const noexcept {
    if (!publishedHasPosition_.load(std::memory_order_acquire)) {
        return std::nullopt;
    }
    return publishedPosition_.load(std::memory_order_relaxed);
}

// A snapshot: the head is read first, so frames written and rendered between the two loads can
// make it too high. Frames that a waiting flush or trim will drop still count.
std::int64_t SoundPlayoutQueue::queuedFrames() const noexcept {
    const std::uint64_t head = frameHead_.load(std::memory_order_acquire);
    const std::uint64_t tail = frameTail_.load(std::memory_order_acquire);
    return tail > head ? static_cast<std::int64_t>(tail - head) : 0;
}

SoundPlayerCounters SoundPlayoutQueue::counters() const noexcept {
    return SoundPlayerCounters{underruns_.load(std::memory_order_relaxed), trims_.load(std::memory_order_relaxed),
                               inserts_.load(std::memory_order_relaxed)};
}

} // namespace ov::sound
