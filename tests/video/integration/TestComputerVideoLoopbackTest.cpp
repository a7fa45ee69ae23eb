// The test computer (tools/) sends video over a real loopback connection to the real listener, and
// the display's assemblers turn what arrives into pictures.

#include "transport/integration/support/LoopbackListenerFixture.h"
#include "core/stream/StreamProfile.h"
#include "video/compressed/CompressedFrameAssembler.h"
#include "video/raw/RawFrameAssembler.h"
#include "video/support/FFmpegStreams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <mutex>
#include <string>

namespace ov::video::test_computer_video_loopback_test {
namespace {

/// Hands a stream's frames to an assembler, as a picture pipeline does, and keeps what it made.
class AssemblingOutput final : public FrameReceiverOutput {
public:
    // Holds the assembler by reference, so the assembler must outlive the stream's use of this
    // output. The tests declare it first for that reason.
    explicit AssemblingOutput(FrameAssembler& assembler) : assembler_(assembler) {}

    std::shared_ptr<FrameBodySink> frameReceiverBodySinkFor(FrameReceiver&, const wire::FrameHeader& header) override {
        // beginFrame() answers with either a sink for the body or a refusal. A refusal is recorded
        // and turned into a null sink, so a test can tell a refused frame from one that failed
        // later.
        const auto start = assembler_.beginFrame(header);
        auto* const* sink = std::get_if<FrameBodySink*>(&start);
        const std::lock_guard lock(mutex_);
        if (sink == nullptr) {
            refusals.push_back(std::get<FrameRefusal>(start));
            return nullptr;
        }
        return unownedSink(*sink);
    }
    void frameReceiverDidEnd(FrameReceiver&, const wire::FrameHeader& header, FrameEnd end) override {
        // An abandoned frame fails the test but is still ended, so the assembler is not left with
        // an open frame. It adds nothing to results, which therefore counts just the frames that
        // ended otherwise.
        if (end == FrameEnd::abandoned) {
            ADD_FAILURE() << "abandoned " << header.sequence;
            assembler_.endFrame(end);
            return;
        }
        auto result = assembler_.endFrame(end);
        // Taken after endFrame(), so the lock covers the list and not the assembly work.
        const std::lock_guard lock(mutex_);
        // Only the first picture is kept, as a display shows one and lets the others go: holding
        // them all would use up the stream's surfaces.
        if (auto* sample = std::get_if<DisplaySample>(&result); sample && !results.empty()) {
            sample->sampleBuffer.picture.reset();
        }
        results.push_back(std::move(result));
    }
    // A promise can be fulfilled once, so one output serves one stream; a second close would throw
    // std::future_error.
    void frameReceiverDidClose(FrameReceiver&, const ConnectionClosureCause&) override { closed.set_value(); }

    // Returns a copy, so the caller can walk the results without holding the lock.
    std::vector<FrameAssemblyResult> takeResults() {
        const std::lock_guard lock(mutex_);
        return results;
    }

    std::promise<void> closed;
    // The tests read this without the mutex, which they do once the closed future is ready and the
    // receiver has no more frames to report.
    std::vector<FrameRefusal> refusals;

private:
    FrameAssembler& assembler_;
    std::mutex mutex_;
    std::vector<FrameAssemblyResult> results;
};

class TestComputerVideo : public testing::LoopbackListenerFixture<> {
protected:
    /// Runs the test computer against the listener with these options; its exit status.
    std::future<int> runTestComputer(const std::string& options) {
        const auto command = std::string(OV_TEST_COMPUTER) + " 127.0.0.1 " + std::to_string(port) + " --count 0 " + options;
        // The command is captured by value because the local is gone by the time the other thread
        // uses it. A future from std::async waits in its destructor, so a test that stops early at
        // an ASSERT still blocks until the test computer has exited.
        return std::async(std::launch::async, [command] { return std::system(command.c_str()); });
    }
};

TEST_F(TestComputerVideo, RawTestPatternFramesArriveAsPictures) {
    // Each layout gets its own run of the test computer, its own connection and a new assembler
    // with its own surface budget, so nothing carries over from NV12 to BGRA.
    for (const auto& [layout, name] : {std::pair{PixelLayout::nv12VideoRange, "nv12"}, std::pair{PixelLayout::bgra, "bgra"}}) {
        SCOPED_TRACE(name);
        auto exited = runTestComputer(std::string("--raw 6 --size 320x180 --rate 120 --layout ") + name);
        const auto peer = nextAccepted();
        ASSERT_TRUE(peer);
        auto stream = next(peer->incomingVideoStreams());
        ASSERT_TRUE(stream && *stream);
        RawFrameAssembler assembler(clock, log, ColourTagOverride::automatic, std::make_shared<DisplaySurfaceBudget>());
        // The assembler is prepared before attach() below lets frames reach it; a frame that came
        // earlier would be refused as notPrepared.
        assembler.prepare(StreamProfile::make(QualityLevel::high, {320, 180}, ColourTags::desktop, StreamEncoding::raw(layout)),
                          CaptureGeneration(1));
        auto output = std::make_shared<AssemblingOutput>(assembler);
        // Fetched before attaching, and just once, since a second get_future() on the same promise
        // throws.
        auto closed = output->closed.get_future();
        (*stream)->attach(output);
        // The sender's exit does not mean that its last frames were assembled. The results are
        // read after the stream has closed too, with 20 s allowed for that.
        EXPECT_EQ(exited.get(), 0);
        ASSERT_EQ(closed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        const auto results = output->takeResults();
        ASSERT_EQ(results.size(), 6u);
        EXPECT_EQ(output->refusals, std::vector<FrameRefusal>{});
        for (std::size_t index = 0; index < results.size(); ++index) {
            const auto* sample = std::get_if<DisplaySample>(&results[index]);
            ASSERT_NE(sample, nullptr) << "frame " << index;
            EXPECT_EQ(sample->sequence, FrameSequenceNumber(index));
        }
        // The pattern's ramp: the last column is brighter than the first, and the bar moved.
        const auto& first = *std::get<DisplaySample>(results[0]).sampleBuffer.picture;
        // Only results[0] still has its picture, as the output dropped the later ones; the same
        // access on another result would dereference an empty picture.
        const auto plane = first.plane(0);
        const auto bytesPerPixel = layout == PixelLayout::bgra ? 4u : 1u;
        // Reads one brightness sample: the luma byte for NV12, the green byte (offset 1) for BGRA.
        // Column 40 lies 40 bytes into the row for NV12 and 40 * 4 + 1 = 161 bytes for BGRA. Rows
        // are stepped by the plane's stride, which may exceed the visible width.
        const auto at = [&](std::size_t row, std::size_t column) {
            return plane.bytes[row * plane.stride + column * bytesPerPixel + (bytesPerPixel == 4 ? 1 : 0)];
        };
        EXPECT_LT(at(90, 40), at(90, 300));
        EXPECT_EQ(first.colourAttachments().primaries, wire::WireColourPrimaries::bt709);
    }
}

TEST_F(TestComputerVideo, AnH264FileCutIntoTheWiresSectionsArrivesAsSamples) {
    const auto file = videotest::FFmpegStreams::folder() / "loopback.264";
    // Twelve frames with a key frame interval of 6 and no B-frames, so the pictures at index 0 and
    // 6 stand alone and decoding order equals display order. The checks on results.size() and
    // standsAlone below depend on these options.
    if (!videotest::FFmpegStreams::run("-f lavfi -i testsrc2=size=640x360:rate=60 -frames:v 12 -c:v libx264 -bf 0 -g 6 "
                                       "-pix_fmt yuv420p " + file.string())) {
        GTEST_SKIP() << "the ffmpeg command line with libx264 is not available";
    }
    auto exited = runTestComputer("--h264 " + file.string() + " --size 640x360 --rate 120");
    const auto peer = nextAccepted();
    ASSERT_TRUE(peer);
    auto stream = next(peer->incomingVideoStreams());
    ASSERT_TRUE(stream && *stream);
    FormatOffer offer;
    // The fixed capability stands in for what the machine can decode, so the assembler is told
    // that H.264 up to 4096x2304 is supported, which covers the 640x360 stream.
    offer.format = OfferedFormat::compressed(CompressedCodec::h264);
    offer.limits.maximumSize = PixelSize{4096, 2304};
    CompressedFrameAssembler assembler(log, clock, HardwareDecodeCapability::fixed({offer}), false);
    CompressedEncoding encoding;
    encoding.codec = CompressedCodec::h264;
    encoding.frameRateLimit = FrameRate{60};
    assembler.prepare(StreamProfile::make(QualityLevel::high, {640, 360}, ColourTags::desktop, StreamEncoding::compressed(encoding)),
                      CaptureGeneration(1));
    auto output = std::make_shared<AssemblingOutput>(assembler);
    auto closed = output->closed.get_future();
    (*stream)->attach(output);
    EXPECT_EQ(exited.get(), 0);
    ASSERT_EQ(closed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const auto results = output->takeResults();
    ASSERT_EQ(results.size(), 12u);
    for (std::size_t index = 0; index < results.size(); ++index) {
        const auto* sample = std::get_if<DisplaySample>(&results[index]);
        // The failure text is evaluated only when the assertion fails, which is when the result
        // does not hold a sample. On a good result the std::get would throw.
        ASSERT_NE(sample, nullptr) << index << ": " << std::get<FrameAssemblyFailure>(results[index]).what();
        // True for index 0 and 6, the starts of the two groups of six.
        EXPECT_EQ(sample->standsAlone, index % 6 == 0) << index;
        EXPECT_EQ(sample->codec, CodecKind::h264);
    }
}

} // namespace
} // namespace ov::video::test_computer_video_loopback_test
