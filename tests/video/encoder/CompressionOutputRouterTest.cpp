/*
 * Drives a CompressionOutputRouter by hand through the results an encoder can report, on a virtual
 * clock and an executor that runs when told to. RouterRig plays the session's part: it admits a
 * frame at the gate, marks it submitted under the current session serial, and finishes its token
 * with a chosen status, flags and bytes. Session commands and log lines can be read as soon as
 * that returns, while answers and failures reach the recorder only through settle() or an advance
 * of the clock. The gate is the shared state: pending frames, serials and the failure budget live
 * there.
 */
#include "video/encoder/CompressionOutputRouter.h"
#include "video/encoder/X264FrameEncoder.h"

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "video/surface/DisplaySurface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::video::compression_output_router_test {
namespace {

using DropCase = EncodeDropReason::Case;

/// Keeps every answer and failure the router hands the encoder's output.
class RouterOutputRecorder final : public FrameEncoderOutput {
public:
    void frameEncoderDidAnswer(FrameEncoder&, EncodeAnswer answer) override { answers.push_back(std::move(answer)); }
    void frameEncoderDidFail(FrameEncoder&, const FrameEncoderFailure& failure) override { failures.push_back(failure); }

    std::vector<EncodeAnswer> answers;
    std::vector<FrameEncoderFailure> failures;
};

/// One NAL unit of a frame that depends on earlier ones, behind its 4-byte length.
const std::vector<std::uint8_t> routerDependentUnit{0, 0, 0, 3, 0x41, 0x9a, 0x02};
/// A length prefix that promises more than follows: the packager cannot read it.
const std::vector<std::uint8_t> routerTornUnit{0, 0, 0, 9, 0x41, 0x9a};

// One preparation with a live session, ready to take frames. The members build on one another in
// declaration order: the clock needs step, and the router needs gate, log and clock. The command
// callback keeps `this`, so a rig must stay where it was built.
struct RouterRig {
    StepExecutor step;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step, MonotonicInstant(1'000'000'000));
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<CompressionOutputRouter::Gate> gate = std::make_shared<CompressionOutputRouter::Gate>(EncoderGate{});
    std::vector<RouterSessionCommand> commands;
    std::shared_ptr<RouterOutputRecorder> output = std::make_shared<RouterOutputRecorder>();
    std::shared_ptr<FrameEncoder> encoder = X264FrameEncoder::make(clock, log, step.executor());
    std::shared_ptr<DisplaySurface> surface = DisplaySurface::make(SurfacePixelFormat::nv12VideoRange, 320, 240).surface;
    std::shared_ptr<CompressionOutputRouter> router = CompressionOutputRouter::make(
        gate, [this](RouterSessionCommand command) { commands.push_back(command); }, log, clock, step.executor());
    // Serial of the session that frames are submitted to. A Recreate command does not change it;
    // it stays on the abandoned session until installReplacement() runs.
    std::uint64_t serial = 0;

    RouterRig() { prepare(); }
    // The router goes first, while commands and the other members it uses still exist; the
    // executor then runs what is still queued, before step itself is destroyed.
    ~RouterRig() {
        router.reset();
        step.runReady();
    }

    // Starts a new epoch and makes its serial the live one under a single lock. A second call
    // turns a frame still pending from before into a notPrepared drop once it is finished.
    void prepare() {
        const auto settings = CompressionSettings::make(CompressedCodec::h264, PixelSize{320, 240}, BitRate::megabitsPerSecond(2),
                                                        FrameRate{30}, true, ColourTags::desktop, false);
        serial = gate->withLock([&](EncoderGate& g) {
            const auto taken = g.beginEpoch(settings, DeliveryTarget{step.executor(), output, encoder});
            g.install(taken);
            return taken;
        });
    }
    /// What the session thread does after a recreation: the replacement becomes the live session.
    void installReplacement() {
        serial = gate->withLock([](EncoderGate& g) {
            const auto taken = g.takeSerial();
            g.install(taken);
            return taken;
        });
    }
    /// Admits a frame now and submits it to the live session; answers its token.
    std::uint64_t submit(std::uint64_t sequence) {
        CapturedFrame frame;
        frame.sequence = FrameSequenceNumber(sequence);
        // Expects the gate to admit the frame: on a refusal std::get throws
        // std::bad_variant_access and the test ends there.
        const auto token = gate->withLock([&](EncoderGate& g) {
            const auto admission = g.admit(frame, {}, surface.get(), clock->now());
            const auto accepted = std::get<EncodeAdmission::Accepted>(admission.value).token;
            g.markSubmitted(accepted, serial);
            return accepted;
        });
        router->scheduleOverdueCheck();
        return token;
    }
    void finishWith(std::uint64_t token, std::int32_t status, std::uint32_t flags, const std::vector<std::uint8_t>* bytes,
                    bool isKeyFrame = false) {
        // A null pointer means no sample at all, an empty vector a sample without data. The router
        // gets to see the difference, although with status 0 and no flags both end as emptyOutput.
        if (bytes == nullptr) {
            router->finish(token, status, flags, nullptr);
            return;
        }
        const EncodedPicture picture{std::span<const std::uint8_t>(*bytes), isKeyFrame};
        router->finish(token, status, flags, &picture);
    }
    void fails(std::uint64_t sequence) { finishWith(submit(sequence), -3, 0, nullptr); }
    void succeeds(std::uint64_t sequence) { finishWith(submit(sequence), 0, 0, &routerDependentUnit); }
    void settle() { step.runReady(); }

    // None stands for an encoded frame, so the result can be compared directly with a case that
    // expects one. An index beyond the answers throws from at() instead of passing unnoticed.
    std::optional<EncodeDropReason> droppedReason(std::size_t index) const {
        const auto* dropped = std::get_if<EncodeAnswer::Dropped>(&output->answers.at(index).value);
        return dropped ? std::optional(dropped->reason) : std::nullopt;
    }
    // Compares whole commands, so a Recreate matches only with the same serial inside.
    std::size_t count(const RouterSessionCommand& command) const {
        return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), command));
    }
    bool logged(LogLevel level, const std::string& message) const {
        const auto entries = log->entries();
        return std::any_of(entries.begin(), entries.end(), [&](const LogEntry& entry) {
            return entry.level == level && entry.category == LogCategory::compressedVideo && entry.message == message;
        });
    }
};

const RouterSessionCommand routerRetire{RouterSessionCommand::Retire{}};

// Pins down which signal wins when several disagree. A non-zero status beats a readable sample,
// and so does the dropped flag; that flag means droppedByRateControl only when no sample came with
// it.
TEST(CompressionOutputRouterTest, EachKindOfOutputGetsItsAnswer) {
    struct Case {
        const char* name;
        std::int32_t status;
        std::uint32_t flags;
        const std::vector<std::uint8_t>* bytes;
        std::optional<EncodeDropReason> expected; // none: an encoded frame
    };
    const std::vector<std::uint8_t> empty;
    const Case cases[] = {
        {"packaged", 0, 0, &routerDependentUnit, std::nullopt},
        {"rejected status", -12911, 0, &routerDependentUnit, EncodeDropReason::encoderFailed(-12911)},
        {"unreadable sample", 0, 0, &routerTornUnit, EncodeDropReason::encoderFailed(EncoderStatus::notContiguous)},
        {"sample without data", 0, 0, &empty, EncodeDropReason::of(DropCase::emptyOutput)},
        {"no sample, no flag", 0, 0, nullptr, EncodeDropReason::of(DropCase::emptyOutput)},
        {"sample flagged dropped", 0, EncodeInfoFlags::frameDropped, &routerDependentUnit, EncodeDropReason::of(DropCase::emptyOutput)},
        {"skipped by rate control", 0, EncodeInfoFlags::frameDropped, nullptr, EncodeDropReason::of(DropCase::droppedByRateControl)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RouterRig rig;
        rig.finishWith(rig.submit(7), c.status, c.flags, c.bytes);
        EXPECT_TRUE(rig.output->answers.empty()) << "answers go through the delivery executor";
        rig.settle();
        ASSERT_EQ(rig.output->answers.size(), 1u);
        EXPECT_EQ(rig.droppedReason(0), c.expected);
        if (!c.expected) {
            const auto& frame = std::get<OutboundFrame>(rig.output->answers[0].value);
            EXPECT_EQ(frame.header.sequence, 7u);
        }
        EXPECT_EQ(rig.gate->withLock([](EncoderGate& g) { return g.pendingCount(); }), 0u);
    }
}

// Walks through the budget. 29 failures stop one short of the limit and frame 30 sets the run back
// to 0, so it takes all of frames 31 to 60 to cause the recreation. Frame 61 still goes out under
// the old serial and adds nothing; frames 62 to 91 are the second run of 30, which retires the
// session.
TEST(CompressionOutputRouterTest, ASuccessEndsTheRunThirtyFailuresRecreateAndThirtyMoreSpendTheBudget) {
    RouterRig rig;
    for (std::uint64_t sequence = 1; sequence <= 29; ++sequence) {
        rig.fails(sequence);
    }
    rig.succeeds(30);
    EXPECT_EQ(rig.gate->withLock([](EncoderGate& g) { return g.budget().consecutiveFailures(); }), 0);
    const auto firstSerial = rig.serial;
    for (std::uint64_t sequence = 31; sequence <= 60; ++sequence) {
        rig.fails(sequence);
    }
    EXPECT_TRUE(rig.logged(LogLevel::warning, "30 encoder failures in a row: creating the session again"));
    EXPECT_EQ(rig.count(RouterSessionCommand{RouterSessionCommand::Recreate{firstSerial}}), 1u);

    // Failures of the abandoned session no longer count; the replacement's do.
    rig.fails(61);
    EXPECT_EQ(rig.gate->withLock([](EncoderGate& g) { return g.budget().consecutiveFailures(); }), 0);
    rig.installReplacement();
    for (std::uint64_t sequence = 62; sequence <= 91; ++sequence) {
        rig.fails(sequence);
    }
    EXPECT_TRUE(rig.logged(LogLevel::error, "The encoder failed beyond its budget; it takes frames again only when prepared anew"));
    EXPECT_EQ(rig.count(routerRetire), 1u);
    // While spent nothing is admitted and frames answered late are not counted again.
    CapturedFrame late;
    const auto refused = rig.gate->withLock([&](EncoderGate& g) { return g.admit(late, {}, rig.surface.get(), rig.clock->now()); });
    EXPECT_EQ(std::get<EncodeDropReason>(refused.value).which, DropCase::notPrepared);
    rig.settle();
    ASSERT_EQ(rig.output->failures.size(), 1u);
    EXPECT_EQ(rig.output->failures[0].which(), FrameEncoderFailure::Case::failedBeyondBudget);
    // 29 failures, 1 success, 30 failures, 1 uncounted and 30 more make 91: each frame gets its
    // answer, counted or not. Index 90 is therefore frame 91.
    EXPECT_EQ(rig.output->answers.size(), 91u);
    EXPECT_EQ(rig.droppedReason(90), EncodeDropReason::encoderFailed(-3));
}

// A frame skipped by the rate control spends the same budget as a failure, 30 in a row for each
// stage, but has its own warning text and writes no failure line. The serial is unchanged until
// installReplacement(), so the Recreate command can be compared with rig.serial.
TEST(CompressionOutputRouterTest, FramesSkippedByTheRateControlCountWithoutTheFailureLog) {
    RouterRig rig;
    for (std::uint64_t sequence = 1; sequence <= 30; ++sequence) {
        rig.finishWith(rig.submit(sequence), 0, EncodeInfoFlags::frameDropped, nullptr);
    }
    EXPECT_TRUE(rig.logged(LogLevel::warning, "30 frames in a row without output: creating the session again"));
    EXPECT_EQ(rig.count(RouterSessionCommand{RouterSessionCommand::Recreate{rig.serial}}), 1u);
    EXPECT_FALSE(rig.log->contains("Encoder failure:"));
    rig.installReplacement();
    for (std::uint64_t sequence = 31; sequence <= 60; ++sequence) {
        rig.finishWith(rig.submit(sequence), 0, EncodeInfoFlags::frameDropped, nullptr);
    }
    EXPECT_EQ(rig.count(routerRetire), 1u);
    rig.settle();
    EXPECT_EQ(rig.output->failures.size(), 1u);
    EXPECT_EQ(rig.droppedReason(59), EncodeDropReason::of(DropCase::droppedByRateControl));
}

// Counted from the start of the test, frame 42 is admitted at 0.5 s and frame 43 at 0.8 s, so they
// fall due at 1.5 s and 1.8 s. One unanswered frame is enough for a recreation, with no run of 30,
// and one more on the replacement spends the budget.
TEST(CompressionOutputRouterTest, AnOverdueFrameRecreatesAtOnceIsAnsweredOnceAndASecondSpendsTheBudget) {
    RouterRig rig;
    rig.clock->advance(TimeSpan::milliseconds(500));
    const auto first = rig.submit(42);
    rig.clock->advance(TimeSpan::milliseconds(300));
    const auto second = rig.submit(43);
    rig.settle(); // the armed check starts sleeping
    EXPECT_EQ(rig.clock->sleeperCount(), 1u) << "one armed check covers every pending frame";

    rig.clock->advance(TimeSpan::milliseconds(700)); // 1 s after the first, 0.7 s after the second
    EXPECT_TRUE(rig.logged(LogLevel::warning, "Frame 42 got no answer from the encoder within 1.0 s"));
    EXPECT_TRUE(rig.logged(LogLevel::warning, "The session left a frame unanswered: creating the session again"));
    EXPECT_EQ(rig.count(RouterSessionCommand{RouterSessionCommand::Recreate{rig.serial}}), 1u);
    // The overdue check has already answered this token, so the number of answers stays at one and
    // the readable bytes are not delivered.
    rig.finishWith(first, 0, 0, &routerDependentUnit); // the encoder answers late: ignored
    rig.settle();
    ASSERT_EQ(rig.output->answers.size(), 1u);
    EXPECT_EQ(rig.droppedReason(0), EncodeDropReason::of(DropCase::emptyOutput));

    // The second frame belonged to the abandoned session: overdue, answered, not counted.
    rig.clock->advance(TimeSpan::milliseconds(300));
    EXPECT_FALSE(rig.logged(LogLevel::error, "The encoder failed beyond its budget; it takes frames again only when prepared anew"));
    rig.finishWith(second, 0, 0, &routerDependentUnit);
    rig.installReplacement();
    rig.submit(44);
    rig.clock->advance(TimeSpan::seconds(1));
    EXPECT_TRUE(rig.logged(LogLevel::error, "The encoder failed beyond its budget; it takes frames again only when prepared anew"));
    EXPECT_EQ(rig.count(routerRetire), 1u);
    rig.settle();
    EXPECT_EQ(rig.output->answers.size(), 3u);
    EXPECT_EQ(rig.output->failures.size(), 1u);
    EXPECT_EQ(rig.clock->sleeperCount(), 0u) << "no frame pending, no check armed";
}

// A token from before prepare() ends as notPrepared even with a good sample. The second half shows
// that delivery depends on the gate's state at that moment: answers queued before invalidate() are
// still held back.
TEST(CompressionOutputRouterTest, AnswersOfAnEarlierPreparationDropAndAfterInvalidateNothingArrives) {
    RouterRig rig;
    const auto before = rig.submit(1);
    rig.prepare();
    rig.finishWith(before, 0, 0, &routerDependentUnit);
    rig.settle();
    ASSERT_EQ(rig.output->answers.size(), 1u);
    EXPECT_EQ(rig.droppedReason(0), EncodeDropReason::of(DropCase::notPrepared));

    // Thirty failures after a recreation spend the budget, but the invalidation that follows
    // before delivery suppresses every answer and the budget's failure.
    for (std::uint64_t sequence = 2; sequence <= 31; ++sequence) {
        rig.fails(sequence);
    }
    rig.installReplacement();
    for (std::uint64_t sequence = 32; sequence <= 61; ++sequence) {
        rig.fails(sequence);
    }
    // Has to come before settle(): the answers for frames 2 to 61 are waiting by now, and the
    // count staying at 1 shows that they were suppressed on delivery.
    rig.gate->withLock([](EncoderGate& g) { g.invalidate(); });
    rig.settle();
    EXPECT_EQ(rig.output->answers.size(), 1u);
    EXPECT_TRUE(rig.output->failures.empty());
}

// The output's callbacks take a FrameEncoder&, so an answer needs a living encoder. The rig drops
// its reference after the finish but before delivery, and the test passes only if nothing queued
// has kept the encoder alive.
TEST(CompressionOutputRouterTest, AnswersForAGoneEncoderAreDiscarded) {
    RouterRig rig;
    const auto token = rig.submit(1);
    rig.finishWith(token, 0, 0, &routerDependentUnit);
    rig.encoder.reset();
    rig.settle();
    EXPECT_TRUE(rig.output->answers.empty());
}

// The first failure is written at once and opens a window of one second. The failures at 0.2 s and
// 0.4 s wait; the line at 1.0 s counts both but gives kind and status of the later one, so status
// -2 does not appear.
TEST(CompressionOutputRouterTest, FailuresWithinOneSecondWriteOneLineAtOnceAndOneSummaryASecondLater) {
    RouterRig rig;
    rig.finishWith(rig.submit(1), -1, 0, nullptr);
    rig.clock->advance(TimeSpan::milliseconds(200));
    rig.finishWith(rig.submit(2), -2, 0, nullptr);
    rig.clock->advance(TimeSpan::milliseconds(200));
    rig.finishWith(rig.submit(3), 0, 0, nullptr);
    auto lines = [&rig] {
        std::vector<std::string> found;
        for (const auto& message : rig.log->messages(LogCategory::compressedVideo)) {
            if (message.starts_with("Encoder failure: ")) {
                found.push_back(message);
            }
        }
        return found;
    };
    EXPECT_EQ(lines(), (std::vector<std::string>{"Encoder failure: outputRejected, status -1; 1 since the last report"}));
    // 200 + 200 + 599 ms is 999 ms after the first line, one short of the summary; the next
    // millisecond completes the second.
    rig.clock->advance(TimeSpan::milliseconds(599));
    EXPECT_EQ(lines().size(), 1u);
    rig.clock->advance(TimeSpan::milliseconds(1));
    EXPECT_EQ(lines(), (std::vector<std::string>{"Encoder failure: outputRejected, status -1; 1 since the last report",
                                                 "Encoder failure: outputMissing, status 0; 2 since the last report"}));
}

} // namespace
} // namespace ov::video::compression_output_router_test
