/*
 * Routes touch, key and keyboard-state messages to each computer's connection and counts those
 * that are lost. A routing pass creates, replaces or removes a computer's channel through update;
 * the other calls look that channel up and do not create one. Both public sends share sendAll,
 * which checks the channel under the lock and sends after releasing it. Pointer positions are kept
 * per channel and also handed to one observer.
 */
#include "application/devices/TouchChannels.h"

#include "ports/listener/DisplayPeerConnection.h"

#include <cstddef>
#include <utility>

namespace ov {

namespace {

/// Sends whether the on-screen keyboard shows; false when the connection refused it.
bool sendTouchKeyboardState(DisplayPeerConnection& connection, bool onScreen) {
    try {
        connection.send(wire::ControlMessage(wire::KeyboardState{onScreen}));
        return true;
    } catch (const ControlSendFailure&) {
        return false;
    }
}

} // namespace

TouchChannels::TouchChannels() : book_(Book{}), pointerObserver_(std::function<void(InstallationID, NormalizedPoint)>()) {}

void TouchChannels::update(InstallationID computer, std::shared_ptr<DisplayPeerConnection> connection,
                           std::optional<ClockOffsetEstimate> clockOffset, bool holdsInput) {
    book_.withLock([&](Book& book) {
        const auto found = book.channels.find(computer);
        if (!connection && !clockOffset) {
            if (found != book.channels.end()) {
                book.channels.erase(found);
            }
            return;
        }
        // The channel is rebuilt, so whatever is not copied over is reset. With a pointer and a
        // typing offer held over connection A, routing A again keeps both, routing B keeps only
        // the pointer, and routing just a clock estimate drops both.
        Channel fresh;
        if (connection && found != book.channels.end()) {
            const Channel& old = found->second;
            fresh.pointer = old.pointer;
            // An offer of typing was made over one connection; a new one must offer again.
            fresh.types = old.connection && old.connection == connection && old.types;
        }
        // Moved only after the comparison above, which still needs the pointer.
        fresh.connection = std::move(connection);
        fresh.clockOffset = clockOffset;
        fresh.isHeld = holdsInput;
        book.channels.insert_or_assign(computer, std::move(fresh));
    });
}

void TouchChannels::typingOffered(bool offered, InstallationID computer) {
    book_.withLock([&](Book& book) {
        const auto found = book.channels.find(computer);
        // An unchanged offer stops here, so the keyboard state is sent once per offer begun, not
        // at each settings message.
        if (found == book.channels.end() || !found->second.connection || found->second.types == offered) {
            return;
        }
        found->second.types = offered;
        if (offered) {
            // Sent under the lock, so a keyboard switch on another thread cannot slip between
            // recording the offer and telling the computer the state.
            static_cast<void>(sendTouchKeyboardState(*found->second.connection, book.showsKeyboard));
        }
    });
}

void TouchChannels::keyboardSwitched(bool on) {
    book_.withLock([&](Book& book) {
        // The new value is stored even when no computer offers typing, so a later offer reports
        // the current state.
        if (std::exchange(book.showsKeyboard, on) == on) {
            return;
        }
        for (auto& entry : book.channels) {
            Channel& channel = entry.second;
            if (channel.types && channel.connection && !sendTouchKeyboardState(*channel.connection, on)) {
                book.dropped += 1;
            }
        }
    });
}

bool TouchChannels::send(const std::vector<wire::ControlMessage>& messages, InstallationID computer) {
    return sendAll(messages, computer, false);
}

bool TouchChannels::sendKeys(const std::vector<wire::ControlMessage>& messages, InstallationID computer) {
    return sendAll(messages, computer, true);
}

bool TouchChannels::sendAll(const std::vector<wire::ControlMessage>& messages, InstallationID computer,
                            bool needsTyping) {
    // Conditions are checked once for the whole batch: input held back after this step does not
    // stop messages already on their way. An empty batch to a computer that cannot take it adds
    // nothing to the count but still returns false.
    auto connection = book_.withLock([&](Book& book) -> std::shared_ptr<DisplayPeerConnection> {
        const auto found = book.channels.find(computer);
        if (found == book.channels.end() || found->second.isHeld || !found->second.connection ||
            (needsTyping && !found->second.types)) {
            book.dropped += static_cast<std::int64_t>(messages.size());
            return nullptr;
        }
        return found->second.connection;
    });
    if (!connection) {
        return false;
    }
    for (std::size_t i = 0; i < messages.size(); ++i) {
        try {
            connection->send(messages[i]);
        } catch (const ControlSendFailure&) {
            // The failed message and every one after it are lost; none is tried again.
            const auto lost = static_cast<std::int64_t>(messages.size() - i);
            // With five messages and a failure at index 2, two were sent and 5 - 2 = 3 are
            // counted. The lock is taken anew because the sends run without it.
            book_.withLock([&](Book& book) { book.dropped += lost; });
            return false;
        }
    }
    return true;
}

void TouchChannels::pointerMoved(NormalizedPoint point, InstallationID computer) {
    book_.withLock([&](Book& book) {
        const auto found = book.channels.find(computer);
        if (found != book.channels.end()) {
            found->second.pointer = point;
        }
    });
    // Copied once, so the test and the call use the same observer. One replaced at that moment may
    // still get this last call, so what it refers to must outlive the replacement.
    const auto observer = pointerObserver_.current();
    if (observer) {
        observer(computer, point);
    }
}

std::optional<NormalizedPoint> TouchChannels::pointer(InstallationID computer) const {
    return book_.withLock([&](const Book& book) -> std::optional<NormalizedPoint> {
        const auto found = book.channels.find(computer);
        return found == book.channels.end() ? std::nullopt : found->second.pointer;
    });
}

std::optional<ClockOffsetEstimate> TouchChannels::clockOffset(InstallationID computer) const {
    return book_.withLock([&](const Book& book) -> std::optional<ClockOffsetEstimate> {
        const auto found = book.channels.find(computer);
        return found == book.channels.end() ? std::nullopt : found->second.clockOffset;
    });
}

std::int64_t TouchChannels::droppedCount() const {
    return book_.withLock([](const Book& book) { return book.dropped; });
}

void TouchChannels::observePointer(std::function<void(InstallationID, NormalizedPoint)> observer) {
    // Installing an empty function turns observing off, since pointerMoved tests it before
    // calling.
    pointerObserver_.withLock(
        [&](std::function<void(InstallationID, NormalizedPoint)>& installed) { installed = std::move(observer); });
}

} // namespace ov
