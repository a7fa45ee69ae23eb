/*
 * Plays back scripted microphone input and encodes sound in a simple, predictable way. The test
 * queues runs of constant-level samples with capture, and drain cuts them into chunks that it
 * passes to the output directly on the caller's thread. Failures are instead posted to the
 * executor given to prepare. The encoder is independent of the source and writes plain 16-bit
 * samples, so a test can work out the expected bytes by hand.
 */
#include "ports/testing/FakeMicrophoneSource.h"

#include <asio/post.hpp>

#include <algorithm>
#include <cmath>

namespace ov::testing {

TimeSpan FakeMicrophoneSource::inputLatency() const {
    const std::lock_guard lock(mutex_);
    return inputLatency_;
}

void FakeMicrophoneSource::prepare(asio::any_io_executor deliveringOn, std::shared_ptr<MicrophoneSourceOutput> output) {
    const std::lock_guard lock(mutex_);
    // Counted before the failure check, so failed attempts show up too. A throw leaves the earlier
    // queue, output and capturing state untouched.
    ++preparations_;
    if (preparationFailure_) {
        throw *preparationFailure_;
    }
    queue_ = std::move(deliveringOn);
    output_ = std::move(output);
    capturing_ = true;
}

std::int64_t FakeMicrophoneSource::drain(std::int64_t maximumFrames) {
    std::shared_ptr<MicrophoneSourceOutput> output;
    SoundChunk chunk;
    {
        const std::lock_guard lock(mutex_);
        if (!capturing_ || runs_.empty() || !output_ || maximumFrames < 1) {
            return 0;
        }
        Run& run = runs_.front();
        // A chunk never spans two runs. A run of 480 frames drained with a maximum of 320 gives
        // 320 and then 160, even if another run is waiting.
        const std::int64_t frames = std::min(run.frames, maximumFrames);
        samples_.assign(static_cast<std::size_t>(frames), run.level);
        chunk = SoundChunk{samples_, frames, run.firstFrameTime, run.overruns};
        run.frames -= frames;
        // The rest of the run starts later by the time just drained, keeping timestamps
        // continuous. Overruns are cleared so that only the first chunk of a run reports them.
        run.firstFrameTime = run.firstFrameTime + SoundFormat::microphone.duration(frames);
        run.overruns = 0;
        if (run.frames == 0) {
            runs_.pop_front();
        }
        output = output_;
    }
    // Called after the lock is released, so the output may call stop or drain from here. The local
    // shared_ptr keeps it alive during the call.
    output->microphoneSourceDidDrain(*this, chunk);
    return chunk.frames;
}

void FakeMicrophoneSource::stop() {
    const std::lock_guard lock(mutex_);
    ++stops_;
    // Queued runs and the output are kept: drain returns 0 until the next successful prepare, then
    // carries on with the remaining runs.
    capturing_ = false;
}

void FakeMicrophoneSource::setInputLatency(TimeSpan latency) {
    const std::lock_guard lock(mutex_);
    inputLatency_ = latency;
}

void FakeMicrophoneSource::failPreparation(std::optional<MicrophoneSourceFailure> failure) {
    const std::lock_guard lock(mutex_);
    preparationFailure_ = failure;
}

void FakeMicrophoneSource::capture(std::int64_t frames, MonotonicInstant firstFrameTime, float level,
                                   std::int64_t overruns) {
    const std::lock_guard lock(mutex_);
    // Accepted whether or not capturing is on; the run waits until drain may take it.
    runs_.push_back({frames, firstFrameTime, level, overruns});
}

bool FakeMicrophoneSource::fail(MicrophoneSourceFailure failure) {
    const std::lock_guard lock(mutex_);
    if (!output_) {
        return false;
    }
    asio::post(queue_, [this, output = output_, failure] { output->microphoneSourceDidFail(*this, failure); });
    return true;
}

int FakeMicrophoneSource::preparations() const {
    const std::lock_guard lock(mutex_);
    return preparations_;
}

int FakeMicrophoneSource::stops() const {
    const std::lock_guard lock(mutex_);
    return stops_;
}

bool FakeMicrophoneSource::isCapturing() const {
    const std::lock_guard lock(mutex_);
    return capturing_;
}

void FakeSoundEncoder::prepare(const SoundFormat&) {
    if (failsPreparation_) {
        throw SoundEncoderFailure{};
    }
}

std::optional<std::int64_t> FakeSoundEncoder::encode(const SoundChunk& chunk, std::span<std::uint8_t> destination) {
    if (writesNothing_) {
        return std::nullopt;
    }
    // Bounded by the frame count, the samples present and the room at two bytes each, so a 5-byte
    // destination takes 2 samples and the result is 4. One sample is read per frame.
    const auto frames = std::min(static_cast<std::size_t>(chunk.frames), std::min(chunk.samples.size(), destination.size() / 2));
    for (std::size_t index = 0; index < frames; ++index) {
        const float clamped = std::clamp(chunk.samples[index], -1.0F, 1.0F);
        // Scaling by 32767 keeps both ends within 16 bits. A level of 0.5 gives 16383.5, rounded
        // to 16384 or 0x4000, and is written low byte first as 0x00, 0x40. Going through the
        // unsigned type makes the shift below work on the plain bit pattern of negative values.
        const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(clamped * 32767.0F)));
        destination[2 * index] = static_cast<std::uint8_t>(value & 0xFF);
        destination[2 * index + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    return static_cast<std::int64_t>(frames * 2);
}

} // namespace ov::testing
