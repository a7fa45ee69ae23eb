#pragma once

#include "core/concurrency/LockedValue.h"
#include "core/identity/Identifier.h"
#include "core/input/NormalizedPoint.h"
#include "core/session/ClockOffsetEstimate.h"
#include "wire/control/ControlMessage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ov {

class DisplayPeerConnection;

/// The one display-wide book of touch channels: per computer installation, the control connection
/// through which a touch display's input (touch, pen, scroll, magnify, keys) and its display
/// requests reach the computer, with the computer's clock offset, the last pointer position seen
/// on it, whether it offered typing and whether its input is held back. It also keeps whether this
/// display shows its on-screen keyboard and how many messages could not be sent.
///
/// The book takes input already made into control messages: turning touches, pen strokes and
/// keyboard samples into messages is the touch device's own work and lives with it. This display
/// is not a touch display and never routes touch, so here the book stays empty; it is kept so
/// that every session sees the same book.
///
/// Promises: a computer has a channel exactly while it was last routed a connection or a clock
/// estimate. Its typing offer survives re-routing only over the very same connection object. A
/// message that is not sent (no channel, input held, no connection, no typing offer for keys, or
/// a failed send and everything after it) counts in `droppedCount` and makes the send report
/// false; messages are never queued for later.
///
/// Shared across threads: every operation takes the book's lock for its own step; the pointer
/// observer sits behind a second lock and is called outside both. Sends of touch input and
/// display requests run outside the book's lock; the `keyboardState` sends of `typingOffered` and
/// `keyboardSwitched` run under it, so a connection's `send` must not call back into the book.
class TouchChannels {
public:
    TouchChannels();
    TouchChannels(const TouchChannels&) = delete;
    TouchChannels& operator=(const TouchChannels&) = delete;

    /// Sets or removes the computer's channel after a routing pass: removed with neither a
    /// connection nor a clock estimate. The pointer stays while the computer keeps a channel and
    /// is given a connection; the typing offer stays only for the same connection object.
    void update(InstallationID computer, std::shared_ptr<DisplayPeerConnection> connection,
                std::optional<ClockOffsetEstimate> clockOffset, bool holdsInput);
    /// The computer's session settings say whether it offers typing. When the offer begins, the
    /// computer hears whether the on-screen keyboard shows (a failed send is ignored). A computer
    /// without a channel or connection changes nothing.
    void typingOffered(bool offered, InstallationID computer);
    /// This display's on-screen keyboard was shown or hidden: every computer that offered typing
    /// hears of it; each failed send counts one dropped message. The same value again does nothing.
    void keyboardSwitched(bool on);
    /// Touch input or a display request, already made into its control messages, in order.
    /// True when every message was sent.
    bool send(const std::vector<wire::ControlMessage>& messages, InstallationID computer);
    /// Key-event messages: sent only when the computer offered typing, else all count as dropped.
    bool sendKeys(const std::vector<wire::ControlMessage>& messages, InstallationID computer);
    /// Records the pointer in the computer's channel when it has one, then tells the observer,
    /// whether or not it had one.
    void pointerMoved(NormalizedPoint point, InstallationID computer);
    /// None for a computer without a channel or without a pointer seen.
    std::optional<NormalizedPoint> pointer(InstallationID computer) const;
    std::optional<ClockOffsetEstimate> clockOffset(InstallationID computer) const;
    std::int64_t droppedCount() const;
    /// Installs the pointer observer (any thread may call it), replacing the previous one.
    void observePointer(std::function<void(InstallationID, NormalizedPoint)> observer);

private:
    struct Channel {
        std::shared_ptr<DisplayPeerConnection> connection;
        std::optional<ClockOffsetEstimate> clockOffset;
        std::optional<NormalizedPoint> pointer;
        bool types = false;
        bool isHeld = false;
    };
    struct Book {
        std::unordered_map<InstallationID, Channel> channels;
        std::int64_t dropped = 0;
        bool showsKeyboard = false;
    };

    bool sendAll(const std::vector<wire::ControlMessage>& messages, InstallationID computer, bool needsTyping);

    LockedValue<Book> book_;
    LockedValue<std::function<void(InstallationID, NormalizedPoint)>> pointerObserver_;
};

} // namespace ov
