// H.264 decoding per frame: the ffmpeg-made 1920x1080 test stream decoded by the display's decoding
// session (libavcodec, low delay, slice threads, NV12 into pooled surfaces), as a ratio against
// `ffmpeg -benchmark` decoding the same stream with the same thread count in the same run (the aim
// is within 1.1), and the heap allocations per frame once warmed up.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "core/logging/testing/QuietLogSink.h"
#include "support/CallMeasure.h"
#include "video/compressed/AnnexB.h"
#include "video/compressed/CompressedSampleBuilder.h"
#include "video/compressed/PictureDecodingSession.h"
#include "wire/media/CameraFrame.h"

namespace {

using namespace ov;

constexpr int frameCount = 120;
constexpr int threads = 4;

std::filesystem::path referenceStream() {
    const auto path = std::filesystem::temp_directory_path() / "orvane-bench-1080p.264";
    if (!std::filesystem::exists(path)) {
        std::system(fmt::format("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=60 -frames:v {} "
                                "-c:v libx264 -bf 0 -g 30 -pix_fmt yuv420p {} >/dev/null 2>&1",
                                frameCount, path.string())
                        .c_str());
    }
    return path;
}

/// Wall nanoseconds per frame of `ffmpeg -benchmark` decoding the stream; 0 when it cannot run.
double ffmpegNanosecondsPerFrame(const std::filesystem::path& stream) {
    const auto command = fmt::format("ffmpeg -hide_banner -benchmark -threads {} -thread_type slice -i {} -f null - 2>&1",
                                     threads, stream.string());
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return 0;
    }
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    ::pclose(pipe);
    const auto at = output.find("rtime=");
    return at == std::string::npos ? 0 : std::atof(output.c_str() + at + 6) * 1e9 / frameCount;
}

void BM_H264DecodePerFrame(benchmark::State& state) {
    const auto path = referenceStream();
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const auto units = video::AnnexB::cutH264(bytes);
    if (units.empty()) {
        state.SkipWithError("the ffmpeg command line could not make the stream");
        return;
    }
    const auto section = wire::ParameterSetSection::encode(units[0].parameterSets);
    const auto format = std::get<std::shared_ptr<const CompressedFormatDescription>>(video::CompressedSampleBuilder::makeFormat(
        CompressedCodec::h264, section, static_cast<std::uint8_t>(units[0].parameterSets.size()), 4, {}));
    std::vector<video::SampleParts> parts;
    for (std::size_t index = 0; index < units.size(); ++index) {
        video::SampleParts part;
        part.format = format;
        part.accessUnit = units[index].lengthPrefixed;
        part.standsAlone = units[index].isIDR;
        part.pictureSize = {1920, 1080};
        parts.push_back(part);
    }
    const double ffmpegNs = ffmpegNanosecondsPerFrame(path);
    QuietLogSink log;
    video::PictureDecodingSession session(log, threads);
    std::size_t next = 0;
    const auto decodeOne = [&] {
        auto answer = session.decode(parts[next]);
        benchmark::DoNotOptimize(answer);
        next = (next + 1) % parts.size(); // the stream starts with an IDR, so it loops cleanly
    };
    for (int i = 0; i < 30; ++i) {
        decodeOne();
    }
    const auto before = bench::allocations();
    std::int64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        decodeOne();
        ++frames;
    }
    const double oursNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(frames);
    state.counters["vs_ffmpeg_benchmark"] = ffmpegNs > 0 ? oursNs / ffmpegNs : 0;
    state.counters["ffmpeg_us_per_frame"] = ffmpegNs / 1000;
    state.counters["allocs_per_frame"] = static_cast<double>(bench::allocations() - before) / static_cast<double>(frames);
}

BENCHMARK(BM_H264DecodePerFrame)->Unit(benchmark::kMicrosecond)->Iterations(240);

} // namespace

BENCHMARK_MAIN();
