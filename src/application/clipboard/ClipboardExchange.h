#pragma once

#include "application/clipboard/ClipboardExchangeEvent.h"
#include "core/clipboard/ClipboardItem.h"
#include "core/clipboard/ClipboardKind.h"
#include "core/clipboard/ClipboardSharingGate.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/LockedValue.h"
#include "core/concurrency/Task.h"
#include "core/time/TimeSpan.h"
#include "ports/clipboard/ClipboardChannel.h"
#include "wire/files/ClipboardItemOrder.h"
#include "wire/framing/WireRole.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ov {

class ClockService;
class LogSink;

/// The protocol engine of one clipboard channel between a computer and a display. It sends one item
/// at a time as a header and chunks of at most 64 KiB, reassembles the peer's items in strict order,
/// follows both sides' sharing state and reports what it received as events. It keeps no clipboard:
/// reading and writing the local one, echo suppression and what to share belong to its owner.
///
/// Sharing rule: on the display side items go out only while this side shares; on the computer side
/// only while the display shares. Received items are kept on the display side always, on the
/// computer side only while the display shares; the rest are checked and dropped.
///
/// Promises:
/// - at most one chunk is in flight, and no chunk starts while the channel holds 64 KiB or more that
///   the peer has not acknowledged; it looks again every 10 ms on its clock;
/// - a newer item abandons the one being sent; stopping sharing on either side abandons the items
///   in flight both ways;
/// - an item number that does not rise, a chunk that does not continue the current item, and a
///   header announcing more than its kind's cap close the channel with a warning; nothing received
///   is ever held beyond the cap of its kind, and only one item is reassembled at a time;
/// - the owner's event queue is bounded: an item that arrives while `maximumWaitingItems` events
///   wait, or a sharing change while `maximumWaitingEvents` wait, is dropped (`peerShares` still
///   tells the truth); the end is always delivered, last, and the queue finishes with it.
///
/// Every channel callback, the sends, the processed callbacks and the pacing retry run on the
/// channel's queue; `peerShares` may be read from any thread. Callbacks hold the exchange weakly.
class ClipboardExchange final : public ClipboardChannelOutput, public std::enable_shared_from_this<ClipboardExchange> {
public:
    static constexpr TimeSpan pacingRetry = TimeSpan::milliseconds(10);
    static constexpr std::size_t maximumWaitingItems = 4;
    static constexpr std::size_t maximumWaitingEvents = 64;

    /// Stores its arguments; nothing reaches it from the channel before `start`.
    static std::shared_ptr<ClipboardExchange> make(std::shared_ptr<ClipboardChannel> channel, wire::WireRole role,
                                                   std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log);

    /// The event stream, for one consumer; it ends after `Closed`.
    AsyncQueue<ClipboardExchangeEvent>& events() noexcept { return events_; }

    /// Attaches the exchange as the channel's output.
    void start();
    /// Whether the peer shares and the channel is open.
    bool peerShares() const;
    /// Offers an item to the peer. Empty items, items beyond their kind's cap and items the sharing
    /// rule holds back are dropped without a word.
    void send(ClipboardItem item);
    /// Tells the peer whether this side shares, and records it.
    void sendState(bool isSharing);
    /// Asks the channel to close; the end arrives as the `Closed` event.
    void close();

    void clipboardChannelDidReceiveMessage(ClipboardChannel& channel, const wire::DecodedClipboardMessage& message) override;
    void clipboardChannelDidReceiveData(ClipboardChannel& channel, const wire::ClipboardData& chunk) override;
    void clipboardChannelDidClose(ClipboardChannel& channel, const ConnectionClosureCause& cause) override;

    struct Private;
    ClipboardExchange(Private, std::shared_ptr<ClipboardChannel> channel, wire::WireRole role,
                      std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log);

private:
    struct Outgoing {
        std::uint32_t id = 0;
        std::shared_ptr<const ClipboardItem> item;
        std::size_t offset = 0;
    };
    struct Incoming {
        std::optional<ClipboardKind> kind;
        TimeSpan age;
        /// None when the content is not kept.
        std::optional<std::vector<std::uint8_t>> bytes;
    };
    struct State {
        std::uint32_t nextItem = 1;
        std::optional<Outgoing> outgoing;
        bool isChunkInFlight = false;
        bool isWaitingForAcknowledgements = false;
        wire::ClipboardItemOrder order;
        std::optional<Incoming> incoming;
        ClipboardSharingGate gate;
        bool isSharingHere = false;
        bool isClosed = false;
    };

    bool maySend(const State& state) const noexcept;
    bool keepsReceived(const State& state) const noexcept;
    static void dropInFlight(State& state) noexcept;

    void begin(ClipboardItem item);
    void pump();
    void sendChunk(const Outgoing& chunk, std::size_t length);
    void receiveHeader(const wire::ClipboardItemHeader& header);
    void violated(const wire::WireError& error);
    void emit(ClipboardExchangeEvent event);

    const std::shared_ptr<ClipboardChannel> channel_;
    const wire::WireRole role_;
    const std::shared_ptr<ClockService> clock_;
    const std::shared_ptr<LogSink> log_;
    AsyncQueue<ClipboardExchangeEvent> events_;
    const AsyncQueue<ClipboardExchangeEvent>::Feeder feeder_;
    LockedValue<State> state_;
    // Touched on the channel's queue only.
    std::vector<std::uint8_t> chunkBuffer_;
    Task<void> retry_;
    bool hasReportedDroppedEvents_ = false;
};

} // namespace ov
