/*
 * Binds a listening TCP socket, accepts connections in turns and brings the socket back after a
 * failure. Control runs from launch through listenOn to becameReady and acceptLoop, or to failed,
 * which ends a waiting start, schedules a restart or moves to a new port. Each launch and each
 * stop raises a generation number in the locked state, and ready reports, failures and restarts
 * that carry an older number change nothing. Closing sockets, cancelling tasks and logging wait
 * until the lock is released.
 */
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
#include <asio/ip/v6_only.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ov {

// A tag the constructor asks for, so that make can go through std::make_shared.
struct TCPConnectionListener::Private {};

// The acceptor of one launch. The state, the accept handler and the posted close share it, so it
// lives until the last of them lets go.
struct TCPConnectionListener::Platform {
    explicit Platform(asio::any_io_executor executor) : acceptor(std::move(executor)) {}
    asio::ip::tcp::acceptor acceptor;
};

namespace {

bool isAddressInUse(const std::optional<std::error_code>& error) {
    return error && (*error == std::errc::address_in_use || *error == asio::error::address_in_use);
}

/// The line that counts the starts that failed as the one said did, and were not said again.
std::string repeatsLine(std::int64_t repeats) {
    // The count is at least 1 here, as both callers skip a run without repeats.
    return repeats == 1 ? "Could not listen once more for the same reason"
                        : fmt::format("Could not listen {} more times for the same reason", repeats);
}

} // namespace

// Only a fixed port can be named as taken. With an automatic choice there is no number to report,
// so the same system error gives the general failure.
ListenerFailure ListenerSystemAnswers::failure(const std::optional<std::error_code>& error, const ListeningPortChoice& choice) {
    if (isAddressInUse(error) && choice.fixedPort()) {
        return ListenerFailure::portInUse(*choice.fixedPort());
    }
    return ListenerFailure::failed();
}

std::string ListenerSystemAnswers::describe(const std::optional<std::error_code>& error) {
    if (!error) {
        return "no error from the system";
    }
    if (const auto code = ChannelOutcome::systemCode(*error)) {
        return fmt::format("{}: {}", *code, error->message());
    }
    return error->message();
}

// Fills in the makers that the options leave empty, so a caller can replace some kinds of data
// connection and keep the rest. The microphone and camera makers also return a function that
// starts their sender; the others return a null one.
std::shared_ptr<TCPConnectionListener> TCPConnectionListener::make(asio::any_io_executor executor,
                                                                   std::shared_ptr<ClockService> clock,
                                                                   std::shared_ptr<LogSink> log, Options options) {
    // Each data connection writes through the log of the computer it joins, which the router hands it.
    if (!options.makers.video) {
        options.makers.video = [](std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                                  std::shared_ptr<SealedChannel> sealing, std::uint8_t streamIndex,
                                  std::shared_ptr<LogSink> log) {
            // Worked out before the call below, because sealing is moved away there and could no
            // longer be tested.
            const std::int64_t readLength =
                sealing ? TransportLimits::sealedVideoReadLength : ProvenConnectionRouter::defaultReadLength;
            auto receiver = ChannelFrameReceiver::make(std::move(channel), std::move(reader), std::move(sealing),
                                                       streamIndex, readLength, std::move(log));
            return BuiltDataConnection{receiver, nullptr};
        };
    }
    if (!options.makers.sound) {
        options.makers.sound = [](std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                                  std::shared_ptr<SealedChannel> sealing, std::uint8_t, std::shared_ptr<LogSink> log) {
            auto receiver = ChannelSoundReceiver::make(std::move(channel), std::move(reader), std::move(sealing),
                                                       ProvenConnectionRouter::defaultSoundReadLength, std::move(log));
            return BuiltDataConnection{receiver, nullptr};
        };
    }
    if (!options.makers.microphone) {
        options.makers.microphone = [](std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                                       std::shared_ptr<SealedChannel> sealing, std::uint8_t,
                                       std::shared_ptr<LogSink> log) {
            auto sender =
                ChannelMicrophoneSender::make(std::move(channel), std::move(reader), std::move(sealing),
                                              ChannelMicrophoneSender::defaultMaximumPacketsInFlight,
                                              ChannelMicrophoneSender::defaultMaximumPacketsWaiting, std::move(log));
            return BuiltDataConnection{sender, [sender] { sender->start(); }};
        };
    }
    if (!options.makers.camera) {
        // Each camera connection writes on a serial queue of its own, off its channel's queue.
        options.makers.camera = [clock, executor](std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                                                  std::shared_ptr<SealedChannel> sealing, std::uint8_t,
                                                  std::shared_ptr<LogSink> log) {
            auto sender = ChannelCameraSender::make(std::move(channel), std::move(reader), std::move(sealing),
                                                    asio::make_strand(executor), clock, std::move(log));
            return BuiltDataConnection{sender, [sender] { sender->start(); }};
        };
    }
    if (!options.makers.files) {
        options.makers.files = [executor](std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                                          const FilesChallenge& challenge, std::shared_ptr<LogSink> log) {
            // The orderly end of a files connection needs the TCP connection's own end of stream.
            auto tcp = std::dynamic_pointer_cast<TCPChannel>(std::move(channel));
            // A channel of another type leaves tcp null after the cast. That, or a challenge
            // without sealing, gives an empty connection instead of an error.
            if (!tcp || !challenge.sealing) {
                return BuiltDataConnection{};
            }
            auto connection = TCPDisplayFilesConnection::make(
                std::move(tcp), std::move(reader), challenge.sealing, challenge.handshake.computerKey, executor,
                ProvenConnectionRouter::defaultReadLength, std::move(log));
            return BuiltDataConnection{connection, nullptr};
        };
    }
    // The makers above captured copies of the executor and the clock, so moving both here takes
    // nothing from them.
    return std::make_shared<TCPConnectionListener>(Private{}, std::move(executor), std::move(clock), std::move(log),
                                                   std::move(options));
}

// Executor, clock and log are copied because several members need them. The acceptor runs on
// queue_, a strand, so its handlers and its close never overlap; the sockets it accepts get the
// plain executor.
TCPConnectionListener::TCPConnectionListener(Private, asio::any_io_executor executor, std::shared_ptr<ClockService> clock,
                                             std::shared_ptr<LogSink> log, Options options)
    : executor_(executor),
      queue_(asio::make_strand(executor)),
      clock_(clock),
      log_(log),
      router_(std::make_shared<SessionTable>(options.maximumSessions), clock, log, std::move(options.makers)),
      tally_(IncomingConnectionTally::make(*clock, *log, executor)),
      bindAddress_(options.bindAddress),
      openSocket_(options.openSocket ? std::move(options.openSocket) : SocketOpener(openSystemSocket)),
      keyUpdateLimits_(options.keyUpdateLimits),
      state_(State{.newcomers = UnprovenConnectionTable(options.unproven)}) {}

// Takes everything out under the lock and ends it outside. The posted close owns the platform, so
// it still works once this object is gone.
TCPConnectionListener::~TCPConnectionListener() {
    auto [platform, restart, newcomers] = state_.withLock([](State& state) {
        return std::tuple(std::exchange(state.listener, nullptr), std::move(state.restart), state.newcomers.takeAll());
    });
    restart.cancel();
    tearDown(platform);
    for (auto& newcomer : newcomers) {
        settleSilently(newcomer);
    }
    events_.close();
}

// Waits for the one answer that launch, or a later step of the same launch, pushes. The answer may
// come before the wait begins; the buffer of one keeps it until then. Whoever answers first takes
// the pending start out of the state, so no second answer follows.
asio::awaitable<ListeningPort> TCPConnectionListener::start(ListeningPortChoice choice) {
    AsyncQueue<StartResult> completion(StreamBuffering::bufferingOldest(1));
    launch(choice, completion.feeder());
    auto result = co_await completion.next(asio::use_awaitable);
    // A queue that gives no value counts as a failed start.
    if (!result) {
        throw ListenerFailure::failed();
    }
    if (auto* failure = std::get_if<ListenerFailure>(&*result)) {
        throw *failure;
    }
    co_return std::get<ListeningPort>(*result);
}

// The admission is built before the lock is taken and put in place as a whole, so code that holds
// the lock meets either the old settings or the new ones.
void TCPConnectionListener::setSecurity(const ListenerSecurity& security) {
    SealedAdmission admission(security, *log_, keyUpdateLimits_);
    state_.withLock([&](State& state) { state.admission = std::move(admission); });
}

// Replaces the current listener, if there is one, by a new one. Raising the generation, taking the
// old parts out and recording the choice happen in one locked step, so callbacks of the old
// listener are stale from then on. A start that was still waiting is told that it failed, since
// the new launch takes its place.
void TCPConnectionListener::launch(ListeningPortChoice choice, std::optional<PendingStart> completion) {
    struct Taken {
        std::int64_t generation;
        std::shared_ptr<Platform> old;
        Task<void> restart;
        std::optional<PendingStart> oldStart;
        std::optional<ListeningPort> reuse;
    };
    Taken taken = state_.withLock([&](State& state) {
        state.generation += 1;
        Taken result{state.generation, std::exchange(state.listener, nullptr), std::move(state.restart),
                     std::exchange(state.pendingStart, std::move(completion)), std::nullopt};
        state.choice = choice;
        // An automatic choice asks for the port it was given before, so the port stays the same
        // across restarts. If 50123 was assigned, the next automatic launch tries 50123 again, and
        // isRebinding lets failed turn to another port should that one be taken.
        if (choice.isAutomatic()) {
            result.reuse = state.assignedPort;
        }
        state.isRebinding = result.reuse.has_value();
        return result;
    });
    taken.restart.cancel();
    tearDown(taken.old);
    if (taken.oldStart) {
        taken.oldStart->push(ListenerFailure::failed());
    }

    // Port 0 makes the system pick a free port. It stays 0 for an automatic choice that has no
    // earlier port.
    std::uint16_t port = 0;
    if (choice.fixedPort()) {
        port = static_cast<std::uint16_t>(choice.fixedPort()->number());
    } else if (taken.reuse) {
        port = static_cast<std::uint16_t>(taken.reuse->number());
    }
    auto platform = std::make_shared<Platform>(queue_);
    std::error_code error = listenOn(*platform, port);
    if (error) {
        std::error_code ignored;
        platform->acceptor.close(ignored);
        // Posted instead of called: failed may call launch again, and going through queue_ keeps
        // the two from nesting. The weak reference lets the listener go away in the meantime.
        asio::post(queue_, [weak = weak_from_this(), generation = taken.generation, error] {
            if (auto self = weak.lock()) {
                self->failed(generation, error);
            }
        });
        return;
    }
    const bool stored = state_.withLock([&](State& state) {
        // The socket was opened without the lock, so another launch or a stop may have come first.
        // This socket is then closed and must not replace the newer state.
        if (state.generation != taken.generation) {
            return false;
        }
        state.listener = platform;
        return true;
    });
    if (!stored) {
        tearDown(platform);
        return;
    }
    // The port is read back from the socket, because after a bind to port 0 only the system knows
    // it. If that fails, boundPort stays empty and becameReady treats the listener as failed.
    std::optional<std::uint16_t> boundPort;
    const auto local = platform->acceptor.local_endpoint(error);
    if (!error) {
        boundPort = local.port();
    }
    asio::post(queue_, [weak = weak_from_this(), generation = taken.generation, boundPort, platform] {
        if (auto self = weak.lock()) {
            // The port is reported before the first accept is set up. Should becameReady fail the
            // listener, the close it posts to queue_ runs after this handler and aborts that
            // accept.
            self->becameReady(generation, boundPort);
            self->acceptLoop(platform, generation);
        }
    });
}

std::error_code TCPConnectionListener::listenOn(Platform& platform, std::uint16_t port) {
    const bool bothFamilies = bindAddress_.is_v6() && bindAddress_.is_unspecified();
    if (!bothFamilies || !ipv4Alone_.load()) {
        bool refusesIPv4 = false;
        const std::error_code error = listenOn(platform, asio::ip::tcp::endpoint(bindAddress_, port), refusesIPv4);
        // A specific address returns its result as it is. For the wildcard, success and errors
        // unrelated to missing IPv6 end here too: a port in use must reach the caller, not be
        // hidden by a second attempt on IPv4.
        if (!bothFamilies || (!refusesIPv4 && (!error || !saysIPv6IsMissing(error)))) {
            return error;
        }
        std::error_code ignored;
        // The acceptor may still hold the IPv6 socket, and asio refuses to assign another to an
        // open acceptor.
        platform.acceptor.close(ignored);
        // The exchange lets only the first fallback log the warning, even if two launches get here
        // together.
        if (!ipv4Alone_.exchange(true)) {
            log_->warning(LogCategory::transport,
                          refusesIPv4 ? fmt::format("IPv6 connections cannot take IPv4 as well on this machine ({}); "
                                                    "listening on IPv4 alone",
                                                    ListenerSystemAnswers::describe(error))
                                      : fmt::format("IPv6 is not available on this machine ({}); listening on "
                                                    "IPv4 alone",
                                                    ListenerSystemAnswers::describe(error)));
        }
    }
    bool unused = false;
    return listenOn(platform, asio::ip::tcp::endpoint(asio::ip::address_v4::any(), port), unused);
}

// Prepares one socket up to listening and stops at the first error. After an error the acceptor
// may still be open, and the callers close it. refusesIPv4 is set only if the system rejects the
// option for both families, which tells that case from an ordinary failure.
std::error_code TCPConnectionListener::listenOn(Platform& platform, const asio::ip::tcp::endpoint& endpoint,
                                                bool& refusesIPv4) const {
    const auto protocol = endpoint.protocol();
    // SOCK_CLOEXEC is set as the socket is made, so a program started from another thread at that
    // moment cannot inherit it.
    const auto opened = openSocket_(protocol.family(), protocol.type() | SOCK_CLOEXEC, protocol.protocol());
    if (!opened) {
        return opened.error();
    }
    std::error_code error;
    platform.acceptor.assign(protocol, *opened, error);
    // The acceptor owns the descriptor only after a successful assign; until then it has to be
    // closed by hand.
    if (error) {
        ::close(*opened);
        return error;
    }
    // This must come before the bind, because Linux does not let the option change on a bound
    // socket.
    if (endpoint.address().is_v6() && endpoint.address().is_unspecified()) {
        // Both families on one socket: a system that will not have it keeps IPv4 computers out.
        platform.acceptor.set_option(asio::ip::v6_only(false), error);
        if (error) {
            refusesIPv4 = true;
            return error;
        }
    }
    // Also needed before the bind: it allows a port to be bound again while old connections on it
    // are still in TIME_WAIT.
    platform.acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) {
        platform.acceptor.bind(endpoint, error);
    }
    if (!error) {
        platform.acceptor.listen(asio::socket_base::max_listen_connections, error);
    }
    if (!error) {
        // The accept loop takes what is queued until the system has no more, never waiting.
        platform.acceptor.non_blocking(true, error);
    }
    return error;
}

void TCPConnectionListener::acceptLoop(std::shared_ptr<Platform> platform, std::int64_t generation) {
    // The first connection of a turn comes through the acceptor, which waits for the system to
    // have one; the others queued behind it are taken in the same turn, as bare descriptors.
    platform->acceptor.async_accept(executor_, [weak = weak_from_this(), platform, generation](
                                                                      std::error_code error, asio::ip::tcp::socket socket) {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        // A closed acceptor ends the loop quietly. Closing aborts a waiting accept, while an
        // accept begun after the close reports another error, which the is_open check catches.
        if (error == asio::error::operation_aborted || !platform->acceptor.is_open()) {
            return;
        }
        if (error) {
            // Running out of descriptors and the like: the listener fails and starts again.
            self->failed(generation, error);
            return;
        }
        // The limit on a turn gives other work on queue_, such as a close, its chance while many
        // connections are waiting.
        std::vector<Accepted> turn;
        turn.reserve(acceptsPerTurn);
        std::error_code unknown;
        const auto protocol = platform->acceptor.local_endpoint(unknown).protocol();
        const auto remote = socket.remote_endpoint(unknown);
        // Each asio call sets unknown anew, so here it tells only about remote_endpoint. A peer
        // that has already gone has no address; its connection is still taken, without one.
        const auto first = unknown ? std::nullopt : std::optional(remote);
        // Release takes the descriptor away from the asio socket, which would otherwise close it
        // at the end of this handler.
        const int firstDescriptor = socket.release(unknown);
        if (firstDescriptor >= 0) {
            turn.push_back(acceptedOf(firstDescriptor, protocol, first));
        }
        const int listening = platform->acceptor.native_handle();
        while (turn.size() < acceptsPerTurn) {
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            const int descriptor =
                ::accept4(listening, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (descriptor < 0) {
                // A connection that failed while it waited is skipped; anything else (nothing more
                // queued, no descriptor left) ends the turn, and the acceptor meets it next.
                const int failure = errno;
                // Linux hands network errors of the waiting connection to accept, so these codes
                // concern that one connection and not the listening socket. EINTR only means that
                // a signal interrupted the call.
                if (failure == EINTR || failure == ECONNABORTED || failure == EPROTO || failure == ENETDOWN ||
                    failure == ENONET || failure == EHOSTDOWN || failure == EHOSTUNREACH || failure == ENETUNREACH ||
                    failure == ENOPROTOOPT || failure == EOPNOTSUPP) {
                    continue;
                }
                break;
            }
            std::optional<asio::ip::tcp::endpoint> endpoint;
            // accept4 gives the full length of the address even when it was cut to fit, so a
            // length beyond the buffer means an incomplete address. The connection is then kept
            // without an endpoint, as it is for other address families.
            if ((peer.ss_family == AF_INET || peer.ss_family == AF_INET6) && length <= sizeof(sockaddr_storage)) {
                endpoint.emplace();
                // Checked first because the copy must fit and resize throws beyond the capacity.
                // An IPv4 address takes 16 bytes and an IPv6 address 28.
                if (length <= endpoint->capacity()) {
                    std::memcpy(endpoint->data(), &peer, length);
                    endpoint->resize(length);
                } else {
                    endpoint.reset();
                }
            }
            turn.push_back(acceptedOf(descriptor, protocol, endpoint));
        }
        self->admit(turn, generation);
        // This only sets up the next wait and returns, so turns do not nest.
        self->acceptLoop(platform, generation);
    });
}

void TCPConnectionListener::becameReady(std::int64_t generation, std::optional<std::uint16_t> port) {
    const bool current = state_.withLock([&](const State& state) { return state.generation == generation; });
    if (!current) {
        return;
    }
    // A missing number, or one that ListeningPort does not accept, turns readiness into a failure
    // without a system error.
    const auto listening = port ? ListeningPort::fromNumber(*port) : std::nullopt;
    if (!listening) {
        log_->warning(LogCategory::transport, fmt::format("The listener became ready on port {}, which it cannot advertise",
                                                          port ? std::to_string(*port) : std::string("none")));
        failed(generation, std::nullopt);
        return;
    }
    enum class Report { started, resumed, stale };
    std::optional<PendingStart> pending;
    const Report report = state_.withLock([&](State& state) {
        // Checked again, as a launch or a stop may have come in since the lock was released above.
        if (state.generation != generation) {
            return Report::stale;
        }
        // checkHealth compares this with the generation to tell a listener that became ready from
        // one that was merely stored.
        state.readyGeneration = generation;
        state.isInterrupted = false;
        state.isRebinding = false;
        // A fixed port is not remembered. If 50123 was assigned and 7000 is then fixed, a return
        // to automatic asks for 50123 again.
        if (!state.choice || state.choice->isAutomatic()) {
            state.assignedPort = listening;
        }
        // A waiting start gets the port as its answer. Without one, the listener came back by
        // itself, and the event stream is told instead.
        if (state.pendingStart) {
            pending = std::exchange(state.pendingStart, std::nullopt);
            return Report::started;
        }
        return Report::resumed;
    });
    if (report != Report::stale) {
        endStartFailures();
    }
    switch (report) {
        case Report::started:
            log_->info(LogCategory::transport, fmt::format("Listening on port {}", listening->number()));
            pending->push(*listening);
            break;
        case Report::resumed:
            log_->info(LogCategory::transport, fmt::format("Listening again on port {}", listening->number()));
            events_.push(ListenerEvent{ListenerEvent::Listening{*listening}});
            break;
        case Report::stale: break;
    }
}

// Chooses the next step under the lock and carries it out afterwards. A taken port from an earlier
// launch leads to a new port, a failure without a waiting start to a restart, and any other
// failure ends the start. The error may be empty, as it is when becameReady got no usable port.
void TCPConnectionListener::failed(std::int64_t generation, std::optional<std::error_code> error) {
    enum class Next { failStart, interrupt, takeNewPort, stale };
    struct Decision {
        Next next = Next::stale;
        std::shared_ptr<Platform> platform;
        std::optional<PendingStart> pending;
        ListeningPortChoice choice;
        bool isNew = false;
    };
    Decision decision = state_.withLock([&](State& state) {
        Decision d;
        if (state.generation != generation || !state.choice) {
            return d;
        }
        d.platform = std::exchange(state.listener, nullptr);
        d.choice = *state.choice;
        // Tested first, so that a waiting start survives the change of port. With assignedPort
        // cleared, the next launch binds port 0 and leaves isRebinding false, so it cannot end up
        // in this branch again.
        if (state.isRebinding && isAddressInUse(error)) {
            state.assignedPort.reset();
            d.pending = std::exchange(state.pendingStart, std::nullopt);
            d.next = Next::takeNewPort;
        } else if (!state.pendingStart) {
            // The flag stays set until the listener is ready or stopped, so a series of failed
            // restarts is logged and announced once.
            d.isNew = !state.isInterrupted;
            state.isInterrupted = true;
            d.next = Next::interrupt;
        } else {
            d.pending = std::exchange(state.pendingStart, std::nullopt);
            // Without a choice neither checkHealth nor a late failure brings the listener back;
            // that takes another start.
            state.choice.reset();
            d.next = Next::failStart;
        }
        return d;
    });
    tearDown(decision.platform);
    switch (decision.next) {
        case Next::failStart: {
            const auto failure = ListenerSystemAnswers::failure(error, decision.choice);
            sayStartFailed(fmt::format("Could not listen: {} ({})", failure.description(),
                                       ListenerSystemAnswers::describe(error)));
            decision.pending->push(failure);
            break;
        }
        case Next::interrupt:
            if (decision.isNew) {
                const auto failure = ListenerSystemAnswers::failure(error, decision.choice);
                log_->warning(LogCategory::transport,
                              fmt::format("The listener failed: {} ({}); it starts again in {}", failure.description(),
                                          ListenerSystemAnswers::describe(error), restartDelay.description()));
                events_.push(ListenerEvent{ListenerEvent::Interrupted{failure}});
            }
            // Done for repeated failures as well, which are not logged, so the attempts go on.
            scheduleRestart(generation);
            break;
        case Next::takeNewPort:
            log_->warning(LogCategory::transport, "The port this display listened on is taken; listening on a new one");
            // The waiting start moves on to the new launch, so its caller receives the new port
            // and not an error.
            launch(decision.choice, std::move(decision.pending));
            break;
        case Next::stale: break;
    }
}

// Logs a failure once and counts the same line until it changes or failureReminder has passed. If
// one line comes five times within that time, the first is logged and four are counted; a
// different sixth line is then preceded by "Could not listen 4 more times for the same reason".
void TCPConnectionListener::sayStartFailed(const std::string& line) {
    const MonotonicInstant now = clock_->now();
    std::int64_t ended = 0;
    const bool says = state_.withLock([&](State& state) {
        auto& run = state.startFailures;
        if (run && run->line == line && now - run->saidAt < failureReminder) {
            run->repeats += 1;
            return false;
        }
        ended = run ? run->repeats : 0;
        // The same line starts a new run too once the reminder is due, so saidAt is the time of
        // the last line that was logged.
        run = FailureRun{line, now, 0};
        return true;
    });
    if (ended > 0) {
        log_->warning(LogCategory::transport, repeatsLine(ended));
    }
    if (says) {
        log_->warning(LogCategory::transport, line);
    }
}

void TCPConnectionListener::endStartFailures() {
    // Emptied in the same step as it is read, so the repeats of a run are logged at most once.
    const auto run = state_.withLock([](State& state) { return std::exchange(state.startFailures, std::nullopt); });
    if (run && run->repeats > 0) {
        log_->warning(LogCategory::transport, repeatsLine(run->repeats));
    }
}

// Plans a new launch after restartDelay with the choice that holds by then. The task checks the
// generation when it runs, so a launch or a stop in the meantime turns it into nothing.
void TCPConnectionListener::scheduleRestart(std::int64_t generation) {
    std::weak_ptr<TCPConnectionListener> weak = weak_from_this();
    Task<void> task = clock_->task(executor_, restartDelay, [weak, generation]() -> asio::awaitable<void> {
        if (auto self = weak.lock()) {
            const auto choice = self->state_.withLock([&](State& state) -> std::optional<ListeningPortChoice> {
                if (state.generation != generation) {
                    return std::nullopt;
                }
                // The running task gives up its own handle. Otherwise launch would find it in the
                // state and cancel the very task that is calling it.
                state.restart.release();
                return state.choice;
            });
            if (choice) {
                self->launch(*choice, std::nullopt);
            }
        }
        co_return;
    });
    // The new task is stored only if its generation still holds. The swap then leaves the earlier
    // task in its place; if it does not happen, the new task itself comes out. Whichever comes out
    // is cancelled outside the lock.
    Task<void> unused = state_.withLock([&](State& state) {
        if (state.generation == generation && state.choice) {
            std::swap(state.restart, task);
        }
        return std::move(task);
    });
    unused.cancel();
}

// Starts the listener again if it should be listening but is not. It keeps out of the way when no
// port is wanted, a restart is already planned or a start is waiting for its answer.
asio::awaitable<void> TCPConnectionListener::checkHealth() {
    const auto relaunch = state_.withLock([](State& state) -> std::optional<ListeningPortChoice> {
        // Comes before the early return, so it happens at each check, even if nothing is launched.
        state.backOff.forgetAll();
        if (!state.choice || state.restart || state.pendingStart) {
            return std::nullopt;
        }
        // A stored listener is not enough: its acceptor must be open and becameReady must have run
        // for this very generation.
        const bool ready = state.listener && state.listener->acceptor.is_open() && state.readyGeneration == state.generation;
        return ready ? std::nullopt : state.choice;
    });
    if (relaunch) {
        log_->info(LogCategory::transport, "The listener was not ready; starting it again");
        launch(*relaunch, std::nullopt);
    }
    co_return;
}

// Clearing the choice and raising the generation together make queued reports and restarts stale.
// The assigned port is kept, so a later automatic start asks for it again. The socket's close is
// only posted, so it may still be ahead when this returns.
asio::awaitable<void> TCPConnectionListener::stop() {
    auto [platform, restart, newcomers, pending] = state_.withLock([](State& state) {
        state.choice.reset();
        state.generation += 1;
        state.isInterrupted = false;
        return std::tuple(std::exchange(state.listener, nullptr), std::move(state.restart), state.newcomers.takeAll(),
                          std::exchange(state.pendingStart, std::nullopt));
    });
    restart.cancel();
    tearDown(platform);
    for (auto& newcomer : newcomers) {
        settleSilently(newcomer);
    }
    // Stale callbacks no longer answer this start, so it would wait on without this push.
    if (pending) {
        pending->push(ListenerFailure::failed());
    }
    endStartFailures();
    co_return;
}

// The close goes through the acceptor's own queue, because an asio acceptor must not be used from
// two threads at once. Null means there was no listener, and nothing is posted.
void TCPConnectionListener::tearDown(const std::shared_ptr<Platform>& platform) {
    if (!platform) {
        return;
    }
    asio::post(platform->acceptor.get_executor(), [platform] {
        std::error_code ignored;
        platform->acceptor.close(ignored);
    });
}

// A count of the moment, which may change as soon as the lock is released.
std::size_t TCPConnectionListener::unprovenCount() const {
    return state_.withLock([](const State& state) { return state.newcomers.count(); });
}

} // namespace ov
