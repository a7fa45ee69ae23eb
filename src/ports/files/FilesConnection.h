#pragma once

#include "ports/connection/ConnectionClosureCause.h"
#include "ports/identity/ConnectionIdentity.h"

#include <asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace ov::wire {
struct FilesMessage;
struct FilesRequest;
struct FileContent;
} // namespace ov::wire

namespace ov {

class FilesConnection;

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
    /// Ends the connection after the bytes already handed over; the output hears `didClose` once.
    virtual void close() = 0;
};

} // namespace ov
