// A camera picture per frame: a 1920x1080 MJPEG frame of ffmpeg's test source decoded by
// libjpeg-turbo straight into the picture and made NV12 where it lies (what the capture thread does
// with each buffer), the same frame decoded by libavcodec and made NV12 by libswscale (the converter's
// other decoder, and what it did before), and a 1920x1080 YUYV frame made NV12, each against the 33.3 ms a frame may take at 30 frames per second and
// against a memcpy of the NV12 frame measured in the same run (the machine's own limit: the least
// any handling of the picture costs), with the heap allocations per frame once warmed up; and the
// YUYV frame once more in a buffer it fills to the last byte (a device's page-rounded buffer at
// common sizes), whose last lines only are copied for the scaler to read past. The MJPEG frame is
// also decoded by libjpeg-turbo alone into planes of its own, as they were coded: the decoder's own
// cost, against which the converter's MJPEG path is printed as well.
//
// Many cameras put a restart marker after every row of blocks of their MJPEG frames, which lets the
// decoder cut a frame into bands decoded at once on a few cores: the same test source is coded so by
// libjpeg (4:2:2, a restart every row of blocks) and taken through the converter, and decoded alone
// by one libjpeg-turbo decompressor (the floor: libjpeg-turbo's own decode on one core) and by the
// decoder in its bands. The rows print their wall time per frame (how long a frame takes to reach
// the encoder) and the processor time of all the process's threads per frame, each against the frame
// interval and against libjpeg-turbo's own decode of the same frames.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <linux/videodev2.h>

#include "camera/capture/CameraFrameConverter.h"
#include "camera/capture/CameraJpegDecoder.h"
#include "camera/testing/TestJpegFrames.h"
#include "camera/testing/TestSourceFrames.h"
#include "support/CallMeasure.h"
#include "support/MachineLoad.h"
#include "support/RatioReporter.h"

namespace {

using namespace ov;
using namespace ov::camera;

constexpr PixelSize fullHD{1920, 1080};
constexpr int pictureCount = 8;
constexpr double frameIntervalNanoseconds = 1e9 / 30;
// Room after each picture, as a device's buffer has, so a JPEG is decoded where it lies.
constexpr std::size_t spare = 4096;
// libjpeg's quality (with its standard tables, as cameras' encoders use) whose frames of the test
// source are about as large as ffmpeg's at -q:v 3 (121 against 110 KiB).
constexpr int restartFramesQuality = 85;

/// The test source coded by libjpeg in 4:2:2 with a restart marker after every row of blocks.
std::optional<std::vector<std::vector<std::uint8_t>>> restartFrames() {
    const auto pixels = camera::testing::TestJpegFrames::testSource(fullHD, pictureCount);
    if (!pixels) {
        return std::nullopt;
    }
    std::vector<std::vector<std::uint8_t>> frames;
    for (const auto& picture : *pixels) {
        frames.push_back(camera::testing::TestJpegFrames::encode(fullHD, picture, 2, 1, restartFramesQuality, {.rows = 1}));
    }
    return frames;
}

/// Each benchmark's coded bytes per frame, printed with the rows.
std::map<std::string, double> codedBytes;

void noteCodedBytes(const std::string& name, const std::vector<std::vector<std::uint8_t>>& buffers) {
    double bytes = 0;
    for (const auto& buffer : buffers) {
        bytes += static_cast<double>(buffer.size() - spare);
    }
    codedBytes[name] = buffers.empty() ? 0 : bytes / static_cast<double>(buffers.size());
}

std::vector<std::vector<std::uint8_t>> withRoom(std::optional<std::vector<std::vector<std::uint8_t>>> pictures) {
    std::vector<std::vector<std::uint8_t>> buffers;
    for (auto& picture : pictures.value_or(std::vector<std::vector<std::uint8_t>>{})) {
        picture.resize(picture.size() + spare);
        buffers.push_back(std::move(picture));
    }
    return buffers;
}

void convertEach(benchmark::State& state, const char* name, std::uint32_t pixelFormat, std::vector<std::vector<std::uint8_t>> buffers,
                 CameraFrameConverter::JpegDecoding decoding = CameraFrameConverter::JpegDecoding::libjpegTurbo,
                 std::size_t roomAfter = spare) {
    if (buffers.empty()) {
        state.SkipWithError("the ffmpeg command line could not make the test pictures");
        return;
    }
    noteCodedBytes(name, buffers);
    CameraFrameConverter converter(4, decoding);
    std::size_t next = 0;
    bool failed = false;
    const auto convertOne = [&] {
        auto& buffer = buffers[next++ % buffers.size()];
        const CameraBufferView view{pixelFormat, fullHD, pixelFormat == V4L2_PIX_FMT_YUYV ? 3840u : 0u,
                                    pixelFormat == V4L2_PIX_FMT_MJPEG, std::span(buffer).first(buffer.size() - spare), roomAfter};
        auto result = converter.convert(view, fullHD);
        failed = failed || !result.picture;
        benchmark::DoNotOptimize(result.picture);
    };
    for (int i = 0; i < 10; ++i) {
        convertOne();
    }
    const auto before = bench::allocations();
    std::int64_t count = 0;
    for (auto _ : state) {
        convertOne();
        ++count;
    }
    state.counters["allocs_per_frame"] = static_cast<double>(bench::allocations() - before) / static_cast<double>(count);
    if (failed) {
        state.SkipWithError("a picture was not converted");
    }
}

void BM_CameraMjpegToNv12(benchmark::State& state) {
    convertEach(state, "BM_CameraMjpegToNv12", V4L2_PIX_FMT_MJPEG, withRoom(camera::testing::TestSourceFrames::jpeg(fullHD, pictureCount)));
}

void BM_CameraMjpegRestartsToNv12(benchmark::State& state) {
    convertEach(state, "BM_CameraMjpegRestartsToNv12", V4L2_PIX_FMT_MJPEG, withRoom(restartFrames()));
}

void BM_CameraMjpegLibavcodecToNv12(benchmark::State& state) {
    convertEach(state, "BM_CameraMjpegLibavcodecToNv12", V4L2_PIX_FMT_MJPEG, withRoom(camera::testing::TestSourceFrames::jpeg(fullHD, pictureCount)),
                CameraFrameConverter::JpegDecoding::libavcodec);
}

void BM_CameraYuyvToNv12(benchmark::State& state) {
    convertEach(state, "BM_CameraYuyvToNv12", V4L2_PIX_FMT_YUYV, withRoom(camera::testing::TestSourceFrames::yuyv(fullHD, pictureCount)));
}

void BM_CameraYuyvFillingItsBufferToNv12(benchmark::State& state) {
    convertEach(state, "BM_CameraYuyvFillingItsBufferToNv12", V4L2_PIX_FMT_YUYV, withRoom(camera::testing::TestSourceFrames::yuyv(fullHD, pictureCount)),
                CameraFrameConverter::JpegDecoding::libjpegTurbo, 0);
}

void decodeEach(benchmark::State& state, const char* name, std::vector<std::vector<std::uint8_t>> buffers, int bands) {
    if (buffers.empty()) {
        state.SkipWithError("the ffmpeg command line could not make the test pictures");
        return;
    }
    noteCodedBytes(name, buffers);
    CameraJpegDecoder decoder(bands);
    // Rows rounded up to whole blocks, and the rows of the last blocks, as the converter keeps them.
    const std::size_t lumaStride = 1920;
    const std::size_t chromaStride = 1024;
    std::vector<std::uint8_t> luma(lumaStride * 1088);
    std::vector<std::uint8_t> cb(chromaStride * 1088);
    std::vector<std::uint8_t> cr(chromaStride * 1088);
    std::size_t next = 0;
    bool failed = false;
    const auto decodeOne = [&] {
        const auto& buffer = buffers[next++ % buffers.size()];
        CameraJpegDecoder::Header header;
        const auto jpeg = std::span(buffer).first(buffer.size() - spare);
        failed = failed || decoder.readHeader(jpeg, header) != CameraJpegDecoder::Status::ok;
        const auto rows = static_cast<std::size_t>(header.chromaHeight());
        failed = failed || decoder.readPlanes({luma.data(), lumaStride, 1080}, {cb.data(), chromaStride, rows},
                                              {cr.data(), chromaStride, rows}) != CameraJpegDecoder::Status::ok;
        benchmark::DoNotOptimize(luma.data());
    };
    for (int i = 0; i < 10; ++i) {
        decodeOne();
    }
    const auto before = bench::allocations();
    std::int64_t count = 0;
    for (auto _ : state) {
        decodeOne();
        ++count;
    }
    state.counters["allocs_per_frame"] = static_cast<double>(bench::allocations() - before) / static_cast<double>(count);
    state.counters["bands"] = decoder.lastBands();
    if (failed) {
        state.SkipWithError("a picture was not decoded");
    }
}

void BM_CameraMjpegDecodeAlone(benchmark::State& state) {
    decodeEach(state, "BM_CameraMjpegDecodeAlone", withRoom(camera::testing::TestSourceFrames::jpeg(fullHD, pictureCount)), 1);
}

void BM_CameraMjpegRestartsDecodeAlone(benchmark::State& state) {
    decodeEach(state, "BM_CameraMjpegRestartsDecodeAlone", withRoom(restartFrames()), 1);
}

void BM_CameraMjpegRestartsDecodeInBands(benchmark::State& state) {
    decodeEach(state, "BM_CameraMjpegRestartsDecodeInBands", withRoom(restartFrames()), CameraJpegDecoder::machineBands());
}

void BM_Nv12FrameMemcpy(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(fullHD.width * fullHD.height * 3 / 2);
    std::vector<std::uint8_t> from(bytes, 90);
    std::vector<std::uint8_t> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// Processor time of every thread of the process: the banded decode spends it on several cores.
BENCHMARK(BM_CameraMjpegRestartsToNv12)->Unit(benchmark::kMillisecond)->Iterations(120)->MeasureProcessCPUTime();
BENCHMARK(BM_CameraMjpegToNv12)->Unit(benchmark::kMillisecond)->Iterations(120)->MeasureProcessCPUTime();
BENCHMARK(BM_CameraMjpegLibavcodecToNv12)->Unit(benchmark::kMillisecond)->Iterations(120)->MeasureProcessCPUTime();
BENCHMARK(BM_CameraYuyvToNv12)->Unit(benchmark::kMillisecond)->Iterations(120)->MeasureProcessCPUTime();
BENCHMARK(BM_CameraYuyvFillingItsBufferToNv12)->Unit(benchmark::kMillisecond)->Iterations(120)->MeasureProcessCPUTime();
BENCHMARK(BM_CameraMjpegRestartsDecodeAlone)->Unit(benchmark::kMillisecond)->Iterations(120)->MeasureProcessCPUTime();
BENCHMARK(BM_CameraMjpegRestartsDecodeInBands)->Unit(benchmark::kMillisecond)->Iterations(120)->MeasureProcessCPUTime();
BENCHMARK(BM_CameraMjpegDecodeAlone)->Unit(benchmark::kMillisecond)->Iterations(120)->MeasureProcessCPUTime();
BENCHMARK(BM_Nv12FrameMemcpy)->Unit(benchmark::kMicrosecond)->Iterations(500)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ov::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto name = [](const char* benchmark, int iterations) {
        return fmt::format("{}/iterations:{}/process_time", benchmark, iterations);
    };
    const std::string memcpy = name("BM_Nv12FrameMemcpy", 500);
    const std::string restartsAlone = name("BM_CameraMjpegRestartsDecodeAlone", 120);
    const std::string plainAlone = name("BM_CameraMjpegDecodeAlone", 120);
    fmt::print("{}\n", ov::bench::machineLoad());
    fmt::print("frame interval 33.33 ms; libjpeg-turbo's own decode on one core: {:.2f} ms of the frames with restart "
               "markers, {:.2f} ms of those without\n",
               reporter.wallNanoseconds(restartsAlone).value_or(0) / 1e6,
               reporter.wallNanoseconds(plainAlone).value_or(0) / 1e6);
    struct Row {
        std::string name;
        /// libjpeg-turbo's own decode of the same frames, for the JPEG rows.
        std::string floor;
    };
    const Row rows[] = {
        {name("BM_CameraMjpegRestartsToNv12", 120), restartsAlone},
        {name("BM_CameraMjpegToNv12", 120), plainAlone},
        {name("BM_CameraMjpegLibavcodecToNv12", 120), plainAlone},
        {name("BM_CameraYuyvToNv12", 120), ""},
        {name("BM_CameraYuyvFillingItsBufferToNv12", 120), ""},
        {name("BM_CameraMjpegRestartsDecodeInBands", 120), restartsAlone},
        {restartsAlone, ""},
        {plainAlone, ""},
    };
    for (const auto& row : rows) {
        const auto wall = reporter.wallNanoseconds(row.name);
        const auto processor = reporter.nanoseconds(row.name);
        if (!wall || !processor) {
            continue;
        }
        std::string line = fmt::format("{:<52} wall {:5.2f} ms = {:5.3f} of the interval, processor {:5.2f} ms = {:5.3f}",
                                       row.name, *wall / 1e6, *wall / frameIntervalNanoseconds, *processor / 1e6,
                                       *processor / frameIntervalNanoseconds);
        const auto floor = reporter.wallNanoseconds(row.floor);
        const auto floorProcessor = reporter.nanoseconds(row.floor);
        if (floor && floorProcessor && *floor > 0 && *floorProcessor > 0) {
            line += fmt::format("; {:4.2f}x / {:4.2f}x libjpeg-turbo's own decode", *wall / *floor,
                                *processor / *floorProcessor);
        }
        if (const auto bytes = codedBytes.find(row.name.substr(0, row.name.find('/'))); bytes != codedBytes.end()) {
            line += fmt::format("; {:.0f} KiB a frame", bytes->second / 1024);
        }
        fmt::print("{}\n", line);
        reporter.printRatio(row.name, memcpy);
    }
    benchmark::Shutdown();
    return 0;
}
