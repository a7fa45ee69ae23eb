#pragma once

#include "core/clipboard/ClipboardItem.h"
#include "core/time/MonotonicInstant.h"

#include <utility>
#include <variant>

namespace ov {

/// What a clipboard channel engine tells its owner: an item received whole, the peer's sharing
/// state, and the channel's end (always the last event).
struct ClipboardExchangeEvent {
    struct Item {
        ClipboardItem item;
        /// When the last byte arrived, on the exchange's clock.
        MonotonicInstant arrival;
        friend bool operator==(const Item&, const Item&) = default;
    };
    struct PeerSharing {
        bool isSharing = false;
        friend bool operator==(const PeerSharing&, const PeerSharing&) = default;
    };
    struct Closed {
        friend bool operator==(const Closed&, const Closed&) = default;
    };

    std::variant<Item, PeerSharing, Closed> value;

    static ClipboardExchangeEvent item(ClipboardItem item, MonotonicInstant arrival) {
        return {Item{std::move(item), arrival}};
    }
    static ClipboardExchangeEvent peerSharing(bool isSharing) { return {PeerSharing{isSharing}}; }
    static ClipboardExchangeEvent closed() { return {Closed{}}; }

    friend bool operator==(const ClipboardExchangeEvent&, const ClipboardExchangeEvent&) = default;
};

} // namespace ov
