/*
 * Takes an accepted connection to one outcome, proven or unproven, under a deadline. Once the
 * channel is ready, the preamble is read in up to two steps and handed to the vetting, whose
 * verdict either settles the newcomer at once or sends a challenge answer and waits for one proof
 * record. Channel events, the proof and the watchdog may all try to settle; the settled flag under
 * the lock lets one win. The callbacks hold the newcomer weakly, so its owner must keep it alive
 * until it settles.
 */
#include "transport/admission/Newcomer.h"

#include "transport/sealing/SealedChannel.h"
#include "transport/sealing/SealingFailure.h"

#include <algorithm>

namespace ov {

using wire::ConnectionPreamble;

namespace {
// An empty record takes 20 bytes on the wire; the files proof carries a 64-byte signature in such
// a record, hence 20 + 64 = 84.
constexpr std::size_t joinProofLength = 20;
constexpr std::size_t filesProofLength = 84;
} // namespace

void PreambleExchange::readPreamble(ByteChannel& channel, std::move_only_function<void(Outcome)> completion,
                                    std::move_only_function<void()> validStart) {
    channel.receiveExactly(ConnectionPreamble::encodedLength, [&channel, completion = std::move(completion),
                                                               validStart = std::move(validStart)](
                                                                  ChannelReceived<ReceivedBytes> received) mutable {
        ChannelBytes fixed;
        if (received.content) {
            fixed.assign(received.content->begin(), received.content->end());
        }
        // Fewer than 28 bytes means the read ended early. Whether any byte came is kept, since the
        // newcomer rates a silent close differently from a broken-off start.
        if (fixed.size() < ConnectionPreamble::encodedLength) {
            completion(Ended{received.failure, !fixed.empty()});
            return;
        }
        // Most of what is no preamble is told by its first bytes, without the cost of a throw (a
        // flood of such connections pays it on every one).
        if (!std::equal(ConnectionPreamble::magic.begin(), ConnectionPreamble::magic.end(), fixed.begin())) {
            completion(Violated{wire::WireError::invalidPreamble(wire::PreambleFault::magic())});
            return;
        }
        wire::DecodedPreamble decoded;
        try {
            decoded = ConnectionPreamble::decode(fixed);
        } catch (const wire::WireError& error) {
            completion(Violated{error});
            return;
        } catch (const std::exception&) {
            completion(Violated{wire::WireError::readerStopped()});
            return;
        }
        if (validStart) {
            validStart();
        }
        if (decoded.length <= ConnectionPreamble::encodedLength) {
            completion(Preamble{std::move(decoded.preamble), std::move(fixed)});
            return;
        }
        if (received.isFinal) {
            completion(Ended{received.failure, true});
            return;
        }
        // A declared length of 48, for instance, leaves 48 - 28 = 20 bytes to read. The
        // subtraction cannot wrap, because lengths up to 28 returned above.
        const std::size_t rest = decoded.length - ConnectionPreamble::encodedLength;
        channel.receiveExactly(rest, [rest, fixed = std::move(fixed), preamble = std::move(decoded.preamble),
                                      completion = std::move(completion)](ChannelReceived<ReceivedBytes> more) mutable {
            if (!more.content || more.content->size() != rest) {
                completion(Ended{more.failure, true});
                return;
            }
            fixed.insert(fixed.end(), more.content->begin(), more.content->end());
            completion(Preamble{std::move(preamble), std::move(fixed)});
        });
    });
}

// Declared in the header but defined here, so other source files cannot make the constructor's
// first argument and have to go through `make`. That gives the shared ownership `weak_from_this`
// and `shared_from_this` rely on.
struct Newcomer::Private {};

std::shared_ptr<Newcomer> Newcomer::make(std::shared_ptr<ByteChannel> channel, std::optional<ConnectionSource> peerHost) {
    return std::make_shared<Newcomer>(Private{}, std::move(channel), std::move(peerHost));
}

Newcomer::Newcomer(Private, std::shared_ptr<ByteChannel> channel, std::optional<ConnectionSource> peerHost)
    : channel_(std::move(channel)), peerHost_(std::move(peerHost)), state_(State{}) {}

void Newcomer::start(ClockService& clock, const asio::any_io_executor& executor, MonotonicInstant deadline, Vet vet,
                     Completion completion) {
    // The vet and completion are stored first, as the watchdog and the channel can need them as
    // soon as they run.
    state_.withLock([&](State& state) {
        state.vet = std::move(vet);
        state.completion = std::move(completion);
    });
    std::weak_ptr<Newcomer> weak = weak_from_this();
    Task<void> watchdog = clock.task(executor, deadline, [weak]() -> asio::awaitable<void> {
        if (auto self = weak.lock()) {
            self->settle(UnprovenEnding::silentUntilProofDeadline);
        }
        co_return;
    });
    // The newcomer may already have settled, through the watchdog or a claim, before the handle is
    // stored. The handle then stays local, is cancelled below, and the channel is not started.
    const bool settled = state_.withLock([&](State& state) {
        if (!state.isSettled) {
            state.watchdog = std::move(watchdog);
        }
        return state.isSettled;
    });
    if (settled) {
        watchdog.cancel();
        return;
    }
    channel_->route(ChannelHandlers{[weak](const ChannelState& state) {
                                        if (auto self = weak.lock()) {
                                            self->connectionChanged(state);
                                        }
                                    },
                                    nullptr});
    channel_->start();
}

// Flips the settled flag and moves out watchdog and completion in one locked step, so of several
// racing callers one gets them and the rest get nothing. Dropping the vet also stops a preamble
// that arrives later from being vetted.
std::optional<Newcomer::Settlement> Newcomer::claimSettlement() {
    return state_.withLock([](State& state) -> std::optional<Settlement> {
        if (state.isSettled) {
            return std::nullopt;
        }
        state.isSettled = true;
        state.vet = nullptr;
        return Settlement{std::move(state.watchdog), std::move(state.completion)};
    });
}

void Newcomer::connectionChanged(const ChannelState& state) {
    if (std::holds_alternative<ChannelState::Ready>(state.value)) {
        std::weak_ptr<Newcomer> weak = weak_from_this();
        PreambleExchange::readPreamble(*channel_, [weak](PreambleExchange::Outcome outcome) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            if (auto* read = std::get_if<PreambleExchange::Preamble>(&outcome)) {
                self->vetPreamble(std::move(*read));
            } else if (const auto* ended = std::get_if<PreambleExchange::Ended>(&outcome)) {
                // Ten bytes and then an end count as silent until the deadline, while an end
                // without a byte counts as closed without data.
                self->settle(ended->hadBytes ? UnprovenEnding::silentUntilProofDeadline : UnprovenEnding::closedWithoutData);
            } else {
                self->settle(UnprovenEnding::silentUntilProofDeadline);
            }
        }, [weak] {
            if (auto self = weak.lock()) {
                self->startedValidly_.store(true, std::memory_order_relaxed);
            }
        });
    } else if (std::holds_alternative<ChannelState::Waiting>(state.value) ||
               std::holds_alternative<ChannelState::Failed>(state.value)) {
        settle(UnprovenEnding::closedWithoutData);
    }
}

void Newcomer::vetPreamble(PreambleExchange::Preamble read) {
    // The vet is copied under the lock and called outside it, so the lock is not held while it
    // works. An empty one means the newcomer has settled.
    Vet vet = state_.withLock([](const State& state) { return state.vet; });
    if (!vet) {
        return;
    }
    PreambleVetting verdict = vet(read.bytes);
    std::weak_ptr<Newcomer> weak = weak_from_this();
    if (auto* admit = std::get_if<PreambleVetting::Admit>(&verdict.value)) {
        settle(Proven{std::move(admit->preamble), std::move(read.bytes), std::nullopt, std::nullopt});
    } else if (auto* join = std::get_if<PreambleVetting::Join>(&verdict.value)) {
        // The answer goes out first because the computer needs its nonce to derive the keys for
        // the proof. The send's result is ignored: if no proof follows, the deadline settles the
        // newcomer.
        channel_->sendCopy(join->challenge.answer, [](std::optional<ChannelFailure>) {});
        channel_->receiveExactly(joinProofLength, [weak, join = std::move(*join), bytes = std::move(read.bytes)](
                                                      ChannelReceived<ReceivedBytes> received) mutable {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            std::optional<std::vector<std::uint8_t>> opened;
            if (received.content && received.content->size() == joinProofLength) {
                opened = join.challenge.sealing->openOnlyRecord(*received.content);
            }
            // No value means the record failed to open; one that opened with content is no join
            // proof either.
            if (opened && opened->empty()) {
                self->settle(Proven{std::move(join.preamble), std::move(bytes), std::move(join.challenge), std::nullopt});
            } else {
                self->settle(UnprovenEnding::silentUntilProofDeadline);
            }
        });
    } else if (auto* files = std::get_if<PreambleVetting::Files>(&verdict.value)) {
        channel_->sendCopy(files->challenge.handshake.answerPreamble, [](std::optional<ChannelFailure>) {});
        channel_->receiveExactly(filesProofLength, [weak, challenge = std::move(files->challenge), bytes = std::move(read.bytes)](
                                                       ChannelReceived<ReceivedBytes> received) mutable {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            // Ending without a proof byte is declined, which does not count against the source; a
            // short or wrong proof takes the silent ending below.
            if (!received.content || received.content->empty()) {
                self->decline("the computer ended it before proving its key");
                return;
            }
            const auto proof = challenge.sealing->openOnlyRecord(*received.content);
            bool verified = false;
            if (proof) {
                try {
                    challenge.handshake.verifyProof(*proof);
                    verified = true;
                } catch (const SealingFailure&) {
                }
            }
            if (verified) {
                auto preamble = challenge.preamble;
                self->settle(Proven{std::move(preamble), std::move(bytes), std::nullopt, std::move(challenge)});
            } else {
                self->settle(UnprovenEnding::silentUntilProofDeadline);
            }
        });
    } else if (const auto* declined = std::get_if<PreambleVetting::Decline>(&verdict.value)) {
        decline(declined->reason);
    } else {
        settle(UnprovenEnding::silentUntilProofDeadline);
    }
}

// The view is stored, not the text, so a reason must outlive the newcomer, as a string literal
// does. It is set before settling so that the completion can already read it.
void Newcomer::decline(std::string_view reason) {
    state_.withLock([&](State& state) {
        if (!state.isSettled) {
            state.declineReason = reason;
        }
    });
    settle(UnprovenEnding::declined);
}

std::string_view Newcomer::declineReason() const {
    return state_.withLock([](const State& state) { return state.declineReason; });
}

// Whoever claims the settlement finishes it, outside the lock. An unproven channel is cancelled
// before the completion hears of it; a proven one stays open for further use.
void Newcomer::settle(Outcome outcome) {
    auto settlement = claimSettlement();
    if (!settlement) {
        return;
    }
    settlement->watchdog.cancel();
    if (std::holds_alternative<UnprovenEnding>(outcome)) {
        channel_->cancel();
    }
    if (settlement->completion) {
        settlement->completion(shared_from_this(), std::move(outcome));
    }
}

} // namespace ov
