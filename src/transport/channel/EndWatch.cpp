#include "transport/channel/EndWatch.h"

#include "transport/channel/ChannelOutcome.h"
#include "transport/channel/TransportLimits.h"
#include "transport/sealing/SealedChannel.h"

namespace ov {

struct EndWatch::Private {};

std::shared_ptr<EndWatch> EndWatch::make(std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                                         std::shared_ptr<SealedChannel> sealing, std::string name,
                                         std::shared_ptr<LogSink> log) {
    return std::make_shared<EndWatch>(Private{}, std::move(channel), std::move(reader), std::move(sealing),
                                      std::move(name), std::move(log));
}

EndWatch::EndWatch(Private, std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                   std::shared_ptr<SealedChannel> sealing, std::string name, std::shared_ptr<LogSink> log)
    : channel_(std::move(channel)),
      source_(SealedChannel::byteSource(std::move(sealing))),
      name_(std::move(name)),
      log_(std::move(log)),
      state_(State{std::move(reader), OncePerKeyLogLimiter<std::uint16_t>(16)}) {}

void EndWatch::start(Ended ended) {
    ended_ = std::move(ended);
    std::weak_ptr<EndWatch> weak = weak_from_this();
    ChannelHandlers handlers;
    handlers.state = [weak](const ChannelState& state) {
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
        self->ended_(ChannelOutcome::closureCause(failure, self->channel_->deniesLocalNetwork()));
    };
    channel_->route(std::move(handlers));
    receive();
}

void EndWatch::receive() {
    std::weak_ptr<EndWatch> weak = weak_from_this();
    channel_->receiveUpTo(static_cast<std::size_t>(TransportLimits::senderReadLength),
                          [weak](ChannelReceived<ChannelBytes> received) {
                              if (auto self = weak.lock()) {
                                  self->step(std::move(received));
                              }
                          });
}

void EndWatch::step(ChannelReceived<ChannelBytes> received) {
    if (received.content && !received.content->empty()) {
        if (auto error = readUnexpected(*received.content)) {
            ended_(ConnectionClosureCause::protocolViolation(std::move(*error)));
            return;
        }
    }
    if (!received.isFinal) {
        receive();
        return;
    }
    if (!received.failure) {
        if (auto error = source_->failureAtEnd()) {
            ended_(ConnectionClosureCause::protocolViolation(std::move(*error)));
            return;
        }
    }
    ended_(ChannelOutcome::closureCause(received.failure, channel_->deniesLocalNetwork()));
}

std::optional<wire::WireError> EndWatch::readUnexpected(const ChannelBytes& content) {
    auto reader = state_.withLock([](State& state) { return std::exchange(state.reader, std::nullopt); });
    if (!reader) {
        return std::nullopt;
    }
    auto result = source_->feed(content, wire::WireError::readerStopped(), [&](std::span<const std::uint8_t> bytes) {
        reader->read(bytes, [&](const wire::MessageEvent& event) {
            const auto* skipped = std::get_if<wire::MessageEvent::Skipped>(&event.value);
            if (skipped == nullptr) {
                return;
            }
            const auto decision =
                state_.withLock([&](State& state) { return state.unknownKinds.decide(skipped->kind); });
            if (decision == OncePerKeyLogDecision::report) {
                log_->info(LogCategory::transport, "The " + name_ + " connection skipped a message of unknown kind " +
                                                       std::to_string(skipped->kind));
            }
        });
    });
    state_.withLock([&](State& state) { state.reader = std::move(reader); });
    return result;
}

} // namespace ov
