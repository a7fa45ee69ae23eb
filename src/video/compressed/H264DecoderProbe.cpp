/*
 * Finds out once whether a hardware H.264 session opens, and shares the answer among callers. The
 * ledger, guarded by its lock, is either unasked, asking with a list of waiting replies, or
 * answered. start and answer both go through ask, which tells them to reply now, wait, or begin an
 * attempt. begin then sets a thread running the check against a deadline task, and whichever comes
 * first takes the waiting replies. A deadline is not remembered as the answer, so a late result
 * can still be stored.
 */
#include "video/compressed/H264DecoderProbe.h"

#include "video/compressed/PictureDecodingSession.h"

#include "core/concurrency/ContextThreads.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>


namespace ov::video {

std::string H264DecoderProbe::Answer::summary() const {
    switch (which) {
    case Case::refused: return fmt::format("refused, status {}", status);
    case Case::hardware: return "decoded in hardware";
    case Case::notHardware: return "the session is not hardware";
    // Leaves the switch for the deadline text below, which also serves as the return for a value
    // outside the cases.
    case Case::timedOut: break;
    }
    return "no session within the deadline";
}

const std::vector<std::uint8_t>& H264DecoderProbe::probeSequenceParameterSet() {
    static const std::vector<std::uint8_t> set{0x27, 0x64, 0x00, 0x34, 0xac, 0x13, 0x14, 0x60, 0x04, 0x00, 0x04,
                                               0x86, 0x9a, 0x80, 0x80, 0x80, 0x83, 0xc2, 0x21, 0x19, 0xa0};
    return set;
}

const std::vector<std::uint8_t>& H264DecoderProbe::probePictureParameterSet() {
    static const std::vector<std::uint8_t> set{0x28, 0xee, 0x3c, 0xb0};
    return set;
}

CompressedFormatDescription H264DecoderProbe::probeFormat() {
    CompressedFormatDescription format;
    format.codec = CompressedCodec::h264;
    format.dimensions = raster;
    format.parameterSets = {probeSequenceParameterSet(), probePictureParameterSet()};
    format.unitLengthSize = 4;
    return format;
}

H264DecoderProbe::Answer H264DecoderProbe::openHardwareSession() {
    // Decided before opening anything, so no session is created when the answer could not matter.
    if (!DecompressionSessions::decodesOnDevice) {
        // A device session would open here, but the pictures never go through one.
        return {Answer::Case::notHardware, 0};
    }
    auto opened = DecompressionSessions::open(probeFormat(), true, 1);
    if (opened.context == nullptr) {
        return {Answer::Case::refused, opened.status};
    }
    // Opening was the whole test; no picture is decoded, and the context is closed at once.
    DecompressionSessions::close(opened.context);
    return {Answer::Case::hardware, 0};
}

H264DecoderProbe::H264DecoderProbe(std::shared_ptr<ClockService> clock, asio::any_io_executor executor, TimeSpan deadline,
                                   std::function<Answer()> open)
    : clock_(std::move(clock)), executor_(std::move(executor)), deadline_(deadline), open_(std::move(open)) {}

// Callers hold the ledger's lock and act on the returned step after releasing it. A null reply
// asks for the check without waiting for its answer.
H264DecoderProbe::Step H264DecoderProbe::ask(Ledger& ledger, Reply reply) {
    if (auto* asking = std::get_if<Asking>(&ledger.state)) {
        // The overdue check may still be running, so a new caller is told timedOut at once instead
        // of waiting or starting a second attempt.
        if (asking->isOverdue) {
            return {Step::Case::reply, {Answer::Case::timedOut, 0}, 0};
        }
        if (reply) {
            asking->waiting.push_back(std::move(reply));
        }
        return {Step::Case::wait, {}, 0};
    }
    if (const auto* answered = std::get_if<Answer>(&ledger.state)) {
        return {Step::Case::reply, *answered, 0};
    }
    // The number lets the thread and the deadline task recognise whether the ledger is still on
    // their attempt.
    const auto attempt = ++ledger.attempts;
    Asking asking;
    asking.attempt = attempt;
    if (reply) {
        asking.waiting.push_back(std::move(reply));
    }
    ledger.state = std::move(asking);
    return {Step::Case::begin, {}, attempt};
}

std::optional<H264DecoderProbe::Answer> H264DecoderProbe::remembered() const {
    return ledger_.withLock([](const Ledger& ledger) -> std::optional<Answer> {
        if (const auto* answered = std::get_if<Answer>(&ledger.state)) {
            return *answered;
        }
        return std::nullopt;
    });
}

void H264DecoderProbe::start(std::shared_ptr<LogSink> log) {
    const auto step = ledger_.withLock([&](Ledger& ledger) { return ask(ledger, nullptr); });
    // With no reply to make, an answered or already running check needs nothing further.
    if (step.which == Step::Case::begin) {
        begin(step.attempt, std::move(log));
    }
}

asio::awaitable<H264DecoderProbe::Answer> H264DecoderProbe::answer(std::shared_ptr<LogSink> log) {
    auto self = shared_from_this();
    // Not a coroutine itself: the awaitable is the initiation's, so the arguments live in the lambda.
    return asio::async_initiate<decltype(asio::use_awaitable), void(Answer)>(
        [self, log](auto handler) {
            // Once the reply is in the ledger, another thread's answer may resume the caller and
            // free this lambda before it returns: from here on only locals.
            const auto probe = self;
            const auto logs = log;
            // The handler can be moved but not copied, while the reply is copied into the ledger
            // and may also be called below; the shared pointer lets the copies refer to one
            // handler.
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            Reply reply = [shared](Answer answer) {
                auto executor = asio::get_associated_executor(*shared);
                // Posted, not called, because a reply may run under the ledger's lock. The handler
                // is used up by the call, so a reply may be called once at most; taking the
                // waiting list out under the lock ensures that.
                asio::post(executor, [shared, answer]() mutable { std::move (*shared)(answer); });
            };
            const auto step = probe->ledger_.withLock([&](Ledger& ledger) { return probe->ask(ledger, reply); });
            if (step.which == Step::Case::reply) {
                reply(step.answer);
            } else if (step.which == Step::Case::begin) {
                probe->begin(step.attempt, logs);
            }
        },
        asio::use_awaitable);
}

void H264DecoderProbe::begin(std::int64_t attempt, std::shared_ptr<LogSink> log) {
    const auto self = shared_from_this();
    // The check may hang in the driver: the thread is not waited for as the executor's context goes,
    // which instead drops the replies still waiting, so a late answer posts to no one.
    const auto abandon = [weak = std::weak_ptr<H264DecoderProbe>(self)] {
        if (const auto probe = weak.lock()) {
            // The replies are carried out of the lock, so destroying them, and the handlers they
            // hold, happens after it is released.
            const auto dropped = probe->ledger_.withLock([](Ledger& ledger) {
                std::vector<Reply> taken;
                if (auto* asking = std::get_if<Asking>(&ledger.state)) {
                    taken = std::move(asking->waiting);
                    asking->waiting.clear();
                }
                return taken;
            });
        }
    };
    ContextThreads::startUnwaited(executor_, "h264 probe", [self, attempt, log] {
        // Run without the lock, so ask and remembered are not held up by a check that hangs.
        const auto answer = self->open_();
        // The replies are posted under the lock (a post never blocks): a context that goes
        // meanwhile waits in its abandon step until they are made, never tearing down beneath them.
        self->ledger_.withLock([&](Ledger& ledger) {
            if (auto* asking = std::get_if<Asking>(&ledger.state); asking && asking->attempt == attempt) {
                // Taken before the state is assigned below, since that assignment destroys the
                // Asking that asking points to.
                const auto replies = std::move(asking->waiting);
                if (answer.which == Answer::Case::timedOut) {
                    // Back to unasked, so the next caller begins a new attempt. If this was
                    // attempt 1 and the next is 2, the deadline task of attempt 1 finds another
                    // number and does nothing.
                    ledger.state = std::monostate{};
                } else {
                    ledger.state = answer;
                }
                for (const auto& reply : replies) {
                    reply(answer);
                }
            }
        });
        log->info(LogCategory::compressedVideo,
                  fmt::format("Hardware H.264 decoder at {}×{}: {}", raster.width, raster.height, answer.summary()));
    }, abandon);
    auto check = clock_->task(executor_, deadline_, [self, attempt, log]() -> asio::awaitable<void> {
        bool marked = false;
        auto replies = self->ledger_.withLock([&](Ledger& ledger) {
            std::vector<Reply> taken;
            if (auto* asking = std::get_if<Asking>(&ledger.state);
                asking && asking->attempt == attempt && !asking->isOverdue) {
                // The list is emptied and the attempt marked overdue under one lock, so no reply
                // can join the list in between and be left unanswered. The state stays Asking,
                // which lets the thread still store its result later.
                taken = std::move(asking->waiting);
                asking->waiting.clear();
                asking->isOverdue = true;
                marked = true;
            }
            return taken;
        });
        // Tests the mark, not the replies, because an attempt begun by start may have no one
        // waiting and still deserves the warning.
        if (marked) {
            log->warning(LogCategory::compressedVideo,
                         fmt::format("Hardware H.264 decoder at {}×{}: no answer within {}; not remembered", raster.width,
                                     raster.height, self->deadline_.description()));
        }
        for (auto& reply : replies) {
            reply(Answer{Answer::Case::timedOut, 0});
        }
        // Makes this lambda a coroutine, as the task's awaitable return type needs; nothing in it
        // is awaited.
        co_return;
    });
    overdueChecks_.withLock([&](std::vector<Task<void>>& checks) { checks.push_back(std::move(check)); });
}

} // namespace ov::video
