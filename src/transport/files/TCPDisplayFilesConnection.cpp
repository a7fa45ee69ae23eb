/*
 * Runs one sealed files link: channel bytes are unsealed, decoded into messages and handed to the
 * attached output on a strand, and outgoing messages are sealed and written to the same channel. A
 * chunk passes through `receive`, `arrive`, `process`, `consume` and `handle`, and the next one is
 * asked for once it is consumed, or later if a hold is out. Shared mutable fields sit in one
 * locked `State`: decisions are taken under its lock and acted on after its release. Closing is
 * either an orderly end that leads to a recorded closure, or that closure at once.
 */
#include "transport/files/TCPDisplayFilesConnection.h"

#include "core/concurrency/ExecutorTarget.h"
#include "core/logging/LogSink.h"
#include "transport/channel/OutputAttachment.h"
#include "transport/channel/TCPChannel.h"
#include "transport/sealing/SealedChannel.h"
#include "transport/sealing/SealingFailure.h"
#include "wire/files/FileContent.h"
#include "wire/files/FilesMessage.h"
#include "wire/framing/SealedRecord.h"

#include <asio/post.hpp>

#include <stdexcept>
#include <string>

namespace ov {

// Defined only here, so although the constructor is public for `std::make_shared`, other code has
// no complete type to pass and must go through `make`.
struct TCPDisplayFilesConnection::Private {};

namespace {

/// The I/O context's own executor under `executor` (itself, or the inner one of a strand); throws
/// `std::invalid_argument` for any other kind.
asio::io_context::executor_type filesContextExecutorOf(const asio::any_io_executor& executor) {
    if (const auto* plain = executorTarget<asio::io_context::executor_type>(executor)) {
        return *plain;
    }
    if (const auto* strand = executorTarget<asio::strand<asio::any_io_executor>>(executor)) {
        // The inner executor is kept while its target is read: the target points into it.
        const asio::any_io_executor inner = strand->get_inner_executor();
        if (const auto* plain = executorTarget<asio::io_context::executor_type>(inner)) {
            return *plain;
        }
    }
    throw std::invalid_argument("a files connection runs on an asio::io_context");
}

} // namespace

std::shared_ptr<TCPDisplayFilesConnection> TCPDisplayFilesConnection::make(
    std::shared_ptr<TCPChannel> channel, wire::MessageReader reader, std::shared_ptr<SealedChannel> sealing,
    PeerIdentityKey computerKey, const asio::any_io_executor& executor, std::int64_t readLength, std::shared_ptr<LogSink> log) {
    // The channel belongs to the connection, so the end writer may hold it weakly.
    SendEnd sendEnd = [weak = std::weak_ptr<TCPChannel>(channel)](ByteChannel::Processed processed) {
        if (auto tcp = weak.lock()) {
            tcp->sendEnd(std::move(processed));
        }
    };
    // `sendEnd` took its weak reference above, so the pointer can be moved from here.
    return make(std::shared_ptr<ByteChannel>(std::move(channel)), std::move(sendEnd), std::move(reader), std::move(sealing),
                std::move(computerKey), executor, readLength, std::move(log));
}

std::shared_ptr<TCPDisplayFilesConnection> TCPDisplayFilesConnection::make(
    std::shared_ptr<ByteChannel> channel, SendEnd sendEnd, wire::MessageReader reader, std::shared_ptr<SealedChannel> sealing,
    PeerIdentityKey computerKey, const asio::any_io_executor& executor, std::int64_t readLength, std::shared_ptr<LogSink> log) {
    // Checked before construction, because the constructor already hands the sealing to the
    // receive loop's byte source.
    if (!sealing) {
        throw std::invalid_argument("a files connection is always sealed");
    }
    auto connection = std::make_shared<TCPDisplayFilesConnection>(Private{}, std::move(channel), std::move(sendEnd),
                                                                  std::move(reader), std::move(sealing),
                                                                  std::move(computerKey), executor, readLength, std::move(log));
    // Kept out of the constructor: `weak_from_this` is empty until `std::make_shared` has
    // finished.
    connection->route();
    return connection;
}

// Members are initialised in the order of their declaration, not of this list. `sealing_` has to
// stay declared before `loop_`, whose byte source is made from it.
TCPDisplayFilesConnection::TCPDisplayFilesConnection(Private, std::shared_ptr<ByteChannel> channel, SendEnd sendEnd,
                                                     wire::MessageReader reader, std::shared_ptr<SealedChannel> sealing,
                                                     PeerIdentityKey computerKey, const asio::any_io_executor& executor,
                                                     std::int64_t readLength, std::shared_ptr<LogSink> log)
    : computerKey_(std::move(computerKey)),
      queue_(asio::make_strand(filesContextExecutorOf(executor))),
      sendEnd_(std::move(sendEnd)),
      sealing_(std::move(sealing)),
      loop_(std::move(channel), SealedChannel::byteSource(sealing_), static_cast<std::size_t>(readLength)),
      log_(std::move(log)),
      state_(State{nullptr, std::move(reader)}) {}

void TCPDisplayFilesConnection::route() {
    ChannelHandlers handlers;
    handlers.state = loop_.stateHandler(
        weak_from_this(), [](TCPDisplayFilesConnection& self, const ConnectionClosureCause& cause) { self.close(cause); });
    loop_.channel()->route(std::move(handlers));
}

bool TCPDisplayFilesConnection::isClosed() const {
    return state_.withLock([](const State& state) { return state.closure.has_value(); });
}

bool TCPDisplayFilesConnection::isReadingHeld() const {
    // True only once a receive has really been put off. A hold taken while a chunk is still being
    // processed leaves this false until `receiveUnlessHeld` meets it.
    return state_.withLock([](const State& state) { return state.isReceiveOwed; });
}

ReadingHold TCPDisplayFilesConnection::holdReading() {
    // A receive already under way is not called back, so the chunk it brings is still processed.
    state_.withLock([](State& state) { ++state.holds; });
    return makeHold(weak_from_this());
}

// Only the release that brings the count to zero can resume reading. With two holds out and a
// receive owed, the first release goes from 2 to 1 and does nothing; the second reaches 0 and
// posts the receive.
void TCPDisplayFilesConnection::releaseReading() {
    const bool resumes = state_.withLock([](State& state) {
        // The count is unsigned, so lowering it at zero would wrap to a huge value and hold
        // reading for good.
        if (state.holds > 0) {
            --state.holds;
        }
        if (state.holds > 0 || !state.isReceiveOwed) {
            return false;
        }
        // Cleared under the same lock as the test, so one owed receive is never resumed twice.
        state.isReceiveOwed = false;
        return !state.closure;
    });
    if (resumes) {
        // The last hold may go on any thread; receives are asked for from the queue, and a hold
        // taken between here and then keeps the receive owed again.
        asio::post(queue_, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->receiveUnlessHeld();
            }
        });
    }
}

void TCPDisplayFilesConnection::attach(std::shared_ptr<FilesConnectionOutput> output) {
    std::optional<ConnectionClosureCause> cause;
    const AttachStep next = state_.withLock([&](State& state) { return attachOutput(state, output, cause); });
    if (next == AttachStep::startReceiving) {
        receive();
    } else if (next == AttachStep::announceClosure && output) {
        // Posted, so the output hears of the closure on the queue and not from inside its own
        // `attach` call. The strong reference keeps the connection alive until then.
        asio::post(queue_, [self = shared_from_this(), output = std::move(output), cause = std::move(*cause)] {
            output->filesConnectionDidClose(*self, cause);
        });
    }
}

void TCPDisplayFilesConnection::receive() {
    loop_.receive<&TCPDisplayFilesConnection::arrive>(weak_from_this());
}

void TCPDisplayFilesConnection::arrive(ChannelReceived<ReceivedBytes> received) {
    // If the connection has gone by the time this runs, the chunk is dropped with the handler.
    asio::post(queue_, [weak = weak_from_this(), received = std::move(received)]() mutable {
        if (auto self = weak.lock()) {
            self->process(std::move(received));
        }
    });
}

void TCPDisplayFilesConnection::process(ChannelReceived<ReceivedBytes> received) {
    // Requests are decoded into values and upload bytes live only during their call, so the chunk's
    // storage can go back to the channel once read.
    const bool goesOn = loop_.handle(
        received, [this](const ReceivedBytes& chunk) { return consume(chunk); },
        [this](const ConnectionClosureCause& cause) { close(cause); });
    if (goesOn) {
        receiveUnlessHeld();
    }
}

// Testing the holds and marking the receive as owed is one locked step. Were they apart, the last
// hold could go in between, find nothing owed and ask for nothing, and reading would stall.
void TCPDisplayFilesConnection::receiveUnlessHeld() {
    const bool now = state_.withLock([](State& state) {
        if (state.closure) {
            return false;
        }
        if (state.holds > 0) {
            state.isReceiveOwed = true;
            return false;
        }
        return true;
    });
    if (now) {
        receive();
    }
}

bool TCPDisplayFilesConnection::consume(const ReceivedBytes& chunk) {
    std::optional<wire::MessageReader> reader;
    std::shared_ptr<FilesConnectionOutput> output;
    state_.withLock([&](State& state) {
        // The reader is taken out so that it can run without the lock: `handle` and `isClosed`
        // lock the state themselves, and the output may call back into this connection.
        reader = std::exchange(state.reader, std::nullopt);
        output = state.output;
    });
    if (!reader) {
        return false;
    }
    // Set once the connection has closed while a chunk is read: the reader stops and hands on nothing more.
    bool stopped = false;
    auto fault = loop_.source().feed(chunk, [&](std::span<const std::uint8_t> plaintext) {
        if (stopped) {
            return;
        }
        reader->read(plaintext, [&](const wire::MessageEvent& event) {
            if (stopped) {
                return;
            }
            handle(event, output);
            // Checked after each event, since the output may have closed the connection during its
            // call.
            if (isClosed()) {
                stopped = true;
                reader->stop();
            }
        });
    });
    // Put back before any return, so the next chunk carries on with the same reader; `consume`
    // gives up when it finds none.
    state_.withLock([&](State& state) { state.reader = std::move(reader); });
    if (fault) {
        if (fault->unexpected) {
            log_->error(LogCategory::transport,
                        "The files connection stopped reading on an unexpected failure: " + *fault->unexpected);
        }
        // After a close meanwhile this changes nothing: only the first close counts.
        close(ConnectionClosureCause::protocolViolation(std::move(fault->error)));
        return false;
    }
    return !isClosed();
}

void TCPDisplayFilesConnection::handle(const wire::MessageEvent& event, const std::shared_ptr<FilesConnectionOutput>& output) {
    if (const auto* control = std::get_if<wire::MessageEvent::Control>(&event.value)) {
        if (control->kind == wire::MessageKind::fileContent) {
            // Without a service to take it, an upload chunk is not even parsed.
            if (output) {
                output->filesConnectionDidReceive(*this, wire::FileContent::read(control->body));
            }
            return;
        }
        // Decoded even when no output is attached, so a message that may not come from the
        // computer is refused either way.
        const auto decoded = wire::FilesMessage::decode(control->kind, control->body);
        if (const auto* request = std::get_if<wire::FilesRequest>(&decoded.message.value)) {
            if (output) {
                output->filesConnectionDidReceive(*this, *request);
            }
        } else if (std::holds_alternative<wire::FilesAsk>(decoded.message.value)) {
            if (output) {
                output->filesConnectionDidAsk(*this);
            }
        } else {
            // Access states, replies and change notes travel only from this side.
            throw wire::WireError::unexpectedMessage(wire::rawValue(control->kind));
        }
        return;
    }
    if (const auto* skipped = std::get_if<wire::MessageEvent::Skipped>(&event.value)) {
        // The limiter is part of the locked state; the log is written after the lock is released.
        const auto decision = state_.withLock([&](State& state) { return state.unknownKinds.decide(skipped->kind); });
        if (decision == OncePerKeyLogDecision::report) {
            log_->info(LogCategory::transport,
                       "The files connection skipped a message of unknown kind " + std::to_string(skipped->kind));
        }
    }
}

void TCPDisplayFilesConnection::send(const wire::FilesMessage& message) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = message.encoded();
    } catch (const std::exception&) {
        log_->warning(LogCategory::transport, "A files message of kind " + std::to_string(wire::rawValue(message.kind())) +
                                                  " could not be encoded; closing the files connection");
        close(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::protocolViolation));
        return;
    }
    // The caller is not told when the message has been handled, so the completion does nothing.
    write(bytes, [](std::optional<ChannelFailure>) {});
}

// `processed` is moved onto the queue, which is copied so that the hop does not need the
// connection to be alive. It carries no result: success and failure look the same to the caller.
// If the connection is already closed, `write` returns early and `processed` is not run.
void TCPDisplayFilesConnection::sendContent(std::span<const std::uint8_t> message, Processed processed) {
    write(message, [queue = queue_, processed = std::move(processed)](std::optional<ChannelFailure>) mutable {
        if (processed) {
            asio::post(queue, std::move(processed));
        }
    });
}

// `room` is laid out as spare bytes, message, spare bytes, so that sealing can add its framing
// around the message without copying it. Unlike in `sendContent`, `processed` goes to the channel
// as it is, with no hop onto the queue.
void TCPDisplayFilesConnection::sendContentInPlace(std::span<std::uint8_t> room, ByteChannel::Processed processed) {
    // The size test also protects the subtraction below, which would wrap for a smaller buffer. A
    // room of exactly the two margins passes and gives an empty message.
    if (room.size() < contentRoomBefore + contentRoomAfter || isClosed()) {
        return;
    }
    const auto message = room.subspan(contentRoomBefore, room.size() - contentRoomBefore - contentRoomAfter);
    try {
        // A message of exactly the maximum length still goes in place; one byte more takes the
        // cutting path.
        if (message.size() > static_cast<std::size_t>(wire::SealedRecord::maximumPlaintextLength)) {
            // More than one record holds: cut and sealed into records of its own, as `sendContent`.
            sealing_->writeCut(message, *loop_.channel(), std::move(processed));
        } else {
            sealing_->writeInPlace(room, *loop_.channel(), std::move(processed));
        }
    } catch (const SealingFailure& failure) {
        close(ConnectionClosureCause::protocolViolation(failure.wireError()));
    }
}

void TCPDisplayFilesConnection::write(std::span<const std::uint8_t> bytes, ByteChannel::Processed processed) {
    if (isClosed()) {
        return;
    }
    try {
        sealing_->writeCut(bytes, *loop_.channel(), std::move(processed));
    } catch (const SealingFailure& failure) {
        close(ConnectionClosureCause::protocolViolation(failure.wireError()));
    }
}

// `isEnding` is separate from the closure: until the end of the stream has been handled,
// `isClosed` stays false and arriving messages are still read. The closure is then recorded
// whether or not writing the end failed.
void TCPDisplayFilesConnection::close() {
    const bool begins = state_.withLock([](State& state) {
        if (state.closure || state.isEnding) {
            return false;
        }
        state.isEnding = true;
        return true;
    });
    if (!begins) {
        return;
    }
    sendEnd_([weak = weak_from_this()](std::optional<ChannelFailure>) {
        if (auto self = weak.lock()) {
            self->close(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded));
        }
    });
}

void TCPDisplayFilesConnection::close(const ConnectionClosureCause& cause) {
    const bool first = state_.withLock([&](State& state) { return recordClosure(state, cause); });
    if (!first) {
        return;
    }
    loop_.channel()->cancel();
    log_->info(LogCategory::transport, "The files connection closed: " + cause.description());
    // The strong reference keeps the connection alive until its closure has been announced, even
    // if the owner lets go at once.
    asio::post(queue_, [self = shared_from_this(), cause] {
        // Both changes share one lock step, so an `attach` from another thread is decided wholly
        // before or wholly after the announcement. The output is null here if none was attached.
        auto output = self->state_.withLock([](State& state) {
            state.isClosureAnnounced = true;
            return std::exchange(state.output, nullptr);
        });
        if (output) {
            output->filesConnectionDidClose(*self, cause);
        }
    });
}

} // namespace ov
