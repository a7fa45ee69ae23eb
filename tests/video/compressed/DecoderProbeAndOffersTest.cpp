/*
 * Tests how the offered video formats are settled: a time-bounded decoder creation, a probe that
 * remembers its answer, and a measurement whose result replaces provisional offers. Decoder work
 * that hangs is played by lambdas parked on semaphores, which a test releases when it wants the
 * late answer. Time is either frozen, so that no deadline passes, or kept by a manual clock, under
 * which the tests expect deadlines to pass without a real wait. Semaphores are shared with the
 * lambdas by pointer, because a job's thread can outlive the scope that started it.
 */
#include "video/compressed/BoundedCreation.h"
#include "video/compressed/CompressedDecoderAnswer.h"
#include "video/compressed/H264DecoderProbe.h"
#include "video/compressed/ParameterSetFacts.h"

#include "core/concurrency/ManualClock.h"
#include "core/concurrency/ThreadReaper.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "video/compressed/AnnexB.h"
#include "video/support/FFmpegStreams.h"
#include "video/support/VideoTestSupport.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/execution.hpp>
#include <asio/post.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <semaphore>
#include <stdexcept>

namespace ov::video::decoder_probe_and_offers_test {
namespace {

using videotest::FFmpegStreams;

/// A clock whose waits never end within a test: deadlines pass only when a test says so.
class FrozenClock final : public ClockService {
public:
    MonotonicInstant now() const override { return MonotonicInstant(0); }
    WallClockDate wallTime() const override { return WallClockDate(0.0); }
    asio::awaitable<void> sleep(MonotonicInstant) override {
        // The requested instant is ignored; an hour of real time is longer than these tests wait.
        // The timer belongs to the awaiting coroutine's executor, so destroying that context also
        // drops the wait.
        asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::hours(1));
        co_await timer.async_wait(asio::use_awaitable);
    }
};

TEST(H264DecoderProbeTest, TheProbeFormatIsHighProfileLevel52At4096By2304) {
    const auto facts = ParameterSetFacts::sequenceFacts(CompressedCodec::h264, H264DecoderProbe::probeSequenceParameterSet());
    ASSERT_TRUE(facts);
    // In H.264, profile number 100 is High, and the level is stored times ten, so 52 is level 5.2.
    EXPECT_EQ(*facts, (SequenceFacts{{4096, 2304}, 100, 52}));

    // ffprobe reads the same from the parameter sets in front of a real 4096 x 2304 picture.
    const auto picture = FFmpegStreams::folder() / "big.264";
    // The check above needs no tools, so it has already run when a machine without the encoder
    // skips the rest.
    if (!FFmpegStreams::run("-f lavfi -i color=c=gray:size=4096x2304 -frames:v 1 -c:v libx264 -profile:v high -level 5.2 "
                            "-pix_fmt yuv420p " + picture.string())) {
        GTEST_SKIP() << "the ffmpeg command line with libx264 is not available";
    }
    const auto stream = FFmpegStreams::read(picture);
    std::vector<std::uint8_t> spliced;
    AnnexB::appendWithStartCode(spliced, H264DecoderProbe::probeSequenceParameterSet());
    AnnexB::appendWithStartCode(spliced, H264DecoderProbe::probePictureParameterSet());
    for (const auto unit : AnnexB::nalUnits(stream)) {
        // The low five bits of a unit's first byte are its type, and 5 is a slice of an IDR
        // picture: 0x65 & 0x1F is 5. Copying only these leaves out the encoder's own parameter
        // sets, so ffprobe can read the format only from the probe's sets placed in front.
        if ((unit[0] & 0x1F) == 5) {
            AnnexB::appendWithStartCode(spliced, unit);
        }
    }
    const auto probeFile = FFmpegStreams::folder() / "probe.264";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before ffprobe opens it.
    std::ofstream(probeFile, std::ios::binary).write(reinterpret_cast<const char*>(spliced.data()),
                                                     static_cast<std::streamsize>(spliced.size()));
    const auto report = FFmpegStreams::folder() / "probe.txt";
    ASSERT_EQ(std::system(("ffprobe -v quiet -show_entries stream=profile,level,width,height -of default=nw=1 " +
                           probeFile.string() + " > " + report.string()).c_str()),
              0);
    const auto text = FFmpegStreams::read(report);
    const std::string printed(text.begin(), text.end());
    EXPECT_NE(printed.find("profile=High"), std::string::npos) << printed;
    EXPECT_NE(printed.find("level=52"), std::string::npos) << printed;
    EXPECT_NE(printed.find("width=4096"), std::string::npos) << printed;
    EXPECT_NE(printed.find("height=2304"), std::string::npos) << printed;
}

// Gives a test an io_context served by one background thread, while the test's own thread asks and
// blocks on futures. A test calls run() once before it waits for anything spawned on `io`.
struct ProbeFixture : ::testing::Test {
    ~ProbeFixture() override {
        // The work guard keeps io.run() from returning by itself, so joining without this stop
        // would wait forever. The join comes before the members are destroyed, so the thread is
        // not using `io` when it goes.
        io.stop();
        if (runner.joinable()) {
            runner.join();
        }
    }
    void run() {
        // A second call in the same test would assign over a joinable std::thread, which
        // terminates the program.
        runner = std::thread([this] { io.run(); });
    }
    // Runs the probe's answer on the `io` thread and blocks the caller until it is there. It must
    // be called from the test's thread: on the `io` thread it would wait for work that only that
    // same thread can do.
    H264DecoderProbe::Answer ask(H264DecoderProbe& probe) {
        auto future = asio::co_spawn(io, probe.answer(log), asio::use_future);
        EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return future.get();
    }

    asio::io_context io;
    // Without this guard io.run() would return as soon as the context had nothing to do, for
    // example before the first coroutine is spawned, and later questions would not be served.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    std::thread runner;
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
};

TEST_F(ProbeFixture, ARealAnswerIsRememberedAndGivenToEveryAsker) {
    int opened = 0;
    auto probe = std::make_shared<H264DecoderProbe>(std::make_shared<FrozenClock>(), io.get_executor(),
                                                    H264DecoderProbe::standardDeadline, [&opened] {
                                                        // A plain int is enough, because the test reads it
                                                        // only after an answer that was returned behind this
                                                        // increment.
                                                        ++opened;
                                                        return H264DecoderProbe::Answer{H264DecoderProbe::Answer::Case::notHardware, 0};
                                                    });
    run();
    EXPECT_EQ(ask(*probe).which, H264DecoderProbe::Answer::Case::notHardware);
    EXPECT_EQ(ask(*probe).which, H264DecoderProbe::Answer::Case::notHardware);
    // Two questions, one opening: the second answer came from what the probe had remembered.
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(log->contains("Hardware H.264 decoder at 4096×2304: the session is not hardware"));
}

// Follows one probe through its states: two askers time out while the opener is parked, the opener
// then answers late, and the next asker gets that answer. The last part checks that the remembered
// answer reaches the offers.
TEST_F(ProbeFixture, AnAskerGetsTimedOutAtTheDeadlineAndALateAnswerIsStillRemembered) {
    auto release = std::make_shared<std::binary_semaphore>(0);
    auto probe = std::make_shared<H264DecoderProbe>(std::make_shared<ManualClock>(), io.get_executor(),
                                                    H264DecoderProbe::standardDeadline, [release] {
                                                        release->acquire();
                                                        return H264DecoderProbe::Answer{H264DecoderProbe::Answer::Case::hardware, 0};
                                                    });
    run();
    EXPECT_EQ(ask(*probe).which, H264DecoderProbe::Answer::Case::timedOut);
    EXPECT_TRUE(log->contains("no answer within 2000.0 ms; not remembered"));
    EXPECT_EQ(ask(*probe).which, H264DecoderProbe::Answer::Case::timedOut); // overdue: answered at once
    release->release();
    // The late answer is recorded by another thread at a moment the test cannot await, so it is
    // polled for: 2000 tries of 5 ms give it at least ten seconds.
    for (int tries = 0; tries < 2000 && !probe->remembered(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(probe->remembered());
    EXPECT_EQ(ask(*probe).which, H264DecoderProbe::Answer::Case::hardware);

    // Built with no hardware flag set, so a true flag below can only come from the probe. HEVC is
    // listed first and H.264 last, and the H.264 probe may change only the second entry.
    const auto measured = std::make_shared<MeasuringDecoderAnswer>(
        CompressedDecoderAnswer{CompressedDecoderAnswer::offersFor(false, FormatLimits{PixelSize{5120, 2880}, FrameRate{60}}, false)});
    const auto capability = makeCapability(measured, probe, log);
    const auto offers = capability.offers();
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_FALSE(offers[0].decodesMaximumSizeInHardware);
    EXPECT_TRUE(offers[1].decodesMaximumSizeInHardware);
}

TEST_F(ProbeFixture, BoundedCreationAnswersNothingWhenTheJobDoesNotCreateInTime) {
    ManualClock clock;
    run();
    // Shared with the job's thread, which outlives the wait and this test.
    auto release = std::make_shared<std::binary_semaphore>(0);
    // This job neither calls the function it is given nor returns before the bound, so the wait
    // ends with nothing. The thread stays parked until the release below.
    auto late = asio::co_spawn(io,
                               BoundedCreation::run<int>(clock, io.get_executor(), TimeSpan::seconds(2),
                                                         [release](std::function<void()>) {
                                                             release->acquire();
                                                             return 1;
                                                         }),
                               asio::use_future);
    EXPECT_EQ(late.get(), std::nullopt);
    release->release();
    // With time frozen the bound cannot end this second wait, so the 7 has to come from the job
    // itself.
    FrozenClock frozen;
    auto created = asio::co_spawn(io,
                                  BoundedCreation::run<int>(frozen, io.get_executor(), TimeSpan::seconds(2),
                                                            [](std::function<void()> done) {
                                                                // Reports that the creation is done; the value still
                                                                // travels through the return.
                                                                done();
                                                                return 7;
                                                            }),
                                  asio::use_future);
    EXPECT_EQ(created.get(), std::optional<int>(7));
}

// Destroys an io_context while a coroutine on it awaits a hung creation, then lets the creation
// finish. The coroutine must go with the context, and the late return must not touch what is gone.
TEST(BoundedCreationEnd, AContextThatGoesWhileACreationHangsDropsTheWaitAndTheLateAnswerGoesNowhere) {
    auto started = std::make_shared<std::binary_semaphore>(0);
    auto release = std::make_shared<std::binary_semaphore>(0);
    auto token = std::make_shared<int>(0);
    // Tells whether the coroutine still exists. The only strong reference is moved into its lambda
    // below, so this expires when the lambda is destroyed; a copy left behind in the test would
    // keep it alive and hide the result.
    const std::weak_ptr<int> waiting = token;
    {
        // Declared before the context so that it is destroyed after it: the coroutine holds a
        // reference to this clock until the context's destructor drops the coroutine.
        FrozenClock frozen;
        asio::io_context io;
        asio::co_spawn(
            io,
            [&frozen, executor = io.get_executor(), started, release, token = std::move(token)]() -> asio::awaitable<void> {
                // Named first: GCC 12 destroys a temporary argument inside a `co_await` twice.
                std::function<int(std::function<void()>)> job = [started, release](std::function<void()>) {
                    started->release();
                    release->acquire();
                    return 1;
                };
                co_await BoundedCreation::run<int>(frozen, executor, TimeSpan::seconds(2), std::move(job));
            },
            asio::detached);
        // Runs the coroutine on this thread up to its wait. The acquire that follows returns only
        // when the job is running, so the context really goes during the creation and not before
        // it.
        io.poll();
        started->acquire();
        // The context goes while the creation hangs in its library.
    }
    EXPECT_TRUE(waiting.expired()) << "the wait outlived its context";
    // The creation ends after its context: its answer must reach nothing of it.
    release->release();
    // The release has to come first, because the job's thread is parked until then and could not
    // finish within the ten seconds.
    EXPECT_TRUE(ThreadReaper::program().finish(std::chrono::seconds(10)).empty());
}

// The same end as above, but with the probe, which outlives the context it was given. Its asker
// must go with the context, yet the late answer must still be stored.
TEST(BoundedCreationEnd, AContextThatGoesWhileTheProbeHangsDropsItsAskersAndTheLateAnswerIsStillRemembered) {
    auto started = std::make_shared<std::binary_semaphore>(0);
    auto release = std::make_shared<std::binary_semaphore>(0);
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> asking = token;
    // Declared outside the block so that the probe can be asked for its remembered answer once the
    // context is gone.
    std::shared_ptr<H264DecoderProbe> probe;
    {
        asio::io_context io;
        probe = std::make_shared<H264DecoderProbe>(std::make_shared<FrozenClock>(), io.get_executor(),
                                                   H264DecoderProbe::standardDeadline, [started, release] {
                                                       started->release();
                                                       release->acquire();
                                                       return H264DecoderProbe::Answer{H264DecoderProbe::Answer::Case::hardware, 0};
                                                   });
        asio::co_spawn(
            io,
            [probe, token = std::move(token), log = std::make_shared<RecordingLogSink>()]() -> asio::awaitable<void> {
                co_await probe->answer(log);
            },
            asio::detached);
        io.poll();
        started->acquire();
    }
    EXPECT_TRUE(asking.expired()) << "the asker outlived its context";
    release->release();
    EXPECT_TRUE(ThreadReaper::program().finish(std::chrono::seconds(10)).empty());
    // Read only after the threads have finished, so the late answer has had its chance to be
    // stored.
    EXPECT_EQ(probe->remembered(), std::optional(H264DecoderProbe::Answer{H264DecoderProbe::Answer::Case::hardware, 0}));
}

/// An io_context's executor that calls `onPost` before each post made through it, so a test can
/// hold a thread inside its post.
class WatchedExecutor {
public:
    // The hook is shared, not copied: asio copies executors freely, and the copies must all call
    // the same one.
    WatchedExecutor(asio::io_context::executor_type inner, std::shared_ptr<const std::function<void()>> onPost)
        : inner_(std::move(inner)), onPost_(std::move(onPost)) {}

    // This query, the blocking query, `require`, `execute` and the comparison are what let
    // asio::any_io_executor hold this type.
    asio::execution_context& query(asio::execution::context_t) const noexcept { return inner_.context(); }
    // Can promise never to block because `execute` hands the function to asio::post, which does
    // not run it inside the call.
    static constexpr asio::execution::blocking_t query(asio::execution::blocking_t) noexcept {
        return asio::execution::blocking.never;
    }
    // The executor already never blocks, so asking for that property changes nothing and a copy
    // will do.
    WatchedExecutor require(asio::execution::blocking_t::never_t) const { return *this; }
    // Calls the hook on the posting thread before the function reaches the context. A hook that
    // blocks therefore holds that thread in the middle of its post, with nothing queued yet.
    template <class Function>
    void execute(Function&& function) const {
        (*onPost_)();
        asio::post(inner_, std::forward<Function>(function));
    }
    // Compares the contexts' executors only; two executors with different hooks on the same
    // context count as equal.
    friend bool operator==(const WatchedExecutor& a, const WatchedExecutor& b) noexcept { return a.inner_ == b.inner_; }

private:
    asio::io_context::executor_type inner_;
    std::shared_ptr<const std::function<void()>> onPost_;
};

// Holds a job's thread inside the post of its answer while the test's thread destroys the context.
// The destruction has to wait for that post, since the post would otherwise reach a context that
// no longer exists.
TEST(BoundedCreationEnd, AContextThatGoesWhileALateAnswerIsBeingPostedWaitsForThePost) {
    using Semaphore = std::binary_semaphore;
    // Each case awaits, on `awaiting`, a job on a thread of `io`'s that reports `started` and then
    // waits for `release` before it answers.
    struct Case {
        const char* name;
        std::function<void(asio::io_context& io, asio::any_io_executor awaiting, std::shared_ptr<Semaphore> started,
                           std::shared_ptr<Semaphore> release)>
            spawn;
    };
    const auto frozen = std::make_shared<FrozenClock>();
    const Case cases[] = {
        {"a bounded creation",
         [frozen](asio::io_context& io, asio::any_io_executor awaiting, std::shared_ptr<Semaphore> started,
                  std::shared_ptr<Semaphore> release) {
             // The coroutine runs on the watched executor, while the creation is given the
             // context's plain one. Posts that resume the coroutine therefore pass through the
             // hook.
             asio::co_spawn(
                 awaiting,
                 [frozen, executor = io.get_executor(), started, release]() -> asio::awaitable<void> {
                     std::function<int(std::function<void()>)> job = [started, release](std::function<void()> created) {
                         created();
                         started->release();
                         release->acquire();
                         return 1;
                     };
                     co_await BoundedCreation::run<int>(*frozen, executor, TimeSpan::seconds(2), std::move(job));
                 },
                 asio::detached);
         }},
        {"the decoder probe",
         [frozen](asio::io_context& io, asio::any_io_executor awaiting, std::shared_ptr<Semaphore> started,
                  std::shared_ptr<Semaphore> release) {
             // The local pointer ends with this function; the coroutine's capture is what keeps
             // the probe for the asker.
             auto probe = std::make_shared<H264DecoderProbe>(frozen, io.get_executor(), H264DecoderProbe::standardDeadline,
                                                             [started, release] {
                                                                 started->release();
                                                                 release->acquire();
                                                                 return H264DecoderProbe::Answer{
                                                                     H264DecoderProbe::Answer::Case::hardware, 0};
                                                             });
             asio::co_spawn(
                 awaiting,
                 [probe, log = std::make_shared<RecordingLogSink>()]() -> asio::awaitable<void> {
                     co_await probe->answer(log);
                 },
                 asio::detached);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto started = std::make_shared<Semaphore>(0);
        const auto release = std::make_shared<Semaphore>(0);
        const auto posting = std::make_shared<Semaphore>(0);
        const auto contextGone = std::make_shared<Semaphore>(0);
        const auto posted = std::make_shared<Semaphore>(0);
        const auto goneDuringThePost = std::make_shared<std::atomic<bool>>(false);
        const auto test = std::this_thread::get_id();
        // The job's thread, inside its post of the answer, waits a while for the context to go.
        const auto onPost = std::make_shared<const std::function<void()>>([=] {
            // Spawning and polling also post, from the test's own thread. Those posts must pass
            // straight through: held here, the test would wait for a signal that only it can give.
            if (std::this_thread::get_id() == test) {
                return;
            }
            posting->release();
            // Yields true only if the context's destructor returned within 500 ms, before this
            // post was made. When the destructor waits as it should, the time runs out and false
            // is stored, so a passing case takes about half a second.
            goneDuringThePost->store(contextGone->try_acquire_for(std::chrono::milliseconds(500)));
            posted->release();
        });
        // Held by pointer so that the test can destroy the context at an exact point, ahead of the
        // end of the scope.
        auto io = std::make_unique<asio::io_context>();
        c.spawn(*io, WatchedExecutor(io->get_executor(), onPost), started, release);
        io->poll();
        started->acquire();
        release->release();
        // Returns once the job's thread is inside the hook; resetting the context earlier would
        // test an ordinary late answer instead.
        posting->acquire();
        io.reset(); // the context goes while the job's thread is inside its post
        // Reached only after the destructor has returned, which is what makes this signal a
        // measure of whether it waited.
        contextGone->release();
        // The result is stored before `posted` is released, so it is final when it is read below.
        posted->acquire();
        EXPECT_FALSE(goneDuringThePost->load()) << "the context was gone before the answer's post was made";
    }
}

TEST_F(ProbeFixture, MeasuringWhileTheDisplayRunsOffersOnlyWhatThePicturesAreDecodedWith) {
    auto clock = std::make_shared<FrozenClock>();
    run();
    const auto hevc = OfferedFormat::compressed(CompressedCodec::hevc);
    const auto h264 = OfferedFormat::compressed(CompressedCodec::h264);
    const auto software = CompressedDecoderAnswer::offersFor(false, std::nullopt, false);
    // Pictures are decoded on the processor, whatever video device the machine has: a device that
    // reports both codecs and passes every check must change nothing a computer is told.
    struct Case {
        const char* name;
        bool decodesOnDevice;
        std::vector<OfferedFormat> placeholder;
        std::vector<OfferedFormat> measured;
        bool h264InHardware;
    };
    // The first row takes the build's own constant but expects the processor's results, so it
    // fails if the build starts to decode on the device. In the last row HEVC is expected only
    // where libavcodec can decode it, which differs between machines.
    const Case cases[] = {
        {"the display as built", DecompressionSessions::decodesOnDevice, {h264}, {h264}, false},
        {"pictures decoded on the processor", false, {h264}, {h264}, false},
        {"pictures decoded on the device", true,
         decodesHEVCWithLibavcodec() ? std::vector{hevc, h264} : std::vector{h264},
         decodesHEVCWithLibavcodec() ? std::vector{hevc, h264} : std::vector{h264}, true},
    };
    const auto formats = [](const std::vector<FormatOffer>& offers) {
        std::vector<OfferedFormat> listed;
        for (const auto& offer : offers) {
            listed.push_back(offer.format);
        }
        return listed;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto asked = std::make_shared<std::atomic<int>>(0);
        // The device's queries answer only once what is offered before the measurement has been
        // read: on one core the measurement would otherwise be over first.
        std::promise<void> measure;
        const std::shared_future<void> measurable = measure.get_future().share();
        DecoderQueries queries;
        queries.decodesOnDevice = c.decodesOnDevice;
        // Says yes to both codecs, and the check below also passes. The device is as favourable as
        // it can be, so a software-only result must come from `decodesOnDevice` being false.
        queries.reports = [asked, measurable](CompressedCodec) {
            measurable.wait();
            ++*asked;
            return true;
        };
        queries.checkH264 = [asked](PixelSize, std::shared_ptr<ClockService>, asio::any_io_executor,
                                    std::shared_ptr<LogSink>) -> asio::awaitable<std::optional<std::optional<bool>>> {
            ++*asked;
            co_return std::optional<std::optional<bool>>{true};
        };
        auto caseLog = std::make_shared<RecordingLogSink>();
        const auto measuring = MeasuringDecoderAnswer::start(io.get_executor(), PixelSize{2880, 1800}, ExperimentSwitches{},
                                                             clock, caseLog, std::move(queries));
        // The queries are still parked on `measurable`, so these are the provisional offers and
        // not an early result.
        EXPECT_EQ(formats(measuring->offers()), c.placeholder);
        // H.264 is the last entry in each expected list, with or without HEVC before it, so back()
        // finds it in every case.
        EXPECT_FALSE(measuring->offers().back().isHardwareAccelerated) << "H.264 in hardware before the measurement";
        measure.set_value();
        // Settling waits for the measurement, so it must come after set_value(); before it, a case
        // that decodes on the device would wait for its own release.
        auto settled = asio::co_spawn(io, makeCapability(measuring, nullptr, caseLog).settle(), asio::use_future);
        ASSERT_EQ(settled.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        ASSERT_TRUE(measuring->isMeasured());
        const auto answer = measuring->offers();
        EXPECT_EQ(formats(answer), c.measured);
        ASSERT_FALSE(answer.empty());
        EXPECT_EQ(answer.back().isHardwareAccelerated, c.h264InHardware);
        if (!c.decodesOnDevice) {
            // Compares whole offers, flags and limits included, where the check above compares
            // only the formats.
            EXPECT_EQ(answer, software);
            EXPECT_EQ(asked->load(), 0) << "the device was asked although no picture is decoded on it";
            EXPECT_TRUE(caseLog->contains("Pictures are decoded on the processor: H.264 is offered without hardware "
                                          "decoding, HEVC is not offered"));
        }
    }
}

// Opens the real session instead of an injected one. Answers other than `hardware` pass whatever
// their reason, so the result does not depend on the machine having a decoder.
TEST(H264DecoderProbeTest, TheProbeOfTheDisplayAsBuiltNeverSaysHardware) {
    // The H.264 offer's flag for the largest size in hardware follows this answer.
    EXPECT_NE(H264DecoderProbe::openHardwareSession().which, H264DecoderProbe::Answer::Case::hardware);
}

// Starts a measurement whose device hangs, then one whose check throws. Both must let a waiting
// greeting go on with the plain software offers and leave a line in the log that names the cause.
TEST_F(ProbeFixture, TheStartAsksNoHardwareAndAMeasurementThatHangsOrFailsStillLetsTheGreetingSettle) {
    const auto test = std::this_thread::get_id();
    auto askedOnTheStart = std::make_shared<std::atomic<bool>>(false);
    // Shared with a query's thread, which may outlive this test; released however the test ends.
    auto release = std::make_shared<std::counting_semaphore<>>(0);
    // A shared_ptr runs its deleter even when it holds null, so this works as a scope guard: the
    // permits are given also when an ASSERT leaves the test early. Two permits let two parked
    // calls through, for example one for each codec.
    const std::shared_ptr<void> releasing(nullptr, [release](void*) { release->release(2); });
    struct Case {
        const char* name;
        std::shared_ptr<ClockService> clock;
        bool deviceHangs;
        bool checkThrows;
        std::string logged;
    };
    // The clocks differ on purpose. The hanging device needs a deadline that can pass, while the
    // failing check runs with time frozen, so that only the exception can end its wait.
    const Case cases[] = {
        {"a device that never answers", std::make_shared<ManualClock>(), true, false,
         "The hardware video decoder did not answer within 2 s"},
        {"a check that fails", std::make_shared<FrozenClock>(), false, true, "Measuring the video decoders failed (no encoder)"},
    };
    run();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecoderQueries queries;
        queries.decodesOnDevice = true;
        queries.reports = [test, askedOnTheStart, release, hangs = c.deviceHangs](CompressedCodec) {
            // A call from the start is recorded and answered at once. If it hung like the others,
            // the test would block here instead of failing with a message.
            if (std::this_thread::get_id() == test) {
                askedOnTheStart->store(true);
                return true;
            }
            if (hangs) {
                release->acquire();
            }
            return true;
        };
        if (c.checkThrows) {
            queries.checkH264 = [](PixelSize, std::shared_ptr<ClockService>, asio::any_io_executor,
                                   std::shared_ptr<LogSink>) -> asio::awaitable<std::optional<std::optional<bool>>> {
                throw std::runtime_error("no encoder");
                // Not reached, but needed: a co_return in the body makes this lambda a coroutine.
                // Without it the exception would leave the call itself, and not the co_await on
                // its result.
                co_return std::nullopt;
            };
        }
        const auto measuring = MeasuringDecoderAnswer::start(io.get_executor(), PixelSize{2880, 1800}, ExperimentSwitches{},
                                                             c.clock, log, std::move(queries));
        // The query sets this flag only on the test's thread, so a question asked by start()
        // itself would already show here.
        EXPECT_FALSE(askedOnTheStart->load()) << "the start asked the hardware itself";
        auto settled = asio::co_spawn(io, makeCapability(measuring, nullptr, log).settle(), asio::use_future);
        ASSERT_EQ(settled.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the greeting still waits";
        // A hang and a failure end in the same offers as a machine without hardware decoding.
        EXPECT_EQ(measuring->offers(), CompressedDecoderAnswer::offersFor(false, std::nullopt, false));
        EXPECT_TRUE(log->contains(c.logged));
    }
}

/// Drives a capability's settle on a context of the test's own, one turn at a time.
struct SettleStepper {
    explicit SettleStepper(const HardwareDecodeCapability& capability) {
        // co_spawn only queues the coroutine, so nothing happens before the first turn. The
        // handler keeps `this`, so the stepper must stay where it was built. It also ignores the
        // exception, so `settled` means ended, whether or not settle() succeeded.
        asio::co_spawn(io, capability.settle(), [this](std::exception_ptr) { settled = true; });
    }
    bool turn() {
        // A poll that runs out of work leaves the context stopped, and a later poll would then
        // return without running anything.
        io.restart();
        io.poll();
        return settled;
    }
    asio::io_context io;
    bool settled = false;
};

// One greeting starts to settle before the measurement answers and one after it. The first must be
// held and then released, the second must pass in a single turn. Everything runs on this thread,
// so the result does not depend on timing.
TEST(MeasuringDecoderAnswerTest, AGreetingWaitsForTheMeasurementAndSeesItsOffers) {
    const auto unmeasured = CompressedDecoderAnswer::offersFor(false, std::nullopt, false);
    const auto hardware = CompressedDecoderAnswer::offersFor(true, std::nullopt, false);
    auto log = std::make_shared<RecordingLogSink>();
    auto measuring = std::make_shared<MeasuringDecoderAnswer>(CompressedDecoderAnswer{unmeasured});
    const auto capability = makeCapability(measuring, nullptr, log);

    SettleStepper early(capability);
    EXPECT_FALSE(early.turn()) << "settled before the measurement answered";
    EXPECT_FALSE(measuring->isMeasured());
    // Offers can be read without settling; until the answer they are the provisional ones.
    EXPECT_EQ(capability.offers(), unmeasured);

    measuring->answer(CompressedDecoderAnswer{hardware});
    // The answer alone does not finish the greeting: its coroutine lives on the stepper's context
    // and continues only when that context gets a turn.
    EXPECT_TRUE(early.turn()) << "the waiting greeting was not released by the answer";
    EXPECT_EQ(capability.offers(), hardware);
    SettleStepper late(capability);
    EXPECT_TRUE(late.turn()) << "a greeting after the answer waits";
}

TEST(MeasuringDecoderAnswerTest, TheProbesAnswerIsAppliedOverTheMeasuredOffers) {
    auto log = std::make_shared<RecordingLogSink>();
    asio::io_context io;
    auto probe = std::make_shared<H264DecoderProbe>(std::make_shared<FrozenClock>(), io.get_executor(),
                                                    H264DecoderProbe::standardDeadline, [] {
                                                        return H264DecoderProbe::Answer{H264DecoderProbe::Answer::Case::hardware, 0};
                                                    });
    const auto box = FormatLimits{PixelSize{5120, 2880}, FrameRate{60}};
    // Starts with the H.264 hardware flag off and turns it on through answer(), so the flag
    // checked at the end cannot be left over from the provisional offers.
    auto measuring =
        std::make_shared<MeasuringDecoderAnswer>(CompressedDecoderAnswer{CompressedDecoderAnswer::offersFor(false, box, false)});
    const auto capability = makeCapability(measuring, probe, log);
    measuring->answer(CompressedDecoderAnswer{CompressedDecoderAnswer::offersFor(true, box, false)});
    auto settled = asio::co_spawn(io, capability.settle(), asio::use_future);
    // No thread serves this context, so the test drives it in slices of 5 ms while the probe's
    // answer arrives from elsewhere; 2000 slices allow about ten seconds. Blocking on the future
    // instead would never return, as nothing would run the coroutine.
    for (int turn = 0; turn < 2000 && settled.wait_for(std::chrono::seconds(0)) != std::future_status::ready; ++turn) {
        io.restart();
        io.run_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(settled.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the probe did not answer";
    const auto offers = capability.offers();
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[0].format, OfferedFormat::compressed(CompressedCodec::hevc));
    // The probe answered `hardware`, but for H.264 only, so the HEVC offer keeps its flag off.
    EXPECT_FALSE(offers[0].decodesMaximumSizeInHardware);
    EXPECT_TRUE(offers[1].isHardwareAccelerated) << "the measured flag";
    EXPECT_TRUE(offers[1].decodesMaximumSizeInHardware) << "the probe's flag";
}

TEST(CompressedDecoderAnswerTest, HEVCIsOfferedOnlyWhenTheHardwareReportsItAndLibavcodecDecodesIt) {
    const auto box = FormatLimits{PixelSize{5120, 2880}, FrameRate{60}};
    // HEVC gets limits only when both conditions hold; either one missing leaves no limits, and so
    // no HEVC offer.
    EXPECT_EQ(CompressedDecoderAnswer::hevcLimits(true, true), box);
    EXPECT_EQ(CompressedDecoderAnswer::hevcLimits(true, false), std::nullopt);
    EXPECT_EQ(CompressedDecoderAnswer::hevcLimits(false, true), std::nullopt);

    // The probe's answer is what the ffmpeg command line, on the same libavcodec, makes of the same bytes.
    const auto picture = FFmpegStreams::folder() / "hevc-probe.hevc";
    const auto& bytes = hevcProbePicture();
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
    const auto decodedPath = FFmpegStreams::folder() / "hevc-probe.nv12";
    if (!FFmpegStreams::run("-version")) {
        GTEST_SKIP() << "the ffmpeg command line is not available";
    }
    const bool commandLineDecodes = FFmpegStreams::run("-i " + picture.string() + " -f rawvideo -pix_fmt nv12 " + decodedPath.string());
    const auto decoded = FFmpegStreams::read(decodedPath);
    // One 64 x 64 picture in NV12 is 4096 bytes of luma and 2048 of chroma, 6144 in all. The two
    // sides must agree, so a libavcodec without HEVC passes as well, as long as the command line
    // cannot decode the picture either.
    EXPECT_EQ(decodesHEVCWithLibavcodec(), commandLineDecodes && decoded.size() == 64u * 64u * 3u / 2u);
    if (commandLineDecodes) {
        ASSERT_EQ(decoded.size(), 64u * 64u * 3u / 2u);
        EXPECT_EQ(decoded.front(), 126); // mid-grey luma, so the bytes are the picture the comment names
    }
}

TEST(CompressedDecoderAnswerTest, OffersAndRastersFollowTheTables) {
    // The first argument reaches only the H.264 entry: HEVC stays unaccelerated although both are
    // offered.
    const auto withHEVC = CompressedDecoderAnswer::offersFor(true, FormatLimits{PixelSize{5120, 2880}, FrameRate{60}}, true);
    ASSERT_EQ(withHEVC.size(), 2u);
    EXPECT_EQ(withHEVC[0].format, OfferedFormat::compressed(CompressedCodec::hevc));
    EXPECT_FALSE(withHEVC[0].isHardwareAccelerated);
    EXPECT_TRUE(withHEVC[1].isHardwareAccelerated);
    EXPECT_EQ(withHEVC[1].limits, CompressedDecoderAnswer::h264Limits);
    // Without HEVC limits only the H.264 offer is left.
    EXPECT_EQ(CompressedDecoderAnswer::offersFor(false, std::nullopt, false).size(), 1u);

    struct Case {
        PixelSize surface;
        std::optional<PixelSize> raster;
    };
    // 5120 x 2880 is scaled by 0.8 to fit 4096 x 2304 exactly. 1800 x 2880 is kept although it is
    // taller than 2304, so the box also applies turned on its side. No raster is expected for a
    // width of 1, nor for 8000 x 2, where fitting the width scales by 0.512 and leaves about one
    // row.
    const Case cases[] = {
        {{2880, 1800}, PixelSize{2880, 1800}}, {{5120, 2880}, PixelSize{4096, 2304}}, {{3024, 1964}, PixelSize{3024, 1964}},
        {{1800, 2880}, PixelSize{1800, 2880}}, {{1, 100}, std::nullopt},              {{8000, 2}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompressedDecoderAnswer::raster(c.surface, {4096, 2304}), c.raster) << c.surface.description();
    }
}

} // namespace
} // namespace ov::video::decoder_probe_and_offers_test
