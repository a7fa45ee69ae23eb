#pragma once

#include "ports/channel/ByteChannel.h"
#include "ports/connection/ConnectionClosureCause.h"
#include "transport/channel/ByteSource.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace ov {

/// The reading half every connection class shares: one receive outstanding at a time, each of at
/// most `readLength` bytes; the content read through the connection's byte source and handed back to
/// the channel afterwards, so that the next receive fills the same storage; channel states and the
/// end of the stream turned into the cause the connection closes with. The owner keeps its own state
/// and decides when to ask for more.
class ReceiveLoop {
public:
    ReceiveLoop(std::shared_ptr<ByteChannel> channel, std::unique_ptr<ByteSource> source, std::size_t readLength);

    const std::shared_ptr<ByteChannel>& channel() const noexcept { return channel_; }
    ByteSource& source() const noexcept { return *source_; }

    /// What the next receives ask for: `length`, at most the length the loop was made with. Content
    /// larger than that is released when it comes back instead of being handed to the channel, so
    /// a loop that went back to small reads keeps only small storage.
    void setReadLength(std::size_t length) noexcept { readLength_ = std::min(length, maximumReadLength_); }
    std::size_t readLength() const noexcept { return readLength_; }
    std::size_t maximumReadLength() const noexcept { return maximumReadLength_; }

    /// The cause a state report ends the connection with (waiting or failed); none for other states.
    std::optional<ConnectionClosureCause> closureOn(const ChannelState& state) const;
    /// The cause the end of the stream closes with: a sealed record cut short by the peer's orderly
    /// end is a protocol violation; otherwise what the channel's failure (or none) says.
    ConnectionClosureCause closureAtEnd(const std::optional<ChannelFailure>& failure) const;

    /// A state handler that hands `owner` (while it lives) every cause a state report ends it with.
    /// `end` is called as `end(Owner&, const ConnectionClosureCause&)`.
    template <class Owner, class End>
    std::function<void(const ChannelState&)> stateHandler(std::weak_ptr<Owner> owner, End end) const {
        // The loop lives inside its owner: alive whenever the owner is.
        return [owner = std::move(owner), end = std::move(end), loop = this](const ChannelState& state) {
            auto self = owner.lock();
            if (!self) {
                return;
            }
            if (auto cause = loop->closureOn(state)) {
                end(*self, *cause);
            }
        };
    }

    /// Asks for the next bytes; `process` of `owner` (while it lives) gets them on the channel's queue.
    /// Nothing beyond the weak reference is captured, so the handler needs no storage of its own.
    /// `owed`: how many more bytes the peer is bound to send (the channel may wait for them).
    /// `count`: at most this many bytes this time (never more than the read length), so that the
    /// read stops where the owner wants the next one to begin; the storage keeps its size.
    template <auto process, class Owner>
    void receive(std::weak_ptr<Owner> owner, std::size_t owed = 1, std::size_t count = SIZE_MAX) {
        channel_->receiveOwed(std::min(std::max<std::size_t>(count, 1), readLength_), owed, [owner = std::move(owner)](ChannelReceived<ReceivedBytes> received) {
            if (auto self = owner.lock()) {
                (self.get()->*process)(std::move(received));
            }
        });
    }

    /// Handles what one receive delivered: the content first (`read(const ReceivedBytes&)` answers
    /// whether reading goes on; it closes the owner itself when it stops for a fault), after which
    /// the content goes back to the channel; then, at the end of the stream, `end(cause)`. Answers
    /// whether to ask for more bytes.
    template <class Read, class End>
    bool handle(ChannelReceived<ReceivedBytes>& received, Read&& read, End&& end) {
        // Bytes that arrived with the end are read before the end is acted on.
        if (received.content && !received.content->empty()) {
            const bool goesOn = read(*received.content);
            if (received.content->capacity() <= readLength_ || readLength_ == maximumReadLength_) {
                channel_->recycle(std::move(*received.content));
            }
            if (!goesOn) {
                return false;
            }
        }
        if (received.isFinal) {
            end(closureAtEnd(received.failure));
            return false;
        }
        return true;
    }

private:
    std::shared_ptr<ByteChannel> channel_;
    std::unique_ptr<ByteSource> source_;
    std::size_t maximumReadLength_;
    std::size_t readLength_;
};

} // namespace ov
