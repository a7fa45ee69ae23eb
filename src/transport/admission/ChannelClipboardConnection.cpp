/*
 * Carries clipboard messages between one byte channel and an attached output. Attaching starts the
 * receive loop: `process` takes a chunk, `consume` runs it through the message reader, `handle`
 * passes the events to the output, and the next receive follows. The reader, the output and the
 * closure record sit behind one lock, which is released before the output is called. All ways of
 * closing meet in `close`, where the first cause wins and is announced later on the channel's
 * queue.
 */
#include "transport/admission/ChannelClipboardConnection.h"

#include "core/logging/LogSink.h"
#include "transport/channel/ChannelOutcome.h"
#include "transport/channel/OutputAttachment.h"
#include "wire/files/ClipboardData.h"
#include "wire/files/ClipboardMessage.h"
#include "wire/text/WireError.h"

#include <asio/post.hpp>

#include <string>
#include <utility>
#include <variant>

namespace ov {

// A constructor argument that lets std::make_shared build the object while steering callers to
// `make`, which also installs the channel's handlers.
struct ChannelClipboardConnection::Private {};

namespace {
/// Thrown out of the event handler to stop reading a chunk once the connection has closed.
struct StoppedClipboardReading {};
} // namespace

std::shared_ptr<ChannelClipboardConnection> ChannelClipboardConnection::make(std::shared_ptr<ByteChannel> channel,
                                                                             wire::MessageReader reader, std::int64_t readLength,
                                                                             std::shared_ptr<LogSink> log) {
    auto connection =
        std::make_shared<ChannelClipboardConnection>(Private{}, std::move(channel), std::move(reader), readLength, std::move(log));
    // Routing needs weak_from_this, which is still empty inside the constructor, so it happens
    // once the shared pointer exists.
    connection->route();
    return connection;
}

// A read length below 1 is raised to 1, since a negative one would turn into a huge size when
// converted to std::size_t. No output is attached yet.
ChannelClipboardConnection::ChannelClipboardConnection(Private, std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                                                       std::int64_t readLength, std::shared_ptr<LogSink> log)
    : loop_(std::move(channel), std::make_unique<PlainByteSource>(), static_cast<std::size_t>(readLength < 1 ? 1 : readLength)),
      log_(std::move(log)),
      state_(State{nullptr, std::move(reader)}) {}

void ChannelClipboardConnection::route() {
    ChannelHandlers handlers;
    handlers.state = loop_.stateHandler(
        weak_from_this(), [](ChannelClipboardConnection& self, const ConnectionClosureCause& cause) { self.close(cause); });
    loop_.channel()->route(std::move(handlers));
}

bool ChannelClipboardConnection::isClosed() const {
    return state_.withLock([](const State& state) { return state.closure.has_value(); });
}

void ChannelClipboardConnection::attach(std::shared_ptr<ClipboardChannelOutput> output) {
    std::optional<ConnectionClosureCause> cause;
    // The step is chosen under the lock and carried out after it is released, because receiving
    // and announcing both lead to code that takes the lock again.
    const AttachStep next = state_.withLock([&](State& state) { return attachOutput(state, output, cause); });
    if (next == AttachStep::startReceiving) {
        receive();
    } else if (next == AttachStep::announceClosure && output) {
        // An output attached after the closure still hears of it, but through the queue, so it is
        // not called back from within its own `attach` call.
        asio::post(queue(), [self = shared_from_this(), output = std::move(output), cause = std::move(*cause)] {
            output->clipboardChannelDidClose(*self, cause);
        });
    }
}

void ChannelClipboardConnection::receive() {
    // The weak reference means a pending receive does not keep the connection alive.
    loop_.receive<&ChannelClipboardConnection::process>(weak_from_this());
}

void ChannelClipboardConnection::process(ChannelReceived<ReceivedBytes> received) {
    // Chunks reach the engine borrowed from the receive's storage, which goes back to the channel
    // once read.
    const bool goesOn = loop_.handle(
        received, [this](const ReceivedBytes& chunk) { return consume(chunk); },
        [this](const ConnectionClosureCause& cause) { close(cause); });
    // The next receive is requested only after this chunk has been consumed, so chunks are handled
    // one at a time and in order.
    if (goesOn && !isClosed()) {
        receive();
    }
}

bool ChannelClipboardConnection::consume(const ReceivedBytes& chunk) {
    std::optional<wire::MessageReader> reader;
    std::shared_ptr<ClipboardChannelOutput> output;
    state_.withLock([&](State& state) {
        // The reader is moved out so that parsing and the output's callbacks run without the lock,
        // which `isClosed` and `close` take themselves.
        reader = std::exchange(state.reader, std::nullopt);
        output = state.output;
    });
    // With no reader to take, the chunk is dropped and reading stops.
    if (!reader) {
        return false;
    }
    std::optional<wire::WireError> fault;
    try {
        loop_.source().read(chunk, [&](std::span<const std::uint8_t> plaintext) {
            reader->read(plaintext, [&](const wire::MessageEvent& event) {
                handle(event, output);
                // The output may close the connection from its callback. If a chunk holds three
                // messages and the first leads to a closure, throwing here keeps the other two
                // from being delivered.
                if (isClosed()) {
                    throw StoppedClipboardReading{};
                }
            });
        });
    } catch (const wire::WireError& error) {
        // Since `handle` runs inside this read, a WireError thrown while decoding a message body
        // ends up here, just like a framing error.
        fault = error;
    } catch (...) {
        // Stopped by a closure meanwhile; a reader failing for any other reason breaks the stream.
        if (!isClosed()) {
            fault = wire::WireError::readerStopped();
        }
    }
    // The reader goes back with whatever part of a message it has gathered; without it the next
    // chunk would find none and reading would end.
    state_.withLock([&](State& state) { state.reader = std::move(reader); });
    if (fault) {
        log_->warning(LogCategory::transport, std::string("Closed the clipboard channel: ") + fault->what());
        // The fault is moved only now, after the log line above has read its text.
        close(ConnectionClosureCause::protocolViolation(std::move(*fault)));
        return false;
    }
    return !isClosed();
}

void ChannelClipboardConnection::handle(const wire::MessageEvent& event, const std::shared_ptr<ClipboardChannelOutput>& output) {
    if (const auto* control = std::get_if<wire::MessageEvent::Control>(&event.value)) {
        // Without an engine to take them, messages are not even parsed.
        if (!output) {
            return;
        }
        // Clipboard data has a reader and a callback of its own; all other kinds are decoded into
        // a ClipboardMessage.
        if (control->kind == wire::MessageKind::clipboardData) {
            output->clipboardChannelDidReceiveData(*this, wire::ClipboardData::read(control->body));
        } else {
            output->clipboardChannelDidReceiveMessage(*this, wire::ClipboardMessage::decode(control->kind, control->body));
        }
        return;
    }
    if (const auto* skipped = std::get_if<wire::MessageEvent::Skipped>(&event.value)) {
        // The decision updates the record of kinds already seen, hence the lock. A kind that
        // arrives three times is logged once, so repeats do not fill the log.
        const auto decision = state_.withLock([&](State& state) { return state.unknownKinds.decide(skipped->kind); });
        if (decision == OncePerKeyLogDecision::report) {
            log_->info(LogCategory::transport,
                       "The clipboard channel skipped a message of unknown kind " + std::to_string(skipped->kind));
        }
    }
}

void ChannelClipboardConnection::closeOnFailure(const std::optional<ChannelFailure>& failure) {
    // No failure means the send went through, and nothing has to be done.
    if (failure) {
        close(ChannelOutcome::closureCause(failure, loop_.channel()->deniesLocalNetwork()));
    }
}

void ChannelClipboardConnection::send(const wire::ClipboardMessage& message) {
    if (isClosed()) {
        return;
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes = message.encoded();
    } catch (const std::exception&) {
        log_->warning(LogCategory::transport, "A clipboard message of kind " + std::to_string(wire::rawValue(message.kind())) +
                                                  " could not be encoded; closing the clipboard channel");
        // The message is not skipped quietly: one that cannot be encoded ends the whole channel,
        // and nothing is sent for it.
        close(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::protocolViolation));
        return;
    }
    loop_.channel()->send(std::move(bytes), [weak = weak_from_this()](std::optional<ChannelFailure> failure) {
        if (auto self = weak.lock()) {
            self->closeOnFailure(failure);
        }
    });
}

void ChannelClipboardConnection::sendData(std::span<const std::uint8_t> bytes, std::move_only_function<void()> processed) {
    if (isClosed()) {
        // The engine learns of the closure through its announcement instead.
        return;
    }
    // The queue is captured separately, so `processed` can still be posted when the connection
    // itself is gone. It runs after a failed send too, so it signals that the bytes were dealt
    // with, not that they arrived.
    auto completion = [weak = weak_from_this(), queue = queue(),
                       processed = std::move(processed)](std::optional<ChannelFailure> failure) mutable {
        if (auto self = weak.lock()) {
            self->closeOnFailure(failure);
        }
        if (processed) {
            asio::post(queue, std::move(processed));
        }
    };
    loop_.channel()->sendCopy(bytes, std::move(completion));
}

void ChannelClipboardConnection::close() {
    close(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded));
}

void ChannelClipboardConnection::close(const ConnectionClosureCause& cause) {
    // Only the first closure gets past this point. Later calls, such as one caused by the
    // cancellation below, change nothing, so the output hears a single cause.
    const bool first = state_.withLock([&](State& state) { return recordClosure(state, cause); });
    if (!first) {
        return;
    }
    loop_.channel()->cancel();
    // Posting keeps the announcement out of the caller's stack, which may be one of the output's
    // own callbacks. The strong reference keeps the connection alive until it has run.
    asio::post(queue(), [self = shared_from_this(), cause] {
        auto output = self->state_.withLock([](State& state) {
            // The flag is set and the output removed in one locked step, so a concurrent `attach`
            // sees the state either before or after the announcement, not halfway. Taking the
            // output out also releases the connection's hold on it.
            state.isClosureAnnounced = true;
            return std::exchange(state.output, nullptr);
        });
        if (output) {
            output->clipboardChannelDidClose(*self, cause);
        }
    });
}

} // namespace ov
