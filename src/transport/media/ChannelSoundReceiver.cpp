#include "transport/media/ChannelSoundReceiver.h"

#include "transport/channel/ChannelOutcome.h"
#include "transport/sealing/SealedChannel.h"

#include <asio/post.hpp>

namespace ov {

struct ChannelSoundReceiver::Private {};

namespace {
/// Thrown out of the event handler to stop reading a chunk once the receiver has closed.
struct StoppedReading {};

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
    receiver->route();
    return receiver;
}

ChannelSoundReceiver::ChannelSoundReceiver(Private, std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                                           std::shared_ptr<SealedChannel> sealing, std::int64_t readLength,
                                           std::shared_ptr<LogSink> log)
    : interface_(channel->interface()),
      channel_(std::move(channel)),
      source_(SealedChannel::byteSource(std::move(sealing))),
      readLength_(readLength),
      name_(connectionName(reader)),
      log_(std::move(log)),
      state_(State{nullptr, std::move(reader)}) {}

void ChannelSoundReceiver::route() {
    ChannelHandlers handlers;
    handlers.state = [weak = weak_from_this()](const ChannelState& state) {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        std::optional<ChannelFailure> failure;
        if (const auto* waiting = std::get_if<ChannelState::Waiting>(&state.value)) {
            failure = waiting->failure;
        } else if (const auto* failed = std::get_if<ChannelState::Failed>(&state.value)) {
            failure = failed->failure;
        } else {
            return;
        }
        self->close(ChannelOutcome::closureCause(failure, self->channel_->deniesLocalNetwork()));
    };
    channel_->route(std::move(handlers));
}

void ChannelSoundReceiver::attach(std::shared_ptr<SoundReceiverOutput> output) {
    enum class Next { announceClosure, startReceiving, nothing };
    std::optional<ConnectionClosureCause> cause;
    const Next next = state_.withLock([&](State& state) {
        state.output = output;
        if (state.closure) {
            if (state.isClosureAnnounced) {
                cause = state.closure;
                return Next::announceClosure;
            }
            // The announcement still to come reads the output when it runs.
            return Next::nothing;
        }
        if (!state.isReceiving) {
            state.isReceiving = true;
            return Next::startReceiving;
        }
        return Next::nothing;
    });
    if (next == Next::startReceiving) {
        receive();
    } else if (next == Next::announceClosure && output) {
        asio::post(channel_->queue(), [self = shared_from_this(), output, cause = *cause] {
            output->soundReceiverDidClose(*self, cause);
        });
    }
}

bool ChannelSoundReceiver::isClosed() const {
    return state_.withLock([](const State& state) { return state.closure.has_value(); });
}

void ChannelSoundReceiver::receive() {
    channel_->receiveUpTo(static_cast<std::size_t>(readLength_),
                          [weak = weak_from_this()](ChannelReceived<ChannelBytes> received) {
                              if (auto self = weak.lock()) {
                                  self->process(std::move(received));
                              }
                          });
}

void ChannelSoundReceiver::process(ChannelReceived<ChannelBytes> received) {
    // Packets that arrived with the end are delivered before the end is acted on.
    if (received.content && !received.content->empty()) {
        const bool goesOn = consume(*received.content);
        // The packets were handed on in place; the next receive can fill the same storage.
        channel_->recycle(std::move(*received.content));
        if (!goesOn) {
            return;
        }
    }
    if (received.isFinal) {
        if (!received.failure) {
            if (auto error = source_->failureAtEnd()) {
                close(ConnectionClosureCause::protocolViolation(std::move(*error)));
                return;
            }
        }
        close(ChannelOutcome::closureCause(received.failure, channel_->deniesLocalNetwork()));
        return;
    }
    if (isClosed()) {
        return;
    }
    asio::post(channel_->queue(), [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->receive();
        }
    });
}

bool ChannelSoundReceiver::consume(const ChannelBytes& chunk) {
    std::optional<wire::MessageReader> reader;
    std::shared_ptr<SoundReceiverOutput> output;
    state_.withLock([&](State& state) {
        reader = std::exchange(state.reader, std::nullopt);
        output = state.output;
    });
    if (!reader) {
        return false;
    }
    auto handle = [&](const wire::MessageEvent& event) {
        if (const auto* sound = std::get_if<wire::MessageEvent::Sound>(&event.value)) {
            if (output) {
                output->soundReceiverDidReceive(*this, *sound->packet);
            }
        } else if (const auto* skipped = std::get_if<wire::MessageEvent::Skipped>(&event.value)) {
            const auto decision = state_.withLock([&](State& state) { return state.unknownKinds.decide(skipped->kind); });
            if (decision == OncePerKeyLogDecision::report) {
                log_->info(LogCategory::transport, "The " + name_ + " connection skipped a message of unknown kind " +
                                                       std::to_string(skipped->kind));
            }
        }
        if (isClosed()) {
            throw StoppedReading{};
        }
    };
    auto error = source_->feed(chunk, std::nullopt, [&](std::span<const std::uint8_t> plaintext) {
        reader->read(plaintext, handle);
    });
    state_.withLock([&](State& state) { state.reader = std::move(reader); });
    if (error) {
        close(ConnectionClosureCause::protocolViolation(std::move(*error)));
        return false;
    }
    return !isClosed();
}

void ChannelSoundReceiver::close() {
    close(ConnectionClosureCause::closedByThisMac(ConnectionCloseReason::sessionEnded));
}

void ChannelSoundReceiver::close(const ConnectionClosureCause& cause) {
    const bool first = state_.withLock([&](State& state) {
        if (state.closure) {
            return false;
        }
        state.closure = cause;
        return true;
    });
    if (!first) {
        return;
    }
    channel_->cancel();
    log_->info(LogCategory::transport, "The " + name_ + " connection closed: " + cause.description());
    asio::post(channel_->queue(), [self = shared_from_this(), cause] {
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
