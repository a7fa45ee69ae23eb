// The channel's receiving side: reads into the caller's or the channel's own buffers, from the
// bytes already waiting when there are any, and the wake-up of reads that wait for the socket.
// Its sending side and its life (start, cancel, finish) are in TCPChannel.cpp.

#include "transport/channel/TCPChannel.h"

#include "core/concurrency/ExecutorTarget.h"
#include "transport/channel/ChannelOutcome.h"

#include <asio/bind_allocator.hpp>
#include <asio/bind_executor.hpp>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <system_error>
#include <utility>

namespace ov {

// Named, not anonymous: unity batches join anonymous namespaces of the files they hold.
namespace tcpchannelreceive {

/// Reads what is waiting without blocking: the count (0 with `error` set at the end of the stream or
/// on a failure), or none when nothing is waiting.
std::optional<std::size_t> readWaiting(TCPChannel::Socket& socket, asio::mutable_buffer buffer, std::error_code& error) {
    for (;;) {
        const auto n = ::recv(socket.native_handle(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n > 0) {
            return static_cast<std::size_t>(n);
        }
        if (n == 0) {
            error = asio::error::eof;
            return 0;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return std::nullopt;
        }
        error = std::error_code(errno, asio::error::get_system_category());
        return 0;
    }
}

/// A read's completion (or that of the wait before it) on the channel's strand, in the read's own
/// memory, that Asio treats as the continuation of the handler that asked for the read. A read asked for from the previous read's
/// completion that finds its bytes already waiting then completes on the same thread, after that
/// handler, instead of being queued for the whole pool and waking another thread to run it; a read
/// that has to wait for the socket is completed by whichever thread sees it ready, as before.
template <class Handler>
class ReadCompletion {
public:
    using executor_type = TCPChannel::Strand;
    using allocator_type = HandlerAllocator<void>;

    ReadCompletion(executor_type strand, allocator_type allocator, Handler handler)
        : strand_(std::move(strand)), allocator_(std::move(allocator)), handler_(std::move(handler)) {}

    executor_type get_executor() const noexcept { return strand_; }
    allocator_type get_allocator() const noexcept { return allocator_; }

    /// A read's (error, count), or a wait's error.
    template <class... Result>
    void operator()(const Result&... result) {
        handler_(result...);
    }

    friend bool asio_handler_is_continuation(ReadCompletion*) { return true; }

private:
    executor_type strand_;
    allocator_type allocator_;
    Handler handler_;
};

template <class Handler>
ReadCompletion<Handler> readCompletion(TCPChannel::Strand strand, HandlerAllocator<void> allocator, Handler handler) {
    return ReadCompletion<Handler>(std::move(strand), std::move(allocator), std::move(handler));
}

} // namespace tcpchannelreceive

template <class Content, class Handler>
void TCPChannel::completeReceive(ChannelReceived<Content> received, const std::error_code& error, Handler& handler) {
    if (error) {
        // The peer's end of stream ends the reading; anything else ends it as a failure too.
        received.isFinal = true;
        if (error != asio::error::eof) {
            received.failure = ChannelOutcome::failure(error);
        }
    }
    handler(std::move(received));
    if (error && error != asio::error::eof) {
        reportFailure(error);
    }
}

template <class Completion>
void TCPChannel::readOnceWaiting(asio::mutable_buffer buffer, std::size_t wakeAt, Completion completion) {
    if (wakeAt > 1) {
        std::error_code error;
        if (const std::size_t waiting = socket_->available(error); !error && waiting < wakeAt) {
            // A read started now would take the few bytes there and come back for the rest: the
            // socket is waited on instead, and read once the mark is met.
            socket_->async_wait(Socket::wait_read,
                                tcpchannelreceive::readCompletion(queue_, HandlerAllocator<void>(readMemory_),
                                               [weak = weak_from_this(), socket = socket_, buffer,
                                                completion = std::move(completion)](const std::error_code&) mutable {
                                                   auto self = weak.lock();
                                                   if (!self || self->isLetGo()) {
                                                       return;
                                                   }
                                                   // Already on the strand, out of the call that
                                                   // asked: the waiting bytes are read here and handed
                                                   // on at once, rather than by one more queued read.
                                                   std::error_code readError;
                                                   if (const auto n = tcpchannelreceive::readWaiting(*socket, buffer, readError)) {
                                                       completion(readError, *n);
                                                       return;
                                                   }
                                                   // Woken early: the read waits on as reads do.
                                                   socket->async_read_some(buffer, std::move(completion));
                                               }));
            // Set once the wait is queued: the kernel checks the socket against the mark again, so
            // bytes, the peer's end or a failure that came before the wait was queued (whose
            // readiness woke nothing then) wake it at once.
            wakeReadsAfter(wakeAt, true);
            return;
        }
    }
    wakeReadsAfter(wakeAt);
    socket_->async_read_some(buffer, std::move(completion));
}

void TCPChannel::receiveUpTo(std::size_t count, ReceiveHandler handler) {
    receiveOwed(count, 1, std::move(handler));
}

void TCPChannel::receiveOwed(std::size_t count, std::size_t owed, ReceiveHandler handler) {
    asio::dispatch(queue_, [weak = weak_from_this(), count, owed, handler = std::move(handler)]() mutable {
        auto self = weak.lock();
        if (!self || self->isLetGo() || count == 0) {
            return;
        }
        auto* channel = self.get();
        const std::size_t wakeAt = std::clamp<std::size_t>(owed, 1, std::min(count, wakeAfterAtMost));
        ReceivedBytes bytes = channel->spare_.withLock([](ReceivedBytes& spare) { return std::exchange(spare, ReceivedBytes{}); });
        // Grown back to the read length without clearing: the socket writes what is read.
        bytes.resize(count);
        const auto buffer = asio::buffer(bytes);
        // The bytes live with the operation (moving them keeps their storage where it is), so a
        // channel released meanwhile leaves the buffer valid.
        channel->readOnceWaiting(
            buffer, wakeAt,
            tcpchannelreceive::readCompletion(channel->queue_, HandlerAllocator<void>(channel->readMemory_),
                                   [weak, socket = channel->socket_, bytes = std::move(bytes),
                                    handler = std::move(handler)](const std::error_code& error, std::size_t n) mutable {
                                       auto self = weak.lock();
                                       if (!self || self->isLetGo()) {
                                           return;
                                       }
                                       self->quietWhileHandling(n);
                                       ChannelReceived<ReceivedBytes> received;
                                       if (n > 0) {
                                           bytes.resize(n);
                                           received.content = std::move(bytes);
                                       }
                                       self->completeReceive(std::move(received), error, handler);
                                   }));
    });
}

void TCPChannel::receiveInto(std::span<std::uint8_t> destination, ReceiveIntoHandler handler) {
    asio::dispatch(queue_, [weak = weak_from_this(), destination, handler = std::move(handler)]() mutable {
        auto self = weak.lock();
        if (!self || self->isLetGo() || destination.empty()) {
            return;
        }
        auto* channel = self.get();
        // The handler keeps the destination alive; the operation holds the handler until the socket
        // no longer writes there (completed, or aborted when the socket closes).
        channel->readOnceWaiting(
            asio::buffer(destination.data(), destination.size()), std::min(destination.size(), wakeAfterAtMost),
            tcpchannelreceive::readCompletion(channel->queue_, HandlerAllocator<void>(channel->readMemory_),
                           [weak, socket = channel->socket_, handler = std::move(handler)](const std::error_code& error,
                                                                                        std::size_t n) mutable {
                               auto self = weak.lock();
                               if (!self || self->isLetGo()) {
                                   return;
                               }
                               self->quietWhileHandling(n);
                               ChannelReceived<std::size_t> received;
                               if (n > 0) {
                                   received.content = n;
                               }
                               self->completeReceive(std::move(received), error, handler);
                           }));
    });
}

void TCPChannel::wakeReadsAfter(std::size_t count, bool evenIfSet) {
    if (count == wakeAfter_ && !evenIfSet) {
        return;
    }
    // The kernel still wakes a reader early when its buffer runs short or the peer ends, so a mark
    // above what fits never stalls the stream; failing to set it only costs wake-ups.
    std::error_code error;
    socket_->set_option(asio::socket_base::receive_low_watermark(static_cast<int>(count)), error);
    if (!error) {
        wakeAfter_ = count;
    }
}

void TCPChannel::quietWhileHandling(std::size_t received) {
    if (received >= quietAfter) {
        wakeReadsAfter(wakeAfterAtMost);
    }
}

void TCPChannel::recycle(ReceivedBytes bytes) {
    spare_.withLock([&](ReceivedBytes& spare) {
        if (bytes.capacity() > spare.capacity()) {
            spare.swap(bytes);
        }
    });
    // The smaller of the two is released here, outside the lock.
}

void TCPChannel::receiveExactly(std::size_t count, ReceiveHandler handler) {
    asio::dispatch(queue_, [weak = weak_from_this(), count, handler = std::move(handler)]() mutable {
        auto self = weak.lock();
        if (!self || self->isLetGo()) {
            return;
        }
        auto buffer = std::make_shared<ReceivedBytes>(count);
        auto* channel = self.get();
        channel->wakeReadsAfter(1);
        asio::async_read(
            *channel->socket_, asio::buffer(*buffer), asio::transfer_exactly(count),
            asio::bind_executor(channel->queue_, [weak, socket = channel->socket_, buffer, handler = std::move(handler)](
                                                     const std::error_code& error, std::size_t n) mutable {
                auto self = weak.lock();
                if (!self || self->isLetGo()) {
                    return;
                }
                ChannelReceived<ReceivedBytes> received;
                buffer->resize(n);
                received.content = std::move(*buffer);
                self->completeReceive(std::move(received), error, handler);
            }));
    });
}

} // namespace ov
