#pragma once

#include "core/concurrency/HandlerMemory.h"

#include "core/concurrency/LockedValue.h"
#include "core/logging/LogSink.h"
#include "ports/channel/ByteChannel.h"
#include "transport/channel/TransportLimits.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include <atomic>
#include <chrono>
#include <vector>
#include <memory>
#include <mutex>
#include <optional>

namespace ov {

/// The one adapter between a TCP socket and the transport: every reader and writer of this side
/// reaches the network through it. Adds no framing. All socket work and every handler and
/// completion run on the connection's strand; `send`, `route`, `cancel` and the accessors may be
/// called from any thread. Sends are written in call order, one at a time. The socket is an
/// accepted one, so `start` reports `ready` at once; a socket error is reported as `failed` once.
///
/// Cancelling after the end of stream was sent closes gently: the socket goes on reading and
/// discarding until the peer ends its own stream, `endLinger` passes or `endDrainLimit` bytes were
/// dropped, because closing a socket with unread bytes (or receiving bytes after closing) resets
/// the connection and throws away what the peer has not yet received. Any other cancel closes at
/// once. `finish` sends the end itself and bounds the whole of the gentle close.
///
/// What waits unsent is bounded (`unsentLimit`): a peer that stops reading while this side goes on
/// sending fills the socket, then this queue, and a connection whose queue would pass the bound is
/// ended as failed ("the computer does not read what it is sent"), never allowed to take the
/// program's memory. The write that met the bound and every later one are refused through their
/// completions.
///
/// Own through `make` (completions hold it weakly); releasing the last owner closes the socket.
/// The socket itself is held by every operation on it until that operation has completed: a read
/// or write of several steps goes on touching the socket between its steps, so a channel released
/// while one is under way must not take the socket with it.
class TCPChannel final : public ByteChannel, public std::enable_shared_from_this<TCPChannel> {
public:
    /// The strand and the socket work over the I/O context's own executor type, not the
    /// type-erased one: every completion on a type-erased executor copies it, and copying a strand
    /// wrapped in one allocates (several times a read), which a frame of many reads pays each time.
    using Strand = asio::strand<asio::io_context::executor_type>;
    using Socket = asio::basic_stream_socket<asio::ip::tcp, asio::io_context::executor_type>;

    /// Long enough for a peer on a slow path to read what is still in flight and answer the end with
    /// its own; a peer that keeps sending is cut off then.
    static constexpr std::chrono::steady_clock::duration defaultEndLinger = std::chrono::seconds(10);
    /// The most a gentle close reads and drops: more than the peer can have in flight towards this
    /// side when it sees the end, so only a peer that goes on sending regardless is cut off early.
    static constexpr std::size_t endDrainLimit = 16U << 20U;
    /// The most a connection may have queued and not yet written, each write counted with what its
    /// entry holds besides its bytes (`writeOverhead`). Above what any sender of this side queues
    /// while its peer reads, however slowly: the files service's open reads (32 pieces of 256 KiB,
    /// one each in flight) with its listings beside them; the media senders hold a frame or a few
    /// packets at a time.
    static constexpr std::size_t unsentLimit = 16U << 20U;
    /// What one queued write is counted for besides its bytes: its entry, the storage of its piece
    /// and its completion. A flood of tiny writes (replies to a flood of probes) then meets the bound
    /// as surely as a few large ones, in memory and not only in bytes.
    static constexpr std::size_t writeOverhead = 256;

    /// Turns on TCP_NODELAY and reads the path's interface, medium and peer once. The socket moves
    /// onto a strand of its own over its I/O context, which must be an `asio::io_context` (the
    /// runtime's): any other throws `std::invalid_argument`. `log` hears of a connection ended for
    /// what it left unread (none: nobody).
    static std::shared_ptr<TCPChannel> make(asio::ip::tcp::socket socket,
                                            std::chrono::steady_clock::duration endLinger = defaultEndLinger,
                                            std::shared_ptr<LogSink> log = nullptr);
    /// The same over a connected descriptor of `protocol` that no I/O object holds yet (one the
    /// listener accepted itself), which the channel then owns; throws `std::system_error` (the
    /// descriptor closed) when the context cannot take it.
    static std::shared_ptr<TCPChannel> adopt(asio::io_context& context, asio::ip::tcp protocol, int descriptor,
                                             std::chrono::steady_clock::duration endLinger = defaultEndLinger,
                                             std::shared_ptr<LogSink> log = nullptr);
    ~TCPChannel() override;

    /// How a connection from `remote` is known: its address (an IPv4-mapped one as IPv4) and its
    /// source (a link-local address on the interface it came in on), as `peerAddress` and
    /// `peerSource` give them.
    struct Peer {
        std::optional<PeerIPAddress> address;
        std::optional<ConnectionSource> source;
    };
    static Peer peerOf(const asio::ip::tcp::endpoint& remote);

    asio::any_io_executor queue() const override { return queueExecutor_; }
    /// The interface and its medium are looked up in the system's interface list when first asked
    /// for: a connection that never proves itself never costs that.
    std::optional<NetworkInterfaceID> interface() const override;
    std::optional<InterfaceMedium> interfaceMedium() const override;
    std::optional<PeerIPAddress> peerAddress() const override { return peer_; }
    std::optional<ConnectionSource> peerSource() const override { return source_; }
    /// This system has no per-application local-network setting.
    bool deniesLocalNetwork() const override { return false; }

    void route(ChannelHandlers handlers) override;
    void start() override;
    void cancel() override;
    void finish(std::chrono::steady_clock::duration within) override;

    void send(ChannelBytes bytes, Processed processed) override;
    void sendParts(std::vector<ChannelBytes> parts, Processed processed) override;
    /// Writes the caller's bytes from where they lie.
    void sendBorrowed(std::span<const std::uint8_t> bytes, Processed processed) override;
    /// Shuts the sending side down after everything queued before it (the orderly end of a stream).
    void sendEnd(Processed processed);
    /// The socket's send buffer (SO_SNDBUF) and its low-water mark of unsent bytes
    /// (TCP_NOTSENT_LOWAT), set on the strand before any later write.
    void boundSystemSendBuffer(std::size_t bytes) override;

    void receiveExactly(std::size_t count, ReceiveHandler handler) override;
    void receiveUpTo(std::size_t count, ReceiveHandler handler) override;
    /// Woken once `owed` bytes (at most `count` and `wakeAfterAtMost`) are waiting.
    void receiveOwed(std::size_t count, std::size_t owed, ReceiveHandler handler) override;
    /// The socket reads into `destination` itself, and is woken only once `wakeAfterAtMost` bytes
    /// (or all of `destination`, if fewer) are waiting; the next `receiveUpTo` wakes at the first byte again.
    void receiveInto(std::span<std::uint8_t> destination, ReceiveIntoHandler handler) override;

    /// The most bytes a receive into a caller's memory lets gather in the socket before it is woken:
    /// few wake-ups a large frame, and the last of it still read soon after it arrived. A whole
    /// sealed record of the largest size, so that a record that keeps arriving is read and opened
    /// after one wake-up, not two.
    static constexpr std::size_t wakeAfterAtMost = static_cast<std::size_t>(TransportLimits::sealedVideoReadLength);
    /// Keeps the largest vector handed back for the content of a later `receiveUpTo`.
    void recycle(ReceivedBytes bytes) override;

    struct Private;
    TCPChannel(Private, Socket socket, std::chrono::steady_clock::duration endLinger, std::shared_ptr<LogSink> log);

private:
    struct Write {
        std::vector<ChannelBytes> parts;
        Processed processed;
        bool isEnd = false;
        /// Bytes written from the caller's memory instead of `parts`; `processed` owns them.
        std::span<const std::uint8_t> borrowed;
        /// What the write counts against `unsentLimit` while queued or being written.
        std::size_t charge = 0;
    };

    void enqueue(Write write);
    /// Writes what is queued, one write at a time: the end of the stream and cancelled writes at
    /// once, a write of bytes by one asynchronous write whose completion pumps again.
    void pump();
    /// The next queued write, or none (and the channel no longer writing) when the queue is empty.
    std::optional<Write> nextWrite();
    void startWrite(Write write);
    void reportFailure(const std::error_code& error);
    void reportFailure(ChannelFailure failure);
    /// The write of `charge` has been written, failed or dropped: it no longer waits.
    void settle(std::size_t charge);
    /// On the strand, once: the connection whose queue met the bound is said to fail and ends.
    void endUnread(std::size_t waiting);
    /// Marks the end or failure a receive met and hands the result on, then reports a failure.
    template <class Content, class Handler>
    void completeReceive(ChannelReceived<Content> received, const std::error_code& error, Handler& handler);
    void closeAfterEnd();
    void discardUntilEnd();
    bool isCancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }
    /// Cancelled or finishing: no receive reaches its handler any more.
    bool isLetGo() const noexcept { return isCancelled() || finishing_.load(std::memory_order_acquire); }

    Strand queue_;
    // The strand as the port hands it out, wrapped once: wrapping it anew on every call allocates.
    asio::any_io_executor queueExecutor_;
    // Shared with every operation in flight on it (see above); touched only on the strand once made.
    std::shared_ptr<Socket> socket_;
    // The memory of the one read in flight and of its completion's hop onto the strand. The read's
    // handler allocator keeps it: that completion may run after the channel is gone.
    std::shared_ptr<HandlerMemory> readMemory_ = std::make_shared<HandlerMemory>();
    /// The connection's local address, whose interface is looked up once (`findInterfaceOnce`).
    std::optional<PeerIPAddress> local_;
    mutable std::once_flag interfaceFound_;
    mutable std::optional<NetworkInterfaceID> interface_;
    mutable std::optional<InterfaceMedium> medium_;
    void findInterfaceOnce() const;
    std::optional<PeerIPAddress> peer_;
    std::optional<ConnectionSource> source_;
    LockedValue<ChannelHandlers> handlers_{ChannelHandlers{}};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finishing_{false};
    /// Sets the socket's receive low-water mark when it differs from the one set, or `evenIfSet`
    /// (the kernel then checks the bytes waiting against it again), on the strand.
    void wakeReadsAfter(std::size_t count, bool evenIfSet = false);
    /// Starts one read of `buffer` that completes once `wakeAt` bytes are waiting (or the stream
    /// ends or fails): at once when they already are, else after a wait on the socket, so that a
    /// read owed many bytes is not woken for each few that arrive.
    template <class Completion>
    void readOnceWaiting(asio::mutable_buffer buffer, std::size_t wakeAt, Completion completion);

    /// After a large read, raises the socket's low-water mark to the most a read waits for, until
    /// the handler asks for its next read: bytes that keep arriving while it works on this one then
    /// wake no thread of the pool for a read that is not yet asked for.
    void quietWhileHandling(std::size_t received);
    static constexpr std::size_t quietAfter = 64U * 1024U;

    bool failureReported_ = false; // on the strand
    std::size_t wakeAfter_ = 1;     // on the strand: the socket's receive low-water mark
    bool isEndSent_ = false;        // on the strand

    // The gentle close after the end of stream (on the strand): its deadline, and the one buffer
    // that everything the peer still sends is read into and dropped.
    std::chrono::steady_clock::duration endLinger_;
    std::optional<asio::steady_timer> lingerDeadline_;
    // The bound of a `finish`, from its call to the socket's close (on the strand).
    std::optional<asio::steady_timer> finishDeadline_;
    ChannelBytes discarded_;
    std::size_t discardedCount_ = 0;

    // Storage handed back by a reader for the next `receiveUpTo` to read into: a receive then costs
    // no allocation, and clearing only the part of the asked length beyond what the last one held.
    LockedValue<ReceivedBytes> spare_{ReceivedBytes{}};

    std::mutex writesMutex_;
    // The writes queued, from `writesFront_` on: a vector that keeps its storage, so that steady
    // sending allocates nothing for its queue (a deque allocates a block every few writes).
    std::vector<Write> writes_;
    std::size_t writesFront_ = 0;
    bool isWriting_ = false;
    // What the queued writes and the one being written are counted for, and whether the queue met
    // its bound (from then on every write is refused).
    std::size_t unsentCharge_ = 0;
    bool isUnread_ = false;
    std::shared_ptr<LogSink> log_;
};

} // namespace ov
