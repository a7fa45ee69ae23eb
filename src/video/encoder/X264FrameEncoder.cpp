/*
 * Runs a compression session on a thread of its own, so callers can submit frames and change
 * settings without touching the session. Calls that change state first update the gate, which both
 * sides share under a lock, and then post a command; the session thread carries the commands out
 * through `CompressionSessionOwner`. A frame gets a token from the gate in `encode`, is marked as
 * submitted on the session thread, and has its result matched by that token in the router. Serial
 * numbers tell sessions apart, so a request to recreate one that has since been replaced is
 * ignored.
 */
#include "video/encoder/X264FrameEncoder.h"

#include "video/compressed/CodecCommandThread.h"
#include "video/encoder/CompressionSessionFactory.h"

#include <fmt/format.h>

#include <chrono>
#include <limits>
#include <semaphore>
#include <variant>

namespace ov::video {

namespace {

std::string failureText(const FrameEncoderFailure& failure) {
    if (failure.which() == FrameEncoderFailure::Case::configurationRejected) {
        return fmt::format("configurationRejected(status: {})", failure.status());
    }
    return failure.what();
}

/// The answer to one session creation: posted by the session thread, awaited by `prepare`.
class SessionCreationReply {
public:
    /// Stores the answer (none: success) and wakes the waiter.
    void send(std::optional<FrameEncoderFailure> failure) {
        // Stored before the semaphore is released, so a waiter that wakes finds the answer in
        // place.
        outcome_.withLock([&](Outcome& outcome) { outcome = Answer{std::move(failure)}; });
        delivered_.release();
    }
    /// None on time-out; otherwise the answer (an inner none is success).
    std::optional<std::optional<FrameEncoderFailure>> wait(TimeSpan within) {
        // A negative span counts as 0 and only polls. A time-out takes nothing from the semaphore,
        // so a second wait on the same reply still catches a late answer, as `prepare` needs; a
        // wait that succeeds uses up the one release.
        const auto span = std::chrono::nanoseconds(std::max<std::int64_t>(within.nanoseconds(), 0));
        if (!delivered_.try_acquire_for(span)) {
            return std::nullopt;
        }
        return outcome_.withLock([](const Outcome& outcome) -> std::optional<std::optional<FrameEncoderFailure>> {
            if (!outcome) {
                return std::optional<FrameEncoderFailure>(FrameEncoderFailure(FrameEncoderFailure::Case::encoderUnavailable));
            }
            return outcome->failure;
        });
    }

private:
    // Wrapped so that `Outcome` can tell "not answered yet" (no `Answer`) from "answered with
    // success" (an `Answer` without a failure).
    struct Answer {
        std::optional<FrameEncoderFailure> failure;
    };
    using Outcome = std::optional<Answer>;
    LockedValue<Outcome> outcome_{std::nullopt};
    std::counting_semaphore<> delivered_{0};
};

} // namespace

/// The commands of the session thread, carried in the order posted.
struct X264FrameEncoder::Command {
    struct Retire {};
    struct Create {
        CompressionSettings settings;
        // The number the gate gave this session; it becomes the owner's `serial_` once the session
        // is in use.
        std::uint64_t serial = 0;
        /// Shared: `prepare` may give up waiting before the session thread answers.
        std::shared_ptr<SessionCreationReply> reply;
    };
    struct Retune {
        CompressionSettings settings;
    };
    struct Encode {
        std::uint64_t token = 0;
        CapturedFrame frame;
        MonotonicInstant presentationTime;
        bool standsAlone = false;
    };
    struct Recreate {
        // The session to be replaced; the command does nothing if another one is in use by then.
        std::uint64_t serial = 0;
    };
    // Shared: the session thread may still be inside `release` when the waiter wakes and leaves.
    struct Stop {
        std::shared_ptr<std::binary_semaphore> done;
    };
    struct Barrier {
        std::shared_ptr<std::binary_semaphore> reached;
    };
    std::variant<Retire, Create, Retune, Encode, Recreate, Stop, Barrier> value;
};

// An empty tag that `make` passes along, since `std::make_shared` can only call a constructor that
// is public.
struct X264FrameEncoder::Private {};

struct X264FrameEncoder::Thread {
    CodecCommandThread<Command> commands;
};

namespace {

/// Everything the session thread owns: the live session and what it needs to feed it. Made on
/// that thread before its first command and used only there.
class CompressionSessionOwner {
public:
    using Command = X264FrameEncoder::Command;

    CompressionSessionOwner(std::shared_ptr<CompressionOutputRouter> router, std::shared_ptr<LogSink> log,
                            bool injectsFailures, CompressionSessionMaker makeSession, EncoderInputScaling::Maker scaler)
        : router_(std::move(router)), log_(std::move(log)), injectsFailures_(injectsFailures),
          makeSession_(std::move(makeSession)), scaling_(std::move(scaler)) {}

    /// Runs one command; false after `stop`.
    bool handle(Command& command) {
        // The overload of `run` is chosen by the command's type, so a new alternative without its
        // own overload does not compile.
        return std::visit([this](auto& value) { return run(value); }, command.value);
    }

private:
    using Gate = CompressionOutputRouter::Gate;

    // Usable only until `Stop` has run, because that drops the router.
    Gate& gate() { return *router_->gate(); }

    bool run(Command::Create& create) {
        CreatedCompressionSession created;
        try {
            // The previous session is still open while the new one is made; it closes in
            // `replace`, whether or not the creation succeeds.
            created = makeSession_(create.settings, *router_, *log_);
        } catch (const FrameEncoderFailure& failure) {
            // Closes the previous session and drops its frames before the waiter learns of the
            // failure, so no session is left running on settings the gate has moved on from.
            replace(nullptr, 0);
            create.reply->send(failure);
            return true;
        } catch (...) {
            // Any other exception must become an answer too; if it got past here, the reply would
            // never be sent.
            replace(nullptr, 0);
            create.reply->send(FrameEncoderFailure(FrameEncoderFailure::Case::encoderUnavailable));
            return true;
        }
        const auto rateControl = created.rateControl;
        // Swapped in before the reply goes out, so when `prepare` returns with success, the
        // session, its raster and its limit of frames in flight are all in place.
        replace(std::move(created.session), create.serial);
        sessionRaster_ = create.settings.raster;
        gate().withLock([rateControl](EncoderGate& g) { g.setEncodesInFlight(rateControl == RateControl::lowLatency ? 1 : 2); });
        create.reply->send(std::nullopt);
        return true;
    }

    bool run(Command::Retune& retune) {
        if (!session_) {
            return true;
        }
        // A rejected property is only logged: the session stays in use and later frames still go
        // to it.
        const auto rejected = CompressionSessionFactory::apply(CompressionSessionFactory::liveProperties(retune.settings), *session_);
        if (rejected.empty()) {
            log_->debug(LogCategory::compressedVideo, "Live rate changed: " + retune.settings.summary());
        } else {
            log_->warning(LogCategory::compressedVideo, "The encoder rejected the live change to " +
                                                            retune.settings.summary() + ": " + fmt::format("{}", fmt::join(rejected, ", ")));
        }
        return true;
    }

    // Takes one admitted frame to the session. Each early exit must leave the token answered, here
    // or by someone else beforehand, or the caller would be left with a frame in progress and no
    // result.
    bool run(Command::Encode& encode) {
        using Case = EncodeDropReason::Case;
        if (!session_) {
            answerUnencoded(encode.token, Case::notPrepared);
            return true;
        }
        auto picture = encode.frame.lease ? encode.frame.lease->pixelBuffer() : nullptr;
        if (!picture) {
            answerUnencoded(encode.token, Case::surfaceUnavailable);
            return true;
        }
        const auto serial = serial_;
        // Has to come before `submit`, because the x264 session can pass its output to the router
        // while `submit` is still running. The serial ties the frame to this session, so `replace`
        // can claim it later.
        if (!gate().withLock([&](EncoderGate& g) { return g.markSubmitted(encode.token, serial); })) {
            return true; // answered already: overdue, or forgotten by `invalidate`
        }
        // The experiment steps in after the frame is marked, so the failure takes the router's
        // path for refused submissions; the session never sees the picture.
        if (injectsFailures_) {
            if (const auto frame = router_->rejectSubmission(encode.token)) {
                router_->fail(*frame, {EncoderFailureKind::outputRejected, EncoderStatus::injectedFailure}, false);
            }
            return true;
        }
        if (sessionRaster_ && picture->size() != *sessionRaster_) {
            // If the scaler returns nothing or a wrong size, the original picture goes on and the
            // session decides whether to take it.
            if (auto scaled = scaling_.pictureFor(picture, *sessionRaster_); scaled && scaled->size() == *sessionRaster_) {
                picture = std::move(scaled);
            }
        }
        // Limited before the cast, since a time above the signed 64-bit range would turn negative.
        constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        auto presentation = static_cast<std::int64_t>(std::min(encode.presentationTime.nanoseconds(), largest));
        // Keeps times strictly rising within a session: after 1,000,000, a frame stamped 1,000,000
        // or 999,990 is sent as 1,000,001. At the largest value there is no room for one more, so
        // that value repeats instead of overflowing.
        if (lastPresentation_ && presentation <= *lastPresentation_) {
            presentation = *lastPresentation_ == std::numeric_limits<std::int64_t>::max() ? *lastPresentation_ : *lastPresentation_ + 1;
        }
        lastPresentation_ = presentation;
        const auto status = session_->submit(*picture, presentation, encode.standsAlone, encode.token);
        encode.frame = CapturedFrame{}; // the captured picture goes as soon as the library has read it
        if (status != 0) {
            // The failure is reported only when the router returns a frame for the token, as in
            // the experiment above.
            if (const auto frame = router_->rejectSubmission(encode.token)) {
                router_->fail(*frame, {EncoderFailureKind::submissionRejected, status}, false);
            }
        }
        return true;
    }

    bool run(Command::Recreate& recreate) {
        // If session 4 asked for this but `prepare` has since installed session 5, the serials
        // differ and the newer session is left alone.
        if (!session_ || recreate.serial != serial_) {
            return true;
        }
        // Settings come from the gate, not from the command, because `prepare` and
        // `changeAverageBitRate` may have updated them while the command was waiting.
        const auto live = gate().withLock([](const EncoderGate& g) { return g.liveConfiguration(); });
        if (!live) {
            return true;
        }
        std::unique_ptr<CompressionSession> session;
        try {
            session = makeSession_(live->settings, *router_, *log_).session;
        } catch (...) {
            session.reset();
        }
        // There is no further attempt here: the gate is marked as spent, the old session's frames
        // are dropped, and the router is told last, once no session is left.
        if (!session) {
            gate().withLock([](EncoderGate& g) { g.spend(); });
            replace(nullptr, 0);
            router_->reportBudgetSpent(live->target, live->lifetime);
            return true;
        }
        // Taken only when the new session exists, so a failed attempt uses up no serial. Frames
        // marked from now on carry the new one.
        const auto serial = gate().withLock([](EncoderGate& g) { return g.takeSerial(); });
        replace(std::move(session), serial);
        sessionRaster_ = live->settings.raster;
        return true;
    }

    bool run(Command::Retire&) {
        replace(nullptr, 0);
        return true;
    }

    bool run(Command::Stop& stop) {
        // The order matters: `replace` needs the router to answer leftover frames, so router and
        // log go after it, and the waiter is released last, when this object holds neither of
        // them.
        replace(nullptr, 0);
        router_.reset();
        log_.reset();
        if (stop.done) {
            stop.done->release();
        }
        return false;
    }

    bool run(Command::Barrier& barrier) {
        // Commands run in the order posted, so reaching this one means that those posted before it
        // are finished.
        barrier.reached->release();
        return true;
    }

    // Swaps the live session, closing the old one and answering its frames as dropped. A null
    // session with serial 0 leaves the owner without one, and later `Encode` commands are then
    // answered as not prepared.
    void replace(std::unique_ptr<CompressionSession> session, std::uint64_t serial) {
        if (session_) {
            // Closed before its frames are claimed: once it is gone it can deliver nothing more,
            // so whatever the gate still lists under its serial has no result coming. For x264
            // that includes pictures held back, since closing does not flush them.
            session_.reset();
            const auto old = serial_;
            const auto orphans = gate().withLock([old](EncoderGate& g) { return g.claimAll(old); });
            for (const auto& frame : orphans) {
                router_->deliver(EncodeAnswer{EncodeAnswer::Dropped{frame.sequence, EncodeDropReason::encoderFailed(EncoderStatus::replacedSession)}},
                                 frame);
            }
        }
        session_ = std::move(session);
        serial_ = serial;
        // The rule of rising times holds per session; the old value would needlessly shift a new
        // session's first frame if that were stamped earlier.
        lastPresentation_.reset();
        if (session_) {
            gate().withLock([serial](EncoderGate& g) { g.install(serial); });
        }
    }

    void answerUnencoded(std::uint64_t token, EncodeDropReason::Case reason) {
        // Delivers only if the gate still returns a frame for the token, so one that was claimed
        // elsewhere is not answered twice.
        if (const auto frame = gate().withLock([token](EncoderGate& g) { return g.claim(token); })) {
            router_->deliver(EncodeAnswer{EncodeAnswer::Dropped{frame->sequence, EncodeDropReason::of(reason)}}, *frame);
        }
    }

    std::shared_ptr<CompressionOutputRouter> router_;
    std::shared_ptr<LogSink> log_;
    bool injectsFailures_;
    CompressionSessionMaker makeSession_;
    EncoderInputScaling scaling_;
    std::unique_ptr<CompressionSession> session_;
    // 0 while there is no session.
    std::uint64_t serial_ = 0;
    // The time last given to the current session, after correction. It is set before `submit`, so
    // a refused frame counts too.
    std::optional<std::int64_t> lastPresentation_;
    // The size pictures are scaled to. `replace` leaves it alone, so `Create` and `Recreate` set
    // it right after the swap.
    std::optional<PixelSize> sessionRaster_;
};

} // namespace

std::shared_ptr<X264FrameEncoder> X264FrameEncoder::make(std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log,
                                                         asio::any_io_executor timers, const ExperimentSwitches& experiments,
                                                         Options options) {
    return std::make_shared<X264FrameEncoder>(Private{}, std::move(clock), std::move(log), std::move(timers), experiments,
                                              std::move(options));
}

X264FrameEncoder::X264FrameEncoder(Private, std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log,
                                   asio::any_io_executor timers, const ExperimentSwitches& experiments, Options options)
    : clock_(std::move(clock)), log_(std::move(log)), options_(std::move(options)),
      gate_(std::make_shared<CompressionOutputRouter::Gate>(EncoderGate{})), thread_(std::make_unique<Thread>()) {
    // Built after the gate and the thread object it refers to, but before the thread starts,
    // because the session owner takes the router with it.
    router_ = CompressionOutputRouter::make(
        gate_,
        [commands = thread_->commands](RouterSessionCommand command) mutable {
            // Only posts, whichever thread the router calls from, so the session is still touched
            // by its own thread alone. Anything other than `Recreate` retires the session.
            if (const auto* recreate = std::get_if<RouterSessionCommand::Recreate>(&command.value)) {
                commands.send(Command{Command::Recreate{recreate->serial}});
            } else {
                commands.send(Command{Command::Retire{}});
            }
        },
        log_, clock_, std::move(timers));
    if (experiments.injectsEncoderFailures) {
        log_->warning(LogCategory::compressedVideo, "Every encode fails on purpose: the encoder-failure experiment is on");
    }
    // A maker given in the options replaces the system one, and the key frame interval from the
    // experiments then has no effect here.
    auto makeSession = options_.makeSession
                           ? options_.makeSession
                           : systemSessionMaker(experiments.keyFrameIntervalSeconds.value_or(defaultKeyFrameIntervalSeconds));
    thread_->commands.start(threadName, [router = router_, log = log_, injects = experiments.injectsEncoderFailures,
                                         makeSession = std::move(makeSession), scaler = options_.inputScaler]() mutable {
        // Shared only because the thread's handler is a copyable function; the session thread
        // alone holds it.
        auto owner = std::make_shared<CompressionSessionOwner>(std::move(router), std::move(log), injects,
                                                               std::move(makeSession), std::move(scaler));
        return CodecCommandThread<Command>::Handler([owner](Command& command) { return owner->handle(command); });
    });
}

CompressionSessionMaker X264FrameEncoder::systemSessionMaker(std::int64_t keyFrameIntervalSeconds) {
    return [keyFrameIntervalSeconds](const CompressionSettings& settings, CompressionOutputRouter& router,
                                     LogSink& log) {
        // HEVC asks for hardware even when the settings do not, because the x264 session makes
        // only H.264.
        const bool requiringHardware = settings.requiresHardware || settings.codec == CompressedCodec::hevc;
        return CompressionSessionFactory::make(settings, requiringHardware, keyFrameIntervalSeconds, &router, log);
    };
}

X264FrameEncoder::~X264FrameEncoder() {
    // `Stop` joins the end of the queue, so commands posted earlier are still carried out before
    // the session closes.
    auto done = std::make_shared<std::binary_semaphore>(0);
    post(Command{Command::Stop{done}});
    // The session thread holds no reference to this encoder and never waits for the caller, so
    // this wait ends as soon as the thread has closed its session.
    done->acquire();
}

// Returns once the commands posted before it are done. It must not be called on the session
// thread, which would then wait for a command that only it can run.
void X264FrameEncoder::awaitSessionThread() {
    auto reached = std::make_shared<std::binary_semaphore>(0);
    post(Command{Command::Barrier{reached}});
    reached->acquire();
}

void X264FrameEncoder::post(Command command) { thread_->commands.send(std::move(command)); }

std::int64_t X264FrameEncoder::encodesInFlight() const {
    return gate_->withLock([](const EncoderGate& gate) { return gate.encodesInFlight(); });
}

std::optional<CompressionSettings> X264FrameEncoder::settings() const {
    return gate_->withLock([](const EncoderGate& gate) { return gate.settings(); });
}

// Either retunes the running session and returns without waiting, or starts a new one and blocks
// until the session thread answers. Failure to get a session is thrown, after the gate has been
// told to abandon its serial.
void X264FrameEncoder::prepare(const CompressionTarget& target, asio::any_io_executor deliveringOn,
                               std::shared_ptr<FrameEncoderOutput> output) {
    const auto settings = CompressionSettings::make(target);
    // Refers to this encoder weakly, so a stored delivery target does not keep it alive.
    DeliveryTarget delivery{std::move(deliveringOn), std::move(output), weak_from_this()};
    // Check and update share one lock, so no other call can change the gate in between. No serial
    // means that the running session can take the settings; a serial means that a new session has
    // to be made under it.
    const auto serial = gate_->withLock([&](EncoderGate& gate) -> std::optional<std::uint64_t> {
        if (gate.canRetune(settings)) {
            gate.retune(settings, delivery);
            return std::nullopt;
        }
        return gate.beginEpoch(settings, delivery);
    });
    if (!serial) {
        post(Command{Command::Retune{settings}});
        return;
    }
    auto reply = std::make_shared<SessionCreationReply>();
    post(Command{Command::Create{settings, *serial, reply}});
    // The second wait starts afresh on the same reply: with deadlines of 2 and 5 seconds, the
    // caller can block for 7 in all, and an answer after 3 still counts.
    auto answer = reply->wait(options_.creationDeadline);
    if (!answer) {
        log_->warning(LogCategory::compressedVideo,
                      "The encoder service did not answer within " + options_.creationDeadline.description() + " for " +
                          settings.summary() + "; waiting up to " + options_.lateCreationDeadline.description() + " more");
        answer = reply->wait(options_.lateCreationDeadline);
    }
    if (!answer) {
        // The command may still be queued or running at this point; the reply is shared, so the
        // session thread can answer it after this call has thrown.
        gate_->withLock([&](EncoderGate& gate) { gate.abandon(*serial); });
        log_->error(LogCategory::compressedVideo, "No encoder for " + settings.summary() +
                                                      ": the encoder service did not answer within " +
                                                      (options_.creationDeadline + options_.lateCreationDeadline).description());
        throw FrameEncoderFailure(FrameEncoderFailure::Case::encoderUnavailable);
    }
    if (const auto& failure = *answer) {
        gate_->withLock([&](EncoderGate& gate) { gate.abandon(*serial); });
        log_->error(LogCategory::compressedVideo, "No encoder for " + settings.summary() + ": " + failureText(*failure));
        throw *failure;
    }
}

// True means that the change was recorded and posted, not that the encoder took it: a rejection on
// the session thread shows up only in the log. False means that nothing changed.
bool X264FrameEncoder::changeAverageBitRate(BitRate rate) {
    const auto changed = gate_->withLock([&](EncoderGate& gate) -> std::optional<CompressionSettings> {
        if (!gate.settings() || !gate.target()) {
            return std::nullopt;
        }
        auto replaced = gate.settings()->replacingAverageBitRate(rate);
        if (!replaced || !gate.canRetune(*replaced)) {
            return std::nullopt;
        }
        // Keeps the current delivery target, so results go to the same receiver as before.
        gate.retune(*replaced, *gate.target());
        return replaced;
    });
    if (!changed) {
        return false;
    }
    post(Command{Command::Retune{*changed}});
    return true;
}

// Answers at once if the gate refuses the frame; otherwise it returns while the frame is in
// progress, and the result comes through the receiver given to `prepare`.
EncodeOutcome X264FrameEncoder::encode(const CapturedFrame& frame, const EncodeRequest& request) {
    const PixelBuffer* surface = frame.lease ? frame.lease->pixelBuffer().get() : nullptr;
    const auto now = clock_->now();
    const auto admission = gate_->withLock([&](EncoderGate& gate) { return gate.admit(frame, request, surface, now); });
    if (const auto* refused = std::get_if<EncodeDropReason>(&admission.value)) {
        return EncodeOutcome::answered(EncodeAnswer{EncodeAnswer::Dropped{frame.sequence, *refused}});
    }
    const auto token = std::get<EncodeAdmission::Accepted>(admission.value).token;
    // The capture time in the request wins over the frame's own, and becomes the presentation time
    // once the session thread has made it fit the rising order.
    post(Command{Command::Encode{token, frame, request.stamps.captured.value_or(frame.captured), request.standsAlone}});
    // Covers a frame whose result does not come in time; the session thread then finds its token
    // already answered and skips it.
    router_->scheduleOverdueCheck();
    return EncodeOutcome::inProgress();
}

void X264FrameEncoder::invalidate() {
    // The gate goes first, so frames still queued ahead of `Retire` fail `markSubmitted` and are
    // skipped instead of encoded. The call does not wait for the session to close.
    gate_->withLock([](EncoderGate& gate) { gate.invalidate(); });
    post(Command{Command::Retire{}});
}

} // namespace ov::video
