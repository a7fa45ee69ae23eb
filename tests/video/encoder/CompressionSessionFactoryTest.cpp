/*
 * Checks how a compression session is created, configured and prepared, first with scripted
 * sessions and then with libx264. The factory asks an attempt function for a session with or
 * without low latency, applies the properties, prepares the session and logs what it got.
 * AttemptScript supplies scripted attempts whose sessions write into a shared SessionRecord, which
 * stays readable after the factory has thrown and the session is gone. Failures arrive as
 * exceptions, which failureOf turns into text for comparison. The libx264 tests submit pictures
 * and judge the sizes and key frames that X264Outputs collects.
 */
#include "video/encoder/CompressionSessionFactory.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "video/encoder/SyntheticPicture.h"
#include "video/encoder/X264CompressionSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace ov::video::compression_session_factory_test {
namespace {

namespace csf = CompressionSessionFactory;

/// What a scripted session was asked to do.
struct SessionRecord {
    // In the order they were set, refused ones included, so the list can be compared with the
    // factory's full set.
    std::vector<SessionProperty> properties;
    bool prepared = false;
    bool invalidated = false;
};

/// A session that refuses the properties and the preparation it is told to.
class ScriptedFactorySession final : public CompressionSession {
public:
    ScriptedFactorySession(std::shared_ptr<SessionRecord> record, std::map<SessionPropertyKey, std::int32_t> refusals,
                           std::int32_t prepareStatus, std::optional<std::int64_t> references)
        : record_(std::move(record)), refusals_(std::move(refusals)), prepareStatus_(prepareStatus), references_(references) {}

    // Records first and answers afterwards, so a refusal does not hide that the property was
    // tried. Keys without an entry in refusals_ are accepted with 0.
    std::int32_t setProperty(const SessionProperty& property) override {
        record_->properties.push_back(property);
        const auto refused = refusals_.find(property.key);
        return refused == refusals_.end() ? 0 : refused->second;
    }
    std::int32_t prepareToEncodeFrames() override {
        record_->prepared = prepareStatus_ == 0;
        return prepareStatus_;
    }
    std::optional<std::int64_t> referenceFrameCount() const override { return references_; }
    void invalidate() override { record_->invalidated = true; }
    // The tests send a scripted session no pictures, so submission only has to exist here: it
    // accepts the frame and delivers nothing.
    std::int32_t submit(const PixelBuffer&, std::int64_t, bool, std::uint64_t) override { return 0; }
    std::int32_t submitWithOutputHandler(const PixelBuffer&, std::int64_t, bool, FrameOutputHandler) override { return 0; }
    void completeFrames() override {}

private:
    std::shared_ptr<SessionRecord> record_;
    std::map<SessionPropertyKey, std::int32_t> refusals_;
    std::int32_t prepareStatus_;
    std::optional<std::int64_t> references_;
};

/// Creation attempts that refuse low latency, the regular session or neither, and note each one.
struct AttemptScript {
    // None lets that kind of session be created; a value is the status its attempt is refused
    // with.
    std::optional<std::int32_t> lowLatencyRefusal;
    std::optional<std::int32_t> regularRefusal;
    std::map<SessionPropertyKey, std::int32_t> propertyRefusals;
    std::int32_t prepareStatus = 0;
    std::optional<std::int64_t> references = 4;
    // One entry per attempt, true for low latency: {true, false} is a low-latency attempt followed
    // by a regular one.
    std::vector<bool> attempts;
    std::shared_ptr<SessionRecord> record = std::make_shared<SessionRecord>();

    // The function keeps `this`, so the script must outlive it. It reads the refusals at each call
    // and copies the property refusals, prepare status and reference count into the session it
    // creates.
    csf::CreationAttempt attempt() {
        return [this](bool lowLatency) -> csf::Attempt {
            attempts.push_back(lowLatency);
            if (const auto refusal = lowLatency ? lowLatencyRefusal : regularRefusal) {
                return {nullptr, *refusal};
            }
            return {std::make_unique<ScriptedFactorySession>(record, propertyRefusals, prepareStatus, references), 0};
        };
    }
};

// The defaults give the 4.0 Mbit/s and 1280×720 that the expected log lines spell out, at a fixed
// 30 fps; changing one means changing those texts.
CompressionSettings settingsOf(CompressedCodec codec, bool lowLatency, bool requiresHardware = false,
                               BitRate rate = BitRate::megabitsPerSecond(4), PixelSize raster = {1280, 720}) {
    return CompressionSettings::make(codec, raster, rate, FrameRate{30}, lowLatency, ColourTags::desktop, requiresHardware);
}

// Only configurationRejected gets its status in the text, so a test can tell which of two refusals
// was passed on. An exception of another type is not caught here and fails the test.
std::string failureOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const FrameEncoderFailure& failure) {
        return failure.which() == FrameEncoderFailure::Case::configurationRejected
                   ? "configurationRejected(" + std::to_string(failure.status()) + ")"
                   : failure.what();
    }
    return "none";
}

// The low-latency attempt is made only when it is both asked for and available. With refusals -5
// and then -7 the exception carries -7, the status of the last attempt, while the log has a line
// for each. When a regular session is taken after a refusal, create logs nothing; the caller
// learns of it from rateControl in the result.
TEST(CompressionSessionFactoryTest, CreationTriesLowLatencyFirstAndFallsBackToARegularSession) {
    struct Case {
        const char* name;
        bool asksForLowLatency;
        bool lowLatencyAvailable;
        std::optional<std::int32_t> lowLatencyRefusal;
        std::optional<std::int32_t> regularRefusal;
        std::vector<bool> attempts;
        std::optional<RateControl> rateControl; // none: the creation throws `failure`
        std::string failure;
        std::vector<std::string> lines;
    };
    const std::string summary = "H.264 1280×720, 4.0 Mbit/s, 30 fps";
    const Case cases[] = {
        {"low latency taken", true, true, std::nullopt, std::nullopt, {true}, RateControl::lowLatency, "", {}},
        {"low latency refused, regular taken", true, true, -5, std::nullopt, {true, false},
         RateControl::regularAfterLowLatencyRefused, "", {}},
        {"low latency not asked for", false, true, std::nullopt, std::nullopt, {false}, RateControl::regular, "", {}},
        {"low latency not available", true, false, std::nullopt, std::nullopt, {false}, RateControl::regular, "", {}},
        {"both refused", true, true, -5, -7, {true, false}, std::nullopt, "configurationRejected(-7)",
         {"Creating " + summary + " with low-latency rate control failed: status -5",
          "The encoder refused " + summary + ": status -7"}},
        {"the regular session refused", false, true, std::nullopt, -7, {false}, std::nullopt, "configurationRejected(-7)",
         {"The encoder refused " + summary + ": status -7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AttemptScript script;
        script.lowLatencyRefusal = c.lowLatencyRefusal;
        script.regularRefusal = c.regularRefusal;
        auto log = std::make_shared<RecordingLogSink>();
        const auto settings = settingsOf(CompressedCodec::h264, c.asksForLowLatency);
        std::optional<CreatedCompressionSession> created;
        EXPECT_EQ(failureOf([&] { created = csf::create(settings, c.lowLatencyAvailable, *log, script.attempt()); }),
                  c.rateControl ? "none" : c.failure);
        EXPECT_EQ(script.attempts, c.attempts);
        if (c.rateControl) {
            ASSERT_TRUE(created.has_value());
            EXPECT_NE(created->session, nullptr);
            EXPECT_EQ(created->rateControl, *c.rateControl);
        }
        std::vector<std::string> lines;
        for (const auto& entry : log->entries()) {
            lines.push_back(entry.message);
        }
        EXPECT_EQ(lines, c.lines);
    }
}

// This status yields a failure of its own instead of configurationRejected. For H.264 the kind
// follows requiresHardware; for HEVC it is hardwareUnavailable even where hardware was not
// required.
TEST(CompressionSessionFactoryTest, NoEncoderForTheCodecIsAHardwareFailureWhereHardwareWasAskedFor) {
    struct Case {
        CompressedCodec codec;
        bool requiresHardware;
        bool lowLatency;
        std::string failure;
    };
    const Case cases[] = {
        {CompressedCodec::h264, false, false, "encoderUnavailable"},
        {CompressedCodec::h264, false, true, "encoderUnavailable"},
        {CompressedCodec::h264, true, false, "hardwareUnavailable"},
        {CompressedCodec::hevc, false, false, "hardwareUnavailable"},
    };
    for (const auto& c : cases) {
        const auto settings = settingsOf(c.codec, c.lowLatency, c.requiresHardware);
        SCOPED_TRACE(settings.summary());
        AttemptScript script;
        script.lowLatencyRefusal = -12908;
        script.regularRefusal = -12908;
        auto log = std::make_shared<RecordingLogSink>();
        EXPECT_EQ(failureOf([&] { csf::create(settings, true, *log, script.attempt()); }), c.failure);
        EXPECT_TRUE(log->contains("No encoder for " + settings.summary() + ": status -12908"));
    }
}

// A refused property is reported and the session kept, unlike a refused preparation. The
// low-latency refusal gets no line of its own here: it is a clause in the session's line, which
// comes ahead of the one listing the rejected properties.
TEST(CompressionSessionFactoryTest, MakingAppliesEveryPropertyPreparesAndSaysWhatItGot) {
    AttemptScript script;
    script.lowLatencyRefusal = -5;
    script.propertyRefusals = {{SessionPropertyKey::referenceBufferCount, -3}, {SessionPropertyKey::colourPrimaries, -4}};
    auto log = std::make_shared<RecordingLogSink>();
    const auto settings = settingsOf(CompressedCodec::h264, true);
    // 60 is the key frame interval in seconds; the same number has to go into sessionProperties
    // below for the two lists to agree.
    const auto made = csf::make(settings, 60, true, *log, script.attempt());

    EXPECT_EQ(made.rateControl, RateControl::regularAfterLowLatencyRefused);
    EXPECT_TRUE(script.record->prepared);
    EXPECT_FALSE(script.record->invalidated) << "a session that rejected properties is still used";
    EXPECT_EQ(script.record->properties, csf::sessionProperties(settings, 60)) << "every property is tried, in order";
    const auto entries = log->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "Compression session for H.264 1280×720, 4.0 Mbit/s, 30 fps with regular rate control, "
                                  "the encoder refused low-latency rate control, at most 4 reference frames");
    EXPECT_EQ(entries[1].message, "The encoder rejected ReferenceBufferCount (status -3), ColorPrimaries (status -4)");
    EXPECT_EQ(entries[1].level, LogLevel::info);

    struct Case {
        CompressedCodec codec;
        std::optional<std::int64_t> references;
        std::string line;
    };
    // The clause about reference frames depends on the codec as well: the HEVC session reports 4
    // and its line still leaves them out.
    const Case cases[] = {
        {CompressedCodec::h264, std::nullopt,
         "Compression session for H.264 1280×720, 4.0 Mbit/s, 30 fps with regular rate control, the encoder does not "
         "report its reference frames"},
        {CompressedCodec::hevc, 4, "Compression session for HEVC 1280×720, 4.0 Mbit/s, 30 fps with regular rate control"},
    };
    for (const auto& c : cases) {
        AttemptScript quiet;
        quiet.references = c.references;
        auto lines = std::make_shared<RecordingLogSink>();
        csf::make(settingsOf(c.codec, false), 60, true, *lines, quiet.attempt());
        ASSERT_EQ(lines->entries().size(), 1u);
        EXPECT_EQ(lines->entries()[0].message, c.line);
    }
}

// The session already exists when preparing fails, so it has to be invalidated before the
// exception leaves make. The shared record shows this afterwards, when the caller has no session
// to ask.
TEST(CompressionSessionFactoryTest, ASessionThatCannotPrepareIsInvalidatedAndRefused) {
    AttemptScript script;
    script.prepareStatus = -9;
    auto log = std::make_shared<RecordingLogSink>();
    EXPECT_EQ(failureOf([&] { csf::make(settingsOf(CompressedCodec::h264, false), 60, true, *log, script.attempt()); }),
              "configurationRejected(-9)");
    EXPECT_TRUE(script.record->invalidated);
    ASSERT_EQ(log->entries().size(), 1u);
    EXPECT_EQ(log->entries()[0].message, "The encoder could not prepare H.264 1280×720, 4.0 Mbit/s, 30 fps: status -9");
    EXPECT_EQ(log->entries()[0].level, LogLevel::error);
}

/// What a libx264 session handed its output: each picture's size and whether it was a key frame,
/// and how many came out during each submission.
struct X264Outputs {
    std::vector<std::size_t> sizes;
    std::vector<bool> keyFrames;
    // Captures `this`, so the X264Outputs must stay in place and outlive the session; the tests
    // declare it before the session for that reason.
    X264CompressionSession::Output output() {
        return [this](std::uint64_t, const EncodedPicture& picture) {
            sizes.push_back(picture.lengthPrefixedUnits.size());
            keyFrames.push_back(picture.isKeyFrame);
        };
    }
};

/// A picture of noise no encoder can squeeze: the rate control alone decides its size.
std::shared_ptr<DisplaySurface> noisePicture(PixelSize raster, std::uint32_t seed) {
    auto surface = SyntheticPicture::makeFlat(raster);
    // The seed fixes the noise, so each run sees the same pictures, while different seeds give
    // pictures that do not predict one another.
    std::mt19937 random(seed);
    const auto luma = surface->plane(0);
    for (auto& byte : luma.bytes) {
        // The remainder runs from 0 to 219, so luma stays within 16 to 235, the video range. Only
        // plane 0 is changed; the chroma stays as makeFlat left it.
        byte = static_cast<std::uint8_t>(16 + random() % 220);
    }
    return surface;
}

// A picture must come out before its own submit returns: one size is recorded after picture 0,
// five after picture 4. An encoder that looked ahead or reordered frames would fall behind this
// count. The settings require hardware, which does not keep a libx264 session from being made.
TEST(CompressionSessionFactoryTest, LibX264SessionsHandEveryPictureBackFromItsOwnSubmissionWithEitherRateControl) {
    for (const bool lowLatency : {true, false}) {
        SCOPED_TRACE(lowLatency ? "low latency" : "regular");
        const auto settings = settingsOf(CompressedCodec::h264, lowLatency, true, BitRate::megabitsPerSecond(2), {320, 240});
        X264Outputs outputs;
        auto log = std::make_shared<RecordingLogSink>();
        auto made = csf::make(settings, 60, true, *log, X264CompressionSession::attempts(settings, outputs.output()));
        EXPECT_EQ(made.rateControl, lowLatency ? RateControl::lowLatency : RateControl::regular);
        EXPECT_TRUE(log->contains(std::string("Compression session for H.264 320×240, 2.0 Mbit/s, 30 fps with ") +
                                  (lowLatency ? "low-latency" : "regular") + " rate control, at most "));
        EXPECT_FALSE(log->contains("The encoder rejected")) << "libx264 takes every setting of a new session";
        auto& session = static_cast<X264CompressionSession&>(*made.session);
        for (std::int64_t index = 0; index < 5; ++index) {
            const auto picture = SyntheticPicture::make({320, 240}, index);
            ASSERT_EQ(session.submit(*picture, index * 33'333'333, false, static_cast<std::uint64_t>(index)), 0);
            EXPECT_EQ(outputs.sizes.size(), static_cast<std::size_t>(index + 1)) << "picture " << index << " is held back";
            EXPECT_EQ(session.delayedFrames(), 0);
        }
        EXPECT_TRUE(outputs.keyFrames.front());
    }
}

TEST(CompressionSessionFactoryTest, KeyFramesComeAtMostTheKeyFrameIntervalApart) {
    // The interval is the longest stretch between key frames. The library may place one sooner at a
    // change of scene, and where it sees one depends on how many threads it gets, so the test asks
    // only for what the interval promises, on any machine.
    struct Case {
        std::int64_t seconds;
        std::size_t frames; // at 30 fps
    };
    for (const auto c : {Case{1, 30}, Case{2, 60}}) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s");
        const auto settings = settingsOf(CompressedCodec::h264, false, false, BitRate::megabitsPerSecond(2), {320, 240});
        X264Outputs outputs;
        RecordingLogSink log;
        auto made = csf::make(settings, c.seconds, true, log, X264CompressionSession::attempts(settings, outputs.output()));
        // Four intervals and one more picture: for 1 s that is 121 pictures, so key frames exactly
        // 30 apart would fall on 0, 30, 60, 90 and 120.
        const auto pictures = static_cast<std::int64_t>(4 * c.frames + 1);
        for (std::int64_t index = 0; index < pictures; ++index) {
            ASSERT_EQ(made.session->submit(*SyntheticPicture::make({320, 240}, index), index, false, 0), 0);
        }
        ASSERT_EQ(outputs.keyFrames.size(), static_cast<std::size_t>(pictures));
        EXPECT_TRUE(outputs.keyFrames.front()) << "the first picture is a key frame";
        std::size_t lastKey = 0;
        std::size_t longest = 0;
        for (std::size_t index = 0; index < outputs.keyFrames.size(); ++index) {
            if (outputs.keyFrames[index]) {
                longest = std::max(longest, index - lastKey);
                lastKey = index;
            }
        }
        // The pictures after the last key frame count too: one more would have to be a key frame.
        longest = std::max(longest, outputs.keyFrames.size() - lastKey);
        // With 121 pictures and the last key frame at 90, the tail counts 121 - 90 = 31, more than
        // the 30 allowed; with the last one at 120 it counts 1.
        EXPECT_LE(longest, c.frames) << "key frames further apart than the interval";
    }
}

// The order of calls is the point: the settings are applied, then the session is prepared, and of
// the settings changed after that only the bit rate is taken with a new value.
TEST(CompressionSessionFactoryTest, LibX264TakesSettingsBeforePreparingAndOnlyTheBitRateAfterwards) {
    const auto settings = settingsOf(CompressedCodec::h264, false, false, BitRate::megabitsPerSecond(8), {320, 240});
    X264Outputs outputs;
    auto attempt = X264CompressionSession::create(settings, csf::encoderSpecification(false), outputs.output());
    ASSERT_NE(attempt.session, nullptr);
    auto& session = *attempt.session;
    // apply goes on past a refusal and returns one text for each refused property, in order; the
    // accepted frame rate is missing from the list. The unusable colour code and bit rate answer
    // -12902, an HEVC profile on an H.264 session -12900.
    EXPECT_EQ(csf::apply({{SessionPropertyKey::colourPrimaries, 3}, // a reserved code
                          {SessionPropertyKey::averageBitRate, 0},
                          {SessionPropertyKey::expectedFrameRate, 30},
                          {SessionPropertyKey::profileLevel, static_cast<std::int64_t>(ProfileLevel::hevcMainAutoLevel)}},
                         session),
              (std::vector<std::string>{"ColorPrimaries (status -12902)", "AverageBitRate (status -12902)",
                                        "ProfileLevel (status -12900)"}));
    // The refusals above leave the session usable: it still takes the complete set, which has to
    // happen before it is prepared.
    ASSERT_TRUE(csf::apply(csf::sessionProperties(settings, 60), session).empty());
    ASSERT_EQ(session.prepareToEncodeFrames(), 0);
    EXPECT_EQ(session.referenceFrameCount().value_or(0) > 0, true);

    EXPECT_TRUE(csf::apply(csf::liveProperties(settings), session).empty()) << "the same rates again";
    auto faster = settings;
    faster.frameRate = FrameRate{60};
    EXPECT_EQ(csf::apply(csf::liveProperties(faster), session), std::vector<std::string>{"ExpectedFrameRate (status -12900)"})
        << "libx264 keeps the frame rate it was opened with";
    EXPECT_EQ(session.setProperty({SessionPropertyKey::maxKeyFrameInterval, 10}), X264CompressionSession::propertyNotSupportedStatus);

    // The rate control follows a live change of the bit rate.
    const auto encode = [&](std::int64_t from, std::int64_t count) {
        // ASSERT returns only from this lambda, not from the test. Each index seeds its own noise,
        // so no picture repeats an earlier one that could be coded cheaply.
        for (std::int64_t index = from; index < from + count; ++index) {
            ASSERT_EQ(session.submit(*noisePicture({320, 240}, static_cast<std::uint32_t>(index)), index, false, 0), 0);
        }
    };
    const auto averageOfLast = [&](std::size_t count) {
        std::size_t total = 0;
        // Needs at least count recorded pictures: with fewer the unsigned subtraction would wrap
        // around.
        for (std::size_t index = outputs.sizes.size() - count; index < outputs.sizes.size(); ++index) {
            total += outputs.sizes[index];
        }
        return total / count;
    };
    encode(0, 20);
    const auto fast = averageOfLast(10);
    auto slower = settings;
    slower.averageBitRate = BitRate(100'000);
    ASSERT_TRUE(csf::apply(csf::liveProperties(slower), session).empty());
    // Of these 40 pictures only the last 10 are measured; the 30 before them give the rate control
    // time to come down. At 30 fps, 8 Mbit/s allows about 33,333 bytes a frame and 100 kbit/s
    // about 417, so asking for a factor of 4 leaves wide room.
    encode(20, 40);
    EXPECT_LT(averageOfLast(10) * 4, fast) << "8 Mbit/s gave " << fast << " bytes a frame";

    // Invalidated but not destroyed: attempt still owns the object, so the calls below reach a
    // live session and get a status back.
    session.invalidate();
    EXPECT_EQ(session.setProperty({SessionPropertyKey::averageBitRate, 1'000'000}), X264CompressionSession::invalidSessionStatus);
    EXPECT_EQ(session.submit(*noisePicture({320, 240}, 1), 100, false, 0), X264CompressionSession::invalidSessionStatus);
}

// A session hands its pictures out in one of two ways, fixed when it is made: through the output
// given to attempts, using submit, or through a handler passed along with each frame. The call
// that belongs to the other kind answers a non-zero status.
TEST(CompressionSessionFactoryTest, LibX264SessionsRefuseHEVCAsNoEncoderAndFramesOfTheWrongKind) {
    const auto hevc = settingsOf(CompressedCodec::hevc, false);
    EXPECT_EQ(X264CompressionSession::create(hevc, csf::encoderSpecification(false), {}).status, csf::noEncoderStatus);
    auto log = std::make_shared<RecordingLogSink>();
    EXPECT_EQ(failureOf([&] { csf::make(hevc, false, *log); }), "hardwareUnavailable");

    const auto settings = settingsOf(CompressedCodec::h264, false, false, BitRate::megabitsPerSecond(2), {320, 240});
    auto routed = csf::make(settings, 60, true, *log, X264CompressionSession::attempts(settings, [](std::uint64_t, const EncodedPicture&) {}));
    auto routerless = csf::make(settings, false, *log);
    const auto picture = SyntheticPicture::makeFlat({320, 240});
    // Right height but half the width, so the width alone has to cause the refusal.
    const auto small = SyntheticPicture::makeFlat({160, 240});
    int heard = 0;
    const FrameOutputHandler handler = [&heard](std::int32_t, std::uint32_t, const EncodedSample*) { ++heard; };
    EXPECT_NE(routed.session->submitWithOutputHandler(*picture, 0, false, handler), 0) << "a routed session has its output";
    EXPECT_NE(routerless.session->submit(*picture, 0, false, 1), 0) << "a session without a router needs a handler";
    EXPECT_NE(routerless.session->submitWithOutputHandler(*small, 0, false, handler), 0) << "narrower than the raster";
    EXPECT_EQ(heard, 0) << "refused frames are never delivered";
    EXPECT_EQ(routerless.session->submitWithOutputHandler(*picture, 1, false, handler), 0);
    // The test does not count on the handler having run when the submit returns, so the session
    // finishes its frames before heard is read.
    routerless.session->completeFrames();
    EXPECT_EQ(heard, 1);
}

} // namespace
} // namespace ov::video::compression_session_factory_test
