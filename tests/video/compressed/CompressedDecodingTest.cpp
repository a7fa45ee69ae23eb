/*
 * Takes an H.264 stream made by the ffmpeg command line through frame assembly and decoding, and
 * compares the pictures byte for byte with ffmpeg's own decoding. The stream is cut into wire
 * frames, an assembler turns each into a sample or a refusal, and a decoder answers for samples on
 * a thread of its own. Its answers are posted to an `io_context` that only the test's thread runs,
 * so nothing arrives until a test runs that queue. The later tests cover lost and damaged frames,
 * resets, a full backlog and the lifetime of the decoder's output.
 */
#include "video/compressed/AnnexB.h"
#include "video/compressed/CompressedFrameAssembler.h"
#include "video/compressed/PictureDecodingSession.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "core/stream/StreamProfile.h"
#include "video/support/FFmpegStreams.h"
#include "video/support/VideoTestSupport.h"
#include "wire/media/CameraFrame.h"

extern "C" {
#include <libavutil/error.h>
}

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <semaphore>

namespace ov::video::compressed_decoding_test {
namespace {

using videotest::FFmpegStreams;

constexpr std::int64_t referenceWidth = 1920;
constexpr std::int64_t referenceHeight = 1080;
// NV12 has a full plane of luma and half as many bytes of chroma: 1920 × 1080 × 3 / 2 = 3110400
// bytes a frame.
constexpr std::size_t nv12FrameBytes = referenceWidth * referenceHeight * 3 / 2;

/// The frame's header and its two sections as the wire carries them.
struct WireFrame {
    wire::FrameHeader header;
    std::vector<std::uint8_t> parameterSets;
    std::vector<std::uint8_t> accessUnit;
};

// Makes one wire frame from each access unit, numbered from 0 in stream order. Size and colour are
// not read from the stream but written as constants, so they hold for the 1920×1080 reference
// only.
std::vector<WireFrame> cutIntoWireFrames(std::span<const std::uint8_t> stream) {
    std::vector<WireFrame> frames;
    std::uint64_t sequence = 0;
    for (auto& unit : AnnexB::cutH264(stream)) {
        WireFrame frame;
        if (!unit.parameterSets.empty()) {
            frame.parameterSets = wire::ParameterSetSection::encode(unit.parameterSets);
        }
        // The unit's bytes are moved out here, so the length below is taken from `frame`; the
        // unit's parameter sets are still in place.
        frame.accessUnit = std::move(unit.lengthPrefixed);
        wire::CompressedPicture picture;
        picture.codec = wire::WireCodec::h264;
        picture.width = referenceWidth;
        picture.height = referenceHeight;
        // Each unit in the access unit follows its length in four bytes, in place of an Annex B
        // start code.
        picture.unitLengthSize = 4;
        picture.parameterSetCount = static_cast<std::uint8_t>(unit.parameterSets.size());
        picture.parameterSetsLength = static_cast<std::uint32_t>(frame.parameterSets.size());
        picture.accessUnitLength = static_cast<std::uint32_t>(frame.accessUnit.size());
        picture.colour = {wire::WireColourPrimaries::bt709, wire::WireTransferFunction::bt709, wire::WireYCbCrMatrix::bt709,
                          wire::WireChromaLocation::left};
        frame.header.content.value = picture;
        frame.header.sequence = sequence++;
        frame.header.captureGeneration = 1;
        // Bit 0 marks a frame that stands alone, bit 1 one that brings parameter sets: an IDR
        // frame with its sets gets 3, a dependent frame without any gets 0.
        frame.header.flags = wire::FrameFlags{(unit.isIDR ? 1u : 0u) | (unit.parameterSets.empty() ? 0u : 2u)};
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Keeps the answers in the order of delivery. They are delivered by the thread that runs `io`,
// which is the test's own, so the list needs no lock.
class CollectingDecoderOutput final : public FrameDecoderOutput {
public:
    void frameDecoderDidFinish(FrameDecoder&, FrameAssemblyResult result, std::optional<OverlayPicture>) override {
        results.push_back(std::move(result));
    }
    std::vector<FrameAssemblyResult> results;
};

// The limits lie above the 1920×1080 reference, so the offer covers it.
FormatOffer h264Offer() {
    FormatOffer offer;
    offer.format = OfferedFormat::compressed(CompressedCodec::h264);
    offer.limits.maximumSize = PixelSize{4096, 2304};
    offer.limits.maximumFrameRate = FrameRate{60};
    return offer;
}

StreamProfile h264Profile(PixelSize raster = {referenceWidth, referenceHeight}) {
    CompressedEncoding encoding;
    encoding.codec = CompressedCodec::h264;
    encoding.frameRateLimit = FrameRate{60};
    return StreamProfile::make(QualityLevel::high, raster, ColourTags::desktop, StreamEncoding::compressed(encoding));
}

// Gives each test fresh wire frames and an assembler whose decoder answers to `output` through
// `io`. `output->results` grows over a test unless the test clears it, which decides the count to
// wait for.
struct CompressedDecoding : ::testing::Test {
    void SetUp() override {
        // Forty frames are enough to hold a second stand-alone frame, number 30, with dependent
        // frames after it.
        reference = FFmpegStreams::h264Reference(40);
        if (!reference) {
            // Leaves `assembler` null, which is why `TearDown` checks for it.
            GTEST_SKIP() << "the ffmpeg command line with libx264 is not available";
        }
        frames = cutIntoWireFrames(reference->stream);
        ASSERT_EQ(frames.size(), 40u);
        assembler = std::make_unique<CompressedFrameAssembler>(log, clock, HardwareDecodeCapability::fixed({h264Offer()}), true);
        // The same generation that `cutIntoWireFrames` writes into the headers.
        assembler->prepare(h264Profile(), CaptureGeneration(1));
        assembler->decoder()->attach(io.get_executor(), output);
    }

    void TearDown() override {
        if (!assembler) {
            return;
        }
        // Answers already posted hold the decoder, and its thread may still be posting more: the
        // delivery queue keeps running until the decoder is gone, so nothing posts to it once it is
        // destroyed.
        const auto closing = static_cast<CompressedFrameDecoder*>(assembler->decoder())->weak_from_this();
        // The weak pointer has to be taken before this: afterwards the assembler can no longer be
        // asked for its decoder.
        assembler.reset();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30); // safety net
        while (!closing.expired() && std::chrono::steady_clock::now() < limit) {
            // An `io_context` that ran out of work counts as stopped, and running it again returns
            // at once unless it is restarted first.
            io.restart();
            io.run_for(std::chrono::milliseconds(5));
        }
    }

    /// Begins, writes (in chunks of 64 KiB) and finishes the frame; the assembler's answer.
    std::variant<FrameRefusal, FrameAssemblyResult> assemble(const WireFrame& frame, bool abandonMidway = false) {
        const auto start = assembler->beginFrame(frame.header);
        if (const auto* refusal = std::get_if<FrameRefusal>(&start)) {
            return *refusal;
        }
        auto* sink = std::get<FrameBodySink*>(start);
        videotest::writeSection(*sink, 0, frame.parameterSets, 65536);
        if (abandonMidway) {
            videotest::writeSection(*sink, 1, std::span(frame.accessUnit).first(frame.accessUnit.size() / 2), 65536);
            return assembler->endFrame(FrameEnd::abandoned);
        }
        videotest::writeSection(*sink, 1, frame.accessUnit, 65536);
        return assembler->endFrame(FrameEnd::complete);
    }

    /// Runs the delivery queue until `count` results came (or 30 s passed).
    void awaitResults(std::size_t count) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (output->results.size() < count && std::chrono::steady_clock::now() < until) {
            io.restart();
            io.run_for(std::chrono::milliseconds(20));
        }
        ASSERT_EQ(output->results.size(), count);
    }

    /// The decoded picture's NV12 bytes equal frame `index` of the ffmpeg command line's decoding.
    void expectReferencePicture(const FrameAssemblyResult& result, std::size_t index) {
        const auto* sample = std::get_if<DisplaySample>(&result);
        ASSERT_NE(sample, nullptr) << "frame " << index << ": " << std::get<FrameAssemblyFailure>(result).what();
        ASSERT_TRUE(sample->holdsPicture());
        const auto& picture = *sample->sampleBuffer.picture;
        ASSERT_EQ(picture.size(), (PixelSize{referenceWidth, referenceHeight}));
        const auto* expected = reference->nv12.data() + index * nv12FrameBytes;
        const auto luma = picture.plane(0);
        const auto chroma = picture.plane(1);
        std::size_t differing = 0;
        for (std::int64_t row = 0; row < referenceHeight; ++row) {
            differing += std::memcmp(luma.bytes.data() + row * luma.stride, expected + row * referenceWidth, referenceWidth) != 0;
        }
        const auto* expectedChroma = expected + referenceWidth * referenceHeight;
        // Chroma has half the rows, but each is still 1920 bytes wide: 960 pairs of Cb and Cr.
        for (std::int64_t row = 0; row < referenceHeight / 2; ++row) {
            differing += std::memcmp(chroma.bytes.data() + row * chroma.stride, expectedChroma + row * referenceWidth,
                                     referenceWidth) != 0;
        }
        EXPECT_EQ(differing, 0u) << "rows of frame " << index << " differ from the reference";
    }

    std::optional<FFmpegStreams::Reference> reference;
    std::vector<WireFrame> frames;
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    asio::io_context io;
    std::shared_ptr<CollectingDecoderOutput> output = std::make_shared<CollectingDecoderOutput>();
    std::unique_ptr<CompressedFrameAssembler> assembler;
};

TEST_F(CompressedDecoding, TheReferenceStreamDecodesToTheSameNV12AsTheFFmpegCommandLine) {
    for (std::size_t index = 0; index < frames.size(); ++index) {
        auto assembled = assemble(frames[index]);
        ASSERT_TRUE(std::holds_alternative<FrameAssemblyResult>(assembled)) << "frame " << index << " refused";
        auto& result = std::get<FrameAssemblyResult>(assembled);
        ASSERT_TRUE(std::holds_alternative<DisplaySample>(result)) << std::get<FrameAssemblyFailure>(result).what();
        auto& sample = std::get<DisplaySample>(result);
        // Frame 30 stands alone too but begins no new format, since only a change of format
        // counts.
        EXPECT_EQ(sample.beginsNewFormat, index == 0) << index;
        // The reference has a stand-alone frame every 30 frames, so of these 40 it is true for 0
        // and 30.
        EXPECT_EQ(sample.standsAlone, index % 30 == 0) << index;
        assembler->decoder()->decode(std::move(sample), std::nullopt);
        // One picture at a time, as a presenter would let go of the last one.
        awaitResults(1);
        expectReferencePicture(output->results[0], index);
        output->results.clear();
    }
    EXPECT_TRUE(log->contains("Format for H.264 1920×1080: {matrix = ITU_R_709_2; primaries = ITU_R_709_2; transfer = ITU_R_709_2}"));
    EXPECT_TRUE(log->contains("The Display decodes h264 itself"));
}

TEST_F(CompressedDecoding, PicturesHeldByTheDisplayStayIntactWhileTheDecoderGoesOnWithItsReferences) {
    // However many pictures a pipeline and a presenter keep, none of them is decoded over, and the
    // decoder's reference pictures are never handed out again while it predicts from them.
    for (const std::size_t held : {std::size_t{1}, std::size_t{4}, std::size_t{7}}) {
        SCOPED_TRACE(::testing::Message() << held << " pictures held");
        // Each round needs a new assembler and decoder, as the stream starts over at frame 0. The
        // first round replaces what the framework has just set up. `kept` belongs to the round, so
        // no picture of an earlier one is still held here.
        TearDown();
        SetUp();
        std::deque<std::pair<std::size_t, FrameAssemblyResult>> kept;
        for (std::size_t index = 0; index < frames.size(); ++index) {
            auto assembled = assemble(frames[index]);
            ASSERT_TRUE(std::holds_alternative<FrameAssemblyResult>(assembled)) << "frame " << index << " refused";
            auto& result = std::get<FrameAssemblyResult>(assembled);
            ASSERT_TRUE(std::holds_alternative<DisplaySample>(result)) << std::get<FrameAssemblyFailure>(result).what();
            assembler->decoder()->decode(std::move(std::get<DisplaySample>(result)), std::nullopt);
            awaitResults(1);
            kept.emplace_back(index, std::move(output->results[0]));
            output->results.clear();
            // The newest picture counts among those held: with `held` 1, frame 1 pushes out frame
            // 0 at once; with 7, frame 7 is the first to push one out.
            if (kept.size() > held) {
                kept.pop_front();
            }
            // All held pictures are compared again after each decode, so an overwritten one shows
            // at the very frame that did it.
            for (const auto& [at, picture] : kept) {
                expectReferencePicture(picture, at);
            }
            // The helpers' assertions return only from the helpers; without this the test would go
            // on through every later frame.
            if (HasFailure()) {
                return;
            }
        }
    }
}

TEST_F(CompressedDecoding, AfterALostFrameDependentFramesAreRefusedUntilAStandAloneFrame) {
    // These frames are assembled but not decoded: the assembler follows the chain of frames by
    // itself.
    for (std::size_t index = 0; index < 5; ++index) {
        ASSERT_TRUE(std::holds_alternative<FrameAssemblyResult>(assemble(frames[index])));
    }
    assemble(frames[5], true);
    // Frames 6 to 29 are whole, but each depends on the lost frame 5 through those before it, so
    // they are refused from their headers alone.
    for (std::size_t index = 6; index < 30; ++index) {
        const auto assembled = assemble(frames[index]);
        ASSERT_TRUE(std::holds_alternative<FrameRefusal>(assembled)) << index;
        EXPECT_EQ(std::get<FrameRefusal>(assembled), FrameRefusal::awaitingStandAloneFrame);
    }
    auto recovered = assemble(frames[30]);
    ASSERT_TRUE(std::holds_alternative<FrameAssemblyResult>(recovered));
    auto& sample = std::get<DisplaySample>(std::get<FrameAssemblyResult>(recovered));
    EXPECT_TRUE(sample.standsAlone);
    EXPECT_FALSE(sample.beginsNewFormat); // the same parameter sets: the format is kept
    assembler->decoder()->decode(std::move(sample), std::nullopt);
    awaitResults(1);
    // Frame 30 is the first one this decoder is given, so the picture shows that it needs nothing
    // from before.
    expectReferencePicture(output->results[0], 30);
    EXPECT_TRUE(std::holds_alternative<FrameAssemblyResult>(assemble(frames[31])));
}

TEST_F(CompressedDecoding, DependentFramesBehindABrokenOneFailUntilAStandAloneFrameDecodes) {
    // The decoder sees frame 1 garbled: it and the dependent frames after it fail with its status.
    for (std::size_t index = 0; index < 32; ++index) {
        // A copy, so that the garbling leaves the fixture's frames as they are.
        auto frame = frames[index];
        if (index == 1) {
            // The first four bytes are the length of the first unit. They stay, so the damage
            // begins inside the unit and not in its framing.
            std::fill(frame.accessUnit.begin() + 4, frame.accessUnit.end(), 0xFF);
        }
        auto result = std::get<FrameAssemblyResult>(assemble(frame));
        assembler->decoder()->decode(std::move(std::get<DisplaySample>(result)), std::nullopt);
        // The results are not cleared in this test, so the expected count grows with the index.
        awaitResults(index + 1);
        // Only pictures 0, 30 and 31 are compared below. One that came for another frame is let
        // go, while its entry stays so that the indices still match the frames.
        if (index != 0 && index != 30 && index != 31) {
            auto& result = output->results[index];
            if (std::holds_alternative<DisplaySample>(result)) {
                std::get<DisplaySample>(result).sampleBuffer.picture.reset();
            }
        }
    }
    expectReferencePicture(output->results[0], 0);
    for (std::size_t index = 1; index < 30; ++index) {
        const auto* failure = std::get_if<FrameAssemblyFailure>(&output->results[index]);
        ASSERT_NE(failure, nullptr) << index;
        EXPECT_EQ(failure->which(), FrameAssemblyFailure::Case::decodeFailed);
        // The failure says what the decoder said, in words, not as a number of another system.
        EXPECT_FALSE(failure->detail().empty()) << index;
        EXPECT_EQ(failure->detail().find("-129"), std::string::npos) << failure->detail();
    }
    expectReferencePicture(output->results[30], 30);
    expectReferencePicture(output->results[31], 31);
}

TEST(DecodeStatusWords, EachStatusIsToldInWords) {
    EXPECT_EQ(DecodeStatus::describe(DecodeStatus::badData), "the decoder found the frame damaged");
    EXPECT_EQ(DecodeStatus::describe(DecodeStatus::backlogDropped), "more frames waited than the decoder holds");
    EXPECT_EQ(DecodeStatus::describe(AVERROR_INVALIDDATA), "the decoder said: Invalid data found when processing input");
    // Only the beginning is compared, since the words for a system error depend on the platform.
    // `rfind` from position 0 returns 0 just when the text starts with the prefix.
    EXPECT_EQ(DecodeStatus::describe(AVERROR(ENOMEM)).rfind("the decoder said: ", 0), 0u);
}

// The same stand-alone frame is decoded before and after the reset, so two answers would come if
// the reset let the first through.
TEST_F(CompressedDecoding, AResetDropsTheResultsOfEarlierDecodes) {
    auto first = std::get<DisplaySample>(std::get<FrameAssemblyResult>(assemble(frames[0])));
    assembler->decoder()->decode(first, std::nullopt);
    assembler->decoder()->reset();
    assembler->decoder()->decode(std::move(first), std::nullopt);
    awaitResults(1);
    // `awaitResults` stops as soon as one result is there; the extra 50 ms give a late second one
    // the time to show itself.
    io.restart();
    io.run_for(std::chrono::milliseconds(50));
    EXPECT_EQ(output->results.size(), 1u);
}

} // namespace
} // namespace ov::video::compressed_decoding_test

namespace ov::video::compressed_decoding_test {
namespace {

TEST_F(CompressedDecoding, ASlowDecoderDropsDependentFramesBeyondItsBacklogUntilAStandAloneFrame) {
    std::counting_semaphore<> proceed{0};
    std::counting_semaphore<> entered{0};
    // The hook runs on the decoder's thread before a decode. It reports through `entered` and then
    // blocks on `proceed`, so the test decides when the decoder goes on.
    auto decoder = CompressedFrameDecoder::make(log, clock, 0, [&] {
        entered.release();
        proceed.acquire();
    });
    auto slowOutput = std::make_shared<CollectingDecoderOutput>();
    decoder->attach(io.get_executor(), slowOutput);
    std::vector<DisplaySample> samples;
    for (std::size_t index = 0; index < 31; ++index) {
        samples.push_back(std::get<DisplaySample>(std::get<FrameAssemblyResult>(assemble(frames[index]))));
    }
    decoder->decode(samples[0], std::nullopt); // the thread takes it and waits in the hook
    // Frame 0 must have left the queue before more are sent; otherwise it would take a place in
    // the backlog and the count below would be off by one.
    ASSERT_TRUE(entered.try_acquire_for(std::chrono::seconds(20)));
    // With frame 0 already taken, the first `backlogLimit` of these frames fill the queue and the
    // last two find no room.
    for (std::size_t index = 1; index <= CompressedFrameDecoder::backlogLimit + 2; ++index) {
        decoder->decode(samples[index], std::nullopt);
    }
    decoder->decode(samples[30], std::nullopt); // stands alone: what waits is dropped
    // More permits than there are decodes, so the hook does not block again.
    proceed.release(100);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Four answers are expected: two for the frames beyond the backlog, then pictures 0 and 30.
    // The frames that frame 30 pushed out of the queue get no answer.
    while (slowOutput->results.size() < 4 && std::chrono::steady_clock::now() < until) {
        io.restart();
        io.run_for(std::chrono::milliseconds(20));
    }
    // One more run of the queue, in which a fifth answer would show.
    io.restart();
    io.run_for(std::chrono::milliseconds(50));
    ASSERT_EQ(slowOutput->results.size(), 4u);
    // The two frames beyond the backlog are answered at once, before any picture.
    for (std::size_t index = 0; index < 2; ++index) {
        const auto* failure = std::get_if<FrameAssemblyFailure>(&slowOutput->results[index]);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(*failure, FrameAssemblyFailure(FrameAssemblyFailure::Case::decodeFailed, DecodeStatus::backlogDropped));
    }
    expectReferencePicture(slowOutput->results[2], 0);
    expectReferencePicture(slowOutput->results[3], 30);
}

TEST_F(CompressedDecoding, TheDecoderHoldsItsOutputWeaklyAndDropsTheAnswersOfOneReleased) {
    // Its pipeline is its output: a decoder that kept it would keep a released pipeline alive.
    std::counting_semaphore<> proceed{0};
    std::counting_semaphore<> entered{0};
    auto decoder = CompressedFrameDecoder::make(log, clock, 0, [&] {
        entered.release();
        proceed.acquire();
    });
    // The released output stays readable: only its owning handle goes.
    CollectingDecoderOutput released;
    auto owner = std::make_shared<int>(0);
    // The pointer leads to `released` but shares the ownership of `owner`. Dropping `owner`
    // therefore releases the output for the decoder, while the object itself stays on the stack to
    // be looked at.
    decoder->attach(io.get_executor(), std::shared_ptr<CollectingDecoderOutput>(owner, &released));
    // The temporary handle is gone by now, so a count of 1 means that only the test's own handle
    // is left.
    EXPECT_EQ(owner.use_count(), 1) << "the decoder holds its output";
    owner.reset();

    const auto first = std::get<DisplaySample>(std::get<FrameAssemblyResult>(assemble(frames[0])));
    const auto second = std::get<DisplaySample>(std::get<FrameAssemblyResult>(assemble(frames[1])));
    decoder->decode(first, std::nullopt);
    decoder->decode(second, std::nullopt);
    ASSERT_TRUE(entered.try_acquire_for(std::chrono::seconds(20)));
    proceed.release();
    // The thread starts the second decode only after the first answer went to the queue.
    ASSERT_TRUE(entered.try_acquire_for(std::chrono::seconds(20)));
    auto successor = std::make_shared<CollectingDecoderOutput>();
    // The first answer is still waiting in `io`, which has not run since, and the second decode is
    // held in the hook. The new output is thus attached between the two answers: the first belongs
    // to the released output, the second to this one.
    decoder->attach(io.get_executor(), successor);
    proceed.release();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (successor->results.empty() && std::chrono::steady_clock::now() < until) {
        io.restart();
        io.run_for(std::chrono::milliseconds(20));
    }
    // Just one result, and the check below shows that it is frame 1: the answer for frame 0 was
    // dropped, not passed on to the new output.
    ASSERT_EQ(successor->results.size(), 1u);
    expectReferencePicture(successor->results[0], 1);
    EXPECT_TRUE(released.results.empty()) << "an answer reached the output after its release";
    EXPECT_EQ(successor.use_count(), 1) << "a delivered answer still holds the output";
}

} // namespace
} // namespace ov::video::compressed_decoding_test
