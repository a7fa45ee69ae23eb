#pragma once

#include "ports/channel/ByteChannel.h"
#include "ports/connection/ConnectionClosureCause.h"
#include "ports/identity/ConnectionIdentity.h"
#include "wire/framing/SealedRecord.h"

#include <asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>

namespace ov::wire {
struct FilesMessage;
struct FilesRequest;
struct FileContent;
} // namespace ov::wire

namespace ov {

class FilesConnection;

/// Keeps a files connection from reading more of its computer's bytes while it lives (see
/// `FilesConnection::holdReading`). Move-only; dropping or releasing it, on any thread, lets go of
/// the connection, which reads on once no other hold is left. An empty hold holds nothing.
class ReadingHold {
public:
    ReadingHold() noexcept = default;
    ReadingHold(ReadingHold&& other) noexcept
        : connection_(std::move(other.connection_)), isHeld_(std::exchange(other.isHeld_, false)) {}
    ReadingHold& operator=(ReadingHold&& other) noexcept {
        if (this != &other) {
            release();
            connection_ = std::move(other.connection_);
            isHeld_ = std::exchange(other.isHeld_, false);
        }
        return *this;
    }
    ReadingHold(const ReadingHold&) = delete;
    ReadingHold& operator=(const ReadingHold&) = delete;
    ~ReadingHold() { release(); }

    /// Lets go at once; later calls do nothing.
    void release() noexcept;
    bool isHeld() const noexcept { return isHeld_; }

private:
    friend class FilesConnection;
    explicit ReadingHold(std::weak_ptr<FilesConnection> connection) noexcept
        : connection_(std::move(connection)), isHeld_(true) {}

    std::weak_ptr<FilesConnection> connection_;
    bool isHeld_ = false;
};

/// Called on the connection's queue only, one call at a time, in wire order; `didClose` is last.
class FilesConnectionOutput {
public:
    virtual ~FilesConnectionOutput() = default;
    virtual void filesConnectionDidReceive(FilesConnection& connection, const wire::FilesRequest& request) = 0;
    /// The computer asks for access.
    virtual void filesConnectionDidAsk(FilesConnection& connection) = 0;
    /// One upload chunk; its bytes are valid only during the call.
    virtual void filesConnectionDidReceive(FilesConnection& connection, const wire::FileContent& content) = 0;
    virtual void filesConnectionDidClose(FilesConnection& connection, const ConnectionClosureCause& cause) = 0;
};

/// One admitted files connection from a computer. Unknown message kinds are skipped (logged once per
/// kind); kinds only a display sends are a protocol violation that ends the connection.
class FilesConnection {
public:
    using Processed = std::move_only_function<void()>;

    virtual ~FilesConnection() = default;

    /// The identity key the computer proved on admission.
    virtual const PeerIdentityKey& computerKey() const = 0;
    /// The serial queue of every output call and every `processed` completion.
    virtual asio::any_io_executor queue() const = 0;
    /// Hands over the output and starts reading (nothing is read before); a connection that has
    /// already ended reports `didClose` to it on `queue()`.
    virtual void attach(std::shared_ptr<FilesConnectionOutput> output) = 0;
    /// Writes one text message; one that cannot be encoded is logged and closes the connection.
    virtual void send(const wire::FilesMessage& message) = 0;
    /// Writes bytes that already form one complete file-content message as one write. `processed`
    /// runs on `queue()` once the channel has taken them (the caller may then reuse its buffer);
    /// on an ended connection nothing is written and `processed` never runs.
    virtual void sendContent(std::span<const std::uint8_t> message, Processed processed) = 0;

    /// The room a buffer handed to `sendContentInPlace` keeps before and after its message: what a
    /// sealed record adds around its plaintext.
    static constexpr std::size_t contentRoomBefore = wire::SealedRecord::headerLength;
    static constexpr std::size_t contentRoomAfter = wire::SealedRecord::tagLength;
    /// `sendContent` of the message that lies in `room` between `contentRoomBefore` and
    /// `contentRoomAfter` bytes, without a copy: the connection may seal the message where it lies
    /// and write it from there, so the whole of `room` is the connection's until `processed` has run
    /// (on whichever thread the write ended) or been dropped; whatever owns the buffer can ride on
    /// `processed`. On an ended connection nothing is written and `processed` is dropped unrun. By
    /// default `sendContent` of the message.
    virtual void sendContentInPlace(std::span<std::uint8_t> room, ByteChannel::Processed processed) {
        sendContent(room.subspan(contentRoomBefore, room.size() - contentRoomBefore - contentRoomAfter),
                    [processed = std::move(processed)]() mutable { processed(std::nullopt); });
    }
    /// Ends the connection after the bytes already handed over; the output hears `didClose` once.
    virtual void close() = 0;
    /// Reads nothing more of the computer's bytes until the hold (and every other one) is gone:
    /// how work that must finish first, such as writing an upload's chunk, holds the computer back
    /// without waiting on the queue. What was already read is still handed on; a held connection
    /// still writes and closes as usual.
    virtual ReadingHold holdReading() = 0;

protected:
    /// A hold whose end calls `releaseReading` on `self`, this connection, while it lives.
    static ReadingHold makeHold(std::weak_ptr<FilesConnection> self) noexcept { return ReadingHold(std::move(self)); }
    /// Ends one hold made by `makeHold`; may run on any thread. Connections that give out only
    /// empty holds need not implement it.
    virtual void releaseReading() {}

private:
    friend class ReadingHold;
};

inline void ReadingHold::release() noexcept {
    if (!std::exchange(isHeld_, false)) {
        return;
    }
    if (auto connection = std::exchange(connection_, {}).lock()) {
        connection->releaseReading();
    }
}

} // namespace ov
