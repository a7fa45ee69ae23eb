/*
 * Captures the default microphone as 48 kHz mono float through a PulseAudio record stream.
 * `prepare` connects, checks that the default source is a real input and opens the stream; from
 * then on the loop's thread copies samples into a ring. `drain` takes them out on the caller's
 * side, stamps them with a capture time and hands them to the output. The ring has one writer and
 * one reader and needs no lock: the writer moves `tail`, the reader moves `head`. `stop` tears
 * everything down, and `prepare` begins with it, so there is one capture at a time.
 */
#include "sound/PulseMicrophoneSource.h"

#include "sound/PulseLoop.h"

#include <asio/post.hpp>
#include <fmt/format.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace ov::sound {

namespace {

// Must stay a power of two, because positions are turned into slots with a mask.
constexpr std::uint64_t ringFrames = 1U << 15; // 0.68 s at 48 kHz
// 100 ms at 48 kHz.
constexpr std::size_t chunkFrames = 4'800;     // the most one drain hands over
// In microseconds, so 5 ms.
constexpr pa_usec_t captureFragment = 5'000;

} // namespace

// Everything one capture owns. The PulseAudio callbacks hold its address, which stays the same
// when the owning pointer is moved into `capture_`. The destructor also cleans up a capture that
// was only partly set up.
struct PulseMicrophoneSource::Capture {
    std::shared_ptr<LogSink> log;
    asio::any_io_executor executor;
    std::shared_ptr<MicrophoneSourceOutput> output;
    // Shared with posted failure reports, which can outlive the capture and must not touch it
    // then.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    PulseMicrophoneSource* source = nullptr;

    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    // Set once the stream is ready. Before that `prepare` throws failures itself, so the callbacks
    // do not report them.
    bool prepared = false;
    bool failedReported = false;
    bool serverAnswered = false;
    bool hasMicrophone = false;
    std::string microphone;

    std::vector<float> ring = std::vector<float>(ringFrames);
    // Both count frames from the start of the capture and are not wrapped; their difference is the
    // number of frames waiting. Separate cache lines keep the two threads from slowing each other
    // down.
    alignas(64) std::atomic<std::uint64_t> tail{0};
    alignas(64) std::atomic<std::uint64_t> head{0};
    std::atomic<std::int64_t> overruns{0};
    // When the frame numbered `anchorFrame` was captured; a sequence count guards the pair.
    std::atomic<std::uint64_t> anchorSequence{0};
    std::atomic<std::uint64_t> anchorFrame{0};
    std::atomic<std::uint64_t> anchorNanoseconds{0};
    std::atomic<std::int64_t> latencyMicroseconds{0};
    std::vector<float> chunk = std::vector<float>(chunkFrames);
    // Where the last drained chunk ended in time (the draining thread's own).
    std::uint64_t nextChunkNanoseconds = 0;

    ~Capture() {
        alive->store(false);
        if (loop == nullptr) {
            return;
        }
        {
            PulseLoopLock lock(loop);
            if (stream != nullptr) {
                // Cleared before disconnecting, since the end of the stream and context would
                // otherwise be logged as a failed capture.
                pa_stream_set_state_callback(stream, nullptr, nullptr);
                pa_stream_set_read_callback(stream, nullptr, nullptr);
                pa_stream_disconnect(stream);
                pa_stream_unref(stream);
            }
            if (context != nullptr) {
                pa_context_set_state_callback(context, nullptr, nullptr);
                pa_context_disconnect(context);
                pa_context_unref(context);
            }
        }
        // Waits for the loop's thread to end, so it must come after the lock's scope and must not
        // run on that thread.
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }

    int error() const { return pulseContextError(context); }

    void reportFailure() {
        // A broken connection can fail both the context and the stream; only the first is
        // reported.
        if (failedReported || !prepared) {
            return;
        }
        failedReported = true;
        const int status = error();
        if (log) {
            log->error(LogCategory::sound, fmt::format("The microphone capture failed: {}", pa_strerror(status)));
        }
        // The task holds its own copies of what it needs and checks `alive` when it runs, so a
        // capture destroyed before then delivers nothing.
        asio::post(executor, [alive = alive, output = output, source = source, status] {
            if (alive->load() && output) {
                output->microphoneSourceDidFail(*source, MicrophoneSourceFailure{MicrophoneSourceFailure::Case::captureFailed, status});
            }
        });
    }

    static void contextChanged(pa_context* c, void* self) {
        auto* capture = static_cast<Capture*>(self);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c))) {
            capture->reportFailure();
        }
        pa_threaded_mainloop_signal(capture->loop, 0);
    }

    static void streamChanged(pa_stream* s, void* self) {
        auto* capture = static_cast<Capture*>(self);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s))) {
            capture->reportFailure();
        }
        pa_threaded_mainloop_signal(capture->loop, 0);
    }

    static void serverRead(pa_context* c, const pa_server_info* info, void* self) {
        auto* capture = static_cast<Capture*>(self);
        if (info == nullptr || info->default_source_name == nullptr || *info->default_source_name == '\0') {
            // No default source: the wait in `prepare` ends with `hasMicrophone` still false.
            capture->serverAnswered = true;
            pa_threaded_mainloop_signal(capture->loop, 0);
            return;
        }
        // Kept so that the stream records from the very source that was checked, even if the
        // default changes meanwhile.
        capture->microphone = info->default_source_name;
        if (pa_operation* op = pa_context_get_source_info_by_name(c, info->default_source_name, &Capture::sourceRead, self)) {
            pa_operation_unref(op);
        }
    }

    static void sourceRead(pa_context*, const pa_source_info* info, int eol, void* self) {
        auto* capture = static_cast<Capture*>(self);
        if (info != nullptr && eol == 0) {
            // An output's monitor does not count as a microphone. This call only notes the result;
            // the closing call with a nonzero `eol` ends the wait.
            capture->hasMicrophone = info->monitor_of_sink == PA_INVALID_INDEX;
            return;
        }
        capture->serverAnswered = true;
        pa_threaded_mainloop_signal(capture->loop, 0);
    }

    // The capture thread: copies what the server captured into the ring, counting what finds it full.
    static void captured(pa_stream* s, std::size_t, void* self) {
        auto* capture = static_cast<Capture*>(self);
        const void* data = nullptr;
        std::size_t bytes = 0;
        // A hole in the stream comes as null data with a nonzero size and must still be dropped.
        // Zero bytes mean nothing was there, and then nothing may be dropped.
        while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
            capture->store(static_cast<const float*>(data), bytes / sizeof(float));
            pa_stream_drop(s);
        }
    }

    void store(const float* samples, std::uint64_t frames) {
        const std::uint64_t start = tail.load(std::memory_order_relaxed);
        // With `tail` at 40,000 and `head` at 10,000, 30,000 frames wait and 2,768 fit. Of 4,000
        // new frames the first 2,768 are kept and 1,232 are counted as overruns. The acquire pairs
        // with the release in `drain`, so a slot is reused only after it was copied out.
        const std::uint64_t room = ringFrames - (start - head.load(std::memory_order_acquire));
        const std::uint64_t kept = std::min(frames, room);
        for (std::uint64_t i = 0; i < kept; ++i) {
            // The mask maps frame 32,770 to slot 2.
            ring[(start + i) & (ringFrames - 1)] = samples != nullptr ? samples[i] : 0.0F; // a hole reads as silence
        }
        if (kept < frames) {
            overruns.fetch_add(static_cast<std::int64_t>(frames - kept), std::memory_order_relaxed);
        }
        pa_usec_t latency = 0;
        int negative = 0;
        // Fails while the server has sent no timing yet; the last value, at first 0, then stays in
        // use. A negative latency counts as 0.
        if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
            latencyMicroseconds.store(negative != 0 ? 0 : static_cast<std::int64_t>(latency), std::memory_order_relaxed);
        }
        // The last frame read was captured about the source's latency ago; when the ring was full,
        // the last kept frame came that many frames earlier, and the ring numbers only kept frames.
        const std::uint64_t capturedAt =
            pulseMonotonicNow().nanoseconds() - static_cast<std::uint64_t>(latencyMicroseconds.load(std::memory_order_relaxed)) * 1'000 -
            (frames - kept) * 1'000'000'000ULL / 48'000;
        // The sequence is odd while the pair is being written, for example 4, 5, then 6, which
        // tells the reader to try again.
        anchorSequence.fetch_add(1, std::memory_order_acq_rel);
        anchorFrame.store(start + kept, std::memory_order_relaxed);
        anchorNanoseconds.store(capturedAt, std::memory_order_relaxed);
        anchorSequence.fetch_add(1, std::memory_order_release);
        // Last, with release: a reader that sees the new `tail` also sees the samples and an
        // anchor at least as new.
        tail.store(start + kept, std::memory_order_release);
    }
};

PulseMicrophoneSource::PulseMicrophoneSource(PulseSoundSettings settings) : settings_(std::move(settings)) {}

PulseMicrophoneSource::~PulseMicrophoneSource() { stop(); }

TimeSpan PulseMicrophoneSource::inputLatency() const {
    // Zero while nothing is prepared, and until the first latency has been read.
    return capture_ ? TimeSpan::microseconds(capture_->latencyMicroseconds.load(std::memory_order_relaxed)) : TimeSpan::zero;
}

void PulseMicrophoneSource::prepare(asio::any_io_executor deliveringOn, std::shared_ptr<MicrophoneSourceOutput> output) {
    // The earlier capture goes first, so a `prepare` that throws leaves the source stopped.
    stop();
    auto capture = std::make_unique<Capture>();
    capture->log = settings_.log;
    capture->executor = std::move(deliveringOn);
    capture->output = std::move(output);
    capture->source = this;
    auto fail = [&](int status) {
        if (settings_.log) {
            settings_.log->error(LogCategory::sound, fmt::format("The microphone capture could not start: {}", pa_strerror(status)));
        }
        // Unwinding destroys the local `capture`, which frees the loop and context made so far.
        throw MicrophoneSourceFailure{MicrophoneSourceFailure::Case::captureFailed, status};
    };
    if (const int status = startPulseContext(settings_, "Sound capture", &Capture::contextChanged, capture.get(),
                                             capture->loop, capture->context);
        status != 0) {
        fail(status);
    }
    int status = 0;
    bool noMicrophone = false;
    {
        PulseLoopLock lock(capture->loop);
        status = awaitPulseContext(capture->loop, capture->context);
        if (status == 0) {
            if (pa_operation* op = pa_context_get_server_info(capture->context, &Capture::serverRead, capture.get())) {
                pa_operation_unref(op);
                // Waiting releases the loop's lock, so the two replies can be handled; other
                // signals wake it too, hence the flag.
                while (!capture->serverAnswered) {
                    pa_threaded_mainloop_wait(capture->loop);
                }
            }
            noMicrophone = !capture->hasMicrophone;
        }
        if (status == 0 && !noMicrophone) {
            const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 48'000, 1};
            capture->stream = pa_stream_new(capture->context, "Microphone", &spec, nullptr);
            if (capture->stream == nullptr) {
                status = capture->error();
            } else {
                pa_stream_set_state_callback(capture->stream, &Capture::streamChanged, capture.get());
                pa_stream_set_read_callback(capture->stream, &Capture::captured, capture.get());
                pa_buffer_attr attributes{};
                // The largest value leaves the buffer's maximum length to the server.
                attributes.maxlength = static_cast<std::uint32_t>(-1);
                // 5 ms are 240 frames of 4 bytes, so 960 bytes. With the latency flag below, the
                // server tunes the source towards this fragment size.
                attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(captureFragment, &spec));
                // The two timing flags keep the latency estimate current, so `store` can read it
                // without asking the server each time.
                const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                                  PA_STREAM_AUTO_TIMING_UPDATE);
                if (pa_stream_connect_record(capture->stream, capture->microphone.c_str(), &attributes, flags) < 0) {
                    status = capture->error();
                }
            }
            // An earlier failure skips this loop, which matters because `stream` may then be null.
            while (status == 0 && pa_stream_get_state(capture->stream) != PA_STREAM_READY) {
                if (!PA_STREAM_IS_GOOD(pa_stream_get_state(capture->stream))) {
                    status = capture->error();
                    break;
                }
                pa_threaded_mainloop_wait(capture->loop);
            }
        }
        capture->prepared = status == 0 && !noMicrophone;
    }
    // Set only when the connection itself succeeded, so a missing microphone is told apart from a
    // failure and is not logged as one.
    if (noMicrophone) {
        throw MicrophoneSourceFailure{MicrophoneSourceFailure::Case::noInputDevice, 0};
    }
    if (status != 0) {
        fail(status);
    }
    // The stream is already running here; what it captured since waits in the ring for the first
    // `drain`.
    capture_ = std::move(capture);
}

std::int64_t PulseMicrophoneSource::drain(std::int64_t maximumFrames) {
    if (maximumFrames < 1 || !capture_) {
        return 0;
    }
    Capture& capture = *capture_;
    const std::uint64_t head = capture.head.load(std::memory_order_relaxed);
    const std::uint64_t tail = capture.tail.load(std::memory_order_acquire);
    // The smallest of what waits, what was asked for and the chunk buffer: with 6,000 waiting and
    // 10,000 asked, 4,800 go now and 1,200 at the next call.
    const std::uint64_t frames =
        std::min<std::uint64_t>({tail - head, static_cast<std::uint64_t>(maximumFrames), capture.chunk.size()});
    if (frames == 0) {
        return 0;
    }
    for (std::uint64_t i = 0; i < frames; ++i) {
        capture.chunk[i] = capture.ring[(head + i) & (ringFrames - 1)];
    }
    // Frees the slots before the output runs, so a slow output does not hold up the writer.
    capture.head.store(head + frames, std::memory_order_release);
    std::uint64_t anchorFrame = 0;
    std::uint64_t anchorNanoseconds = 0;
    for (;;) {
        const std::uint64_t before = capture.anchorSequence.load(std::memory_order_acquire);
        anchorFrame = capture.anchorFrame.load(std::memory_order_relaxed);
        anchorNanoseconds = capture.anchorNanoseconds.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        // Accepts the pair only if the count was even and did not move during the read; otherwise
        // the two values could come from different writes.
        if ((before & 1) == 0 && capture.anchorSequence.load(std::memory_order_relaxed) == before) {
            break;
        }
    }
    // The anchor marks the end of the newest stored frames, so the chunk's first frame lies before
    // it. With the anchor at 960 and `head` at 480, that is 480 frames, or 10 ms back.
    const std::uint64_t framesBefore = anchorFrame > head ? anchorFrame - head : 0;
    const std::uint64_t back = framesBefore * 1'000'000'000ULL / 48'000;
    // The server's latency estimate wobbles from one read to the next, so the estimated instant of a
    // chunk may fall before the end of the chunk handed before it. Captured sound never goes back in
    // time: a chunk starts no earlier than where the one before it ended.
    const std::uint64_t estimated = anchorNanoseconds > back ? anchorNanoseconds - back : 0;
    // If the last chunk ended at 20.0 ms and the estimate says 19.7, this one starts at 20.0; 480
    // frames then set the next earliest start to 30.0 ms.
    const std::uint64_t firstFrameNanoseconds = std::max(estimated, capture.nextChunkNanoseconds);
    capture.nextChunkNanoseconds = firstFrameNanoseconds + frames * 1'000'000'000ULL / 48'000;
    // The span points into the reused buffer, so the samples hold only until the next `drain`. The
    // overrun count is reset as it is taken, so each lost frame is told once.
    const SoundChunk chunk{std::span<const float>(capture.chunk.data(), frames), static_cast<std::int64_t>(frames),
                           MonotonicInstant(firstFrameNanoseconds),
                           capture.overruns.exchange(0, std::memory_order_relaxed)};
    if (capture.output) {
        capture.output->microphoneSourceDidDrain(*this, chunk);
    }
    return static_cast<std::int64_t>(frames);
}

// Does nothing when no capture is prepared. Otherwise it waits for the loop's thread, so it must
// not be called from there.
void PulseMicrophoneSource::stop() { capture_.reset(); }

} // namespace ov::sound
