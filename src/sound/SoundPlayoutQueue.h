#pragma once

#include "core/sound/SoundTimelineAdjustment.h"
#include "ports/sound/SoundRecords.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ov::sound {

/// The frames one player holds between the pipeline's queue (the only producer) and the output's
/// render callback (the only consumer), with the stream positions they were written at.
///
/// Promises: neither side takes a lock or allocates after construction; the consumer renders
/// exactly the frames asked for (silence where none are due) and keeps the stream position of
/// what it renders truthful: a write ahead of that position is preceded by silence, a write
/// behind it loses its late frames, a trim skips positions and an insert holds the position.
/// Flush, silence marks, rate and adjustments are handed over as atomics, never waited for.
class SoundPlayoutQueue {
public:
    /// `capacityFrames` is rounded up to a power of two.
    SoundPlayoutQueue(int channels, std::size_t capacityFrames, std::size_t capacityWrites = 1024);

    int channels() const noexcept { return channels_; }

    // Producer side (the pipeline's queue).

    /// `bytes` holds interleaved native-endian 16-bit samples, not necessarily aligned. Frames
    /// accepted: fewer than `frames` when the queue is full, 0 for nothing (or too few bytes).
    std::int64_t write(std::span<const std::uint8_t> bytes, std::int64_t frames, std::int64_t at) noexcept;
    /// The stream is silent after the frames written so far: running dry there is no underrun.
    void markSilence() noexcept;
    /// Drops every frame written so far.
    void flush() noexcept;
    void adjust(const SoundTimelineAdjustment& adjustment) noexcept;
    /// The stream position just after the last frame asked to be written (accepted or not); 0
    /// before any write.
    std::int64_t writeEnd() const noexcept { return writeEnd_; }

    // Consumer side (the render callback).

    struct RenderOutcome {
        /// Frames taken from the queue (late frames skipped included).
        std::int64_t consumed = 0;
        bool underran = false;
    };
    /// Writes exactly `frames` interleaved frames to `destination`.
    RenderOutcome render(std::span<std::int16_t> destination, std::int64_t frames) noexcept;

    /// Only while the consumer does not render (its output is stopped): the next frame rendered
    /// is at stream `position`, so writes ahead of it are preceded by their silence. A starting
    /// output resumes where the producer's timeline stood, not where the first write lands nor
    /// where rendering dry before a stop had carried the position.
    void resumeAt(std::int64_t position) noexcept;

    // Either side.

    /// The stream position of the next frame the consumer renders; none before the first write.
    std::optional<std::int64_t> renderPosition() const noexcept;
    std::int64_t queuedFrames() const noexcept;
    SoundPlayerCounters counters() const noexcept;

private:
    struct WriteMark {
        std::int64_t position = 0;
        std::int64_t frames = 0;
    };

    void takeCommands() noexcept;
    void dropQueued(std::uint64_t frameIndex, std::uint64_t markIndex) noexcept;
    bool nextMark() noexcept;

    const int channels_;
    const std::uint64_t frameMask_;
    const std::uint64_t markMask_;
    std::vector<std::int16_t> samples_;
    std::vector<WriteMark> marks_;

    // Monotonic counts of frames and marks; the producer moves the tails, the consumer the heads.
    alignas(64) std::atomic<std::uint64_t> frameTail_{0};
    std::atomic<std::uint64_t> markTail_{0};
    alignas(64) std::atomic<std::uint64_t> frameHead_{0};
    std::atomic<std::uint64_t> markHead_{0};

    // Commands: the flush carries the tails it drops up to; the silence mark, the frame count it
    // was set at (plus one, 0 for none).
    alignas(64) std::atomic<std::uint64_t> flushRequests_{0};
    std::atomic<std::uint64_t> flushFrameTail_{0};
    std::atomic<std::uint64_t> flushMarkTail_{0};
    std::atomic<std::uint64_t> silenceAt_{0};
    std::atomic<std::int64_t> pendingTrim_{0};
    std::atomic<std::int64_t> pendingInsert_{0};

    // Producer state.
    std::int64_t writeEnd_ = 0;

    // Consumer state.
    alignas(64) std::uint64_t flushesSeen_ = 0;
    bool hasPosition_ = false;
    std::int64_t position_ = 0;
    std::int64_t markLeft_ = 0;  // frames of the current mark still queued
    std::int64_t gapLeft_ = 0;   // silence due before the current mark
    std::int64_t insertLeft_ = 0;
    bool playedSinceDry_ = false;
    std::atomic<std::int64_t> publishedPosition_{0};
    std::atomic<bool> publishedHasPosition_{false};
    std::atomic<std::int64_t> underruns_{0};
    std::atomic<std::int64_t> trims_{0};
    std::atomic<std::int64_t> inserts_{0};
};

} // namespace ov::sound
