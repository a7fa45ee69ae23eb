#pragma once

#include "ports/sound/MicrophonePorts.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ov::testing {

/// A microphone the test speaks into: `capture` queues mono frames with their first frame's time
/// and overrun count; `drain` hands up to the asked frames of the oldest run to the output as one
/// chunk, on the calling thread. `fail` reports a failure on the delivery queue.
class FakeMicrophoneSource final : public MicrophoneSource {
public:
    TimeSpan inputLatency() const override;
    void prepare(asio::any_io_executor deliveringOn, std::shared_ptr<MicrophoneSourceOutput> output) override;
    std::int64_t drain(std::int64_t maximumFrames) override;
    void stop() override;

    void setInputLatency(TimeSpan latency);
    void failPreparation(std::optional<MicrophoneSourceFailure> failure);
    /// Frames whose samples all have `level`.
    void capture(std::int64_t frames, MonotonicInstant firstFrameTime, float level = 0.25F, std::int64_t overruns = 0);
    bool fail(MicrophoneSourceFailure failure);

    int preparations() const;
    int stops() const;
    bool isCapturing() const;

private:
    struct Run {
        std::int64_t frames = 0;
        MonotonicInstant firstFrameTime;
        float level = 0;
        std::int64_t overruns = 0;
    };

    mutable std::mutex mutex_;
    TimeSpan inputLatency_;
    std::optional<MicrophoneSourceFailure> preparationFailure_;
    asio::any_io_executor queue_;
    std::shared_ptr<MicrophoneSourceOutput> output_;
    std::deque<Run> runs_;
    std::vector<float> samples_;
    int preparations_ = 0;
    int stops_ = 0;
    bool capturing_ = false;
};

/// A linear 16-bit encoder of mono float sound: each sample clamped to -1...1 and scaled by 32767.
class FakeSoundEncoder final : public SoundEncoder {
public:
    void prepare(const SoundFormat& format) override;
    std::int64_t delayFrames() const override { return 0; }
    std::optional<std::int64_t> encode(const SoundChunk& chunk, std::span<std::uint8_t> destination) override;
    void reset() override {}

    void failPreparation(bool fails) { failsPreparation_ = fails; }
    /// Chunks encode to nothing while set.
    void writeNothing(bool nothing) { writesNothing_ = nothing; }

private:
    bool failsPreparation_ = false;
    bool writesNothing_ = false;
};

} // namespace ov::testing
