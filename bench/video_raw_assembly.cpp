// Raw frame assembly: 1080p NV12 and 4K BGRA frames with padded rows, fed to the raw frame
// assembler in 256 KiB chunks as the frame receiver does, and StridedPlaneCopy alone; each as the
// speed of memcpy of the same picture bytes measured in the same run divided by ours (1.0 means as
// fast as memcpy; the aim is at least 0.8), the heap allocations per frame once warmed up, and the
// locks a body chunk takes.
#include <chrono>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/concurrency/ManualClock.h"
#include "core/logging/testing/QuietLogSink.h"
#include "core/stream/StreamProfile.h"
#include "support/CallMeasure.h"
#include "support/LockCount.h"
#include "video/raw/RawFrameAssembler.h"
#include "wire/framing/MessageReader.h"

namespace {

using namespace ov;

struct Picture {
    PixelLayout layout;
    std::uint32_t width, height, padding;
};

// Averages 30 copies. Both buffers are filled when constructed, so their pages are already in use
// before the clock starts, and ClobberMemory keeps the compiler from dropping copies whose result
// is never read.
double memcpyNanoseconds(std::size_t bytes) {
    std::vector<std::uint8_t> from(bytes, 0x5A);
    std::vector<std::uint8_t> to(bytes);
    constexpr int rounds = 30;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
}

// Argument 0 picks NV12 and every other value picks BGRA. The last number is the padding in bytes
// per row, not pixels: 1920 + 128 gives a stride of 2048, and 3840 * 4 + 256 gives 15616.
Picture pictureOf(const benchmark::State& state) {
    return state.range(0) == 0 ? Picture{PixelLayout::nv12VideoRange, 1920, 1080, 128} : Picture{PixelLayout::bgra, 3840, 2160, 256};
}

void BM_RawFrameAssembler(benchmark::State& state) {
    const auto picture = pictureOf(state);
    const bool nv12 = picture.layout == PixelLayout::nv12VideoRange;
    const std::uint32_t visible = nv12 ? picture.width : picture.width * 4;
    const std::uint32_t stride = visible + picture.padding;
    wire::FrameHeader header;
    header.content.value = wire::RawPicture::make(nv12 ? wire::WirePixelLayout::nv12VideoRange : wire::WirePixelLayout::bgra,
                                                  picture.width, picture.height, std::nullopt, stride, nv12 ? stride : 0, {});
    header.flags = wire::FrameFlags::standsAlone();
    header.captureGeneration = 1;
    const auto& raw = *header.content.as<wire::RawPicture>();
    const std::vector<std::uint8_t> first(raw.primaryPlaneLength(), 0x3C);
    const std::vector<std::uint8_t> second(raw.secondaryPlaneLength(), 0x80);
    // The baseline covers the visible bytes only, without row padding. NV12 adds half a plane of
    // chroma: 1920 * 1080 * 3 / 2 = 3,110,400 bytes; BGRA has the factor 2 / 2 and stays at 15360
    // * 2160 = 33,177,600.
    const double copyNs = memcpyNanoseconds(std::size_t{visible} * picture.height * (nv12 ? 3 : 2) / 2);

    video::RawFrameAssembler assembler(std::make_shared<ManualClock>(MonotonicInstant(1)), std::make_shared<QuietLogSink>(), ColourTagOverride::automatic,
                                       std::make_shared<video::DisplaySurfaceBudget>());
    // Comes before the first beginFrame, with the same size, layout and capture generation 1 that
    // the header carries.
    assembler.prepare(StreamProfile::make(QualityLevel::high, {picture.width, picture.height}, ColourTags::desktop,
                                          StreamEncoding::raw(picture.layout)),
                      CaptureGeneration(1));
    constexpr std::size_t chunk = 256 * 1024;
    std::uint64_t chunks = 0;
    std::uint64_t chunkLocks = 0;
    // Runs one frame through the whole begin, write, end sequence. std::get throws if beginFrame
    // answers with anything but a sink, so a refused frame ends the run instead of being timed as
    // a fast one.
    const auto frame = [&] {
        auto* sink = std::get<FrameBodySink*>(assembler.beginFrame(header));
        for (int section = 0; section < 2; ++section) {
            const auto& bytes = section == 0 ? first : second;
            // Offsets restart at 0 for each section, and the last chunk is whatever remains: a
            // plane of 600 KiB goes as 256, 256 and 88 KiB. An empty plane makes no write at all.
            for (std::size_t at = 0; at < bytes.size(); at += chunk) {
                // The lock count is read right around the write, which leaves out the locks taken
                // by beginFrame and endFrame.
                const auto locksBefore = bench::locksTaken();
                sink->write(wire::FrameBodyChunk{section, at, std::span(bytes).subspan(at, std::min(chunk, bytes.size() - at))});
                chunkLocks += bench::locksTaken() - locksBefore;
                ++chunks;
            }
        }
        auto result = assembler.endFrame(FrameEnd::complete);
        benchmark::DoNotOptimize(result);
    };
    // Two frames run before the allocation count is read, so that what is set up on first use
    // stays out of allocs_per_frame. They do count in chunks and chunkLocks alike, which leaves
    // locks_per_chunk an average over all chunks written.
    frame();
    frame();
    const auto before = bench::allocations();
    std::int64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        frame();
        ++frames;
    }
    const double oursNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(frames);
    // Baseline over ours, so higher is better: 2.0 ms for memcpy against 2.5 ms here gives 0.8.
    state.counters["speed_vs_memcpy"] = copyNs / oursNs;
    state.counters["allocs_per_frame"] = static_cast<double>(bench::allocations() - before) / static_cast<double>(frames);
    state.counters["locks_per_chunk"] = static_cast<double>(chunkLocks) / static_cast<double>(chunks);
}

void BM_StridedPlaneCopy(benchmark::State& state) {
    const auto picture = pictureOf(state);
    const bool nv12 = picture.layout == PixelLayout::nv12VideoRange;
    const std::int64_t visible = nv12 ? picture.width : picture.width * 4;
    // Source rows carry the padding, while destination rows are rounded up to a multiple of 64
    // bytes. Both 1920 and 15360 are multiples already, so here the destination has no gaps; a row
    // of 1930 would become 1984.
    const video::StridedPlaneCopy copy{visible, visible + picture.padding, (visible + 63) / 64 * 64, picture.height};
    const std::vector<std::uint8_t> source(static_cast<std::size_t>(copy.sourceLength()), 0x3C);
    std::vector<std::uint8_t> destination(static_cast<std::size_t>(copy.destinationBytesPerRow * copy.rows));
    // One plane without padding, so the NV12 case compares luma bytes with luma bytes and has no 3
    // / 2 factor.
    const double copyNs = memcpyNanoseconds(static_cast<std::size_t>(visible * copy.rows));
    std::int64_t rounds = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        copy.copy(source, 0, destination.data());
        benchmark::ClobberMemory();
        ++rounds;
    }
    const double oursNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(rounds);
    state.counters["speed_vs_memcpy"] = copyNs / oursNs;
}

// 0: 1080p NV12 (luma plane for the plane copy), 1: 4K BGRA.
BENCHMARK(BM_RawFrameAssembler)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StridedPlaneCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
