#pragma once

#include "core/peer/ConnectionSource.h"
#include "core/wake/PeerIPAddress.h"
#include "ports/channel/ChannelFailure.h"
#include "ports/channel/NetworkInterfaceID.h"

#include <asio/any_io_executor.hpp>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace ov {

/// The state a byte channel reports; the adapter maps a state it does not know to `preparing`.
struct ChannelState {
    struct Waiting {
        ChannelFailure failure;
        friend bool operator==(const Waiting&, const Waiting&) = default;
    };
    struct Failed {
        ChannelFailure failure;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Setup { friend bool operator==(Setup, Setup) = default; };
    struct Preparing { friend bool operator==(Preparing, Preparing) = default; };
    struct Ready { friend bool operator==(Ready, Ready) = default; };
    struct Cancelled { friend bool operator==(Cancelled, Cancelled) = default; };

    std::variant<Waiting, Failed, Setup, Preparing, Ready, Cancelled> value;

    friend bool operator==(const ChannelState&, const ChannelState&) = default;
};

/// Observers of one channel; an absent handler stops those reports.
struct ChannelHandlers {
    std::function<void(const ChannelState&)> state;
    std::function<void(bool)> viability;
};

/// What one receive delivered. `isFinal` without a failure is the peer's orderly end.
template <class Content>
struct ChannelReceived {
    std::optional<Content> content;
    bool isFinal = false;
    std::optional<ChannelFailure> failure;

    friend bool operator==(const ChannelReceived&, const ChannelReceived&) = default;
};

using ChannelBytes = std::vector<std::uint8_t>;

/// Leaves the bytes a vector grows by uninitialised instead of clearing them: a receive buffer is
/// grown back to its read length before every read, and the socket writes over whatever is there.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() noexcept = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}

    template <class U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Arguments>
    void construct(U* at, Arguments&&... arguments) {
        ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
    }
};

/// The bytes one receive delivered; its storage goes back to the channel (`recycle`) once read.
using ReceivedBytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

/// One byte-stream connection. Handlers and completions run on `queue()`, one at a time; `send`
/// may be called from any thread and queues the bytes in call order. At most one receive is
/// outstanding; callers issue the next from inside the handler of the previous one.
class ByteChannel {
public:
    /// Runs once the system has processed the bytes, with the failure when sending failed.
    using Processed = std::move_only_function<void(std::optional<ChannelFailure>)>;
    using ReceiveHandler = std::move_only_function<void(ChannelReceived<ReceivedBytes>)>;
    /// The content is how many bytes were read into the caller's memory.
    using ReceiveIntoHandler = std::move_only_function<void(ChannelReceived<std::size_t>)>;

    virtual ~ByteChannel() = default;

    virtual asio::any_io_executor queue() const = 0;
    /// The first available interface of the current path; none without a path or interface.
    virtual std::optional<NetworkInterfaceID> interface() const = 0;
    virtual std::optional<InterfaceMedium> interfaceMedium() const = 0;
    /// The remote host's address, an IPv4-mapped IPv6 address given as IPv4 (see `unmappingIPv4`).
    virtual std::optional<PeerIPAddress> peerAddress() const { return std::nullopt; }
    /// The source the remote host counts as (its address, or its network; see `ConnectionSource`).
    virtual std::optional<ConnectionSource> peerSource() const {
        const auto address = peerAddress();
        return address ? std::optional(ConnectionSource::of(*address)) : std::nullopt;
    }
    /// Whether the current path is denied local-network access; false without a path.
    virtual bool deniesLocalNetwork() const = 0;

    /// Replaces both handlers.
    virtual void route(ChannelHandlers handlers) = 0;
    virtual void start() = 0;
    /// The first call removes the handlers and cancels the connection; pending receive handlers are
    /// never called after it. Later calls do nothing.
    virtual void cancel() = 0;
    /// Ends the connection in order rather than at once: the handlers go as by `cancel`, what was
    /// queued before is still written, then this side's end of stream is sent, and whatever the
    /// peer still sends is read and dropped until it ends its own side; then the channel is
    /// cancelled. All of it takes at most `within`, and what is left then is cut off. A channel
    /// without an end of stream of its own cancels at once.
    virtual void finish(std::chrono::steady_clock::duration within) {
        (void)within;
        cancel();
    }

    /// Queues the bytes as one complete message of the stream (ownership passes, nothing is copied).
    virtual void send(ChannelBytes bytes, Processed processed) = 0;
    /// The same for bytes in several pieces, written in order.
    virtual void sendParts(std::vector<ChannelBytes> parts, Processed processed) = 0;
    /// Copies borrowed bytes (also none) into one piece and hands it to `sendParts`.
    virtual void sendCopy(std::span<const std::uint8_t> bytes, Processed processed) {
        std::vector<ChannelBytes> parts;
        parts.emplace_back(bytes.begin(), bytes.end());
        sendParts(std::move(parts), std::move(processed));
    }
    /// Queues borrowed bytes as one message without copying them where the channel can: they must
    /// stay as they are until `processed` has run or been dropped, which the channel does only once
    /// it reads them no more (whatever owns them can ride on `processed`). By default a copy.
    virtual void sendBorrowed(std::span<const std::uint8_t> bytes, Processed processed) {
        sendCopy(bytes, std::move(processed));
    }

    /// Exactly `count` bytes, or fewer with `isFinal` or a failure.
    virtual void receiveExactly(std::size_t count, ReceiveHandler handler) = 0;
    /// At least one and at most `count` bytes.
    virtual void receiveUpTo(std::size_t count, ReceiveHandler handler) = 0;
    /// `receiveUpTo`, for a reader that knows the peer is bound to send at least `owed` more bytes:
    /// the channel may wait until that many (at most `count`) arrived before it wakes the reader.
    virtual void receiveOwed(std::size_t count, std::size_t owed, ReceiveHandler handler) {
        (void)owed;
        receiveUpTo(count, std::move(handler));
    }
    /// At least one and at most `destination.size()` bytes, written straight into `destination` (a
    /// channel that cannot do that receives them and copies them there). The handler owns whatever
    /// keeps `destination` valid: the channel holds it until no read writes there any more. Ask
    /// only for bytes the peer is bound to send: a channel may wait until that many arrived (or the
    /// stream ends) before it wakes its reader, so that a large body costs few wake-ups.
    virtual void receiveInto(std::span<std::uint8_t> destination, ReceiveIntoHandler handler) {
        receiveUpTo(destination.size(), [destination, handler = std::move(handler)](ChannelReceived<ReceivedBytes> received) mutable {
            ChannelReceived<std::size_t> into{std::nullopt, received.isFinal, std::move(received.failure)};
            if (received.content && !received.content->empty()) {
                const std::size_t n = std::min(received.content->size(), destination.size());
                std::copy_n(received.content->begin(), n, destination.begin());
                into.content = n;
            }
            handler(std::move(into));
        });
    }
    /// Hands back the content of a receive once it has been read, so that a later receive can fill
    /// the same storage instead of a new one. Optional for callers; a channel that cannot use it
    /// drops it.
    virtual void recycle(ReceivedBytes bytes) { (void)bytes; }

    /// Bytes sent and not yet acknowledged by the peer, where the channel can tell.
    virtual std::optional<std::int64_t> unacknowledgedBytes() const { return std::nullopt; }

    /// Lets the system hold about `bytes` of this side's outgoing bytes at most (a socket's send
    /// buffer), for the bytes queued from then on: a peer that stops reading then leaves what comes
    /// after waiting in the channel's queue, where its sender may still drop it, instead of in the
    /// system, which delivers all of it late. A channel without such a buffer does nothing.
    virtual void boundSystemSendBuffer(std::size_t bytes) { (void)bytes; }
};

/// An IPv4-mapped IPv6 address (::ffff:a.b.c.d) as its four IPv4 bytes; any other address as it is.
PeerIPAddress unmappingIPv4(const PeerIPAddress& address);

} // namespace ov
