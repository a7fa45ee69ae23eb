/*
 * Reads a connection that is expected to stay silent, mainly to learn when it ends. Each chunk
 * goes through the byte source into a message reader, whose events are dropped except for a log
 * line about unknown kinds. The end can be reported from the channel's state handler, from the
 * receive loop or from a chunk that cannot be read, and all three call the same stored callback.
 */
#include "transport/channel/EndWatch.h"

#include "transport/channel/TransportLimits.h"
#include "transport/sealing/SealedChannel.h"

namespace ov {

// Complete in this source file alone, which leaves make as the way to create a watch and ensures
// the shared owner that weak_from_this relies on.
struct EndWatch::Private {};

std::shared_ptr<EndWatch> EndWatch::make(std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                                         std::shared_ptr<SealedChannel> sealing, std::string name,
                                         std::shared_ptr<LogSink> log) {
    return std::make_shared<EndWatch>(Private{}, std::move(channel), std::move(reader), std::move(sealing),
                                      std::move(name), std::move(log));
}

EndWatch::EndWatch(Private, std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                   std::shared_ptr<SealedChannel> sealing, std::string name, std::shared_ptr<LogSink> log)
    : loop_(std::move(channel), SealedChannel::byteSource(std::move(sealing)),
            static_cast<std::size_t>(TransportLimits::senderReadLength)),
      name_(std::move(name)),
      log_(std::move(log)),
      state_(State{std::move(reader), OncePerKeyLogLimiter<std::uint16_t>(16)}) {}

void EndWatch::start(Ended ended) {
    // Stored before the handlers are routed and the first receive is asked for, since both may
    // call it.
    ended_ = std::move(ended);
    std::weak_ptr<EndWatch> weak = weak_from_this();
    ChannelHandlers handlers;
    handlers.state =
        loop_.stateHandler(weak, [](EndWatch& self, const ConnectionClosureCause& cause) { self.ended_(cause); });
    loop_.channel()->route(std::move(handlers));
    receive();
}

void EndWatch::receive() {
    loop_.receive<&EndWatch::step>(weak_from_this());
}

void EndWatch::step(ChannelReceived<ReceivedBytes> received) {
    const bool goesOn = loop_.handle(
        received,
        [this](const ReceivedBytes& content) {
            if (auto error = readUnexpected(content)) {
                ended_(ConnectionClosureCause::protocolViolation(std::move(*error)));
                // Returning false stops the loop, so no further receive follows a violation.
                return false;
            }
            return true;
        },
        ended_);
    if (goesOn) {
        receive();
    }
}

std::optional<wire::WireError> EndWatch::readUnexpected(const ReceivedBytes& content) {
    // Taken out so that the lock is free while reading; the callback below locks the state again
    // for its limiter.
    auto reader = state_.withLock([](State& state) { return std::exchange(state.reader, std::nullopt); });
    if (!reader) {
        return std::nullopt;
    }
    auto fault = loop_.source().feed(content, [&](std::span<const std::uint8_t> bytes) {
        reader->read(bytes, [&](const wire::MessageEvent& event) {
            const auto* skipped = std::get_if<wire::MessageEvent::Skipped>(&event.value);
            if (skipped == nullptr) {
                return;
            }
            const auto decision =
                state_.withLock([&](State& state) { return state.unknownKinds.decide(skipped->kind); });
            // Other decisions log nothing here, so the lines simply stop once the limiter's 16
            // kinds are used up.
            if (decision == OncePerKeyLogDecision::report) {
                log_->info(LogCategory::transport, "The " + name_ + " connection skipped a message of unknown kind " +
                                                       std::to_string(skipped->kind));
            }
        });
    });
    state_.withLock([&](State& state) { state.reader = std::move(reader); });
    if (!fault) {
        return std::nullopt;
    }
    // The text is present for exceptions that are neither wire nor sealing failures. It goes to
    // the log, while the caller gets the plain wire error.
    if (fault->unexpected) {
        log_->error(LogCategory::transport,
                    "The " + name_ + " connection stopped reading on an unexpected failure: " + *fault->unexpected);
    }
    return std::move(fault->error);
}

} // namespace ov
