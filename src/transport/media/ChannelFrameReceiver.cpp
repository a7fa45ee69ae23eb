/*
 * Reads video frames from one channel and passes their bodies to sinks supplied by the attached
 * output. Each turn receives a chunk, opens it if the stream is sealed, lets the message reader
 * split it into events, and then decides how the next read should be made. The reader is taken out
 * of the locked state while a chunk is processed, so output and sink callbacks run without the
 * lock and may call back into the receiver. Reading begins when an output is attached and goes on
 * until the stream ends, fails or is closed. FrameReceiverSet keeps the current receiver for each
 * stream index and closes the one it replaces.
 */
#include "transport/media/ChannelFrameReceiver.h"

#include "transport/channel/OutputAttachment.h"
#include "transport/sealing/SealedChannel.h"

#include <asio/post.hpp>

#include <algorithm>

namespace ov {

// Defined only here, so other code cannot call the public constructor that make_shared needs.
struct ChannelFrameReceiver::Private {};

std::shared_ptr<ChannelFrameReceiver> ChannelFrameReceiver::make(std::shared_ptr<ByteChannel> channel,
                                                                 wire::MessageReader reader,
                                                                 std::shared_ptr<SealedChannel> sealing,
                                                                 std::uint8_t streamIndex, std::int64_t readLength,
                                                                 std::shared_ptr<LogSink> log) {
    auto receiver = std::make_shared<ChannelFrameReceiver>(Private{}, std::move(channel), std::move(reader),
                                                           std::move(sealing), streamIndex, readLength, std::move(log));
    // Routing needs weak_from_this, which is empty until a shared_ptr owns the object, so it
    // cannot be done in the constructor.
    receiver->route();
    return receiver;
}

ChannelFrameReceiver::ChannelFrameReceiver(Private, std::shared_ptr<ByteChannel> channel, wire::MessageReader reader,
                                           std::shared_ptr<SealedChannel> sealing, std::uint8_t streamIndex,
                                           std::int64_t readLength, std::shared_ptr<LogSink> log)
    : streamIndex_(streamIndex),
      interface_(channel->interface()),
      loop_(std::move(channel), SealedChannel::byteSource(std::move(sealing)), static_cast<std::size_t>(readLength)),
      log_(std::move(log)),
      state_(State{{}, std::move(reader)}) {}

void ChannelFrameReceiver::route() {
    ChannelHandlers handlers;
    // The channel is owned through loop_, so its state handler gets only a weak reference; a
    // strong one would keep the receiver alive through its own channel.
    handlers.state = loop_.stateHandler(weak_from_this(),
                                        [](ChannelFrameReceiver& self, const ConnectionClosureCause& cause) { self.close(cause); });
    loop_.channel()->route(std::move(handlers));
}

void ChannelFrameReceiver::attach(std::weak_ptr<FrameReceiverOutput> attached) {
    auto output = attached.lock();
    std::optional<ConnectionClosureCause> cause;
    // The step is chosen under the lock, but reading and announcing happen after it is released,
    // because receive may take the same lock to decide the read.
    const AttachStep next = state_.withLock([&](State& state) { return attachOutput(state, output, cause); });
    if (next == AttachStep::startReceiving) {
        receive();
    } else if (next == AttachStep::announceClosure && output) {
        asio::post(loop_.channel()->queue(),
                   [self = shared_from_this(), attached = std::move(attached), cause = std::move(*cause)] {
                       // The output is locked again when the handler runs, so one that has gone
                       // away in the meantime is skipped rather than kept alive by the post.
                       if (const auto output = attached.lock()) {
                           output->frameReceiverDidClose(*self, cause);
                       }
                   });
    }
}

// Only stored here: consume applies it to the reader at the start of the next chunk, so a chunk
// already being read keeps the old limit. The tile limits below work the same way.
void ChannelFrameReceiver::limitFrameLength(std::uint32_t byteCount) {
    state_.withLock([&](State& state) { state.frameLimit = byteCount; });
}

void ChannelFrameReceiver::admitTiles(const wire::WireTileLimits& limits) {
    state_.withLock([&](State& state) { state.tileLimits = limits; });
}

// An atomic flag rather than a look at the state, so it can be asked between events without the
// lock. The acquire pairs with the release store in close.
bool ChannelFrameReceiver::isClosed() const { return closed_.load(std::memory_order_acquire); }

// Starts one read. consume passes in the read it decided while it held the lock; the first read,
// from attach, has none and decides here. An empty destination means the bytes go through the
// loop's own buffer instead of a sink's memory.
void ChannelFrameReceiver::receive(std::optional<NextRead> decided) {
    auto next = decided ? std::move(*decided) : nextRead();
    if (next.destination.bytes.empty()) {
        loop_.receive<&ChannelFrameReceiver::process>(weak_from_this(), next.owed, next.count);
        return;
    }
    const std::span<std::uint8_t> into = next.destination.bytes;
    // keepAlive travels with the handler, so the sink's memory outlasts the pending receive even
    // if the receiver is destroyed first.
    loop_.channel()->receiveInto(into, [weak = weak_from_this(), into, keepAlive = std::move(next.destination.keepAlive)](
                                           ChannelReceived<std::size_t> received) {
        if (auto self = weak.lock()) {
            self->processInPlace(std::move(received), into);
        }
    });
}

ChannelFrameReceiver::NextRead ChannelFrameReceiver::nextRead() {
    // The rest of the sealed record begun: bytes the computer has committed to, so waiting for
    // them delays nothing, and a read that ends there leaves the next record to be read whole.
    if (const std::size_t awaited = loop_.source().passesThrough() ? 0 : loop_.source().awaitedBytes(); awaited > 0) {
        NextRead next;
        next.owed = awaited;
        next.count = awaited;
        return next;
    }
    // Takes the lock for callers that do not hold it; consume already does and calls the other
    // overload directly.
    return state_.withLock([&](State& state) { return nextRead(state); });
}

// Decides the next read from what the reader still needs. A sealed stream is read through the
// loop's buffer, because its records must be opened first. A plain one may receive a body straight
// into the sink's memory. The owed count is at least 1, so a read is not asked to wait for zero
// bytes.
ChannelFrameReceiver::NextRead ChannelFrameReceiver::nextRead(State& state) {
    NextRead next;
    if (state.closure || !state.reader) {
        return next;
    }
    const auto pending = state.reader->pendingPayload();
    if (!loop_.source().passesThrough()) {
        if (const std::size_t awaited = loop_.source().awaitedBytes(); awaited > 0) {
            next.owed = awaited;
            next.count = awaited;
            return next;
        }
        // Between records everything opened has been read, so the plaintext the frame body (or the
        // unit) under way still owes comes in records yet to arrive, at least as many bytes.
        next.owed = std::max<std::size_t>(pending ? pending->remaining : state.reader->awaitedBytes(), 1);
        return next;
    }
    if (pending && state.frame && state.frame->sink != nullptr) {
        auto destination = state.frame->sink->destinationFor(pending->section, pending->offset, pending->remaining);
        // A sink that lends more than was asked for is not trusted with the read.
        if (!destination.bytes.empty() && destination.bytes.size() <= pending->remaining) {
            // Remembered past this frame: it makes the read before the next body stop at the end
            // of the header.
            state.bodiesLandInPlace = true;
            next.destination = std::move(destination);
            return next;
        }
        // This sink lent no usable place, so later header reads may again bring body bytes along
        // in the same chunk.
        state.bodiesLandInPlace = false;
    }
    // The rest of the section of a frame body under way, or of the unit the reader gathers.
    next.owed = std::max<std::size_t>(pending ? pending->remaining : state.reader->awaitedBytes(), 1);
    if (!pending && state.bodiesLandInPlace) {
        // Only the header: the body that follows is received into its place.
        if (const std::size_t header = state.reader->bytesBeforeFramePayload(); header > 0) {
            next.count = header;
        }
    }
    return next;
}

// Finds room in the sink for a sealed record's plaintext of the given length. With 300 bytes left
// in section 0, 500 in the next section and a length of 1,000, the runs are 300 and min(500, 700)
// = 500 bytes, and the last 200 get no place. A length of 200 gives a single run of 200.
PlaintextPlaces ChannelFrameReceiver::placesFor(FrameBodySink& sink, const wire::MessageReader::PendingPayload& pending,
                                                std::size_t length) {
    PlaintextPlaces places;
    const std::size_t first = std::min(pending.remaining, length);
    auto destination = sink.destinationFor(pending.section, pending.offset, first);
    // An empty or oversized loan yields no places at all, since a run longer than asked for would
    // claim bytes beyond this section.
    if (destination.bytes.empty() || destination.bytes.size() > first) {
        return {};
    }
    places.runs[0] = destination.bytes;
    places.keepAlive[0] = std::move(destination.keepAlive);
    // A record that runs on past the end of this section into the next: that section's start too.
    const std::size_t next = std::min(pending.following, length - first);
    // The second run is valid only if the first reaches the end of section 0. After a shorter
    // loan, the bytes that follow would still belong to section 0 and would land in the wrong
    // section.
    if (destination.bytes.size() == pending.remaining && pending.section == 0 && next > 0) {
        auto following = sink.destinationFor(1, 0, next);
        if (!following.bytes.empty() && following.bytes.size() <= next) {
            places.runs[1] = following.bytes;
            places.keepAlive[1] = std::move(following.keepAlive);
        }
    }
    return places;
}

// The bytes already lie in the sink's memory, but they still go through consume so that the reader
// advances and raises its events.
void ChannelFrameReceiver::processInPlace(ChannelReceived<std::size_t> received, std::span<const std::uint8_t> destination) {
    std::optional<NextRead> next;
    if (received.content && *received.content > 0) {
        if (!consume(destination.first(std::min(*received.content, destination.size())), next)) {
            return;
        }
    }
    // Looked at after the content, because the last receive may carry bytes along with the end of
    // the stream.
    if (received.isFinal) {
        close(loop_.closureAtEnd(received.failure));
        return;
    }
    if (isClosed()) {
        return;
    }
    receive(std::move(next));
}

// The counterpart of processInPlace for bytes that arrived in the loop's buffer: the loop calls
// consume for the content and close for an ending, and its result says whether to read on.
void ChannelFrameReceiver::process(ChannelReceived<ReceivedBytes> received) {
    std::optional<NextRead> next;
    const bool goesOn = loop_.handle(
        received, [this, &next](const ReceivedBytes& chunk) { return consume(chunk, next); },
        [this](const ConnectionClosureCause& cause) { close(cause); });
    if (!goesOn || isClosed()) {
        return;
    }
    // Asked for directly: a channel completes a receive on its queue, never inside the call, so
    // this cannot recurse, and a post through the type-erased queue would cost allocations a chunk.
    receive(std::move(next));
}

// Runs one chunk through the source and the reader, and returns false when reading must stop. On
// success it also fills in the next read, which spares receive a second lock.
bool ChannelFrameReceiver::consume(std::span<const std::uint8_t> chunk, std::optional<NextRead>& next) {
    Turn turn;
    state_.withLock([&](State& state) {
        if (state.closure || !state.reader) {
            return;
        }
        auto limits = state.reader->limits();
        if (state.frameLimit) {
            limits.maximumFrameLength = *state.frameLimit;
        }
        if (state.tileLimits) {
            limits.tiles = state.tileLimits;
        }
        state.reader->setLimits(limits);
        // With the reader moved out, callbacks raised while reading can call close or set limits,
        // which take the lock. The frame below is copied rather than moved, so a close announced
        // during this turn still finds it in the state.
        turn.reader = std::exchange(state.reader, std::nullopt);
        turn.frame = state.frame;
        // One strong reference for the whole chunk keeps the output alive while its events are
        // delivered.
        turn.output = state.output.lock();
    });
    if (!turn.reader) {
        return false;
    }
    auto handle = [&](const wire::MessageEvent& event) { take(event, turn); };
    // On a sealed stream, a record that begins inside a frame body is opened straight into the
    // places the sink lends for its bytes.
    auto lend = [&](std::size_t length) -> PlaintextPlaces {
        // Once the turn has stopped or the receiver is closed, the sink is no longer asked for
        // memory, even if the chunk holds further records.
        if (turn.stopped || !turn.frame || turn.frame->sink == nullptr || isClosed()) {
            return {};
        }
        const auto pending = turn.reader->pendingPayload();
        return pending ? placesFor(*turn.frame->sink, *pending, length) : PlaintextPlaces{};
    };
    auto fault = loop_.source().feed(
        chunk,
        [&](std::span<const std::uint8_t> plaintext) {
            // One chunk may yield several pieces of plaintext; after a stop the remaining ones are
            // dropped.
            if (!turn.stopped) {
                turn.reader->read(plaintext, handle);
            }
        },
        lend);
    // The reader goes back and the next read is decided under the same lock.
    state_.withLock([&](State& state) {
        state.reader = std::move(turn.reader);
        // A close meanwhile took the frame for its announcement; do not bring it back.
        if (!state.isClosureAnnounced) {
            state.frame = std::move(turn.frame);
        }
        // After a fault no read is decided, because the connection is closed just below.
        if (!fault) {
            next = nextRead(state);
        }
    });
    if (fault) {
        // Only an unexpected failure is logged as an error here; any other fault is reported
        // through the closure, which close logs with its cause.
        if (fault->unexpected) {
            log_->error(LogCategory::transport, "Video stream " + std::to_string(streamIndex_) +
                                                    " stopped reading on an unexpected failure: " + *fault->unexpected);
        }
        close(ConnectionClosureCause::protocolViolation(std::move(fault->error)));
        return false;
    }
    return !isClosed();
}

// Applies one reader event to the turn's own copy of the frame. The copy goes back into the state
// only after the whole chunk has been read.
void ChannelFrameReceiver::take(const wire::MessageEvent& event, Turn& turn) {
    if (turn.stopped) {
        return;
    }
    if (const auto* skipped = std::get_if<wire::MessageEvent::Skipped>(&event.value)) {
        // The lock is held only for the decision, which limits the log to one line per unknown
        // kind; the line itself is written outside it.
        const auto decision = state_.withLock([&](State& state) { return state.unknownKinds.decide(skipped->kind); });
        if (decision == OncePerKeyLogDecision::report) {
            log_->info(LogCategory::transport, "Video stream " + std::to_string(streamIndex_) +
                                                   " skipped a message of unknown kind " + std::to_string(skipped->kind));
        }
    } else if (const auto* started = std::get_if<wire::MessageEvent::FrameStarted>(&event.value)) {
        // The frame remembers the output that supplied its sink, so its end is reported to that
        // same output even if another is attached before the frame finishes.
        if (turn.output) {
            turn.frame = FrameInProgress{*started->header, turn.output->frameReceiverBodySinkFor(*this, *started->header),
                                         turn.output};
        }
    } else if (const auto* bytes = std::get_if<wire::MessageEvent::FrameBytes>(&event.value)) {
        // A null sink means the output gave no place for this frame: its bytes are skipped, and no
        // end is reported for it below.
        if (turn.frame && turn.frame->sink != nullptr) {
            turn.frame->sink->write(bytes->chunk);
        }
    } else if (std::holds_alternative<wire::MessageEvent::FrameFinished>(event.value)) {
        if (turn.frame && turn.frame->sink != nullptr) {
            if (const auto output = turn.frame->output.lock()) {
                output->frameReceiverDidEnd(*this, turn.frame->header, FrameEnd::complete);
            }
        }
        turn.frame.reset();
    }
    // A callback above may have closed the receiver. Stopping the reader here keeps the rest of
    // the chunk from raising events after that.
    if (isClosed()) {
        turn.stopped = true;
        turn.reader->stop();
    }
}

void ChannelFrameReceiver::close() {
    close(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded));
}

// Only the first cause is logged and announced. The announcement is posted, so an output that
// closes the receiver from inside a callback does not hear of it until that call has returned.
void ChannelFrameReceiver::close(const ConnectionClosureCause& cause) {
    const bool first = state_.withLock([&](State& state) {
        const bool recorded = recordClosure(state, cause);
        // Set while the lock is held, so whoever sees the closure in the state also finds the flag
        // set.
        closed_.store(true, std::memory_order_release);
        return recorded;
    });
    if (!first) {
        return;
    }
    loop_.channel()->cancel();
    log_->info(LogCategory::transport, "Video stream " + std::to_string(streamIndex_) + " closed: " + cause.description());
    asio::post(loop_.channel()->queue(), [self = shared_from_this(), cause] {
        std::optional<FrameInProgress> frame;
        std::shared_ptr<FrameReceiverOutput> output;
        self->state_.withLock([&](State& state) {
            // Taking the frame and setting isClosureAnnounced under one lock stops a consume still
            // under way from putting its copy back after the frame was reported.
            frame = std::exchange(state.frame, std::nullopt);
            output = state.output.lock();
            state.isClosureAnnounced = true;
        });
        // An unfinished frame ends as abandoned before the close notice, and the output that began
        // it is the one told.
        if (frame && frame->sink != nullptr) {
            if (const auto began = frame->output.lock()) {
                began->frameReceiverDidEnd(*self, frame->header, FrameEnd::abandoned);
            }
        }
        if (output) {
            output->frameReceiverDidClose(*self, cause);
        }
    });
}

// Makes the receiver the current one for its stream index and passes it on. After closeAll it
// returns false and leaves the receiver untouched, so closing it is up to the caller.
bool FrameReceiverSet::adopt(const std::shared_ptr<IncomingVideoStream>& receiver) {
    std::shared_ptr<IncomingVideoStream> replaced;
    const bool adopted = state_.withLock([&](State& state) {
        if (state.isClosed) {
            return false;
        }
        // For a new index this creates an empty slot, so the exchange yields null and nothing is
        // closed as replaced.
        auto& slot = state.receivers[receiver->streamIndex()];
        replaced = std::exchange(slot, receiver);
        return true;
    });
    if (!adopted) {
        return false;
    }
    // Closed outside the lock, and before the new receiver is pushed, so whoever takes the new one
    // finds the old one already closing.
    if (replaced) {
        replaced->close(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::superseded));
    }
    stream_.push(receiver);
    return true;
}

void FrameReceiverSet::closeAll(const ConnectionClosureCause& cause) {
    std::map<std::uint8_t, std::shared_ptr<IncomingVideoStream>> receivers;
    // Setting the flag and emptying the map in one step lets no receiver slip in between: a later
    // adopt is refused, and a second closeAll finds no receivers to close.
    state_.withLock([&](State& state) {
        state.isClosed = true;
        receivers.swap(state.receivers);
    });
    stream_.close();
    for (auto& [index, receiver] : receivers) {
        receiver->close(cause);
    }
}

} // namespace ov
