/*
 * Runs both directions of a clipboard channel over one locked state. Outbound, send posts to the
 * channel's queue, begin sends the item's header, and pump sends one chunk, waits for the
 * channel's processed callback and runs again until the item is done. Inbound, a header opens an
 * item, data chunks fill it, and the finished item goes to the owner's event queue. A WireError
 * raised by a header or chunk closes the channel, and the closing callback ends the event stream.
 * start has to follow make, as nothing arrives before the exchange is attached.
 */
#include "application/clipboard/ClipboardExchange.h"

#include "core/clipboard/ClipboardCaps.h"
#include "core/concurrency/ClockService.h"
#include "core/logging/LogSink.h"
#include "wire/files/ClipboardData.h"
#include "wire/files/ClipboardItemHeader.h"
#include "wire/files/ClipboardLimits.h"
#include "wire/files/ClipboardMessage.h"
#include "wire/files/ClipboardState.h"
#include "wire/framing/MessageKind.h"
#include "wire/text/WireError.h"

#include <asio/post.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <variant>

namespace ov {

// Defined only in this file, so other code cannot create one and has to go through make, even
// though the constructor is public for make_shared.
struct ClipboardExchange::Private {};

namespace {

/// The header's age field: whole milliseconds, truncated, held to 0 ... 2^32 - 1.
std::uint32_t wireAge(TimeSpan age) noexcept {
    // Integer division truncates: 1,999,999 ns gives 1, and 999,999 ns gives 0.
    const std::int64_t milliseconds = age.nanoseconds() / 1'000'000;
    if (milliseconds <= 0) {
        return 0;
    }
    // Compared in 64 bits, before the cast could wrap. The limit of 4,294,967,295 ms is about 49.7
    // days; older items all report that age.
    if (milliseconds >= std::int64_t{std::numeric_limits<std::uint32_t>::max()}) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(milliseconds);
}

wire::ClipboardItemType itemType(ClipboardKind kind) noexcept {
    // There is no default, so a compiler can point out a new kind; an unlisted value would go out
    // as jpeg.
    switch (kind) {
        case ClipboardKind::text: return wire::ClipboardItemType::text;
        case ClipboardKind::url: return wire::ClipboardItemType::url;
        case ClipboardKind::png: return wire::ClipboardItemType::png;
        case ClipboardKind::jpeg: break;
    }
    return wire::ClipboardItemType::jpeg;
}

/// The error as log lines write it: its case, and for a clipboard fault the fault in parentheses.
std::string describe(const wire::WireError& error) {
    const auto* clipboard = std::get_if<wire::WireError::InvalidClipboardData>(&error.value());
    if (!clipboard) {
        return error.what();
    }
    const char* fault = "length";
    switch (clipboard->fault) {
        case wire::ClipboardDataFault::length: break;
        case wire::ClipboardDataFault::itemOrder: fault = "itemOrder"; break;
        case wire::ClipboardDataFault::item: fault = "item"; break;
        case wire::ClipboardDataFault::offset: fault = "offset"; break;
        case wire::ClipboardDataFault::pastLength: fault = "pastLength"; break;
    }
    return std::string(error.what()) + "(" + fault + ")";
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        if (!text.empty()) {
            text += ", ";
        }
        text += name;
    }
    return text;
}

} // namespace

std::shared_ptr<ClipboardExchange> ClipboardExchange::make(std::shared_ptr<ClipboardChannel> channel, wire::WireRole role,
                                                           std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log) {
    return std::make_shared<ClipboardExchange>(Private{}, std::move(channel), role, std::move(clock), std::move(log));
}

// The queue itself has no limit. emit applies the limits, which lets the closing event go past
// them.
ClipboardExchange::ClipboardExchange(Private, std::shared_ptr<ClipboardChannel> channel, wire::WireRole role,
                                     std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log)
    : channel_(std::move(channel)),
      role_(role),
      clock_(std::move(clock)),
      log_(std::move(log)),
      events_(StreamBuffering::unbounded()),
      feeder_(events_.feeder()),
      state_(State{}) {}

void ClipboardExchange::start() {
    // shared_from_this needs a shared_ptr that already owns the object, so attaching cannot move
    // into the constructor.
    channel_->attach(shared_from_this());
}

bool ClipboardExchange::peerShares() const {
    // Closing leaves the gate as it was, so isClosed has to be checked as well.
    return state_.withLock([](const State& state) { return state.gate.isOpen && !state.isClosed; });
}

// Called with the state already locked, like keepsReceived, so the check and the change that
// follows it are one step.
bool ClipboardExchange::maySend(const State& state) const noexcept {
    if (state.isClosed) {
        return false;
    }
    return role_ == wire::WireRole::display ? state.isSharingHere : state.gate.isOpen;
}

bool ClipboardExchange::keepsReceived(const State& state) const noexcept {
    return role_ == wire::WireRole::display || state.gate.isOpen;
}

// Leaves isChunkInFlight alone, because a chunk already handed over still reports back and clears
// it. The item order stays too, so late chunks of a dropped item are still checked, though not
// stored.
void ClipboardExchange::dropInFlight(State& state) noexcept {
    state.outgoing.reset();
    state.incoming.reset();
}

void ClipboardExchange::send(ClipboardItem item) {
    // The weak pointer lets the exchange die while a send is pending; the item is then dropped.
    asio::post(channel_->queue(), [weak = weak_from_this(), item = std::move(item)]() mutable {
        if (auto self = weak.lock()) {
            self->begin(std::move(item));
        }
    });
}

void ClipboardExchange::begin(ClipboardItem item) {
    const auto length = static_cast<std::int64_t>(item.bytes().size());
    if (length == 0 || length > ClipboardCaps::maximumLength(item.kind())) {
        return;
    }
    // Shared, so copying an Outgoing out of the lock costs a reference count and not the item's
    // bytes.
    auto shared = std::make_shared<const ClipboardItem>(std::move(item));
    const std::optional<std::uint32_t> id = state_.withLock([&](State& state) -> std::optional<std::uint32_t> {
        if (!maySend(state)) {
            return std::nullopt;
        }
        const std::uint32_t number = state.nextItem;
        state.outgoing = Outgoing{number, shared, 0};
        // Numbers start at 1 and stay at the maximum once there, instead of wrapping to 0 below
        // earlier ones.
        if (state.nextItem < std::numeric_limits<std::uint32_t>::max()) {
            ++state.nextItem;
        }
        return number;
    });
    if (!id) {
        return;
    }
    wire::ClipboardItemHeader header;
    header.id = *id;
    header.type = itemType(shared->kind());
    header.length = static_cast<std::uint32_t>(length);
    header.age = wireAge(shared->age());
    channel_->send(wire::ClipboardMessage{header});
    // If a chunk of the replaced item is still in flight, this returns at once, and that chunk's
    // callback goes on with the new item. The header is sent first either way.
    pump();
}

// Called after a new header, after a processed chunk and by the pacing retry. Each call sends at
// most one chunk, and a call that comes while a chunk or a retry is pending does nothing.
void ClipboardExchange::pump() {
    const bool goesOn = state_.withLock([](const State& state) {
        return !state.isClosed && !state.isChunkInFlight && !state.isWaitingForAcknowledgements && state.outgoing;
    });
    if (!goesOn) {
        return;
    }
    const std::optional<std::int64_t> unacknowledged = channel_->unacknowledgedBytes();
    // If the channel gives no figure, the chunk goes out without pacing.
    if (!unacknowledged || *unacknowledged < static_cast<std::int64_t>(wire::ClipboardLimits::maximumUnacknowledgedBytes)) {
        std::size_t length = 0;
        const std::optional<Outgoing> chunk = state_.withLock([&](State& state) -> std::optional<Outgoing> {
            if (!state.outgoing) {
                return std::nullopt;
            }
            Outgoing taken = *state.outgoing;
            const std::size_t total = taken.item->bytes().size();
            // With 65,536-byte chunks, an item of 150,000 bytes goes out as 65,536 at offset 0,
            // 65,536 at 65,536 and 18,928 at 131,072.
            length = std::min(wire::ClipboardLimits::chunkLength, total - taken.offset);
            if (taken.offset + length == total) {
                // The copy in taken still holds the item, so its bytes outlive this reset until
                // the last chunk is built.
                state.outgoing.reset();
            } else {
                state.outgoing->offset += length;
            }
            // Set in the same locked step that takes the chunk, so no second chunk can be taken
            // before the callback clears it.
            state.isChunkInFlight = true;
            return taken;
        });
        if (chunk) {
            sendChunk(*chunk, length);
        }
        return;
    }
    state_.withLock([](State& state) { state.isWaitingForAcknowledgements = true; });
    retry_ = clock_->task(channel_->queue(), pacingRetry, [weak = weak_from_this()]() -> asio::awaitable<void> {
        if (auto self = weak.lock()) {
            // This retry is done; the pump may schedule the next one in its place.
            static_cast<void>(self->retry_.release());
            // Has to be cleared before pump, which would otherwise return at its first check.
            self->state_.withLock([](State& state) { state.isWaitingForAcknowledgements = false; });
            self->pump();
        }
        co_return;
    });
}

void ClipboardExchange::sendChunk(const Outgoing& chunk, std::size_t length) {
    const std::size_t framed = wire::ClipboardDataHeader::messagePrefixLength + length;
    // Grown once to the size of a full chunk and then reused. A shorter last chunk leaves old
    // bytes behind it, so the send below is limited to framed and not to the buffer's size.
    if (chunkBuffer_.size() < framed) {
        chunkBuffer_.resize(wire::ClipboardDataHeader::messagePrefixLength + wire::ClipboardLimits::chunkLength);
    }
    try {
        const wire::ClipboardDataHeader header{chunk.id, static_cast<std::uint64_t>(chunk.offset)};
        header.writeMessagePrefix(chunkBuffer_, length);
    } catch (const wire::WireError&) {
        channel_->close();
        return;
    }
    std::memcpy(chunkBuffer_.data() + wire::ClipboardDataHeader::messagePrefixLength,
                chunk.item->bytes().data() + chunk.offset, length);
    // The span points into chunkBuffer_. isChunkInFlight keeps pump from overwriting it until this
    // callback runs.
    channel_->sendData(std::span<const std::uint8_t>(chunkBuffer_.data(), framed), [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->state_.withLock([](State& state) { state.isChunkInFlight = false; });
            self->pump();
        }
    });
}

void ClipboardExchange::sendState(bool isSharing) {
    asio::post(channel_->queue(), [weak = weak_from_this(), isSharing] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        // The new state is recorded before the peer is told, and items in flight are dropped in
        // the same step, so pump finds nothing more to send after sharing stops.
        self->state_.withLock([&](State& state) {
            state.isSharingHere = isSharing;
            if (!isSharing) {
                dropInFlight(state);
            }
        });
        self->channel_->send(wire::ClipboardMessage{wire::ClipboardState{isSharing}});
    });
}

void ClipboardExchange::close() {
    channel_->close();
}

void ClipboardExchange::clipboardChannelDidReceiveMessage(ClipboardChannel&, const wire::DecodedClipboardMessage& message) {
    // Ignored fields are only logged; the message is still handled.
    if (!message.ignoredFields.empty()) {
        log_->info(LogCategory::transport, "A clipboard message of kind " +
                                               std::to_string(wire::rawValue(message.message.kind())) + " listed " +
                                               joined(message.ignoredFields));
    }
    if (const auto* sharing = std::get_if<wire::ClipboardState>(&message.message.value)) {
        const bool isSharing = sharing->isSharing;
        state_.withLock([&](State& state) {
            state.gate.isOpen = isSharing;
            if (!isSharing) {
                dropInFlight(state);
            }
        });
        emit(ClipboardExchangeEvent::peerSharing(isSharing));
        return;
    }
    // Anything that is not a state message must be an item header, or std::get throws.
    receiveHeader(std::get<wire::ClipboardItemHeader>(message.message.value));
}

void ClipboardExchange::receiveHeader(const wire::ClipboardItemHeader& header) {
    try {
        state_.withLock([&](State& state) {
            // The wire reader holds a typed header to its cap; a channel that did not read it from
            // the wire is held to it here, so the room made below never exceeds the cap.
            if (header.type && header.length > wire::maximumLength(*header.type)) {
                throw wire::WireError::invalidClipboardData(wire::ClipboardDataFault::length);
            }
            // Throws before incoming is replaced, so a rejected header leaves the current item
            // untouched.
            state.order.begin(header);
            Incoming incoming;
            if (header.type) {
                incoming.kind = wire::clipboardKind(*header.type);
            }
            incoming.age = TimeSpan::milliseconds(std::int64_t{header.age});
            // Without a known type or permission to keep it, bytes stays empty. The item's chunks
            // are still checked against the order, but their content is dropped.
            if (header.type && keepsReceived(state)) {
                incoming.bytes.emplace();
                incoming.bytes->reserve(header.length);
            }
            state.incoming = std::move(incoming);
        });
    } catch (const wire::WireError& error) {
        violated(error);
    }
}

void ClipboardExchange::clipboardChannelDidReceiveData(ClipboardChannel&, const wire::ClipboardData& chunk) {
    std::optional<Incoming> complete;
    try {
        state_.withLock([&](State& state) {
            // Checked before the bytes are stored, so a chunk that breaks the order adds nothing.
            const bool isComplete = state.order.accept(chunk.header, chunk.bytes.size());
            if (state.incoming && state.incoming->bytes && !chunk.bytes.empty()) {
                state.incoming->bytes->insert(state.incoming->bytes->end(), chunk.bytes.begin(), chunk.bytes.end());
            }
            if (isComplete) {
                // Moved out under the lock, so the event is built and queued after the lock is
                // released.
                complete = std::exchange(state.incoming, std::nullopt);
            }
        });
    } catch (const wire::WireError& error) {
        violated(error);
        return;
    }
    if (complete && complete->kind && complete->bytes) {
        emit(ClipboardExchangeEvent::item(ClipboardItem(*complete->kind, std::move(*complete->bytes), complete->age),
                                          clock_->now()));
    }
}

void ClipboardExchange::violated(const wire::WireError& error) {
    log_->warning(LogCategory::transport, "Closed the clipboard channel: " + describe(error));
    // Does not mark the state closed; that happens when the channel reports its end.
    channel_->close();
}

void ClipboardExchange::clipboardChannelDidClose(ClipboardChannel&, const ConnectionClosureCause& cause) {
    state_.withLock([](State& state) {
        state.isClosed = true;
        dropInFlight(state);
    });
    retry_.cancel();
    log_->info(LogCategory::transport, "The clipboard channel closed: " + cause.description());
    // Pushed directly and not through emit, whose limits could drop it. It has to come before
    // close, which ends the queue.
    feeder_.push(ClipboardExchangeEvent::closed());
    feeder_.close();
}

void ClipboardExchange::emit(ClipboardExchangeEvent event) {
    const bool isItem = std::holds_alternative<ClipboardExchangeEvent::Item>(event.value);
    const std::size_t waiting = events_.bufferedCount();
    // With 10 events waiting, an item is dropped but a sharing change is still queued, up to 64.
    if (waiting >= (isItem ? maximumWaitingItems : maximumWaitingEvents)) {
        // The flag is never reset, so the warning appears once per exchange however many events
        // are dropped.
        if (!std::exchange(hasReportedDroppedEvents_, true)) {
            log_->warning(LogCategory::transport, "The clipboard channel's owner has " + std::to_string(waiting) +
                                                      " events waiting; newer ones are dropped until it catches up");
        }
        return;
    }
    feeder_.push(std::move(event));
}

} // namespace ov
