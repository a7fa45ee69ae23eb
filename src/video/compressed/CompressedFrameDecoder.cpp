/*
 * Admits samples under a backlog limit, decodes them on one background thread and posts the
 * results to an attached queue. decode makes the admission choice under one lock and stamps each
 * command with an epoch and a flush count. The thread's handler compares the flush count before
 * decoding, and deliver compares the epoch on the receiving queue before handing a result over.
 * The thread shares the progress but holds the decoder weakly, so it does not keep the decoder
 * alive between results. attach has to come before a result is ready, since a result without a
 * target is dropped.
 */
#include "video/compressed/CompressedFrameDecoder.h"

#include <asio/post.hpp>

namespace ov::video {

std::shared_ptr<CompressedFrameDecoder> CompressedFrameDecoder::make(std::shared_ptr<LogSink> log,
                                                                     std::shared_ptr<ClockService> clock, int threadCount,
                                                                     std::function<void()> beforeEachDecode) {
    return std::make_shared<CompressedFrameDecoder>(Private{}, std::move(log), std::move(clock), threadCount,
                                                    std::move(beforeEachDecode));
}

CompressedFrameDecoder::CompressedFrameDecoder(Private, std::shared_ptr<LogSink> log, std::shared_ptr<ClockService> clock,
                                               int threadCount, std::function<void()> beforeEachDecode)
    : log_(std::move(log)), clock_(std::move(clock)), threadCount_(threadCount),
      beforeEachDecode_(std::move(beforeEachDecode)) {}

CompressedFrameDecoder::~CompressedFrameDecoder() {
    const bool started = shared_->progress.withLock([](const Progress& progress) { return progress.isStarted; });
    // Before the first decode there is no thread to stop, so nothing is sent.
    if (started) {
        thread_.send(Command{true, std::nullopt, std::nullopt, 0, 0});
    }
}

void CompressedFrameDecoder::attach(asio::any_io_executor deliveringOn, std::weak_ptr<FrameDecoderOutput> output) {
    // The handler reads the target when a result is ready, so replacing it also redirects decodes
    // still waiting; results already posted go to the earlier target.
    shared_->progress.withLock([&](Progress& progress) { progress.target = Target{std::move(deliveringOn), std::move(output)}; });
}

void CompressedFrameDecoder::reset() {
    // Waiting decodes still run and still count toward the backlog; their results carry the older
    // epoch and are discarded in deliver.
    shared_->progress.withLock([](Progress& progress) { ++progress.epoch; });
}

void CompressedFrameDecoder::deliver(const Target& target, std::uint64_t epoch, FrameAssemblyResult result,
                                     std::optional<OverlayPicture> pairedWith) {
    asio::post(target.queue, [self = shared_from_this(), output = target.output, epoch, result = std::move(result),
                              pairedWith = std::move(pairedWith)]() mutable {
        // Compared here, not before the post, so that a reset made while the result sat in the
        // queue still discards it.
        const bool current = self->shared_->progress.withLock([&](const Progress& progress) { return progress.epoch == epoch; });
        if (!current) {
            return;
        }
        if (const auto living = output.lock()) {
            living->frameDecoderDidFinish(*self, std::move(result), std::move(pairedWith));
        }
    });
}

void CompressedFrameDecoder::startDecodingThread() {
    thread_.start("picture decoder", [shared = shared_, weak = weak_from_this(), log = log_, clock = clock_,
                                      threadCount = threadCount_,
                                      hook = beforeEachDecode_]() -> CodecCommandThread<Command>::Handler {
        // The thread's alone: the session, and the log it writes to, which outlives it.
        struct Decoding {
            // The session is built from a reference to the log, so log is declared first: it is
            // constructed before the session and destroyed after it.
            Decoding(std::shared_ptr<LogSink> sink, int threads) : log(std::move(sink)), session(*log, threads) {}
            std::shared_ptr<LogSink> log;
            PictureDecodingSession session;
        };
        auto decoding = std::make_unique<Decoding>(log, threadCount);
        return [shared, weak, decoding = std::move(decoding), clock, hook](Command& command) mutable {
            if (command.stop) {
                decoding.reset();
                return false;
            }
            const auto skipped = shared->progress.withLock([&](Progress& progress) {
                // A command from before a flush is skipped without a result and without lowering
                // waiting, because decode already took it out of the count.
                if (command.flush != progress.flush) {
                    return true;
                }
                // Lowered before decoding begins, so the sample in work no longer counts toward
                // the limit.
                progress.waiting = progress.waiting > 0 ? progress.waiting - 1 : 0;
                return false;
            });
            if (skipped) {
                return true;
            }
            if (hook) {
                hook();
            }
            auto answer = decoding->session.decode(std::move(command.parts));
            // The decoder may have gone during the decode; the result then has no one to deliver
            // it.
            const auto self = weak.lock();
            if (!self) {
                return true;
            }
            const auto target = shared->progress.withLock([](const Progress& progress) { return progress.target; });
            if (target) {
                self->deliver(*target, command.epoch, answer.result(clock->now().nanoseconds()),
                              std::move(command.pairedWith));
            }
            return true;
        };
    });
}

void CompressedFrameDecoder::decode(DisplaySample sample, std::optional<OverlayPicture> pairedWith) {
    struct Admission {
        bool startThread = false;
        bool dropped = false;
        std::uint64_t epoch = 0;
        std::uint64_t flush = 0;
        std::optional<Target> target;
    };
    const bool standsAlone = sample.standsAlone;
    // With eight waiting, a dependent frame is dropped and sets dropsDependentFrames; if the
    // thread then drains to three, the next dependent frame is still dropped. A stand-alone frame
    // at three clears the flag and makes four. One that arrives at eight instead raises flush, say
    // from 0 to 1, and restarts the count at one, so the older commands are skipped.
    const auto admission = shared_->progress.withLock([&](Progress& progress) {
        Admission admission;
        admission.startThread = !progress.isStarted;
        progress.isStarted = true;
        admission.epoch = progress.epoch;
        admission.target = progress.target;
        if (standsAlone) {
            progress.dropsDependentFrames = false;
            if (progress.waiting >= backlogLimit) {
                ++progress.flush; // what waits depended on pictures this one replaces
                progress.waiting = 0;
            }
        } else if (progress.dropsDependentFrames || progress.waiting >= backlogLimit) {
            progress.dropsDependentFrames = true;
            admission.dropped = true;
            return admission;
        }
        ++progress.waiting;
        admission.flush = progress.flush;
        return admission;
    });
    if (admission.startThread) {
        startDecodingThread();
    }
    if (admission.dropped) {
        if (admission.target) {
            deliver(*admission.target, admission.epoch,
                    FrameAssemblyFailure(FrameAssemblyFailure::Case::decodeFailed, DecodeStatus::backlogDropped),
                    std::move(pairedWith));
        }
        return;
    }
    thread_.send(Command{false, SampleParts::copying(sample), std::move(pairedWith), admission.epoch, admission.flush});
}

} // namespace ov::video
