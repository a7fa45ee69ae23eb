// The listener's admission: each turn of accepted connections is judged under one lock (the
// back-off, then the room for connections not yet proven) before any of them is built, and each
// newcomer's settlement hands it on, or closes it, when it proved itself or failed to.

#include "transport/listener/TCPConnectionListener.h"

#include "core/concurrency/ExecutorTarget.h"
#include "core/logging/ComputerLog.h"
#include "core/logging/LogSink.h"
#include "ports/identity/ConnectionIdentity.h"
#include "transport/admission/ChannelDisplayPeerConnection.h"
#include "transport/admission/SessionTable.h"
#include "transport/channel/ChannelOutcome.h"
#include "transport/channel/TCPChannel.h"
#include "transport/channel/TransportLimits.h"
#include "transport/files/TCPDisplayFilesConnection.h"
#include "transport/listener/IncomingConnectionTally.h"
#include "transport/media/ChannelCameraSender.h"
#include "transport/media/ChannelFrameReceiver.h"
#include "transport/media/ChannelMicrophoneSender.h"
#include "transport/media/ChannelSoundReceiver.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <fmt/format.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ov {
namespace listener_admission {

/// The I/O context under `executor` (a plain one, or a strand over one), where channels run; null
/// for any other executor.
asio::io_context* ioContextOf(const asio::any_io_executor& executor) {
    if (const auto* plain = executorTarget<asio::io_context::executor_type>(executor)) {
        return &plain->context();
    }
    if (const auto* strand = executorTarget<asio::strand<asio::any_io_executor>>(executor)) {
        const asio::any_io_executor inner = strand->get_inner_executor();
        if (const auto* plain = executorTarget<asio::io_context::executor_type>(inner)) {
            return &plain->context();
        }
    }
    return nullptr;
}

} // namespace listener_admission

TCPConnectionListener::Accepted TCPConnectionListener::acceptedOf(int descriptor, asio::ip::tcp protocol,
                                                                  const std::optional<asio::ip::tcp::endpoint>& remote) {
    Accepted accepted;
    accepted.descriptor = descriptor;
    accepted.protocol = protocol;
    if (remote) {
        auto peer = TCPChannel::peerOf(*remote);
        accepted.address = peer.address;
        accepted.source = peer.source;
    }
    return accepted;
}

void TCPConnectionListener::admit(std::vector<Accepted>& turn, std::int64_t generation) {
    if (turn.empty()) {
        return;
    }
    const MonotonicInstant now = clock_->now();
    std::optional<SealedAdmission> admission;
    std::vector<std::shared_ptr<Newcomer>> displaced;
    // Every decision of the turn under one lock, before anything is built: a connection refused, or
    // one that a later one of the same turn displaces, is closed as it came.
    state_.withLock([&](State& state) {
        if (state.generation != generation || !state.choice) {
            return;
        }
        for (auto& accepted : turn) {
            const auto address = RemoteAddress::of(accepted.address, accepted.source);
            if (address && !state.backOff.admission(*address, now).admits()) {
                continue;
            }
            // No place is given when its address holds its share already, or when the room is full
            // and its branch holds its share of it: closed as it came, counted as refused.
            auto reserved = state.newcomers.reserve(accepted.source);
            if (!reserved.place) {
                continue;
            }
            accepted.fate = Accepted::Fate::kept;
            accepted.place = *reserved.place;
            if (reserved.displaced.newcomer) {
                displaced.push_back(std::move(reserved.displaced.newcomer));
            } else if (reserved.displaced.place) {
                const auto held = std::find_if(turn.begin(), turn.end(), [&](const Accepted& other) {
                    return other.fate == Accepted::Fate::kept && other.place == *reserved.displaced.place;
                });
                if (held != turn.end()) {
                    held->fate = Accepted::Fate::displaced;
                }
            }
        }
        admission = state.admission;
    });
    std::int64_t refused = 0;
    std::int64_t givenWay = 0;
    std::vector<std::pair<UnprovenConnectionTable::Place, std::shared_ptr<Newcomer>>> built;
    auto* context = listener_admission::ioContextOf(executor_);
    for (auto& accepted : turn) {
        if (accepted.fate != Accepted::Fate::kept) {
            ::close(accepted.descriptor);
            (accepted.fate == Accepted::Fate::refused ? refused : givenWay) += 1;
            continue;
        }
        if (context == nullptr) {
            // Channels run on an I/O context alone; a listener on another executor serves none.
            ::close(accepted.descriptor);
            givenWay += 1;
            built.emplace_back(accepted.place, nullptr);
            continue;
        }
        std::shared_ptr<TCPChannel> channel;
        try {
            channel = TCPChannel::adopt(*context, accepted.protocol, accepted.descriptor, TCPChannel::defaultEndLinger, log_);
        } catch (const std::system_error&) {
            // The system took no more (its descriptor is closed): counted as one that gave way.
            givenWay += 1;
        }
        built.emplace_back(accepted.place, channel ? Newcomer::make(channel, accepted.source) : nullptr);
    }
    // Places whose connection could not be built, or that gave way meanwhile, are let go.
    std::vector<std::shared_ptr<Newcomer>> entered;
    entered.reserve(built.size());
    state_.withLock([&](State& state) {
        for (auto& [place, newcomer] : built) {
            auto held = newcomer;
            if (state.newcomers.fill(place, std::move(held)) && newcomer) {
                entered.push_back(std::move(newcomer));
            } else if (newcomer) {
                displaced.push_back(std::move(newcomer));
            }
        }
    });
    tally_->count(IncomingConnectionTally::Event::accepted(), static_cast<std::int64_t>(turn.size()) - refused);
    tally_->count(IncomingConnectionTally::Event::refused(), refused);
    // A connection that gave way had not proved itself when its room was needed; it does not count
    // against its source, which may simply be slow, but it is closed like a silent one. One that
    // was settling at that very moment is counted by its own settlement.
    std::int64_t silent = givenWay;
    for (const auto& newcomer : displaced) {
        if (settleSilently(newcomer)) {
            silent += 1;
        }
    }
    tally_->count(IncomingConnectionTally::Event::unproven(UnprovenEnding::silentUntilProofDeadline), silent);
    if (entered.empty()) {
        return;
    }
    std::weak_ptr<TCPConnectionListener> weak = weak_from_this();
    auto sessions = router_.sessions();
    for (const auto& newcomer : entered) {
        newcomer->start(
            *clock_, newcomer->channel()->queue(), now + UnprovenConnectionLimits::proofDeadline,
            [admission = *admission, sessions](std::span<const std::uint8_t> bytes) { return admission.vet(bytes, *sessions); },
            [weak](const std::shared_ptr<Newcomer>& settled, Newcomer::Outcome outcome) {
                if (auto self = weak.lock()) {
                    self->settle(settled, std::move(outcome));
                }
            });
    }
}

void TCPConnectionListener::settle(const std::shared_ptr<Newcomer>& newcomer, Newcomer::Outcome outcome) {
    const auto* ending = std::get_if<UnprovenEnding>(&outcome);
    tally_->count(ending ? IncomingConnectionTally::Event::unproven(*ending) : IncomingConnectionTally::Event::proven());
    const MonotonicInstant now = clock_->now();
    std::optional<SealedAdmission> admission;
    std::optional<MonotonicInstant> refusedUntil;
    const bool present = state_.withLock([&](State& state) {
        if (!state.newcomers.remove(newcomer.get())) {
            return false;
        }
        if (const auto address = RemoteAddress::of(*newcomer->channel())) {
            if (ending) {
                state.backOff.recordUnproven(*address, *ending, now);
                refusedUntil = state.backOff.admission(*address, now).refusedUntil();
            } else {
                state.backOff.recordProven(*address, now);
            }
        }
        admission = state.admission;
        return true;
    });
    // A computer that keeps coming without proving itself writes only what its own log lets through
    // (made only for a line to write: most connections that never prove themselves write none).
    const auto log = [&] {
        return ComputerLog::atAddress(log_, newcomer->channel()->peerAddress(), newcomer->channel()->peerSource());
    };
    if (ending && *ending == UnprovenEnding::declined) {
        if (const auto reason = newcomer->declineReason(); !reason.empty()) {
            log()->info(LogCategory::transport, "Declined a files connection: " + std::string(reason));
        }
    }
    if (!present || ending) {
        newcomer->channel()->cancel();
        if (refusedUntil) {
            log()->warning(LogCategory::transport,
                          fmt::format("Refusing connections from one source for {}: they keep failing to prove themselves",
                                      (*refusedUntil - now).description()));
        }
        return;
    }
    auto peer = router_.route(newcomer->channel(), std::move(std::get<Newcomer::Proven>(outcome)), *admission);
    if (peer) {
        events_.push(ListenerEvent{ListenerEvent::Accepted{peer}});
    }
}

bool TCPConnectionListener::settleSilently(const std::shared_ptr<Newcomer>& newcomer) {
    auto settlement = newcomer->claimSettlement();
    if (settlement) {
        settlement->watchdog.cancel();
    }
    newcomer->channel()->cancel();
    return settlement.has_value();
}

std::optional<TCPConnectionListener::RemoteAddress> TCPConnectionListener::RemoteAddress::of(const ByteChannel& channel) {
    return of(channel.peerAddress(), channel.peerSource());
}

std::optional<TCPConnectionListener::RemoteAddress>
TCPConnectionListener::RemoteAddress::of(const std::optional<PeerIPAddress>& address,
                                         const std::optional<ConnectionSource>& source) {
    if (!address || !source) {
        return std::nullopt;
    }
    const auto octets = address->octets();
    const bool mapped = octets.size() == 16 && std::all_of(octets.begin(), octets.begin() + 10, [](auto o) { return o == 0; }) &&
                        octets[10] == 0xff && octets[11] == 0xff;
    const auto plain = mapped ? PeerIPAddress::fromOctets(octets.subspan(12)) : address;
    return RemoteAddress{*source, *plain};
}

} // namespace ov
