/*
 * Encodes single pictures through a scripted session and checks that its answer, refusal or
 * silence becomes the right FrameOutcome. The script sets when the output handler is called and
 * with which status, flags and sample; FrameOutcome::encoding submits the picture, completes the
 * frames if asked to, and waits for the handler. The last test uses no script and asks
 * SyntheticPicture for the format that a flat picture yields.
 */
#include "video/encoder/FrameOutcome.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "video/encoder/CompressionOutputRouter.h"
#include "video/encoder/CompressionSessionFactory.h"
#include "video/encoder/SyntheticPicture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ov::video::frame_outcome_test {
namespace {

/// When a scripted session answers a frame.
enum class AnswerTime { atOnce, fromAnotherThread, whenCompleted, never };

/// A session without a router that answers its one frame as scripted.
class AnsweringSession final : public CompressionSession {
public:
    // The defaults describe a success answered during submission, with a sample but no format, so
    // a case names only what departs from that.
    struct Script {
        AnswerTime when = AnswerTime::atOnce;
        std::int32_t submissionStatus = 0;
        std::int32_t outputStatus = 0;
        std::uint32_t infoFlags = 0;
        bool withSample = true;
        std::shared_ptr<const CompressedFormatDescription> format;
    };

    explicit AnsweringSession(Script script) : script_(std::move(script)) {}
    // Destroying a joinable std::thread terminates the program, and the late thread still uses the
    // script and the handler, so it is joined before the members go.
    ~AnsweringSession() override {
        if (late_.joinable()) {
            late_.join();
        }
    }

    std::int32_t setProperty(const SessionProperty&) override { return 0; }
    std::int32_t prepareToEncodeFrames() override { return 0; }
    std::optional<std::int64_t> referenceFrameCount() const override { return std::nullopt; }
    void invalidate() override {}
    // Refuses, so code that submits without an output handler fails visibly.
    std::int32_t submit(const PixelBuffer&, std::int64_t, bool, std::uint64_t) override { return -1; }
    std::int32_t submitWithOutputHandler(const PixelBuffer&, std::int64_t presentation, bool, FrameOutputHandler handler) override {
        // Recorded before the refusal below, so a refused submission still shows the time it was
        // offered with.
        presentations.push_back(presentation);
        if (script_.submissionStatus != 0) {
            return script_.submissionStatus;
        }
        // The handler is stored before the switch because answer() calls it, possibly at once. A
        // refused submission has returned by now, and its handler is not called.
        held_ = std::move(handler);
        switch (script_.when) {
        case AnswerTime::atOnce: answer(); break;
        case AnswerTime::fromAnotherThread:
            // The delay lets the submission return first, so the answer normally arrives while the
            // caller is already waiting.
            late_ = std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                answer();
            });
            break;
        case AnswerTime::whenCompleted:
        case AnswerTime::never: break;
        }
        return 0;
    }
    void completeFrames() override {
        ++completions;
        if (script_.when == AnswerTime::whenCompleted) {
            answer();
        }
    }

    /// Answers the held frame now, whenever that is.
    void answer() {
        // A four-byte length of 1 and a single byte of unit. The handler gets a pointer to a local
        // sample that is valid only during the call, so whatever it keeps must be taken out before
        // it returns.
        const std::uint8_t unit[] = {0, 0, 0, 1, 0x65};
        const EncodedSample sample{EncodedPicture{unit, true}, script_.format};
        held_(script_.outputStatus, script_.infoFlags, script_.withSample ? &sample : nullptr);
    }

    std::vector<std::int64_t> presentations;
    int completions = 0;

private:
    Script script_;
    FrameOutputHandler held_;
    std::thread late_;
};

TEST(FrameOutcomeTest, EachAnswerOfTheSessionBecomesItsOutcome) {
    const auto format = std::make_shared<const CompressedFormatDescription>(CompressedFormatDescription{
        CompressedCodec::h264, {64, 64}, {{0x67, 0x64}, {0x68, 0xee}}, 4, wire::WireColourTags::untagged()});
    using Script = AnsweringSession::Script;
    struct Case {
        const char* name;
        Script script;
        bool completing;
        FrameOutcome outcome;
    };
    // A failing status outranks the dropped flag, as the case with -3 shows. No sample, no flag
    // and status 0 is still a failure and carries the 0, unlike the timeout further down, which
    // carries no status.
    const Case cases[] = {
        {"a sample with its format", {.format = format}, false, {FrameOutcome::Encoded{format}}},
        {"a sample without a format", {}, false, {FrameOutcome::Encoded{nullptr}}},
        {"a failed output", {.outputStatus = -12911}, false, {FrameOutcome::Failed{-12911}}},
        {"a dropped frame", {.infoFlags = EncodeInfoFlags::frameDropped, .withSample = false}, false,
         {FrameOutcome::DroppedByRateControl{}}},
        {"a failure that is also dropped", {.outputStatus = -3, .infoFlags = EncodeInfoFlags::frameDropped}, false,
         {FrameOutcome::Failed{-3}}},
        {"no sample and no status", {.withSample = false}, false, {FrameOutcome::Failed{0}}},
        {"a refused submission", {.submissionStatus = -5}, true, {FrameOutcome::Failed{-5}}},
        {"an answer from another thread", {.when = AnswerTime::fromAnotherThread, .format = format}, false,
         {FrameOutcome::Encoded{format}}},
        {"an answer when the frames are completed", {.when = AnswerTime::whenCompleted, .format = format}, true,
         {FrameOutcome::Encoded{format}}},
    };
    const auto picture = SyntheticPicture::makeFlat({64, 64});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnsweringSession session(c.script);
        EXPECT_EQ(FrameOutcome::encoding(*picture, 3, FrameRate{60}, session, c.completing), c.outcome);
        // Presentation times count nanoseconds: 3 × 1,000,000,000 / 60 = 50,000,000.
        EXPECT_EQ(session.presentations, std::vector<std::int64_t>{50'000'000}) << "frame 3 of 60 a second";
        // A refused submission leaves nothing to complete, so completeFrames is not called even
        // though that case asks for it.
        EXPECT_EQ(session.completions, c.completing && c.script.submissionStatus == 0 ? 1 : 0);
    }
}

TEST(FrameOutcomeTest, AFrameRateOutsideTheTimeScaleIsRefusedWithoutASubmission) {
    const auto picture = SyntheticPicture::makeFlat({64, 64});
    // Zero, a negative rate, and 2^31, the first value above the signed 32-bit range. As the
    // session sees no submission, the status comes from the encoding call itself.
    for (const auto rate : {FrameRate{0}, FrameRate{-30}, FrameRate{std::int64_t{1} << 31}}) {
        AnsweringSession session({});
        EXPECT_EQ(FrameOutcome::encoding(*picture, 0, rate, session, true), (FrameOutcome{FrameOutcome::Failed{-12902}}));
        EXPECT_TRUE(session.presentations.empty());
    }
}

TEST(FrameOutcomeTest, ASessionThatDoesNotAnswerGivesAFailureWithoutStatusAfterTwoSeconds) {
    const auto picture = SyntheticPicture::makeFlat({64, 64});
    // This script answers only from completeFrames, which is not called when completing is false,
    // so the wait runs out.
    AnsweringSession session({.when = AnswerTime::whenCompleted});
    const auto started = std::chrono::steady_clock::now();
    // Not completing, the session keeps the frame.
    EXPECT_EQ(FrameOutcome::encoding(*picture, 0, FrameRate{60}, session, false), (FrameOutcome{FrameOutcome::Failed{std::nullopt}}));
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::seconds(2));
    // The upper bound leaves two seconds of slack for a busy machine while still catching a wait
    // that runs twice.
    EXPECT_LT(waited, std::chrono::seconds(4));
    // The handler is called after encoding has returned, so the record it writes to must not live
    // on that call's stack.
    session.answer(); // the late answer finds its record still there and changes nothing
}

TEST(FrameOutcomeTest, TheFirstFormatOfAFlatPictureDescribesTheLibX264Stream) {
    auto log = std::make_shared<RecordingLogSink>();
    int created = 0;
    // The callback counts sessions heard of; one format takes exactly one.
    const auto format = SyntheticPicture::firstFormat({640, 360}, *log, [&created] { ++created; });
    EXPECT_EQ(created, 1);
    ASSERT_TRUE(format.has_value());
    EXPECT_EQ(format->codec, CompressedCodec::h264);
    EXPECT_EQ(format->dimensions, (PixelSize{640, 360}));
    EXPECT_EQ(format->parameterSets.size(), 2u) << "one sequence and one picture parameter set";
    EXPECT_EQ(format->unitLengthSize, 4);
    EXPECT_TRUE(log->contains("Compression session for H.264 640×360, 20.0 Mbit/s, 60 fps with regular rate control"));

    // 641 is odd, and 4112×2304 has 37,008 macroblocks, above the H.264 limit of 36,864. The
    // callback still runs once, so it must not be taken as a sign of success; only the returned
    // format is.
    for (const auto raster : {PixelSize{641, 360}, PixelSize{4112, 2304}}) {
        int told = 0;
        EXPECT_FALSE(SyntheticPicture::firstFormat(raster, *log, [&told] { ++told; }).has_value());
        EXPECT_EQ(told, 1) << "the check hears of its session even when there is none";
    }
}

} // namespace
} // namespace ov::video::frame_outcome_test
