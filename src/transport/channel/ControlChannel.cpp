/*
 * Moves control messages between a byte channel and the session's event queue. Each received chunk
 * passes through the byte source, which opens sealed records, then through the message reader, and
 * comes out as events; the next receive is asked for after the chunk is done, so reads do not
 * overlap. Sending encodes first, then seals if the connection is sealed. The reader, the flags
 * and the log limiters share one lock, which is held for short steps and not while events are
 * pushed or lines are logged. Both directions end in the same close.
 */
#include "transport/channel/ControlChannel.h"

#include "core/logging/ComputerLog.h"
#include "core/logging/LogRepeatKey.h"

#include "transport/sealing/SealedChannel.h"
#include "transport/sealing/SealingFailure.h"

#include <algorithm>
#include <string>

namespace ov {

// Defined in this source file alone, so other code cannot create one and has to go through make.
// That guarantees a shared_ptr owner, which weak_from_this needs.
struct ControlChannel::Private {};

std::shared_ptr<ControlChannel> ControlChannel::make(std::shared_ptr<ByteChannel> channel,
                                                     wire::ControlChannelReader reader,
                                                     std::shared_ptr<SealedChannel> sealing, std::int64_t readLength,
                                                     std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log,
                                                     OnClose onClose) {
    return std::make_shared<ControlChannel>(Private{}, std::move(channel), std::move(reader), std::move(sealing),
                                            readLength, std::move(clock), std::move(log), std::move(onClose));
}

ControlChannel::ControlChannel(Private, std::shared_ptr<ByteChannel> channel, wire::ControlChannelReader reader,
                               std::shared_ptr<SealedChannel> sealing, std::int64_t readLength,
                               std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log, OnClose onClose)
    : sealing_(std::move(sealing)),
      loop_(std::move(channel), SealedChannel::byteSource(sealing_), static_cast<std::size_t>(readLength)),
      clock_(std::move(clock)),
      log_(std::move(log)),
      onClose_(std::move(onClose)),
      state_(State{std::move(reader)}) {
    // The loop is built with the full readLength but starts small; consume raises the length when
    // a message needs more.
    loop_.setReadLength(idleReadLength);
    // Every line of the channel is the computer's doing: limited by its address and the line's kind.
    log_ = ComputerLog::atAddress(std::move(log_), loop_.channel()->peerAddress(), loop_.channel()->peerSource());
}

// The repeat key holds the kind of line and not its text, so lines that differ in a number or
// field name share one key.
void ControlChannel::logRepeatable(std::string_view kind, std::string message) {
    log_->recordRepeatable(LogEntry{LogLevel::info, LogCategory::transport, std::move(message)},
                           LogRepeatKey{std::string(kind), {}});
}

bool ControlChannel::isClosed() const {
    return state_.withLock([](const State& state) { return state.isClosed; });
}

void ControlChannel::start() {
    // The handlers hold a weak pointer because this object owns the channel through its loop; a
    // strong one would form a cycle and keep both alive.
    std::weak_ptr<ControlChannel> weak = weak_from_this();
    ChannelHandlers handlers;
    handlers.state =
        loop_.stateHandler(weak, [](ControlChannel& self, const ConnectionClosureCause& cause) { self.close(cause); });
    handlers.viability = [weak](bool isViable) {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        // Comparing and setting under one lock makes each change count once. The state starts as
        // viable, so a first report of true pushes no event.
        const bool changed = self->state_.withLock([&](State& state) {
            if (state.isClosed || state.isViable == isViable) {
                return false;
            }
            state.isViable = isViable;
            return true;
        });
        if (changed) {
            self->events_.push(PeerConnectionEvent{PeerConnectionEvent::ViabilityChanged{isViable}});
        }
    };
    loop_.channel()->route(std::move(handlers));
    receive();
}

void ControlChannel::receive() {
    loop_.receive<&ControlChannel::process>(weak_from_this());
}

void ControlChannel::process(ChannelReceived<ReceivedBytes> received) {
    const bool goesOn = loop_.handle(
        received, [this](const ReceivedBytes& chunk) { return consume(chunk); },
        [this](const ConnectionClosureCause& cause) { close(cause); });
    // The channel may have been closed while the chunk was processed, so the flag is checked again
    // before more is asked for.
    if (goesOn && !isClosed()) {
        receive();
    }
}

bool ControlChannel::consume(const ReceivedBytes& chunk) {
    // Taken once before reading, so all messages completed by this chunk carry the same arrival
    // time, without the time spent opening and decoding.
    const MonotonicInstant arrival = clock_->now();
    // The reader is taken out of the state so that reading runs without the lock, which deliver
    // and noteFields take themselves.
    auto reader = state_.withLock([](State& state) { return std::exchange(state.reader, std::nullopt); });
    if (!reader) {
        return false; // closed meanwhile
    }
    std::optional<wire::WireError> error;
    try {
        loop_.source().read(chunk, [&](std::span<const std::uint8_t> plaintext) {
            reader->read(plaintext, [&](const wire::ControlChannelEvent& event) { deliver(event, arrival); });
        });
    } catch (const wire::WireError& wireError) {
        error = wireError;
    } catch (const SealingFailure& failure) {
        log_->warning(LogCategory::transport, "A sealed control record failed: " + failure.description());
        // Errors are kept and acted on after the try block, so the reader is back in the state
        // before close runs.
        error = failure.wireError();
    } catch (...) {
        error = wire::WireError::readerStopped();
    }
    if (!error) {
        // Grows only while a large message is under way; the large buffer is let go after it.
        const std::size_t awaited = std::max(loop_.source().awaitedBytes(), reader->awaitedBytes());
        // With nothing awaited the length is 4096 again; with 10000 bytes awaited it is set to
        // 10000.
        loop_.setReadLength(std::max(awaited, idleReadLength));
    }
    state_.withLock([&](State& state) { state.reader = std::move(reader); });
    if (error) {
        close(ConnectionClosureCause::protocolViolation(std::move(*error)));
        return false;
    }
    // Checked once the whole chunk is delivered, so the queue can pass the limit by what one chunk
    // holds. At 4096 waiting events reading goes on, at 4097 the channel closes.
    if (const auto waiting = events_.bufferedCount(); waiting > unreadEventLimit) {
        log_->warning(LogCategory::transport, "The computer sends faster than its messages are taken in: " +
                                                  std::to_string(waiting) + " wait; closing its control connection");
        // This cause takes the orderly branch in close, whereas a wire error above cancels the
        // channel at once.
        close(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::protocolViolation));
        return false;
    }
    return true;
}

void ControlChannel::deliver(const wire::ControlChannelEvent& event, MonotonicInstant arrival) {
    if (const auto* message = std::get_if<wire::ControlChannelEvent::Message>(&event.value)) {
        noteFields(message->message, true);
        noteFields(message->message, false);
        events_.push(PeerConnectionEvent{PeerConnectionEvent::Received{ReceivedControlMessage{message->message, arrival}}});
        return;
    }
    if (const auto* skipped = std::get_if<wire::ControlChannelEvent::Skipped>(&event.value)) {
        const auto decision = state_.withLock([&](State& state) { return state.unknownKinds.decide(skipped->kind); });
        if (decision == OncePerKeyLogDecision::report) {
            logRepeatable("unknown control kind", "Skipped a control message of unknown kind " + std::to_string(skipped->kind));
        } else if (decision == OncePerKeyLogDecision::reportSuppression) {
            log_->info(LogCategory::transport, "Further unknown control message kinds are not logged");
        }
        // Pushed whatever the limiter decided: the limit applies to log lines, not to events.
        events_.push(PeerConnectionEvent{PeerConnectionEvent::SkippedUnknownMessage{skipped->kind, skipped->length}});
    }
}

void ControlChannel::noteFields(const wire::DecodedControlMessage& decoded, bool ignored) {
    const auto& names = ignored ? decoded.ignoredFields : decoded.clampedFields;
    if (names.empty()) {
        return;
    }
    const std::string word = ignored ? "ignored" : "clamped to this build's range";
    const std::string code = std::to_string(wire::rawValue(decoded.message.kind()));
    for (const auto& name : names) {
        // The kind is part of the key, so a field name shared by two kinds is counted for each:
        // "7:width" and "9:width" are two entries.
        const std::string key = code + ":" + name;
        const auto decision = state_.withLock([&](State& state) {
            return (ignored ? state.ignoredFields : state.clampedFields).decide(key);
        });
        if (decision == OncePerKeyLogDecision::report) {
            logRepeatable(ignored ? "ignored field" : "clamped field",
                          "Field " + name + " of control message kind " + code + " was " + word);
        } else if (decision == OncePerKeyLogDecision::reportSuppression) {
            log_->info(LogCategory::transport, "Further control message fields " + word + " are not logged");
        }
    }
}

void ControlChannel::send(const wire::ControlMessage& message) {
    write(message, [](std::optional<ChannelFailure>) {});
}

void ControlChannel::sendFinal(const wire::ControlMessage& message, PeerConnection::Processed processed) {
    write(message, std::move(processed));
}

void ControlChannel::write(const wire::ControlMessage& message, ByteChannel::Processed processed) {
    if (isClosed()) {
        throw ControlSendFailure(ControlSendFailure::Case::connectionClosed);
    }
    std::vector<std::uint8_t> bytes;
    try {
        // Encoding comes before anything reaches the channel, so a message that cannot be encoded
        // writes nothing and leaves the connection open for the next one.
        bytes = message.encoded();
    } catch (const wire::WireError& error) {
        // What the encoder found: a body over its kind's limit, or a value it refused.
        throw ControlSendFailure::encoding(error);
    }
    if (!sealing_) {
        loop_.channel()->send(std::move(bytes), std::move(processed));
        return;
    }
    try {
        sealing_->writeCut(bytes, *loop_.channel(), std::move(processed));
    } catch (const SealingFailure& failure) {
        // Unlike an encoding error, a sealing failure ends the whole connection, and the caller is
        // told that it is closed.
        close(ConnectionClosureCause::protocolViolation(failure.wireError()));
        throw ControlSendFailure(ControlSendFailure::Case::connectionClosed);
    }
}

void ControlChannel::close(const ConnectionClosureCause& cause) {
    // The exchange under the lock lets exactly one caller through, even when a handler, the reader
    // and a sender close at the same moment.
    const bool wasOpen = state_.withLock([](State& state) { return !std::exchange(state.isClosed, true); });
    if (!wasOpen) {
        return;
    }
    if (std::holds_alternative<ConnectionClosureCause::ClosedByThisDisplay>(cause.value)) {
        loop_.channel()->finish(endLimit);
    } else {
        loop_.channel()->cancel();
    }
    log_->info(LogCategory::transport, "Control channel closed: " + cause.description());
    events_.push(PeerConnectionEvent{PeerConnectionEvent::Closed{cause}});
    // The queue is closed after the Closed event is pushed, since that event has to be the last
    // one in it.
    events_.close();
    // Runs last and without the lock, so the callback may call isClosed or close again; a second
    // close returns at once.
    if (onClose_) {
        onClose_(cause);
    }
}

} // namespace ov
