/*
 * Reads a connection that carries sound packets, plain or sealed, and hands each packet to the
 * attached output. `attach` starts the first receive; after that `process` passes a chunk to
 * `consume` and posts the next receive, so one chunk is dealt with before more is asked for.
 * `consume` takes the message reader out of the locked state for the length of a chunk, which lets
 * the output be called without the lock. A channel failure, a fault in the bytes, a refusal or a
 * plain `close` all end in the same closing method, where the first cause wins and is announced to
 * the output.
 */
#include "transport/media/ChannelSoundReceiver.h"

#include "transport/channel/OutputAttachment.h"
#include "transport/sealing/SealedChannel.h"

#include <asio/post.hpp>

namespace ov {

// Completed only here, which keeps construction to `make`; the weak pointers handed to the loop
// need an object that a shared pointer owns.
struct ChannelSoundReceiver::Private {};

namespace {
// The name appears in log lines only, and a channel of another kind than microphone is called
// "sound".
std::string connectionName(const wire::MessageReader& reader) {
    return reader.channel() == wire::ChannelKind::microphone() ? "microphone" : "sound";
}
} // namespace

std::shared_ptr<ChannelSoundReceiver> ChannelSoundReceiver::make(std::shared_ptr<ByteChannel> channel,
                                                                 wire::MessageReader reader,
                                                                 std::shared_ptr<SealedChannel> sealing,
                                                                 std::int64_t readLength, std::shared_ptr<LogSink> log) {
    auto receiver = std::make_shared<ChannelSoundReceiver>(Private{}, std::move(channel), std::move(reader),
                                                           std::move(sealing), readLength, std::move(log));
    // Routing waits until the shared pointer exists: inside the constructor `weak_from_this` would
    // still be empty.
    receiver->route();
    return receiver;
}

// Members are initialised in declaration order, so `interface_` has to be declared ahead of
// `loop_`, which moves the channel away, and `name_` ahead of `state_`, which takes the reader.
ChannelSoundReceiver::ChannelSoundReceiver(Private, std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                                           std::shared_ptr<SealedChannel> sealing, std::int64_t readLength,
                                           std::shared_ptr<LogSink> log)
    : interface_(channel->interface()),
      loop_(std::move(channel), SealedChannel::byteSource(std::move(sealing)), static_cast<std::size_t>(readLength)),
      name_(connectionName(reader)),
      log_(std::move(log)),
      state_(State{nullptr, std::move(reader)}) {}

void ChannelSoundReceiver::route() {
    ChannelHandlers handlers;
    handlers.state = loop_.stateHandler(weak_from_this(),
                                        [](ChannelSoundReceiver& self, const ConnectionClosureCause& cause) { self.close(cause); });
    loop_.channel()->route(std::move(handlers));
}

void ChannelSoundReceiver::attach(std::shared_ptr<SoundReceiverOutput> output) {
    std::optional<ConnectionClosureCause> cause;
    // The step is decided under the lock and carried out after it. Nothing is received until an
    // output is attached, and `cause` is read only for the announcing step, which relies on
    // `attachOutput` having filled it.
    const AttachStep next = state_.withLock([&](State& state) { return attachOutput(state, output, cause); });
    if (next == AttachStep::startReceiving) {
        receive();
    } else if (next == AttachStep::announceClosure && output) {
        asio::post(loop_.channel()->queue(), [self = shared_from_this(), output = std::move(output), cause = std::move(*cause)] {
            output->soundReceiverDidClose(*self, cause);
        });
    }
}

bool ChannelSoundReceiver::isClosed() const {
    return state_.withLock([](const State& state) { return state.closure.has_value(); });
}

void ChannelSoundReceiver::receive() {
    loop_.receive<&ChannelSoundReceiver::process>(weak_from_this());
}

void ChannelSoundReceiver::process(ChannelReceived<ReceivedBytes> received) {
    // The packets are handed on in place, so the storage goes back to the channel once they were.
    const bool goesOn = loop_.handle(
        received, [this](const ReceivedBytes& chunk) { return consume(chunk); },
        [this](const ConnectionClosureCause& cause) { close(cause); });
    // The receiver is asked again because it may have closed, for example from within the output's
    // own callback, while the chunk was being handled.
    if (!goesOn || isClosed()) {
        return;
    }
    // Posted rather than called, so `process` can return and let go of `received` instead of
    // nesting receives. The weak pointer lets a receiver that nobody holds any more end here.
    asio::post(loop_.channel()->queue(), [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->receive();
        }
    });
}

bool ChannelSoundReceiver::consume(const ReceivedBytes& chunk) {
    std::optional<wire::MessageReader> reader;
    std::shared_ptr<SoundReceiverOutput> output;
    state_.withLock([&](State& state) {
        // With the reader out of the state the chunk is read without the lock, so the output may
        // call `close` or `isClosed` from its callback. The output is fetched once per chunk: one
        // attached midway gets packets from the next chunk on.
        reader = std::exchange(state.reader, std::nullopt);
        output = state.output;
    });
    if (!reader) {
        return false;
    }
    // Set once the receiver has closed while a chunk is read: the reader stops and hands on nothing more.
    bool stopped = false;
    auto handle = [&](const wire::MessageEvent& event) {
        if (stopped) {
            return;
        }
        if (const auto* sound = std::get_if<wire::MessageEvent::Sound>(&event.value)) {
            if (output) {
                output->soundReceiverDidReceive(*this, *sound->packet);
            }
        } else if (const auto* skipped = std::get_if<wire::MessageEvent::Skipped>(&event.value)) {
            // The limiter belongs to the state and is asked under the lock; the line itself is
            // written after the lock is released.
            const auto decision = state_.withLock([&](State& state) { return state.unknownKinds.decide(skipped->kind); });
            if (decision == OncePerKeyLogDecision::report) {
                log_->info(LogCategory::transport, "The " + name_ + " connection skipped a message of unknown kind " +
                                                       std::to_string(skipped->kind));
            }
        }
        // Checked after each event, since one chunk can hold several. If the output closes the
        // receiver on the second of three packets, the third is not handed on.
        if (isClosed()) {
            stopped = true;
            reader->stop();
        }
    };
    auto fault = loop_.source().feed(chunk, [&](std::span<const std::uint8_t> plaintext) {
        // `feed` may deliver a chunk in several pieces; once stopped, the later ones are passed
        // over.
        if (!stopped) {
            reader->read(plaintext, handle);
        }
    });
    // The reader goes back on the fault path too, before `close` runs; while it is missing,
    // another `consume` would return false.
    state_.withLock([&](State& state) { state.reader = std::move(reader); });
    if (fault) {
        if (fault->unexpected) {
            log_->error(LogCategory::transport,
                        "The " + name_ + " connection stopped reading on an unexpected failure: " + *fault->unexpected);
        }
        close(ConnectionClosureCause::protocolViolation(std::move(fault->error)));
        return false;
    }
    return !isClosed();
}

void ChannelSoundReceiver::close() {
    close(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded));
}

// The reason goes into the log only: for `why` of "no device" the line ends "this display does not
// play it (no device)", while the output is given the same cause as for a plain `close`.
void ChannelSoundReceiver::refuse(const std::string& why) {
    close(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded),
          "this display does not play it (" + why + ")");
}

void ChannelSoundReceiver::close(const ConnectionClosureCause& cause) { close(cause, std::nullopt); }

void ChannelSoundReceiver::close(const ConnectionClosureCause& cause, const std::optional<std::string>& said) {
    // Only the call that records the closure goes on, so the cancel, the log line and the
    // announcement happen once however many causes arrive.
    const bool first = state_.withLock([&](State& state) { return recordClosure(state, cause); });
    if (!first) {
        return;
    }
    loop_.channel()->cancel();
    log_->info(LogCategory::transport, "The " + name_ + " connection closed: " + said.value_or(cause.description()));
    // Posted with a strong pointer, so the receiver lives until the output has been told. The
    // output is read when the handler runs, which includes one attached after the closure was
    // recorded.
    asio::post(loop_.channel()->queue(), [self = shared_from_this(), cause] {
        const auto output = self->state_.withLock([](State& state) {
            state.isClosureAnnounced = true;
            return state.output;
        });
        if (output) {
            output->soundReceiverDidClose(*self, cause);
        }
    });
}

} // namespace ov
