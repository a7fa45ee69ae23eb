#include "sound/PulseSoundPlayer.h"

#include "core/time/TimeSpan.h"
#include "sound/PulseLoop.h"
#include "sound/SoundPlayoutQueue.h"
#include "sound/SoundVarispeed.h"

#include <asio/post.hpp>
#include <fmt/format.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

namespace ov::sound {

namespace {

// Half a second of server-side buffering would make every drift step slow to show; 40 ms keeps
// the server fed through scheduling hiccups of a loaded desktop.
constexpr pa_usec_t targetServerLatency = 40'000;
// Frames the queue holds: more than the pipeline ever keeps ahead of the speaker.
constexpr double queueSeconds = 4.0;

std::int32_t statusOr(int error) { return error != 0 ? error : PA_ERR_UNKNOWN; }

struct Reporter {
    std::atomic<bool> alive{true};
    asio::any_io_executor executor;
    std::shared_ptr<SoundPlayerOutput> output;
    SoundPlayer* player = nullptr;

    void report(std::shared_ptr<Reporter> self, SoundPlayerEvent event) {
        asio::post(executor, [self = std::move(self), event] {
            if (self->alive.load(std::memory_order_acquire) && self->output) {
                self->output->soundPlayerDidReport(*self->player, event);
            }
        });
    }
};

} // namespace

struct PulseSoundPlayer::Output {
    SoundFormat format;
    std::shared_ptr<LogSink> log;
    std::shared_ptr<Reporter> reporter;
    SoundPlayoutQueue queue;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;

    // Read by the render callback.
    std::atomic<double> partsPerMillion{0};
    std::atomic<float> gain{1.0F};
    // The queue was flushed: the frames the varispeed holds from before are dropped too.
    std::atomic<bool> flushed{false};

    // Owned by the playback thread (or by a caller holding the loop's lock).
    bool running = false;
    bool prepared = false;
    bool failedReported = false;
    // The output runs once the server, uncorked, asks for frames: a suspended sink (idle, or a
    // device still opening) takes none, however long, so the frames handed over before are still
    // to be heard. Its timing is known once a timing update asked for after that has come back.
    bool serverPulls = false;
    bool timingKnown = false;
    std::uint64_t timingRequests = 0;
    std::uint64_t timingAnswers = 0;
    std::uint64_t timingAwaited = 0;
    pa_operation* timingUpdate = nullptr;
    SoundVarispeed varispeed;
    std::int64_t writtenPosition = 0;
    // Where rendering resumes when the output starts: the pipeline places a starting output's
    // first frames after the end of what it wrote before, so the stream starts there.
    std::int64_t resumePosition = 0;
    std::int64_t serverUnderruns = 0;

    Output(const SoundFormat& f, std::shared_ptr<LogSink> sink, std::shared_ptr<Reporter> r)
        : format(f),
          log(std::move(sink)),
          reporter(std::move(r)),
          queue(f.channels, static_cast<std::size_t>(f.sampleRate * queueSeconds)),
          varispeed(f.channels, f.sampleRate) {}

    ~Output() {
        if (loop != nullptr) {
            {
                PulseLoopLock lock(loop);
                if (timingUpdate != nullptr) {
                    pa_operation_cancel(timingUpdate);
                    pa_operation_unref(timingUpdate);
                }
                if (stream != nullptr) {
                    pa_stream_set_state_callback(stream, nullptr, nullptr);
                    pa_stream_set_write_callback(stream, nullptr, nullptr);
                    pa_stream_set_moved_callback(stream, nullptr, nullptr);
                    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
                    pa_stream_disconnect(stream);
                    pa_stream_unref(stream);
                }
                if (context != nullptr) {
                    pa_context_set_state_callback(context, nullptr, nullptr);
                    pa_context_disconnect(context);
                    pa_context_unref(context);
                }
            }
            pa_threaded_mainloop_stop(loop);
            pa_threaded_mainloop_free(loop);
        }
    }

    int error() const { return pulseContextError(context); }

    /// Opens the playback stream, corked, and waits for it to be ready (with the loop locked); a
    /// failure's status, else 0.
    int openStream(const SoundFormat& format) {
        const pa_sample_spec wanted{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(format.sampleRate),
                                    static_cast<std::uint8_t>(format.channels)};
        stream = pa_stream_new(context, "Computer sound", &wanted, nullptr);
        if (stream == nullptr) {
            return error();
        }
        pa_stream_set_state_callback(stream, &Output::streamChanged, this);
        pa_stream_set_write_callback(stream, &Output::streamWants, this);
        pa_stream_set_moved_callback(stream, &Output::streamMoved, this);
        pa_stream_set_underflow_callback(stream, &Output::streamStarved, this);
        const pa_sample_spec* spec = pa_stream_get_sample_spec(stream);
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(targetServerLatency, spec));
        // The queue always answers a request in full (silence where nothing is due), so the
        // server never needs to wait for a prebuffer: playing starts with the uncork.
        attributes.prebuf = 0;
        attributes.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(targetServerLatency / 4, spec));
        attributes.fragsize = static_cast<std::uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                                          PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_playback(stream, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
            return error();
        }
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            if (state == PA_STREAM_READY) {
                return 0;
            }
            if (!PA_STREAM_IS_GOOD(state)) {
                return error();
            }
            pa_threaded_mainloop_wait(loop);
        }
    }

    void reportFailure() {
        if (failedReported) {
            return;
        }
        failedReported = true;
        const int status = error();
        if (log) {
            log->error(LogCategory::sound, fmt::format("The sound output failed: {}", pa_strerror(status)));
        }
        reporter->report(reporter, SoundPlayerEvent{SoundPlayerEvent::Case::failed, SoundPlayerFailure::outputFailed(status)});
    }

    static void contextChanged(pa_context* c, void* self) {
        auto* output = static_cast<Output*>(self);
        const pa_context_state_t state = pa_context_get_state(c);
        if (state == PA_CONTEXT_FAILED && output->prepared) {
            output->reportFailure();
        }
        pa_threaded_mainloop_signal(output->loop, 0);
    }

    static void streamChanged(pa_stream* s, void* self) {
        auto* output = static_cast<Output*>(self);
        const pa_stream_state_t state = pa_stream_get_state(s);
        if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && output->prepared) {
            output->reportFailure();
        }
        pa_threaded_mainloop_signal(output->loop, 0);
    }

    static void streamMoved(pa_stream*, void* self) {
        auto* output = static_cast<Output*>(self);
        output->reporter->report(output->reporter, SoundPlayerEvent{SoundPlayerEvent::Case::reconfigured, std::nullopt});
    }

    // The server ran out of this stream's frames: the playback thread did not answer in time (the
    // queue itself never leaves a request short). It counts as an underrun like the queue's own.
    static void streamStarved(pa_stream*, void* self) {
        auto* output = static_cast<Output*>(self);
        if (output->running) {
            ++output->serverUnderruns;
        }
    }

    static void streamWants(pa_stream*, std::size_t bytes, void* self) {
        auto* output = static_cast<Output*>(self);
        if (output->running) {
            output->fill(bytes);
            if (!output->serverPulls) {
                output->serverPulls = true;
                output->askTiming();
            }
        }
    }

    // Timing updates are answered in the order they were asked; the last one asked is kept so
    // that an output torn down before its answer cancels it.
    void askTiming() {
        if (pa_operation* update = pa_stream_update_timing_info(stream, &Output::timingUpdated, this)) {
            if (timingUpdate != nullptr) {
                pa_operation_unref(timingUpdate);
            }
            timingUpdate = update;
            timingAwaited = ++timingRequests;
        } else {
            timingKnown = true; // the library's own timing updates will have to do
        }
    }

    static void timingUpdated(pa_stream*, int /*success*/, void* self) {
        auto* output = static_cast<Output*>(self);
        ++output->timingAnswers;
        // A failed answer to the last update asked leaves the library's own timing updates, as a
        // request that could not be sent does: the render point is not held back for good.
        if (output->running && output->serverPulls && output->timingAnswers >= output->timingAwaited) {
            output->timingKnown = true;
        }
    }

    static void operationDone(pa_stream*, int, void* self) {
        pa_threaded_mainloop_signal(static_cast<Output*>(self)->loop, 0);
    }

    // The render path: runs on the playback thread with the loop's lock held by the library.
    void fill(std::size_t bytes) {
        const std::size_t frameBytes = static_cast<std::size_t>(format.bytesPerFrame());
        if (bytes < frameBytes) {
            return;
        }
        void* data = nullptr;
        std::size_t size = bytes;
        if (pa_stream_begin_write(stream, &data, &size) < 0 || data == nullptr) {
            return;
        }
        const std::int64_t frames = static_cast<std::int64_t>(std::min(size, bytes) / frameBytes);
        auto* samples = static_cast<std::int16_t*>(data);
        if (flushed.exchange(false, std::memory_order_acquire)) {
            varispeed.reset();
        }
        varispeed.render(queue, {samples, static_cast<std::size_t>(frames * format.channels)}, frames,
                         partsPerMillion.load(std::memory_order_relaxed));
        const float level = gain.load(std::memory_order_relaxed);
        if (level != 1.0F) {
            for (std::int64_t i = 0; i < frames * format.channels; ++i) {
                samples[i] = static_cast<std::int16_t>(std::lrintf(static_cast<float>(samples[i]) * level));
            }
        }
        pa_stream_write(stream, data, static_cast<std::size_t>(frames) * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        if (const auto position = queue.renderPosition()) {
            writtenPosition = *position - varispeed.heldFrames();
        }
    }

};

PulseSoundPlayer::PulseSoundPlayer(PulseSoundSettings settings) : settings_(std::move(settings)) {}

PulseSoundPlayer::~PulseSoundPlayer() { close(); }

void PulseSoundPlayer::prepare(const SoundFormat& format, asio::any_io_executor deliveringOn,
                               std::shared_ptr<SoundPlayerOutput> output) {
    close();
    if (format.sampleRate < 8'000 || format.sampleRate > 192'000 || (format.channels != 1 && format.channels != 2)) {
        throw SoundPlayerFailure::unsupportedFormat();
    }
    auto reporter = std::make_shared<Reporter>();
    reporter->executor = std::move(deliveringOn);
    reporter->output = std::move(output);
    reporter->player = this;
    auto built = std::make_unique<Output>(format, settings_.log, reporter);
    built->gain.store(volume_.isMuted() ? 0.0F : static_cast<float>(volume_.scalar()));

    auto fail = [&](int status) {
        if (settings_.log) {
            settings_.log->error(LogCategory::sound,
                                 fmt::format("The sound output could not be built: {}", pa_strerror(status)));
        }
        reporter->alive = false;
        throw SoundPlayerFailure::outputFailed(statusOr(status));
    };

    if (const int status = startPulseContext(settings_, "Sound playback", &Output::contextChanged, built.get(), built->loop,
                                             built->context);
        status != 0) {
        fail(status);
    }
    int status = 0;
    {
        PulseLoopLock lock(built->loop);
        status = awaitPulseContext(built->loop, built->context);
        if (status == 0) {
            status = built->openStream(format);
        }
        built->prepared = status == 0;
    }
    if (status != 0) {
        fail(status);
    }
    output_ = std::move(built);
}

std::int64_t PulseSoundPlayer::write(std::span<const std::uint8_t> samples, std::int64_t frames, std::int64_t at) {
    return output_ ? output_->queue.write(samples, frames, at) : 0;
}

void PulseSoundPlayer::markSilence() {
    if (output_) {
        output_->queue.markSilence();
    }
}

void PulseSoundPlayer::apply(const SoundCorrection& correction) {
    if (!output_) {
        return;
    }
    output_->partsPerMillion.store(correction.rate.partsPerMillion(), std::memory_order_relaxed);
    if (correction.adjustment) {
        output_->queue.adjust(*correction.adjustment);
    }
}

void PulseSoundPlayer::flush() {
    if (output_) {
        output_->queue.flush();
        output_->flushed.store(true, std::memory_order_release);
    }
}

void PulseSoundPlayer::setVolume(const SoundVolume& volume) {
    volume_ = volume;
    if (output_) {
        output_->gain.store(volume.isMuted() ? 0.0F : static_cast<float>(volume.scalar()), std::memory_order_relaxed);
    }
}

void PulseSoundPlayer::startOutput() {
    if (!output_) {
        throw SoundPlayerFailure::outputFailed(SoundPlayerFailure::noPreparedOutputStatus);
    }
    Output& output = *output_;
    PulseLoopLock lock(output.loop);
    if (pa_stream_get_state(output.stream) != PA_STREAM_READY) {
        throw SoundPlayerFailure::outputFailed(output.error());
    }
    if (output.running) {
        return;
    }
    output.running = true;
    output.serverPulls = false;
    output.timingKnown = false;
    output.queue.resumeAt(output.resumePosition);
    output.flushed.store(false, std::memory_order_relaxed);
    output.varispeed.reset();
    const std::size_t writable = pa_stream_writable_size(output.stream);
    if (writable != static_cast<std::size_t>(-1)) {
        output.fill(writable);
    }
    pa_operation* uncork = pa_stream_cork(output.stream, 0, &Output::operationDone, &output);
    if (uncork == nullptr) {
        output.running = false;
        throw SoundPlayerFailure::outputFailed(output.error());
    }
    while (pa_operation_get_state(uncork) == PA_OPERATION_RUNNING) {
        pa_threaded_mainloop_wait(output.loop);
    }
    pa_operation_unref(uncork);
    if (pa_stream_get_state(output.stream) != PA_STREAM_READY) {
        output.running = false;
        throw SoundPlayerFailure::outputFailed(output.error());
    }
}

void PulseSoundPlayer::stopOutput() {
    if (!output_) {
        return;
    }
    PulseLoopLock lock(output_->loop);
    if (!output_->running) {
        return;
    }
    output_->running = false;
    output_->serverPulls = false;
    output_->timingKnown = false;
    output_->resumePosition = output_->queue.writeEnd();
    if (pa_operation* cork = pa_stream_cork(output_->stream, 1, nullptr, nullptr)) {
        pa_operation_unref(cork);
    }
}

SoundPlayerReading PulseSoundPlayer::reading() {
    if (!output_) {
        return {};
    }
    Output& output = *output_;
    SoundPlayerReading result;
    PulseLoopLock lock(output.loop);
    // No render point until the output runs: one taken before would place the stream's start on
    // a timeline that has not begun, and everything played after it would count as late.
    if (output.running && output.timingKnown) {
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(output.stream, &latency, &negative) == 0) {
            const auto micros = negative != 0 ? 0 : static_cast<std::int64_t>(latency);
            result.render = SoundRenderPoint{pulseMonotonicNow(), output.writtenPosition, TimeSpan::microseconds(micros)};
        }
    }
    // Written frames still to play; the few the varispeed holds (under a millisecond, often the
    // silence of a dry queue) are left out.
    result.queuedFrames = output.queue.queuedFrames();
    result.counters = output.queue.counters();
    result.counters.underruns += output.serverUnderruns;
    return result;
}

std::int64_t PulseSoundPlayer::serverStarvations() {
    if (!output_) {
        return 0;
    }
    PulseLoopLock lock(output_->loop);
    return output_->serverUnderruns;
}

void PulseSoundPlayer::close() {
    if (!output_) {
        return;
    }
    output_->reporter->alive.store(false, std::memory_order_release);
    output_.reset();
}

} // namespace ov::sound
