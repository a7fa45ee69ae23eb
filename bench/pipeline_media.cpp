// Per-frame and per-packet cost of the display's media pipelines, with the heap allocations of
// each call counted (every malloc of the process is counted): one raw video frame from
// receiver to presented report, one 20 ms PCM sound packet from receiver to player, one Opus packet
// decoded, and one 5 ms microphone packet fanned out to three computers. Each is printed against a
// baseline of the machine measured in the same run: uncontended lock round trips for the picture,
// a copy of the packet's bytes for sound and microphone, and libopus's own decoder for Opus. The
// locks a picture frame's header, body chunk, end and presented report each take are counted
// apart, for a plain stream and for one whose tiles are shown as an overlay.
#include "core/concurrency/ClockService.h"
#include "core/concurrency/ManualClock.h"
#include "core/logging/LogSink.h"
#include "core/logging/testing/QuietLogSink.h"
#include "pipeline/microphone/DisplayMicrophonePipeline.h"
#include "pipeline/picture/DisplayPipeline.h"
#include "pipeline/sound/DisplaySoundPipeline.h"
#include "pipeline/sound/OpusSoundDecoder.h"
#include "ports/testing/BlankPicture.h"
#include "wire/framing/MessageReader.h"

#include "support/CallMeasure.h"
#include "support/LockCount.h"

#include <asio/io_context.hpp>
#include <fmt/core.h>
#include <opus.h>

#include <array>
#include <cstring>
#include <mutex>

namespace {

using namespace ov;
using bench::Measure;
using bench::measure;

// Results of the measured loops are folded into this volatile, so the compiler must keep the work
// that yields them. It is updated as a plain read and write because compound assignment to a
// volatile is deprecated in C++20.
volatile std::int64_t benchSink = 0;

// The ratio is the measured time over the baseline's, so above 1 means slower than the baseline:
// 300 ns against 120 ns prints 2.50x. Allocations are printed for the measured call alone, not for
// the baseline.
void report(const char* what, Measure measured, Measure baseline, const char* baselineName) {
    fmt::print("{:<40} {:9.1f} ns/call  {:5.2f} allocations/call  {:6.2f}x {} ({:.1f} ns)\n", what,
               measured.nanosecondsPerCall, measured.allocationsPerCall,
               measured.nanosecondsPerCall / baseline.nanosecondsPerCall, baselineName, baseline.nanosecondsPerCall);
}

/// Timers that never fire by themselves; the benchmark runs a timer's handler when it wants a tick.
class HeldTimers final : public PipelineTimerFactory {
public:
    // Scheduling and cancelling do nothing, so a pipeline that rearms its timer pays for little
    // more than the virtual call.
    class Timer final : public PipelineTimer {
    public:
        void schedule(TimeSpan) override {}
        void cancel() override {}
    };
    // The executor is ignored: a handler runs on whichever thread calls it from `handlers`. The
    // timer returned has no link to its handler, so destroying the timer doesn't remove the entry.
    std::unique_ptr<PipelineTimer> makeTimer(asio::any_io_executor, std::function<void()> handler) override {
        handlers.push_back(std::move(handler));
        return std::make_unique<Timer>();
    }
    // Kept in order of creation, newest last. `main` clears the list before making a pipeline
    // whose tick it needs, then takes the last entry.
    std::vector<std::function<void()>> handlers;
};

// MARK: picture

/// A receiver that hands frames to its output synchronously, as the real one does on its queue.
class DirectFrameReceiver final : public FrameReceiver {
public:
    explicit DirectFrameReceiver(asio::any_io_executor queue) : queue_(std::move(queue)) {}
    std::uint8_t streamIndex() const override { return 0; }
    std::optional<NetworkInterfaceID> interface() const override { return std::nullopt; }
    asio::any_io_executor deliveryQueue() const override { return queue_; }
    // Held weakly, so the receiver doesn't keep its output alive between frames.
    void attach(std::weak_ptr<FrameReceiverOutput> output) override { outputRef_ = std::move(output); }
    void limitFrameLength(std::uint32_t) override {}
    void admitTiles(const wire::WireTileLimits&) override {}
    void close() override {}

    /// Locks its output once per frame, as the real one does once per received chunk.
    void deliver(const wire::FrameHeader& header, std::span<const std::uint8_t> body) {
        // Without a sink the frame is dropped whole: neither its body nor its end is passed on.
        if (begin(header)) {
            write(body);
            end(header);
        }
    }

    // A frame event at a time, for counting what each costs.
    bool begin(const wire::FrameHeader& header) {
        // The strong reference is kept until `end`, so the output can't be destroyed halfway
        // through a frame and `write` needs no weak lock of its own.
        output_ = outputRef_.lock();
        // Null when the output has gone or gives no sink for this header; `begin` turns either
        // into false.
        sink_ = output_ ? output_->frameReceiverBodySinkFor(*this, header) : nullptr;
        return sink_ != nullptr;
    }
    // Needs the sink that a successful `begin` left behind.
    void write(std::span<const std::uint8_t> body) { sink_->write(wire::FrameBodyChunk{0, 0, body}); }
    void end(const wire::FrameHeader& header) {
        // The output is told first, while the frame's references are still held. Dropping them
        // before the call could destroy the very object being called.
        output_->frameReceiverDidEnd(*this, header, FrameEnd::complete);
        sink_.reset();
        output_.reset();
    }

private:
    asio::any_io_executor queue_;
    std::weak_ptr<FrameReceiverOutput> outputRef_;
    std::shared_ptr<FrameReceiverOutput> output_;
    std::shared_ptr<FrameBodySink> sink_;
};

/// An assembler that copies nothing and hands out one pooled picture again and again.
class PooledAssembler final : public FrameAssembler, private FrameBodySink {
public:
    std::vector<FormatOffer> offers() const override { return {}; }
    void prepare(const StreamProfile&, CaptureGeneration) override {}
    FrameAssemblyStart beginFrame(const wire::FrameHeader& header) override {
        // Remembered here because `endFrame` isn't given the header it belongs to.
        sequence_ = header.sequence;
        // The assembler is its own sink, so starting a frame allocates nothing here. The base is
        // private, which means this conversion compiles only inside the class.
        return static_cast<FrameBodySink*>(this);
    }
    // Abandoned frames become a failure; any other end yields a sample, with no check of how many
    // bytes arrived. That is why the benchmark can send one 4 KiB chunk for a whole 1920 x 1080
    // picture.
    FrameAssemblyResult endFrame(FrameEnd end) override {
        if (end == FrameEnd::abandoned) {
            return FrameAssemblyFailure(FrameAssemblyFailure::Case::incompleteBody);
        }
        DisplaySample sample;
        // Shares the one picture by reference count, so handing out a sample creates no pixel
        // buffer.
        sample.sampleBuffer.picture = picture_;
        sample.sequence = FrameSequenceNumber(sequence_);
        // Has to agree with the generation given to `configure` and set in the frame header, both
        // 1 in `main`.
        sample.generation = CaptureGeneration(1);
        sample.standsAlone = true;
        return sample;
    }
    // Adds up the length without touching the bytes, which leaves the cost of a body chunk to the
    // pipeline around it.
    void write(const wire::FrameBodyChunk& chunk) override { bytes_ += chunk.bytes.size(); }

private:
    std::shared_ptr<PixelBuffer> picture_ = std::make_shared<testing::BlankPicture>(PixelSize{1920, 1080});
    std::uint64_t sequence_ = 0;
    std::size_t bytes_ = 0;
};

/// A presenter that shows at once and reports each picture presented, synchronously unless told to
/// hold the report until `reportHeld`.
class ReportingPresenter final : public FramePresenter {
public:
    void attach(asio::any_io_executor, std::weak_ptr<FramePresenterOutput> output) override {
        output_ = std::move(output);
    }
    // By default the report goes out before this returns, on the caller's stack, so one `deliver`
    // covers a frame from header to presented report.
    void present(DisplaySample sample) override {
        held_ = PresentedFrame{sample.sequence, sample.stamps, 0, true};
        if (!holdsReports) {
            reportHeld();
        }
    }
    void flush(bool) override {}
    // Reports the latest frame passed to `present`. The frame isn't cleared afterwards, so a
    // second call would report it again. Once the output has gone, nothing happens.
    void reportHeld() {
        if (const auto output = output_.lock()) {
            output->framePresenterDidPresent(*this, held_);
        }
    }
    // Set by `countLocks` so that the locks of the report aren't counted as part of the frame's
    // end.
    bool holdsReports = false;

private:
    std::weak_ptr<FramePresenterOutput> output_;
    // One slot, overwritten by the next `present`: a held report must be sent before another frame
    // is shown, or it is lost.
    PresentedFrame held_{};
};

/// A tile assembler that is never handed a tile update, for video frames of a tile-paired stream.
class IdleTileAssembler final : public TileAssembler {
public:
    void prepare(const TileOverlayStream&, asio::any_io_executor, std::weak_ptr<TileAssemblerOutput>) override {}
    // Refuses whatever it is asked, even after `prepare`, since that keeps nothing.
    TileAssemblyStart beginTiles(const wire::FrameHeader&) override { return TileRefusal::notPrepared; }
    void endTiles(FrameEnd) override {}
    void invalidate(const TileBitmap&, FrameSequenceNumber) override {}
    void resize(PixelSize) override {}
    void reset() override {}
    void close() override {}
};

// Drops both kinds of picture and reports nothing back, so a frame is seen as presented only when
// it goes through the `FramePresenter`.
class IgnoringOverlay final : public OverlayPresenter {
public:
    void present(std::optional<OverlayPicture>) override {}
    void present(OverlayPicture, DisplaySample) override {}
};

/// Counts a pipeline's events into a tally every pipeline of the run shares, which outlives them.
class IgnoringOutput final : public DisplayPipelineOutput, public DisplaySoundPipelineOutput, public DisplayMicrophonePipelineOutput {
public:
    explicit IgnoringOutput(std::int64_t& events) : events_(events) {}
    void displayPipelineDidReport(const DisplayPipelineEvent&) override { ++events_; }
    void displaySoundPipelineDidReport(const DisplaySoundPipelineEvent&) override { ++events_; }
    void displayMicrophonePipelineDidReport(const DisplayMicrophonePipelineEvent&) override { ++events_; }

private:
    std::int64_t& events_;
};

// MARK: sound

class DirectSoundReceiver final : public SoundReceiver {
public:
    explicit DirectSoundReceiver(asio::any_io_executor queue) : queue_(std::move(queue)) {}
    std::optional<NetworkInterfaceID> interface() const override { return std::nullopt; }
    asio::any_io_executor deliveryQueue() const override { return queue_; }
    // Unlike the frame receiver, this one holds its output strongly, so a packet's delivery takes
    // no weak lock.
    void attach(std::shared_ptr<SoundReceiverOutput> output) override { output_ = std::move(output); }
    void close() override {}
    // Calls straight through on the caller's thread, and must come after `attach` has supplied the
    // output.
    void deliver(const wire::SoundPacket& packet) { output_->soundReceiverDidReceive(*this, packet); }

private:
    asio::any_io_executor queue_;
    std::shared_ptr<SoundReceiverOutput> output_;
};

/// A player whose output renders exactly what was written, 20 ms behind the clock.
class RenderingPlayer final : public SoundPlayer {
public:
    explicit RenderingPlayer(const ManualClock& clock) : clock_(clock) {}
    void prepare(const SoundFormat&, asio::any_io_executor, std::shared_ptr<SoundPlayerOutput>) override {}
    // Accepts all frames at once, and the position written becomes the end of this packet, `at +
    // frames`, rather than a running total.
    std::int64_t write(std::span<const std::uint8_t> samples, std::int64_t frames, std::int64_t at) override {
        // Copies to the start of the buffer each time, overwriting the previous packet; the
        // smaller of the two sizes bounds the copy.
        std::memcpy(ring_.data(), samples.data(), std::min(samples.size(), ring_.size()));
        written_ = at + frames;
        return frames;
    }
    void markSilence() override {}
    void apply(const SoundCorrection&) override {}
    void flush() override {}
    void setVolume(const SoundVolume&) override {}
    void startOutput() override {}
    void stopOutput() override {}
    SoundPlayerReading reading() override {
        // The render point trails the written position by 4,800 frames and is held at 0 until that
        // much has been written: a position of 960 reads as 0, one of 9,600 as 4,800.
        return SoundPlayerReading{SoundRenderPoint{clock_.now(), std::max<std::int64_t>(written_ - 4'800, 0),
                                                   TimeSpan::milliseconds(10L)},
                                  4'800, {}};
    }
    void close() override {}

private:
    const ManualClock& clock_;
    // Room for one packet of 960 frames at four bytes a frame.
    std::array<std::uint8_t, 3840> ring_{};
    std::int64_t written_ = 0;
};

// MARK: microphone

class SilentMicrophone final : public MicrophoneSource {
public:
    explicit SilentMicrophone(const ManualClock& clock) : clock_(clock) {}
    TimeSpan inputLatency() const override { return TimeSpan::milliseconds(5L); }
    void prepare(asio::any_io_executor, std::shared_ptr<MicrophoneSourceOutput> output) override { output_ = std::move(output); }
    // Hands over at most one chunk per `arrive`, synchronously, and returns its frame count. After
    // `arrive`, `drain(960)` gives 240 and the next call gives 0, which ends a caller that drains
    // until empty.
    std::int64_t drain(std::int64_t maximumFrames) override {
        if (pending_ == 0) {
            return 0;
        }
        // Cleared before the output is called, so a drain made from inside that call finds nothing
        // instead of repeating the chunk.
        pending_ = 0;
        const std::int64_t frames = std::min<std::int64_t>(maximumFrames, 240);
        output_->microphoneSourceDidDrain(*this, SoundChunk{samples_, frames, clock_.now(), 0});
        return frames;
    }
    void stop() override {}
    // Sets the amount rather than adding to it: two arrivals without a drain between them still
    // make one 240-frame chunk.
    void arrive() { pending_ = 240; }

private:
    const ManualClock& clock_;
    std::shared_ptr<MicrophoneSourceOutput> output_;
    std::array<float, 240> samples_{};
    std::int64_t pending_ = 0;
};

// Writes 16-bit PCM, low byte first, one sample per frame, and keeps no state between chunks.
class LinearEncoder final : public SoundEncoder {
public:
    void prepare(const SoundFormat&) override {}
    std::int64_t delayFrames() const override { return 0; }
    std::optional<std::int64_t> encode(const SoundChunk& chunk, std::span<std::uint8_t> destination) override {
        // Limited by the room in the destination as well as by the chunk: 480 bytes take 240
        // frames, and an odd last byte stays unused.
        const auto frames = std::min<std::size_t>(static_cast<std::size_t>(chunk.frames), destination.size() / 2);
        for (std::size_t index = 0; index < frames; ++index) {
            // Samples must lie within -1 to 1, since converting a float outside the 16-bit range
            // is undefined. The fraction is cut off: 0.5 gives 16383, or 0x3FFF, stored as FF then
            // 3F. The unsigned step keeps the bit pattern of negative values for the shift below.
            const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(chunk.samples[index] * 32767.0F));
            destination[2 * index] = static_cast<std::uint8_t>(value);
            destination[2 * index + 1] = static_cast<std::uint8_t>(value >> 8);
        }
        // The result counts bytes, not frames: 240 frames return 480.
        return static_cast<std::int64_t>(frames * 2);
    }
    void reset() override {}
};

// Does one copy per packet, the same work the baseline does per computer, so what the pipeline
// costs beyond the baseline is its own encoding and fan-out.
class CopyingSender final : public MicrophoneSender {
public:
    explicit CopyingSender(asio::any_io_executor queue) : queue_(std::move(queue)) {}
    std::optional<NetworkInterfaceID> interface() const override { return std::nullopt; }
    asio::any_io_executor deliveryQueue() const override { return queue_; }
    std::int64_t maximumPacketsWaiting() const override { return 16; }
    void attach(std::shared_ptr<MicrophoneSenderOutput>) override {}
    MicrophoneSendOutcome send(const OutboundSoundPacket& packet) override {
        // Overwrites the previous packet; nothing is really queued, although the answer says so.
        std::memcpy(copy_.data(), packet.samples.data(), std::min(packet.samples.size(), copy_.size()));
        return MicrophoneSendOutcome::queued;
    }
    void close() override {}

private:
    asio::any_io_executor queue_;
    std::array<std::uint8_t, 480> copy_{};
};

} // namespace

// Runs the sections one after another on a single thread, sharing the clock, timers, log and event
// tally. These are declared before the pipelines and so destroyed after them. Each pipeline is set
// up and the context run until idle before its packets are measured, which keeps the setup out of
// the figures.
int main() {
    asio::io_context context(1);
    ManualClock clock{MonotonicInstant(1'000'000'000)};
    HeldTimers timers;
    QuietLogSink log;
    const PipelineEnvironment environment{&clock, &timers, &log, nullptr};
    std::int64_t events = 0;

    // Picture: one raw 1920 x 1080 frame's header and a 4 KiB chunk of its body.
    constexpr std::uint64_t frames = 1'000'000;
    std::mutex lock;
    // One thread takes the mutex, so no round trip ever waits. The write inside gives the critical
    // section something the compiler can't remove.
    const Measure locks = measure(frames, [&] {
        for (int round = 0; round < 6; ++round) {
            const std::lock_guard guard(lock);
            benchSink = benchSink + 1;
        }
    });
    auto receiver = std::make_shared<DirectFrameReceiver>(context.get_executor());
    auto presenter = std::make_shared<ReportingPresenter>();
    auto picture = DisplayPipeline::make(receiver, std::make_shared<PooledAssembler>(), presenter, environment,
                                         std::make_unique<IgnoringOutput>(events));
    picture->configure(StreamProfile::make(QualityLevel::highest, PixelSize{1920, 1080}, ColourTags::desktop,
                                           StreamEncoding::raw(PixelLayout::bgra)),
                       CaptureGeneration(1));
    // Runs whatever the setup queued on the context, and returns when no work is left. Nothing
    // else drives the context, so queued work would otherwise still be waiting when frames arrive.
    context.run();
    wire::FrameHeader header;
    // 7680 is 1920 pixels at four bytes each, the size of one bgra row.
    header.content.value = wire::RawPicture::make(wire::WirePixelLayout::bgra, 1920, 1080, std::nullopt, 7680, 0, {});
    header.captureGeneration = 1;
    header.stamps.captured = 900'000'000;
    const std::vector<std::uint8_t> chunk(4096, 0x40);
    const Measure frame = measure(frames, [&](std::uint64_t i) {
        header.sequence = i + 1;
        // About one sixtieth of a second in nanoseconds, so frames arrive at the pace of a 60 Hz
        // stream.
        clock.advance(TimeSpan(16'666'667));
        receiver->deliver(header, chunk);
    });
    report("picture: raw frame received to presented", frame, locks, "six lock round trips");
    // The locks each of a frame's events takes, the presented report apart from the frame's end.
    const auto countLocks = [&](const char* what, DirectFrameReceiver& into, ReportingPresenter& shownBy,
                                std::uint64_t firstSequence) {
        // From here `end` merely stores the frame in the presenter, and `reportHeld` sends the
        // report as an event of its own.
        shownBy.holdsReports = true;
        std::array<std::uint64_t, 4> eventLocks{};
        // The difference taken after the loop covers all four events together; allocations aren't
        // split by event as locks are.
        const std::uint64_t allocationsBefore = bench::allocations();
        for (std::uint64_t i = 0; i < frames; ++i) {
            header.sequence = firstSequence + i;
            clock.advance(TimeSpan(16'666'667));
            // The four calls must stay in this order: each works on what the one before left in
            // the receiver or the presenter.
            eventLocks[0] += bench::locksTakenBy([&] { into.begin(header); });
            eventLocks[1] += bench::locksTakenBy([&] { into.write(chunk); });
            eventLocks[2] += bench::locksTakenBy([&] { into.end(header); });
            eventLocks[3] += bench::locksTakenBy([&] { shownBy.reportHeld(); });
        }
        const auto allocated = bench::allocations() - allocationsBefore;
        shownBy.holdsReports = false;
        // Averages over all frames: 2,500,000 locks in 1,000,000 frames print as 2.50.
        const auto perFrame = [&](std::size_t event) { return static_cast<double>(eventLocks[event]) / frames; };
        fmt::print("{} locks per event: header {:.2f}, body chunk {:.2f}, end {:.2f}, presented report {:.2f}; "
                   "{:.2f} allocations a frame\n",
                   what, perFrame(0), perFrame(1), perFrame(2), perFrame(3),
                   static_cast<double>(allocated) / frames);
    };
    // Starts at 2,000,000, beyond the million frames already sent through this pipeline, so its
    // sequence numbers keep rising.
    countLocks("picture:", *receiver, *presenter, frames * 2);

    // The same frames on a stream whose tiles are shown as an overlay: with no tile invalidated,
    // each video frame goes out at once.
    auto tiledReceiver = std::make_shared<DirectFrameReceiver>(context.get_executor());
    auto tiledPresenter = std::make_shared<ReportingPresenter>();
    auto tiled = DisplayPipeline::make(tiledReceiver, std::make_shared<PooledAssembler>(), tiledPresenter, environment,
                                       std::make_unique<IgnoringOutput>(events),
                                       DisplayTileParts{std::make_shared<IdleTileAssembler>(),
                                                        std::make_shared<IgnoringOverlay>(), PixelSize{960, 540}});
    CompressedEncoding tiledEncoding;
    tiledEncoding.codec = CompressedCodec::hevc;
    tiled->configure(StreamProfile::make(QualityLevel::high, PixelSize{1920, 1080}, ColourTags::desktop,
                                         StreamEncoding::compressed(tiledEncoding), std::nullopt,
                                         TileLayerProfile(*TileGrid::make(PixelSize{1920, 1080}), TileLayerMode::layer,
                                                          FrameRate(60), TileTier::fast, false,
                                                          TilePresentation::overlay, false, false)),
                     CaptureGeneration(1));
    // A context that has run out of work stays stopped, and `run` would return at once without
    // this. The same holds for each later pair of calls.
    context.restart();
    context.run();
    // A new pipeline with its own receiver and presenter, so the sequence can begin again at 1.
    countLocks("tile-paired picture:", *tiledReceiver, *tiledPresenter, 1);
    tiled->stop();

    // Sound: 20 ms stereo PCM packets, one a clock step, and a clock-loop tick every 250 ms.
    const std::vector<std::uint8_t> payload(960 * 4, 0x21);
    const Measure copyPacket = measure(frames, [&] {
        std::array<std::uint8_t, 960 * 4> copy;
        std::memcpy(copy.data(), payload.data(), copy.size());
        // The index depends on a value known only at run time, so the whole copy has to be made.
        // The mask keeps it within 0 to 1023, inside the 3,840 bytes, whatever the sink holds.
        benchSink = benchSink + copy[static_cast<std::size_t>(benchSink & 1023)];
    });
    auto soundReceiver = std::make_shared<DirectSoundReceiver>(context.get_executor());
    // Drops the handlers of earlier pipelines, so the last entry read below can only come from the
    // sound pipeline.
    timers.handlers.clear();
    auto sound = DisplaySoundPipeline::make(soundReceiver, std::make_unique<RenderingPlayer>(clock),
                                            SoundPlayoutMargin(LinkKind::ethernet), nullptr, environment,
                                            std::make_unique<IgnoringOutput>(events));
    sound->start();
    context.restart();
    context.run();
    // The newest timer is taken to be the clock loop. At least one must exist by now, and a
    // pipeline changed to make another timer after it would put the wrong handler here.
    const auto clockLoop = timers.handlers.back();
    wire::SoundPacketHeader soundHeader;
    soundHeader.frameCount = 960;
    // One buffer serves all packets: the sound bytes are copied in once behind the header, and
    // just the header is rewritten per call.
    std::vector<std::uint8_t> body(wire::SoundPacketHeader::encodedLength + payload.size());
    std::copy(payload.begin(), payload.end(), body.begin() + wire::SoundPacketHeader::encodedLength);
    const Measure packet = measure(frames, [&](std::uint64_t i) {
        soundHeader.sequence = static_cast<std::uint32_t>(i);
        // Frame index and capture time advance in step with the clock, so the stream has no gaps:
        // packet 3 starts at frame 2,880 and is stamped 560,000,000.
        soundHeader.firstFrameIndex = i * 960;
        soundHeader.captureTime = 500'000'000 + i * 20'000'000;
        clock.advance(TimeSpan(20'000'000));
        soundHeader.write(body);
        soundReceiver->deliver(wire::SoundPacket(body));
        // Twelve packets of 20 ms make 240 ms, the closest whole number of packets to the tick's
        // interval. Packet 0 ticks as well.
        if (i % 12 == 0) {
            clockLoop();
        }
    });
    report("sound: PCM packet received to player", packet, copyPacket, "a copy of its bytes");

    // Opus: 20 ms stereo packets made by libopus from a tone, decoded by ours and by libopus.
    int status = 0;
    OpusEncoder* encoder = opus_encoder_create(48'000, 2, OPUS_APPLICATION_AUDIO, &status);
    std::array<std::int16_t, 960 * 2> tone{};
    for (std::size_t index = 0; index < tone.size(); ++index) {
        // A repeating ramp between -1000 and 999: index 0 gives -1000, index 54 gives 998, and
        // index 55 wraps to -965. Left and right take alternate values, because the samples are
        // interleaved.
        tone[index] = static_cast<std::int16_t>((index * 37) % 2000 - 1000);
    }
    std::array<std::uint8_t, 1276> opusPacket{};
    // The 960 counts samples per channel, half the length of `tone`. The result is the packet's
    // length in bytes, or a negative error code.
    const int opusLength = opus_encode(encoder, tone.data(), 960, opusPacket.data(), opusPacket.size());
    opus_encoder_destroy(encoder);
    // An error code is raised to 0 first, as a negative number converted to a size would become an
    // enormous length.
    const std::span<const std::uint8_t> encoded(opusPacket.data(), static_cast<std::size_t>(std::max(opusLength, 0)));
    constexpr std::uint64_t opusCalls = 50'000;
    OpusDecoder* reference = opus_decoder_create(48'000, 2, &status);
    std::array<std::int16_t, 960 * 2> decodedByLibrary{};
    const Measure libraryDecode = measure(opusCalls, [&] {
        // Adds the number of samples decoded per channel, so the call's result is used. The last
        // argument turns off forward error correction.
        benchSink = benchSink + opus_decode(reference, encoded.data(), static_cast<opus_int32>(encoded.size()),
                                            decodedByLibrary.data(), 960, 0);
    });
    opus_decoder_destroy(reference);
    OpusSoundDecoder ours;
    // Prepared before measuring, so its setup counts neither as time nor as allocations of a
    // decode.
    ours.prepare(SoundFormat::wire);
    std::vector<std::uint8_t> destination(960 * 4);
    // Decodes the same packet as often as the reference did, so both decoders go through the same
    // history.
    const Measure ourDecode = measure(opusCalls, [&] {
        benchSink = benchSink + (ours.decode(encoded, 960, destination) ? 1 : 0);
    });
    report("opus: 20 ms packet decoded", ourDecode, libraryDecode, "libopus's opus_decode");

    // Microphone: one 5 ms packet encoded once and handed to three computers.
    const std::array<std::uint8_t, 480> micBytes{};
    const Measure copyThree = measure(frames, [&] {
        std::array<std::uint8_t, 480> copy;
        for (int listener = 0; listener < 3; ++listener) {
            std::memcpy(copy.data(), micBytes.data(), copy.size());
            // Reads a different byte after each copy, so none of the three can be dropped as
            // unused.
            benchSink = benchSink + copy[static_cast<std::size_t>(listener)];
        }
    });
    auto madeMicrophone = std::make_unique<SilentMicrophone>(clock);
    // Has to be taken before the move below, which leaves `madeMicrophone` empty; the object
    // itself stays where it is.
    SilentMicrophone& microphone = *madeMicrophone; // owned by the pipeline, which outlives the measuring
    timers.handlers.clear();
    auto mic = DisplayMicrophonePipeline::make(context.get_executor(), std::move(madeMicrophone), std::make_unique<LinearEncoder>(),
                                               environment, std::make_unique<IgnoringOutput>(events));
    for (int listener = 0; listener < 3; ++listener) {
        mic->add(std::make_shared<CopyingSender>(context.get_executor()), false);
    }
    context.restart();
    context.run();
    // Copied out of the list, like the clock loop. It is the newest timer's handler, which must be
    // the one that drains the microphone.
    const auto drain = timers.handlers.back();
    const Measure micPacket = measure(frames, [&] {
        clock.advance(TimeSpan(5'000'000));
        // Must come before the tick: with nothing pending the source returns 0 and no packet is
        // encoded or sent.
        microphone.arrive();
        drain();
    });
    report("microphone: 5 ms packet to three senders", micPacket, copyThree, "three copies of its bytes");

    // Stopped before the last run of the context, so that anything the pipelines queue while
    // closing is carried out while they and their parts still exist.
    sound->stop();
    picture->stop();
    mic->close();
    context.restart();
    context.run();
    // Printing both totals makes them part of the program's output; the cast hands fmt a plain
    // copy of the volatile.
    fmt::print("(events {}, sink {})\n", events, static_cast<std::int64_t>(benchSink));
    return 0;
}
