#include "video/encoder/X264FrameEncoder.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "video/compressed/AnnexB.h"
#include "video/support/FFmpegStreams.h"
#include "video/support/VideoTestSupport.h"
#include "video/surface/DisplaySurface.h"
#include "wire/media/CameraFrame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <numeric>
#include <semaphore>
#include <thread>

namespace ov::video::x264_frame_encoder_test {
namespace {

using videotest::FFmpegStreams;

CapturedFrame capturedPicture(std::int64_t width, std::int64_t height, int index) {
    auto surface = DisplaySurface::make(SurfacePixelFormat::nv12VideoRange, width, height).surface;
    const auto luma = surface->plane(0);
    for (std::int64_t row = 0; row < height; ++row) {
        for (std::int64_t column = 0; column < width; ++column) {
            luma.bytes[static_cast<std::size_t>(row) * luma.stride + static_cast<std::size_t>(column)] =
                static_cast<std::uint8_t>(16 + ((column + index * 7) ^ row) % 200);
        }
    }
    const auto chroma = surface->plane(1);
    std::fill(chroma.bytes.begin(), chroma.bytes.end(), std::uint8_t{128});
    CapturedFrame frame;
    frame.lease = std::make_shared<FrameLease>(surface);
    frame.sequence = FrameSequenceNumber(static_cast<std::uint64_t>(index));
    frame.generation = CaptureGeneration(3);
    frame.colourTags = ColourTags::desktop;
    return frame;
}

CompressionTarget cameraTarget(PixelSize raster, ColourTags colour, BitRate rate = BitRate::megabitsPerSecond(4)) {
    CompressedEncoding encoding;
    encoding.codec = CompressedCodec::h264;
    encoding.averageBitRate = rate;
    encoding.frameRateLimit = FrameRate{30};
    return CompressionTarget::make(raster, colour, StreamEncoding::compressed(encoding), false);
}


/// Keeps every answer and failure the encoder delivers, in delivery order.
class EncoderAnswerRecorder final : public FrameEncoderOutput {
public:
    void frameEncoderDidAnswer(FrameEncoder&, EncodeAnswer answer) override { answers.push_back(std::move(answer)); }
    void frameEncoderDidFail(FrameEncoder&, const FrameEncoderFailure& failure) override { failures.push_back(failure); }

    std::vector<EncodeAnswer> answers;
    std::vector<FrameEncoderFailure> failures;
};

/// What the test asks of the sessions the encoder makes: hold each picture until the test lets it
/// through, keep pictures unanswered, refuse one picture with a status, or fail creation.
struct SessionScript {
    std::counting_semaphore<> passes{1 << 20}; // plenty: pictures go through unless the test takes them
    std::atomic<bool> holdsAnswers{false};
    std::atomic<std::int64_t> refusedPicture{-1}; // index of the picture to refuse
    std::atomic<int> sessionsMade{0};
    std::binary_semaphore creationGate{1};
    std::optional<FrameEncoderFailure> creationFailure;
    std::mutex mutex;
    std::vector<std::int64_t> presentationTimes;
    std::vector<std::uint64_t> heldTokens;
    std::int64_t submitted = 0;

    /// Makes every further picture wait for `let(n)`.
    void hold() {
        while (passes.try_acquire()) {
        }
    }
    void let(std::ptrdiff_t count) { passes.release(count); }
};

/// A real libx264 session whose submissions follow the script.
class ScriptedSession final : public CompressionSession {
public:
    ScriptedSession(std::unique_ptr<CompressionSession> real, std::shared_ptr<SessionScript> script)
        : real_(std::move(real)), script_(std::move(script)) {}
    std::int32_t setProperty(const SessionProperty& property) override { return real_->setProperty(property); }
    std::int32_t prepareToEncodeFrames() override { return real_->prepareToEncodeFrames(); }
    std::optional<std::int64_t> referenceFrameCount() const override { return real_->referenceFrameCount(); }
    void invalidate() override { real_->invalidate(); }
    std::int32_t submitWithOutputHandler(const PixelBuffer& picture, std::int64_t presentation, bool standsAlone,
                                         FrameOutputHandler handler) override {
        return real_->submitWithOutputHandler(picture, presentation, standsAlone, std::move(handler));
    }
    void completeFrames() override { real_->completeFrames(); }
    std::int32_t submit(const PixelBuffer& picture, std::int64_t presentation, bool standsAlone, std::uint64_t token) override {
        script_->passes.acquire();
        std::int64_t index = 0;
        {
            const std::lock_guard lock(script_->mutex);
            script_->presentationTimes.push_back(presentation);
            index = script_->submitted++;
            if (script_->holdsAnswers) {
                script_->heldTokens.push_back(token);
                return 0;
            }
        }
        if (index == script_->refusedPicture) {
            return -5;
        }
        return real_->submit(picture, presentation, standsAlone, token);
    }

private:
    std::unique_ptr<CompressionSession> real_;
    std::shared_ptr<SessionScript> script_;
};

/// An encoder delivering on a step executor under a virtual clock, with scripted sessions.
struct EncoderRig {
    StepExecutor step;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step, MonotonicInstant(5'000'000'000));
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<EncoderAnswerRecorder> output = std::make_shared<EncoderAnswerRecorder>();
    std::shared_ptr<SessionScript> script = std::make_shared<SessionScript>();
    std::shared_ptr<X264FrameEncoder> encoder;

    explicit EncoderRig(const ExperimentSwitches& experiments = ExperimentSwitches::none,
                        TimeSpan creationDeadline = TimeSpan::seconds(20)) {
        X264FrameEncoder::Options options;
        options.creationDeadline = creationDeadline;
        options.lateCreationDeadline = creationDeadline;
        options.makeSession = [script = script](const CompressionSettings& settings, CompressionOutputRouter& router,
                                                LogSink& log) {
            script->creationGate.acquire();
            script->creationGate.release();
            ++script->sessionsMade;
            if (script->creationFailure) {
                throw *script->creationFailure;
            }
            auto made = X264FrameEncoder::systemSessionMaker(60)(settings, router, log);
            made.session = std::make_unique<ScriptedSession>(std::move(made.session), script);
            return made;
        };
        encoder = X264FrameEncoder::make(clock, log, step.executor(), experiments, std::move(options));
    }
    ~EncoderRig() {
        script->let(1 << 16);
        encoder.reset();
        step.runReady();
    }

    void prepare(PixelSize raster, ColourTags colour = ColourTags::desktop, BitRate rate = BitRate::megabitsPerSecond(4)) {
        encoder->prepare(cameraTarget(raster, colour, rate), step.executor(), output);
    }
    EncodeOutcome encode(int index, PixelSize raster = {64, 64}, bool standsAlone = false) {
        EncodeRequest request;
        request.standsAlone = standsAlone;
        request.stamps.captured = MonotonicInstant(1'000); // the same instant for every frame
        return encoder->encode(capturedPicture(raster.width, raster.height, index), request);
    }
    /// Runs deliveries until `count` answers arrived; a generous real limit only guards a hang.
    bool awaitAnswers(std::size_t count) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (output->answers.size() < count && std::chrono::steady_clock::now() < giveUp) {
            if (step.runReady() == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return output->answers.size() >= count;
    }
    /// Lets the session thread work through what it was sent, then runs what it delivered.
    void settle() {
        script->let(1 << 16);
        encoder->awaitSessionThread();
        step.runReady();
    }
    std::vector<std::uint64_t> sequences() const {
        std::vector<std::uint64_t> all;
        for (const auto& answer : output->answers) {
            if (const auto* frame = std::get_if<OutboundFrame>(&answer.value)) {
                all.push_back(frame->header.sequence);
            } else {
                all.push_back(std::get<EncodeAnswer::Dropped>(answer.value).sequence.value());
            }
        }
        return all;
    }
    std::optional<EncodeDropReason> droppedReason(std::size_t index) const {
        const auto* dropped = std::get_if<EncodeAnswer::Dropped>(&output->answers.at(index).value);
        return dropped ? std::optional(dropped->reason) : std::nullopt;
    }
};

std::optional<EncodeDropReason> refusedAtOnce(const EncodeOutcome& outcome) {
    if (outcome.isInProgress()) {
        return std::nullopt;
    }
    const auto* dropped = std::get_if<EncodeAnswer::Dropped>(&std::get<EncodeAnswer>(outcome.value).value);
    return dropped ? std::optional(dropped->reason) : std::nullopt;
}

TEST(X264FrameEncoderTest, OutputReadsAsHighProfileWithoutBFramesWithParameterSetsOnKeyFramesAndTheTargetsColour) {
    EncoderRig rig;
    const ColourTags colour{ColourPrimaries::bt709, TransferFunction::bt709, YCbCrMatrix::bt709};
    rig.prepare({640, 360}, colour);
    EXPECT_TRUE(rig.log->contains("Compression session for H.264 640×360, 4.0 Mbit/s, 30 fps with regular rate control"));
    EXPECT_EQ(rig.encoder->encodesInFlight(), 2);

    std::vector<std::uint8_t> annexB;
    std::vector<bool> keyFrames;
    for (int index = 0; index < 12; ++index) {
        ASSERT_TRUE(rig.encode(index, {640, 360}, index == 0 || index == 7).isInProgress());
        ASSERT_TRUE(rig.awaitAnswers(static_cast<std::size_t>(index) + 1));
        const auto* frame = std::get_if<OutboundFrame>(&rig.output->answers.back().value);
        ASSERT_NE(frame, nullptr) << index;
        const auto& picture = *frame->header.content.as<wire::CompressedPicture>();
        EXPECT_EQ(frame->header.sequence, static_cast<std::uint64_t>(index));
        EXPECT_EQ(frame->header.captureGeneration, 3u);
        EXPECT_EQ(frame->header.stamps.captured, 1'000u);
        EXPECT_EQ(frame->header.stamps.packed, 5'000'000'000u);
        EXPECT_EQ(picture.colour.chromaLocation, wire::WireChromaLocation::left);
        EXPECT_NO_THROW(frame->header.validateAsCameraFrame());
        keyFrames.push_back(frame->header.standsAlone());
        EXPECT_EQ(frame->header.flags.contains(wire::FrameFlags::carriesParameterSets()), frame->header.standsAlone());
        if (frame->header.standsAlone()) {
            ASSERT_EQ(picture.parameterSetCount, 2);
            for (const auto& range : wire::ParameterSetSection::ranges(frame->lease->firstSection(), 2)) {
                AnnexB::appendWithStartCode(annexB, frame->lease->firstSection().subspan(range.offset, range.length));
            }
        } else {
            EXPECT_EQ(picture.parameterSetsLength, 0u);
        }
        const auto unit = AnnexB::fromLengthPrefixed(frame->lease->secondSection(), picture.unitLengthSize);
        ASSERT_FALSE(unit.empty());
        annexB.insert(annexB.end(), unit.begin(), unit.end());
    }
    EXPECT_TRUE(keyFrames[0]);
    EXPECT_TRUE(keyFrames[7]);
    EXPECT_EQ(std::count(keyFrames.begin(), keyFrames.end(), true), 2);

    const auto file = FFmpegStreams::folder() / "camera.264";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(annexB.data()), static_cast<std::streamsize>(annexB.size()));
    const auto report = FFmpegStreams::folder() / "camera.txt";
    if (std::system(("ffprobe -v quiet -show_entries stream=profile,has_b_frames,color_primaries,color_transfer,color_space,width,height"
                     ":frame=key_frame,pict_type -of default=nw=1 " + file.string() + " > " + report.string()).c_str()) != 0) {
        GTEST_SKIP() << "ffprobe is not available";
    }
    const auto bytes = FFmpegStreams::read(report);
    const std::string text(bytes.begin(), bytes.end());
    for (const auto* expected : {"profile=High", "has_b_frames=0", "color_primaries=bt709", "color_transfer=bt709",
                                 "color_space=bt709", "width=640", "height=360"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " not in\n" << text;
    }
    EXPECT_EQ(text.find("pict_type=B"), std::string::npos);
    // Frames 0 and 7 are the key frames, and only they.
    std::vector<int> keys;
    std::size_t at = 0;
    int index = 0;
    while ((at = text.find("key_frame=", at)) != std::string::npos) {
        if (text[at + 10] == '1') {
            keys.push_back(index);
        }
        ++index;
        ++at;
    }
    EXPECT_EQ(keys, (std::vector<int>{0, 7}));
}

TEST(X264FrameEncoderTest, PicturesThatDoNotMatchAreRefusedAtOnceWithTheirReason) {
    EncoderRig rig;
    const auto reasonOf = [&](const CapturedFrame& frame) { return refusedAtOnce(rig.encoder->encode(frame, EncodeRequest{})); };
    EXPECT_EQ(reasonOf(capturedPicture(64, 64, 0))->which, EncodeDropReason::Case::notPrepared);
    rig.prepare({64, 64});
    EXPECT_EQ(reasonOf(capturedPicture(128, 64, 0))->which, EncodeDropReason::Case::sizeMismatch);
    CapturedFrame bgra;
    bgra.lease = std::make_shared<FrameLease>(DisplaySurface::make(SurfacePixelFormat::bgra, 64, 64).surface);
    EXPECT_EQ(reasonOf(bgra)->which, EncodeDropReason::Case::unsupportedPixelFormat);
    EXPECT_EQ(reasonOf(CapturedFrame{})->which, EncodeDropReason::Case::surfaceUnavailable);
    EXPECT_FALSE(reasonOf(capturedPicture(64, 64, 0)).has_value());
    EXPECT_TRUE(rig.encoder->changeAverageBitRate(BitRate::megabitsPerSecond(2)));
    EXPECT_FALSE(rig.encoder->changeAverageBitRate(BitRate(0)));
    EXPECT_EQ(rig.encoder->settings()->averageBitRate, BitRate::megabitsPerSecond(2));
    EXPECT_THROW(rig.prepare({63, 64}), FrameEncoderFailure);
    ASSERT_TRUE(rig.awaitAnswers(1));
    EXPECT_FALSE(rig.droppedReason(0).has_value());
}

TEST(X264FrameEncoderTest, AnswersComeInAdmissionOrderAndTheGateRefusesBeyondItsBound) {
    EncoderRig rig;
    rig.prepare({64, 64});
    rig.script->hold();
    const auto limit = static_cast<int>(EncoderGate::pendingFrameLimit);
    for (int index = 0; index < limit; ++index) {
        EXPECT_TRUE(rig.encode(index).isInProgress()) << index;
    }
    EXPECT_EQ(refusedAtOnce(rig.encode(limit)), EncodeDropReason::of(EncodeDropReason::Case::droppedByRateControl));
    rig.script->let(1);
    ASSERT_TRUE(rig.awaitAnswers(1));
    EXPECT_TRUE(rig.encode(limit + 1).isInProgress()) << "an answered frame frees its place";
    rig.script->let(limit);
    ASSERT_TRUE(rig.awaitAnswers(static_cast<std::size_t>(limit) + 1));
    std::vector<std::uint64_t> expected(static_cast<std::size_t>(limit));
    std::iota(expected.begin(), expected.end(), 0);
    expected.push_back(static_cast<std::uint64_t>(limit) + 1);
    EXPECT_EQ(rig.sequences(), expected);
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_FALSE(rig.droppedReason(index).has_value()) << index;
    }
    // Every frame was captured at the same instant; the session still saw increasing times.
    const std::lock_guard lock(rig.script->mutex);
    ASSERT_EQ(rig.script->presentationTimes.size(), expected.size());
    for (std::size_t index = 1; index < expected.size(); ++index) {
        EXPECT_EQ(rig.script->presentationTimes[index], rig.script->presentationTimes[index - 1] + 1);
    }
}

TEST(X264FrameEncoderTest, FramesInFlightAreAnsweredExactlyOnceOrNeverWhenTheSessionGoes) {
    struct Case {
        const char* name;
        std::function<void(EncoderRig&)> change;
        std::optional<EncodeDropReason> inFlightAnswer; // none: never answered
    };
    const std::vector<Case> cases{
        {"a new raster replaces the session", [](EncoderRig& rig) { rig.prepare({96, 64}); },
         EncodeDropReason::of(EncodeDropReason::Case::notPrepared)},
        {"invalidate forgets them", [](EncoderRig& rig) { rig.encoder->invalidate(); }, std::nullopt},
        {"a second without answers fails them as a hung session",
         [](EncoderRig& rig) {
             // The first overdue frame recreates the session; the others are answered all the same.
             rig.clock->advance(TimeSpan::seconds(1));
             rig.clock->advance(TimeSpan::seconds(1));
         },
         EncodeDropReason::of(EncodeDropReason::Case::emptyOutput)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EncoderRig rig;
        rig.prepare({64, 64});
        rig.script->holdsAnswers = true;
        for (int index = 0; index < 3; ++index) {
            ASSERT_TRUE(rig.encode(index).isInProgress());
        }
        rig.settle();
        test.change(rig);
        rig.script->holdsAnswers = false;
        rig.settle();
        if (test.inFlightAnswer) {
            ASSERT_TRUE(rig.awaitAnswers(3));
        }
        rig.settle();
        std::map<std::uint64_t, int> answersPerFrame;
        for (std::size_t index = 0; index < rig.output->answers.size(); ++index) {
            ++answersPerFrame[rig.sequences()[index]];
            EXPECT_EQ(rig.droppedReason(index), test.inFlightAnswer);
        }
        if (test.inFlightAnswer) {
            EXPECT_EQ(answersPerFrame, (std::map<std::uint64_t, int>{{0, 1}, {1, 1}, {2, 1}}));
        } else {
            EXPECT_TRUE(answersPerFrame.empty());
        }
    }
}

TEST(X264FrameEncoderTest, AHungSessionIsRecreatedOnceAndThenSpendsTheBudget) {
    EncoderRig rig;
    rig.prepare({64, 64});
    rig.script->holdsAnswers = true;
    ASSERT_TRUE(rig.encode(0).isInProgress());
    rig.settle();
    rig.clock->advance(TimeSpan::seconds(1));
    ASSERT_TRUE(rig.awaitAnswers(1));
    EXPECT_TRUE(rig.log->contains("Frame 0 got no answer from the encoder within 1.0 s"));
    EXPECT_TRUE(rig.log->contains("The session left a frame unanswered: creating the session again"));
    rig.settle();
    EXPECT_EQ(rig.script->sessionsMade, 2);
    ASSERT_TRUE(rig.encode(1).isInProgress());
    rig.settle();
    rig.clock->advance(TimeSpan::seconds(1));
    ASSERT_TRUE(rig.awaitAnswers(2));
    rig.settle();
    EXPECT_EQ(rig.output->failures, (std::vector{FrameEncoderFailure(FrameEncoderFailure::Case::failedBeyondBudget)}));
    EXPECT_EQ(refusedAtOnce(rig.encode(2)), EncodeDropReason::of(EncodeDropReason::Case::notPrepared));
    // Preparing anew is the way back.
    rig.script->holdsAnswers = false;
    rig.prepare({64, 64}, ColourTags::untagged);
    ASSERT_TRUE(rig.encode(3).isInProgress());
    ASSERT_TRUE(rig.awaitAnswers(3));
    EXPECT_FALSE(rig.droppedReason(2).has_value());
}

TEST(X264FrameEncoderTest, AFailureMidStreamDropsOnlyItsFrameWithItsStatus) {
    struct Case {
        const char* name;
        bool injectsFailures;
        std::vector<std::optional<EncodeDropReason>> expected;
        const char* logged;
    };
    const auto ok = std::optional<EncodeDropReason>{};
    const std::vector<Case> cases{
        {"the library refuses the third picture", false,
         {ok, ok, EncodeDropReason::encoderFailed(-5), ok}, "Encoder failure: submissionRejected, status -5; 1 since the last report"},
        {"the failure experiment fails every picture", true,
         std::vector<std::optional<EncodeDropReason>>(4, EncodeDropReason::encoderFailed(EncoderStatus::injectedFailure)),
         "Every encode fails on purpose: the encoder-failure experiment is on"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ExperimentSwitches experiments;
        experiments.injectsEncoderFailures = test.injectsFailures;
        EncoderRig rig(experiments);
        rig.script->refusedPicture = 2;
        rig.prepare({64, 64});
        for (int index = 0; index < 4; ++index) {
            ASSERT_TRUE(rig.encode(index).isInProgress());
            ASSERT_TRUE(rig.awaitAnswers(static_cast<std::size_t>(index) + 1));
            EXPECT_EQ(rig.droppedReason(static_cast<std::size_t>(index)), test.expected[static_cast<std::size_t>(index)]) << index;
        }
        EXPECT_TRUE(rig.log->contains(test.logged));
        EXPECT_TRUE(rig.output->failures.empty());
    }
}

TEST(X264FrameEncoderTest, PreparingWaitsForTheSessionWithinItsDeadlinesAndReportsFailures) {
    {
        SCOPED_TRACE("the session never comes in time");
        EncoderRig rig(ExperimentSwitches::none, TimeSpan::milliseconds(5));
        rig.script->creationGate.acquire();
        try {
            rig.prepare({64, 64});
            ADD_FAILURE() << "prepared without a session";
        } catch (const FrameEncoderFailure& failure) {
            EXPECT_EQ(failure.which(), FrameEncoderFailure::Case::encoderUnavailable);
        }
        EXPECT_TRUE(rig.log->contains("The encoder service did not answer within 5.0 ms for H.264 64×64, 4.0 Mbit/s, 30 fps; "
                                      "waiting up to 5.0 ms more"));
        EXPECT_TRUE(rig.log->contains("No encoder for H.264 64×64, 4.0 Mbit/s, 30 fps: the encoder service did not answer within 10.0 ms"));
        rig.script->creationGate.release();
        rig.settle();
        EXPECT_EQ(rig.script->sessionsMade, 1);
        EXPECT_EQ(refusedAtOnce(rig.encode(0)), EncodeDropReason::of(EncodeDropReason::Case::notPrepared))
            << "the late session is installed, but its preparation gave up";
    }
    {
        SCOPED_TRACE("the session cannot be made");
        EncoderRig rig;
        rig.script->creationFailure = FrameEncoderFailure::configurationRejected(-7);
        EXPECT_THROW(rig.prepare({64, 64}), FrameEncoderFailure);
        EXPECT_TRUE(rig.log->contains("No encoder for H.264 64×64, 4.0 Mbit/s, 30 fps: configurationRejected(status: -7)"));
        EXPECT_EQ(refusedAtOnce(rig.encode(0)), EncodeDropReason::of(EncodeDropReason::Case::notPrepared));
    }
}

TEST(X264FrameEncoderTest, OnlyChangesBeyondRateAndFrameRateMakeANewSession) {
    EncoderRig rig;
    rig.prepare({64, 64});
    rig.prepare({64, 64}, ColourTags::desktop, BitRate::megabitsPerSecond(6));
    rig.settle();
    EXPECT_EQ(rig.script->sessionsMade, 1);
    EXPECT_TRUE(rig.log->contains("Live rate changed: H.264 64×64, 6.0 Mbit/s, 30 fps"));
    rig.prepare({128, 64});
    EXPECT_EQ(rig.script->sessionsMade, 2);
    ASSERT_TRUE(rig.encode(0, {128, 64}).isInProgress());
    ASSERT_TRUE(rig.awaitAnswers(1));
    EXPECT_FALSE(rig.droppedReason(0).has_value());
}

TEST(X264FrameEncoderTest, TheDefaultSessionIsLibx264ForHardwareTargetsAndRefusesHEVC) {
    StepExecutor step;
    auto clock = std::make_shared<VirtualClock>(step);
    auto log = std::make_shared<RecordingLogSink>();
    auto output = std::make_shared<EncoderAnswerRecorder>();
    // Gone with the test, the encoder cancels its overdue check, which sleeps on the virtual clock:
    // the step executor runs that cancellation before it goes, so no suspended check is left behind.
    struct EncoderAtEnd {
        StepExecutor& step;
        std::shared_ptr<X264FrameEncoder> encoder;
        ~EncoderAtEnd() {
            encoder.reset();
            step.runReady();
        }
    } held{step, X264FrameEncoder::make(clock, log, step.executor())};
    const auto& encoder = held.encoder;
    CompressedEncoding hevc;
    hevc.codec = CompressedCodec::hevc;
    hevc.averageBitRate = BitRate::megabitsPerSecond(4);
    hevc.frameRateLimit = FrameRate{30};
    try {
        encoder->prepare(CompressionTarget::make({64, 64}, ColourTags::desktop, StreamEncoding::compressed(hevc), false),
                         step.executor(), output);
        ADD_FAILURE() << "HEVC prepared";
    } catch (const FrameEncoderFailure& failure) {
        // HEVC asks for a hardware encoder, and this machine has none for it.
        EXPECT_EQ(failure.which(), FrameEncoderFailure::Case::hardwareUnavailable);
    }
    EXPECT_TRUE(log->contains("No encoder for HEVC 64×64, 4.0 Mbit/s, 30 fps: status -12908"));
    // The camera asks for a hardware encoder; libx264 is this platform's.
    CompressedEncoding h264;
    h264.codec = CompressedCodec::h264;
    h264.averageBitRate = BitRate::megabitsPerSecond(1);
    h264.frameRateLimit = FrameRate{30};
    encoder->prepare(CompressionTarget::make({64, 64}, ColourTags::desktop, StreamEncoding::compressed(h264), true),
                     step.executor(), output);
    ASSERT_TRUE(encoder->encode(capturedPicture(64, 64, 1), EncodeRequest{}).isInProgress());
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (output->answers.empty() && std::chrono::steady_clock::now() < giveUp) {
        if (step.runReady() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_EQ(output->answers.size(), 1u);
    const auto* frame = std::get_if<OutboundFrame>(&output->answers[0].value);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->header.standsAlone()) << "a stream opens with a key frame";
}

TEST(CompressionSettingsTest, SummariesAndSessionChanges) {
    const auto settings = CompressionSettings::make(CompressedCodec::h264, {1280, 720}, BitRate::megabitsPerSecond(3),
                                                    FrameRate{30}, false, ColourTags::desktop, false, PixelSize{1920, 1080});
    EXPECT_EQ(settings.summary(), "H.264 1280×720 from 1920×1080, 3.0 Mbit/s, 30 fps");
    auto faster = *settings.replacingAverageBitRate(BitRate::megabitsPerSecond(5));
    EXPECT_FALSE(faster.needsNewSession(settings));
    faster.colourTags = ColourTags::untagged;
    EXPECT_TRUE(faster.needsNewSession(settings));
    EXPECT_FALSE(CompressionSettings::isEncodable({4096, 2306}, CompressedCodec::h264));
    EXPECT_TRUE(CompressionSettings::isEncodable({4096, 2306}, CompressedCodec::hevc));
    EXPECT_THROW(CompressionSettings::make(CompressedCodec::h264, {1280, 720}, BitRate::megabitsPerSecond(3), FrameRate{30},
                                           false, {}, false, PixelSize{640, 720}),
                 FrameEncoderFailure);
}

} // namespace
} // namespace ov::video::x264_frame_encoder_test
