// The message reader over raw video frames of 1 MiB and 4 MiB fed in 64 KiB pieces, as a
// ratio against memcpy of the same bytes measured in the same run, and the heap allocations
// it makes per frame once warmed up (expected: none; payloads are handed on as views).
#include <chrono>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/CallMeasure.h"
#include "wire/framing/MessageReader.h"

namespace {

using namespace ov::wire;

std::vector<std::uint8_t> frameStream(std::uint32_t payloadBytes) {
    // A BGRA picture 256 pixels wide whose rows add up to the payload size.
    const std::uint32_t width = 256;
    const std::uint32_t height = payloadBytes / (width * 4);
    FrameHeader header;
    header.content.value = RawPicture::make(WirePixelLayout::bgra, width, height, std::nullopt, width * 4, 0, {});
    header.flags = FrameFlags::standsAlone();
    std::vector<std::uint8_t> stream = header.messagePrefix();
    stream.resize(stream.size() + payloadBytes, 0x5A);
    return stream;
}

void BM_DeframeRawFrame(benchmark::State& state) {
    const auto stream = frameStream(static_cast<std::uint32_t>(state.range(0)));
    constexpr std::size_t piece = 64 * 1024;
    std::vector<std::uint8_t> copy(stream.size());

    // The machine's own limit for the same bytes, measured in this run.
    constexpr int rounds = 50;
    const auto copyStart = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            const std::size_t n = std::min(piece, stream.size() - at);
            std::memcpy(copy.data() + at, stream.data() + at, n);
        }
        benchmark::ClobberMemory();
    }
    const double memcpyNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - copyStart).count() / rounds;

    MessageReader reader(WireRole::display, MessageReader::Start::onChannel(ChannelKind::video(0)));
    std::size_t delivered = 0;
    auto handler = [&](const MessageEvent& event) {
        if (const auto* bytes = std::get_if<MessageEvent::FrameBytes>(&event.value)) {
            delivered += bytes->chunk.bytes.size();
            benchmark::DoNotOptimize(bytes->chunk.bytes.data());
        }
    };
    auto readOnce = [&] {
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            reader.read(std::span(stream).subspan(at, std::min(piece, stream.size() - at)), handler);
        }
    };
    readOnce();  // warm-up

    const std::uint64_t allocationsBefore = ov::bench::allocations();
    std::int64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        readOnce();
        ++frames;
    }
    const double readerNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(frames);
    state.SetBytesProcessed(frames * static_cast<std::int64_t>(stream.size()));
    state.counters["vs_memcpy"] = readerNs / memcpyNs;
    state.counters["allocs_per_frame"] =
        static_cast<double>(ov::bench::allocations() - allocationsBefore) / static_cast<double>(frames);
    benchmark::DoNotOptimize(delivered);
}

BENCHMARK(BM_DeframeRawFrame)->Arg(1 << 20)->Arg(4 << 20);

}  // namespace

BENCHMARK_MAIN();
