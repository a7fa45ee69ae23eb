// Pixelating a whole 5K BGRA capture in markup, as a ratio against the machine's own limit
// measured in the same run: a memcpy of the same bytes.
#include "computer/core/capture/PixelBlocks.h"
#include "support/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr std::int64_t captureWidth = 5120;
constexpr std::int64_t captureHeight = 2880;
// The product is 58,982,400 bytes, four per pixel with no row padding, which is why the stride
// passed below is captureWidth * 4.
constexpr std::size_t captureBytes = static_cast<std::size_t>(captureWidth * captureHeight * 4);

std::vector<std::uint8_t> captureImage() {
    std::vector<std::uint8_t> bytes(captureBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The shifted term moves the pattern on by one every 4096 bytes: byte 0 is 0, while byte
        // 4096 is 1, so pages differ.
        bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 12));
    }
    return bytes;
}

void pixelBlocksAverage(benchmark::State& state) {
    auto image = captureImage();
    const auto block = state.range(0);
    for (auto _ : state) {
        ov::computer::PixelBlocks::average(image, captureWidth * 4, {0, 0, captureWidth, captureHeight}, block);
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(captureBytes));
}
// Each Arg arrives as state.range(0) and is appended to the benchmark's name. Both sizes divide
// 5120 and 2880 evenly, so no partial edge blocks are measured.
BENCHMARK(pixelBlocksAverage)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

void captureMemcpy(benchmark::State& state) {
    const auto source = captureImage();
    std::vector<std::uint8_t> target(captureBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), captureBytes);
        // Nothing reads target, so without this pair the compiler could drop the copy and leave
        // the ratio no baseline.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(captureBytes));
}
BENCHMARK(captureMemcpy)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ov::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These strings must match the registered names, argument suffix included, and the run must
    // come first to supply the timings.
    reporter.printRatio("pixelBlocksAverage/8", "captureMemcpy");
    reporter.printRatio("pixelBlocksAverage/32", "captureMemcpy");
    benchmark::Shutdown();
    return 0;
}
