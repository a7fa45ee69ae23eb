// The camera encoder per frame: 640x480 NV12 pictures through the asynchronous encoder (gate,
// session thread, output router, pooled output buffers, delivery on the caller's queue), as a ratio
// against the same libx264 session encoding and packaging the same pictures on the calling thread
// in the same run (the machine's own limit: what the encoding itself costs), and the heap
// allocations per frame of each once warmed up (the aim: none beyond the frame's lease).
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <asio/io_context.hpp>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "core/logging/testing/QuietLogSink.h"
#include "platform/clock/UptimeClock.h"
#include "support/CallMeasure.h"
#include "support/RatioReporter.h"
#include "video/encoder/CompressionSessionFactory.h"
#include "video/encoder/X264CompressionSession.h"
#include "video/encoder/X264FrameEncoder.h"
#include "video/surface/DisplaySurface.h"

namespace {

using namespace ov;

constexpr PixelSize cameraRaster{640, 480};
// Both benchmarks cycle through these eight pictures, built before timing, so drawing them costs
// the measurement nothing.
constexpr int pictureCount = 8;

std::vector<CapturedFrame> cameraPictures() {
    std::vector<CapturedFrame> frames;
    for (int index = 0; index < pictureCount; ++index) {
        auto surface = video::DisplaySurface::make(video::SurfacePixelFormat::nv12VideoRange, cameraRaster.width,
                                                   cameraRaster.height)
                           .surface;
        const auto luma = surface->plane(0);
        // Rows are addressed by the surface's stride, which may exceed the width.
        for (std::size_t row = 0; row < static_cast<std::size_t>(cameraRaster.height); ++row) {
            for (std::size_t column = 0; column < static_cast<std::size_t>(cameraRaster.width); ++column) {
                // The index shifts the pattern by five columns a picture, so successive pictures
                // differ. Values stay within 16 to 215: column 3, row 2, index 1 gives 8 xor 2 =
                // 10, stored as 26.
                luma.bytes[row * luma.stride + column] = static_cast<std::uint8_t>(16 + ((column + index * 5) ^ row) % 200);
            }
        }
        const auto chroma = surface->plane(1);
        // 128 is neutral chroma, so the pictures are grey and all their detail is in the luma
        // plane.
        std::fill(chroma.bytes.begin(), chroma.bytes.end(), std::uint8_t{128});
        CapturedFrame frame;
        frame.lease = std::make_shared<FrameLease>(std::move(surface));
        frame.sequence = FrameSequenceNumber(static_cast<std::uint64_t>(index));
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Shared by both benchmarks, so they encode to the same settings. 2 Mbit/s at 30 pictures a second
// leaves about 66,700 bits, or 8.3 kB, for an average picture.
CompressionTarget cameraTarget() {
    CompressedEncoding encoding;
    encoding.codec = CompressedCodec::h264;
    encoding.averageBitRate = BitRate::megabitsPerSecond(2);
    encoding.frameRateLimit = FrameRate{30};
    return CompressionTarget::make(cameraRaster, ColourTags::desktop, StreamEncoding::compressed(encoding), false);
}

/// Keeps the last answer; the bench thread waits for it.
class LastAnswer final : public FrameEncoderOutput {
public:
    void frameEncoderDidAnswer(FrameEncoder&, EncodeAnswer answer) override {
        // An answer may hold something other than a frame. That still ends the wait, but leaves
        // encoded false so the caller can tell the picture was not encoded.
        encoded = std::holds_alternative<OutboundFrame>(answer.value);
        answered = true;
    }
    void frameEncoderDidFail(FrameEncoder&, const FrameEncoderFailure&) override {}
    bool answered = false;
    bool encoded = false;
};

// The session's callback refers to frames, settings, pool and last, so these are declared before
// the session and outlive it.
void BM_CameraEncodeOnCallingThread(benchmark::State& state) {
    const auto frames = cameraPictures();
    const auto settings = video::CompressionSettings::make(cameraTarget());
    const auto pool = video::EncodedBufferPool::make();
    std::optional<OutboundFrame> last;
    QuietLogSink quiet;
    auto made = video::CompressionSessionFactory::make(
        settings, 60, true, quiet,
        video::X264CompressionSession::attempts(settings, [&](std::uint64_t, const video::EncodedPicture& picture) {
            last = video::EncodedFramePackager::package(picture, settings, frames[0], EncodeRequest{}, MonotonicInstant(1),
                                                        pool.get())
                       .frame;
        }));
    auto& session = *made.session;
    std::int64_t presentation = 0;
    std::size_t next = 0;
    const auto encodeOne = [&] {
        // The presentation number keeps rising by one, starting at 1, even when the pictures wrap
        // from the eighth back to the first.
        session.submit(*frames[next].lease->pixelBuffer(), ++presentation, false, 1);
        last.reset(); // the frame is sent and its lease released
        next = (next + 1) % frames.size();
    };
    // Warm-up: first-use allocations happen here, before the counter is read, so they stay out of
    // the per-frame figure.
    for (int i = 0; i < 30; ++i) {
        encodeOne();
    }
    const auto before = bench::allocations();
    std::int64_t count = 0;
    for (auto _ : state) {
        encodeOne();
        ++count;
    }
    // Allocations during the timed loop divided by its pictures: 600 over 300 iterations would
    // show as 2.
    state.counters["allocs_per_frame"] = static_cast<double>(bench::allocations() - before) / static_cast<double>(count);
}

void BM_CameraEncodeAsynchronous(benchmark::State& state) {
    const auto frames = cameraPictures();
    // No other thread runs this queue. Answers are delivered only while encodeOne runs it, so
    // LastAnswer's plain flags are touched on the bench thread alone.
    asio::io_context queue{1};
    const auto encoder = video::X264FrameEncoder::make(std::make_shared<UptimeClock>(), std::make_shared<QuietLogSink>(),
                                                       queue.get_executor());
    const auto output = std::make_shared<LastAnswer>();
    encoder->prepare(cameraTarget(), queue.get_executor(), output);
    std::size_t next = 0;
    bool failed = false;
    const auto encodeOne = [&] {
        // Cleared before submitting, so the previous picture's answer cannot end this wait.
        output->answered = false;
        EncodeRequest request;
        // Any state other than in progress counts as a failure and returns at once, as waiting for
        // an answer would be pointless.
        if (!encoder->encode(frames[next], request).isInProgress()) {
            failed = true;
            return;
        }
        // One picture is in flight at a time, so each iteration covers the whole trip through the
        // encoder and back.
        while (!output->answered) {
            // An io_context that runs out of work stops, and then run_one_for returns immediately
            // without running anything until it is restarted.
            if (queue.stopped()) {
                queue.restart();
            }
            // Returns as soon as one handler has run. The 100 ms only bounds a single wait; after
            // it the loop checks the flag and waits again.
            queue.run_one_for(std::chrono::milliseconds(100));
        }
        failed = failed || !output->encoded;
        next = (next + 1) % frames.size();
    };
    for (int i = 0; i < 30; ++i) {
        encodeOne();
    }
    const auto before = bench::allocations();
    std::int64_t count = 0;
    for (auto _ : state) {
        encodeOne();
        ++count;
    }
    state.counters["allocs_per_frame"] = static_cast<double>(bench::allocations() - before) / static_cast<double>(count);
    // The flag is sticky and also covers the warm-up, so a single failed picture marks the whole
    // run as an error.
    if (failed) {
        state.SkipWithError("a picture was not encoded");
    }
}

// Process CPU time: the library's own threads and the session thread count in both.
BENCHMARK(BM_CameraEncodeOnCallingThread)->Unit(benchmark::kMicrosecond)->Iterations(300)->MeasureProcessCPUTime();
// The fixed iteration count and the process clock become part of the benchmark's reported name,
// and both benchmarks use the same options.
BENCHMARK(BM_CameraEncodeAsynchronous)->Unit(benchmark::kMicrosecond)->Iterations(300)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ov::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registrations exactly, suffixes included. Changing Iterations(300)
    // there means changing both strings here.
    reporter.printRatio("BM_CameraEncodeAsynchronous/iterations:300/process_time",
                        "BM_CameraEncodeOnCallingThread/iterations:300/process_time");
    benchmark::Shutdown();
    return 0;
}
