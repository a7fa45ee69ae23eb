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
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <linux/videodev2.h>

#include "camera/capture/CameraFrameConverter.h"
#include "camera/capture/CameraJpegDecoder.h"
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

std::vector<std::vector<std::uint8_t>> withRoom(std::optional<std::vector<std::vector<std::uint8_t>>> pictures) {
    std::vector<std::vector<std::uint8_t>> buffers;
    for (auto& picture : pictures.value_or(std::vector<std::vector<std::uint8_t>>{})) {
        picture.resize(picture.size() + spare);
        buffers.push_back(std::move(picture));
    }
    return buffers;
}

void convertEach(benchmark::State& state, std::uint32_t pixelFormat, std::vector<std::vector<std::uint8_t>> buffers,
                 CameraFrameConverter::JpegDecoding decoding = CameraFrameConverter::JpegDecoding::libjpegTurbo,
                 std::size_t roomAfter = spare) {
    if (buffers.empty()) {
        state.SkipWithError("the ffmpeg command line could not make the test pictures");
        return;
    }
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
    convertEach(state, V4L2_PIX_FMT_MJPEG, withRoom(camera::testing::TestSourceFrames::jpeg(fullHD, pictureCount)));
}

void BM_CameraMjpegLibavcodecToNv12(benchmark::State& state) {
    convertEach(state, V4L2_PIX_FMT_MJPEG, withRoom(camera::testing::TestSourceFrames::jpeg(fullHD, pictureCount)),
                CameraFrameConverter::JpegDecoding::libavcodec);
}

void BM_CameraYuyvToNv12(benchmark::State& state) {
    convertEach(state, V4L2_PIX_FMT_YUYV, withRoom(camera::testing::TestSourceFrames::yuyv(fullHD, pictureCount)));
}

void BM_CameraYuyvFillingItsBufferToNv12(benchmark::State& state) {
    convertEach(state, V4L2_PIX_FMT_YUYV, withRoom(camera::testing::TestSourceFrames::yuyv(fullHD, pictureCount)),
                CameraFrameConverter::JpegDecoding::libjpegTurbo, 0);
}

void BM_CameraMjpegDecodeAlone(benchmark::State& state) {
    const auto buffers = withRoom(camera::testing::TestSourceFrames::jpeg(fullHD, pictureCount));
    if (buffers.empty()) {
        state.SkipWithError("the ffmpeg command line could not make the test pictures");
        return;
    }
    CameraJpegDecoder decoder;
    // Rows rounded up to whole blocks, and the rows of the last blocks, as the converter keeps them.
    const std::size_t lumaStride = 1920;
    const std::size_t chromaStride = 1024;
    std::vector<std::uint8_t> luma(lumaStride * 1088);
    std::vector<std::uint8_t> cb(chromaStride * 1088);
    std::vector<std::uint8_t> cr(chromaStride * 1088);
    std::size_t next = 0;
    bool failed = false;
    for (auto _ : state) {
        const auto& buffer = buffers[next++ % buffers.size()];
        CameraJpegDecoder::Header header;
        const auto jpeg = std::span(buffer).first(buffer.size() - spare);
        failed = failed || decoder.readHeader(jpeg, header) != CameraJpegDecoder::Status::ok;
        const auto rows = static_cast<std::size_t>(header.chromaHeight());
        failed = failed || decoder.readPlanes({luma.data(), lumaStride, 1080}, {cb.data(), chromaStride, rows},
                                              {cr.data(), chromaStride, rows}) != CameraJpegDecoder::Status::ok;
        benchmark::DoNotOptimize(luma.data());
    }
    if (failed) {
        state.SkipWithError("a picture was not decoded");
    }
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

BENCHMARK(BM_CameraMjpegToNv12)->Unit(benchmark::kMillisecond)->Iterations(120);
BENCHMARK(BM_CameraMjpegLibavcodecToNv12)->Unit(benchmark::kMillisecond)->Iterations(120);
BENCHMARK(BM_CameraYuyvToNv12)->Unit(benchmark::kMillisecond)->Iterations(120);
BENCHMARK(BM_CameraYuyvFillingItsBufferToNv12)->Unit(benchmark::kMillisecond)->Iterations(120);
BENCHMARK(BM_CameraMjpegDecodeAlone)->Unit(benchmark::kMillisecond)->Iterations(120);
BENCHMARK(BM_Nv12FrameMemcpy)->Unit(benchmark::kMicrosecond)->Iterations(500);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ov::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string memcpy = "BM_Nv12FrameMemcpy/iterations:500";
    fmt::print("{}\n", ov::bench::machineLoad());
    for (const std::string ours : {"BM_CameraMjpegToNv12/iterations:120", "BM_CameraMjpegLibavcodecToNv12/iterations:120",
                                   "BM_CameraYuyvToNv12/iterations:120",
                                   "BM_CameraYuyvFillingItsBufferToNv12/iterations:120"}) {
        reporter.printRatio(ours, memcpy);
        if (const auto spent = reporter.nanoseconds(ours)) {
            fmt::print("{:<46} {:6.2f} ms = {:5.3f} of the 33.3 ms frame interval\n", ours, *spent / 1e6,
                       *spent / frameIntervalNanoseconds);
        }
    }
    reporter.printRatio("BM_CameraMjpegToNv12/iterations:120", "BM_CameraMjpegDecodeAlone/iterations:120");
    benchmark::Shutdown();
    return 0;
}
