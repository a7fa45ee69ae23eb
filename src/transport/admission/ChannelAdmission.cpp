/*
 * Turns a carrier's raw channels into published display sessions. A coroutine takes channels one
 * by one and hands each to CarrierSessions, which keeps it as a newcomer until its preamble is
 * proven, refused or too late. Proven newcomers go through the router, and a resulting peer is
 * pushed into the stream that `admit` returned. Settling and shutting down can happen on different
 * threads, and the newcomer table decides between them: whoever removes an entry takes charge of
 * it.
 */
#include "transport/admission/ChannelAdmission.h"

#include "core/concurrency/ClockService.h"
#include "core/concurrency/LockedValue.h"
#include "core/concurrency/Task.h"
#include "core/logging/LogSink.h"
#include "core/session/UnprovenConnectionBackoff.h"
#include "ports/channel/ByteChannel.h"
#include "ports/listener/IncomingChannels.h"
#include "transport/admission/CarrierTerms.h"
#include "transport/admission/ChannelDisplayPeerConnection.h"
#include "transport/admission/Newcomer.h"
#include "transport/admission/SessionTable.h"

#include <asio/use_awaitable.hpp>

#include <unordered_map>

namespace ov {

namespace {

/// The sessions of one carrier: its channels still proving themselves, and where the admitted ones
/// are published. Newcomers settle on their channels' threads; the table is guarded by its lock.
class CarrierSessions : public std::enable_shared_from_this<CarrierSessions> {
public:
    CarrierSessions(ProvenConnectionRouter router, CarrierTerms terms, std::shared_ptr<ClockService> clock,
                    AsyncQueue<std::shared_ptr<DisplayPeerConnection>>::Feeder proven)
        : router_(std::move(router)), terms_(std::move(terms)), clock_(std::move(clock)), proven_(std::move(proven)) {}

    void welcome(std::shared_ptr<ByteChannel> channel) {
        auto newcomer = Newcomer::make(channel, std::nullopt);
        // Registration has to precede `start`: the newcomer may settle on another thread right
        // away, and `settle` cancels the channel of one it cannot find in the table.
        newcomers_.withLock([&](Newcomers& newcomers) { newcomers.emplace(newcomer.get(), newcomer); });
        // The settlement callback holds the sessions weakly, so a newcomer still waiting does not
        // keep them alive.
        std::weak_ptr<CarrierSessions> weak = weak_from_this();
        auto queue = channel->queue();
        // The vetting closure takes its own copy of the terms and shares the session table, so it
        // does not depend on this object still existing. The deadline is an absolute time, counted
        // from the moment of welcome.
        newcomer->start(
            *clock_, queue, clock_->now() + UnprovenConnectionLimits::proofDeadline,
            [terms = terms_, sessions = router_.sessions()](std::span<const std::uint8_t> bytes) { return terms.vet(bytes, *sessions); },
            [weak](const std::shared_ptr<Newcomer>& settled, Newcomer::Outcome outcome) {
                if (auto self = weak.lock()) {
                    self->settle(settled, std::move(outcome));
                }
            });
    }

    void settle(const std::shared_ptr<Newcomer>& newcomer, Newcomer::Outcome outcome) {
        // A missing entry means `finish` has already emptied the table. Even a proven newcomer is
        // then cancelled instead of routed.
        const bool present = newcomers_.withLock([&](Newcomers& newcomers) { return newcomers.erase(newcomer.get()) > 0; });
        auto* proven = std::get_if<Newcomer::Proven>(&outcome);
        if (!present || proven == nullptr) {
            newcomer->channel()->cancel();
            return;
        }
        // The router may return no peer, in which case there is nothing to publish.
        auto peer = router_.route(newcomer->channel(), std::move(*proven), terms_);
        if (peer && proven_.push(peer) == QueuePush::closed) {
            // Nobody listens for sessions any more: a session nobody runs must not keep its computer waiting.
            peer->closeControl(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded));
        }
    }

    void finish() {
        // The table is emptied under the lock but worked through outside it, so cancelling
        // channels does not hold the lock that `settle` needs.
        auto newcomers = newcomers_.withLock([](Newcomers& table) { return std::exchange(table, {}); });
        for (auto& [identity, newcomer] : newcomers) {
            // A newcomer whose settlement cannot be claimed is skipped. If its `settle` still
            // arrives, it finds the entry gone and cancels the channel there.
            if (auto settlement = newcomer->claimSettlement()) {
                settlement->watchdog.cancel();
                newcomer->channel()->cancel();
            }
        }
        // Closing comes last and ends the stream for its consumer. A session pushed after this
        // gets `closed` back and is shut down in `settle`.
        proven_.close();
    }

private:
    using Newcomers = std::unordered_map<const Newcomer*, std::shared_ptr<Newcomer>>;

    ProvenConnectionRouter router_;
    CarrierTerms terms_;
    std::shared_ptr<ClockService> clock_;
    AsyncQueue<std::shared_ptr<DisplayPeerConnection>>::Feeder proven_;
    // Keyed by address; the shared pointer beside each key keeps the newcomer alive, so an address
    // cannot be reused while its entry exists.
    LockedValue<Newcomers> newcomers_{Newcomers{}};
};

} // namespace

ChannelAdmission::ChannelAdmission(std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log, asio::any_io_executor executor,
                                   DataConnectionMakers makers)
    : clock_(std::move(clock)), log_(std::move(log)), executor_(std::move(executor)), makers_(std::move(makers)) {}

AsyncQueue<std::shared_ptr<DisplayPeerConnection>> ChannelAdmission::admit(std::shared_ptr<IncomingChannels> carrier) {
    AsyncQueue<std::shared_ptr<DisplayPeerConnection>> stream(StreamBuffering::unbounded());
    auto feeder = stream.feeder();
    ProvenConnectionRouter router(std::make_shared<SessionTable>(), clock_, log_, makers_);
    // Only the presence of protection material matters here: it selects between Carrier and Plain,
    // and the material itself is not passed on.
    CarrierTerms terms(carrier->protectionMaterial() ? SessionProtection{SessionProtection::Carrier{}}
                                                     : SessionProtection{SessionProtection::Plain{}},
                       log_);
    // The feeder is copied, not moved, because the termination handler below is registered through
    // it as well.
    auto sessions = std::make_shared<CarrierSessions>(std::move(router), std::move(terms), clock_, feeder);
    auto welcoming = std::make_shared<Task<void>>(spawnTask(executor_, [carrier, sessions]() -> asio::awaitable<void> {
        try {
            // An empty result means the carrier has no more channels, which ends the loop
            // normally.
            while (auto channel = co_await carrier->channels().next(asio::use_awaitable)) {
                sessions->welcome(std::move(*channel));
            }
        } catch (const std::system_error&) {
            // Cancelled: the consumer stopped listening; the newcomers are let go as at the end.
        }
        // Reached both when the channels run out and after cancellation, so waiting newcomers are
        // released and the stream closed either way.
        sessions->finish();
    }));
    // The handler shares ownership of the task, which keeps its handle available after `admit`
    // returns. Once the stream terminates, cancelling the loop leads on to `finish`.
    feeder.onTermination([welcoming] { welcoming->handle().cancel(); });
    return stream;
}

} // namespace ov
