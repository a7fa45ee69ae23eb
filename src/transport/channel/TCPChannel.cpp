// The channel's life (start, cancel, a gentle finish) and its sending side with the bound on what
// waits unsent; the receiving side is in TCPChannelReceive.cpp.

#include "transport/channel/TCPChannel.h"

#include "core/concurrency/ExecutorTarget.h"
#include "core/logging/ComputerLog.h"
#include "transport/channel/ChannelOutcome.h"

#include <asio/bind_allocator.hpp>
#include <asio/bind_executor.hpp>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <filesystem>
#include <fstream>
#include <limits>

namespace ov {

struct TCPChannel::Private {};

namespace {

std::optional<PeerIPAddress> addressOf(const asio::ip::address& address) {
    if (address.is_v4()) {
        const auto bytes = address.to_v4().to_bytes();
        return PeerIPAddress::fromOctets(bytes);
    }
    const auto bytes = address.to_v6().to_bytes();
    auto peer = PeerIPAddress::fromOctets(bytes);
    return peer ? std::optional(unmappingIPv4(*peer)) : std::nullopt;
}

bool sameAddress(const sockaddr* candidate, const PeerIPAddress& local) {
    if (candidate == nullptr) {
        return false;
    }
    const auto octets = local.octets();
    if (candidate->sa_family == AF_INET && octets.size() == 4) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(candidate);
        return std::memcmp(&v4->sin_addr, octets.data(), 4) == 0;
    }
    if (candidate->sa_family == AF_INET6 && octets.size() == 16) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(candidate);
        return std::memcmp(&v6->sin6_addr, octets.data(), 16) == 0;
    }
    return false;
}

InterfaceMedium mediumOf(const std::string& name, unsigned flags) {
    if ((flags & IFF_LOOPBACK) != 0U) {
        return InterfaceMedium::loopback;
    }
    std::error_code error;
    const std::filesystem::path device = std::filesystem::path("/sys/class/net") / name;
    if (std::filesystem::exists(device / "wireless", error) || std::filesystem::exists(device / "phy80211", error)) {
        return InterfaceMedium::wifi;
    }
    if (name.starts_with("wwan")) {
        return InterfaceMedium::cellular;
    }
    std::ifstream type(device / "type");
    int hardwareType = 0;
    if (type >> hardwareType && hardwareType == 1) { // an Ethernet-framed device
        return InterfaceMedium::wired;
    }
    return InterfaceMedium::other;
}

/// The interface that holds the connection's local address, from the system's interface list.
void findInterface(const PeerIPAddress& local, std::optional<NetworkInterfaceID>& interface,
                   std::optional<InterfaceMedium>& medium) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (sameAddress(entry->ifa_addr, local)) {
            interface = NetworkInterfaceID{entry->ifa_name};
            medium = mediumOf(entry->ifa_name, entry->ifa_flags);
            break;
        }
    }
    freeifaddrs(list);
}

ChannelFailure cancelledFailure() {
    return ChannelFailure{ChannelFailure::Cause::other, "cancelled"};
}

ChannelFailure unreadFailure() {
    return ChannelFailure{ChannelFailure::Cause::other, "the computer does not read what it is sent"};
}

std::size_t chargeOf(std::span<const ChannelBytes> parts, std::span<const std::uint8_t> borrowed) {
    std::size_t bytes = borrowed.size();
    for (const auto& part : parts) {
        bytes += part.size();
    }
    return bytes + TCPChannel::writeOverhead;
}

} // namespace

std::shared_ptr<TCPChannel> TCPChannel::make(asio::ip::tcp::socket socket, std::chrono::steady_clock::duration endLinger,
                                             std::shared_ptr<LogSink> log) {
    // The executors are kept while their targets are read: a target points into its executor.
    const asio::any_io_executor executor = socket.get_executor();
    const auto* plain = executorTarget<asio::io_context::executor_type>(executor);
    std::optional<asio::any_io_executor> inner;
    if (const auto* strand = executorTarget<asio::strand<asio::any_io_executor>>(executor); !plain && strand) {
        inner = strand->get_inner_executor();
        plain = executorTarget<asio::io_context::executor_type>(*inner);
    }
    if (!plain) {
        throw std::invalid_argument("a TCP channel runs on an asio::io_context");
    }
    asio::io_context* context = &plain->context();
    // The same descriptor, rewrapped over the context's own executor type.
    std::error_code error;
    const auto protocol = socket.local_endpoint(error).protocol();
    if (!socket.is_open()) {
        return std::make_shared<TCPChannel>(Private{}, Socket(*context), endLinger, std::move(log));
    }
    const auto native = socket.release(error);
    if (error) {
        throw std::system_error(error, "a TCP channel could not take its socket");
    }
    return adopt(*context, protocol, native, endLinger, std::move(log));
}

std::shared_ptr<TCPChannel> TCPChannel::adopt(asio::io_context& context, asio::ip::tcp protocol, int descriptor,
                                              std::chrono::steady_clock::duration endLinger, std::shared_ptr<LogSink> log) {
    std::error_code error;
    Socket concrete(context);
    concrete.assign(protocol, descriptor, error);
    if (error) {
        ::close(descriptor);
        throw std::system_error(error, "a TCP channel could not take its socket");
    }
    return std::make_shared<TCPChannel>(Private{}, std::move(concrete), endLinger, std::move(log));
}

TCPChannel::TCPChannel(Private, Socket socket, std::chrono::steady_clock::duration endLinger, std::shared_ptr<LogSink> log)
    : queue_(asio::make_strand(socket.get_executor())), queueExecutor_(queue_),
      socket_(std::make_shared<Socket>(std::move(socket))), endLinger_(endLinger), log_(std::move(log)) {
    std::error_code error;
    socket_->set_option(asio::ip::tcp::no_delay(true), error);
    const auto remote = socket_->remote_endpoint(error);
    if (!error) {
        auto peer = peerOf(remote);
        peer_ = peer.address;
        source_ = peer.source;
    }
    // What the connection writes is its computer's doing: limited by its source and the line's kind.
    if (log_) {
        log_ = ComputerLog::atAddress(std::move(log_), peer_, source_);
    }
    const auto local = socket_->local_endpoint(error);
    if (!error) {
        local_ = addressOf(local.address());
    }
}

void TCPChannel::findInterfaceOnce() const {
    std::call_once(interfaceFound_, [this] {
        if (local_) {
            findInterface(*local_, interface_, medium_);
        }
    });
}

std::optional<NetworkInterfaceID> TCPChannel::interface() const {
    findInterfaceOnce();
    return interface_;
}

std::optional<InterfaceMedium> TCPChannel::interfaceMedium() const {
    findInterfaceOnce();
    return medium_;
}

TCPChannel::Peer TCPChannel::peerOf(const asio::ip::tcp::endpoint& remote) {
    Peer peer;
    peer.address = addressOf(remote.address());
    if (peer.address) {
        // A link-local address counts on the interface it came in on.
        const auto scope = remote.address().is_v6() ? remote.address().to_v6().scope_id() : 0;
        peer.source = ConnectionSource::of(*peer.address, static_cast<std::uint32_t>(scope));
    }
    return peer;
}

TCPChannel::~TCPChannel() {
    // On the strand, as all socket work: the last owner may let go on any thread while a step of an
    // operation runs there. At once when this already runs on the strand.
    asio::dispatch(queue_, [socket = std::move(socket_)] {
        std::error_code error;
        socket->close(error); // what is still in flight ends as aborted and lets the socket go
    });
}

void TCPChannel::route(ChannelHandlers handlers) {
    if (isLetGo()) {
        return;
    }
    handlers_.withLock([&](ChannelHandlers& stored) { stored = std::move(handlers); });
}

void TCPChannel::start() {
    asio::post(queue_, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self || self->isCancelled()) {
            return;
        }
        auto handler = self->handlers_.withLock([](const ChannelHandlers& h) { return h.state; });
        if (handler) {
            handler(ChannelState{ChannelState::Ready{}});
        }
    });
}

void TCPChannel::cancel() {
    if (cancelled_.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    handlers_.withLock([](ChannelHandlers& stored) { stored = ChannelHandlers{}; });
    asio::post(queue_, [self = shared_from_this()] {
        if (self->isEndSent_) {
            self->closeAfterEnd();
        } else {
            std::error_code error;
            self->socket_->shutdown(Socket::shutdown_both, error);
            self->socket_->close(error);
        }
        self->pump(); // settles what is still queued
    });
}

void TCPChannel::finish(std::chrono::steady_clock::duration within) {
    if (isCancelled() || finishing_.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    handlers_.withLock([](ChannelHandlers& stored) { stored = ChannelHandlers{}; });
    asio::post(queue_, [self = shared_from_this(), within] {
        if (self->isCancelled()) {
            return;
        }
        // Whatever is left of the close by then (a write the peer does not take, a peer that never
        // ends) is cut off.
        self->finishDeadline_.emplace(self->queue_, within);
        self->finishDeadline_->async_wait(asio::bind_executor(self->queue_, [self](const std::error_code& error) {
            if (error == asio::error::operation_aborted) {
                return;
            }
            self->cancel();
            asio::post(self->queue_, [self] {
                std::error_code ignored;
                self->socket_->close(ignored);
            });
        }));
    });
    // After everything queued before: the end, then the gentle close that follows it.
    enqueue(Write{{}, [weak = weak_from_this()](std::optional<ChannelFailure>) {
                      if (auto self = weak.lock()) {
                          self->cancel();
                      }
                  },
                  true, {}});
}

void TCPChannel::closeAfterEnd() {
    std::error_code error;
    socket_->cancel(error); // the owner's reads end here; their completions see the channel cancelled
    if (error) {
        socket_->close(error);
        return;
    }
    lingerDeadline_.emplace(queue_, endLinger_);
    lingerDeadline_->async_wait(asio::bind_executor(queue_, [self = shared_from_this()](const std::error_code& error) {
        if (error != asio::error::operation_aborted) {
            std::error_code ignored;
            self->socket_->close(ignored); // also ends the pending discard
        }
    }));
    discarded_.resize(16 * 1024);
    wakeReadsAfter(1);
    discardUntilEnd();
}

void TCPChannel::discardUntilEnd() {
    socket_->async_read_some(asio::buffer(discarded_),
                            asio::bind_executor(queue_, [self = shared_from_this()](const std::error_code& error, std::size_t n) {
                                self->discardedCount_ += n;
                                if (!error && self->discardedCount_ <= endDrainLimit) {
                                    self->discardUntilEnd();
                                    return;
                                }
                                // The peer's end, a failure, the deadline, or a peer that sends on
                                // regardless: nothing is unread now, or it never ends.
                                std::error_code ignored;
                                self->lingerDeadline_->cancel();
                                if (self->finishDeadline_) {
                                    self->finishDeadline_->cancel();
                                }
                                self->socket_->close(ignored);
                                self->discarded_ = ChannelBytes{};
                            }));
}

void TCPChannel::send(ChannelBytes bytes, Processed processed) {
    std::vector<ChannelBytes> parts;
    parts.push_back(std::move(bytes));
    enqueue(Write{std::move(parts), std::move(processed), false, {}});
}

void TCPChannel::sendParts(std::vector<ChannelBytes> parts, Processed processed) {
    enqueue(Write{std::move(parts), std::move(processed), false, {}});
}

void TCPChannel::boundSystemSendBuffer(std::size_t bytes) {
    // Linux doubles the send buffer it is asked for (its count includes each buffer's own overhead)
    // and keeps at least its floor of about 4.5 KiB; a size set by hand also ends the growth it
    // otherwise gives a busy connection's buffer, up to megabytes. Where the floor is more than
    // asked for, the low-water mark of unsent bytes keeps what waits unsent to about `bytes`.
    const int kept = static_cast<int>(std::clamp<std::size_t>(bytes, 2, std::numeric_limits<int>::max() / 2));
    asio::dispatch(queue_, [self = shared_from_this(), kept] {
        std::error_code error;
        self->socket_->set_option(asio::socket_base::send_buffer_size(kept / 2), error);
        ::setsockopt(self->socket_->native_handle(), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &kept, sizeof kept);
    });
}

void TCPChannel::sendBorrowed(std::span<const std::uint8_t> bytes, Processed processed) {
    if (bytes.empty()) {
        send({}, std::move(processed));
        return;
    }
    enqueue(Write{{}, std::move(processed), false, bytes});
}

void TCPChannel::sendEnd(Processed processed) {
    enqueue(Write{{}, std::move(processed), true, {}});
}

void TCPChannel::enqueue(Write write) {
    write.charge = chargeOf(write.parts, write.borrowed);
    bool startPump = false;
    bool refused = false;
    bool meetsBound = false;
    std::size_t waiting = 0;
    {
        const std::lock_guard lock(writesMutex_);
        // One write larger than the bound still goes when nothing waits before it: the bound is on
        // what piles up behind a peer that does not read, not on one message.
        if (isUnread_ || (unsentCharge_ > 0 && unsentCharge_ + write.charge > unsentLimit)) {
            refused = true;
            meetsBound = !std::exchange(isUnread_, true);
            waiting = unsentCharge_;
        } else {
            unsentCharge_ += write.charge;
            writes_.push_back(std::move(write));
            if (!isWriting_) {
                isWriting_ = true;
                startPump = true;
            }
        }
    }
    if (refused) {
        // As every failure of a send: through its completion, on the strand.
        asio::post(queue_, [weak = weak_from_this(), processed = std::move(write.processed), meetsBound, waiting]() mutable {
            if (processed) {
                processed(unreadFailure());
            }
            if (auto self = weak.lock(); self && meetsBound) {
                self->endUnread(waiting);
            }
        });
        return;
    }
    if (startPump) {
        asio::post(queue_, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->pump();
            }
        });
    }
}

void TCPChannel::settle(std::size_t charge) {
    const std::lock_guard lock(writesMutex_);
    unsentCharge_ -= std::min(charge, unsentCharge_);
}

void TCPChannel::endUnread(std::size_t waiting) {
    if (log_ && !isCancelled()) {
        const std::string peer = peer_ ? " from " + peer_->text() : std::string();
        log_->warning(LogCategory::transport,
                      "The computer does not read what it is sent: its connection" + peer + " is ended with " +
                          std::to_string(waiting / 1024) + " KiB waiting to be sent");
    }
    reportFailure(unreadFailure());
    // The owner ends the connection on the failure; one that has not routed its handlers yet does not
    // hear it, and the connection ends all the same.
    cancel();
}

void TCPChannel::pump() {
    while (auto write = nextWrite()) {
        if (isCancelled()) {
            settle(write->charge);
            if (write->processed) {
                write->processed(cancelledFailure());
            }
            continue;
        }
        if (write->isEnd) {
            settle(write->charge);
            std::error_code error;
            socket_->shutdown(Socket::shutdown_send, error);
            isEndSent_ = !error;
            if (write->processed) {
                write->processed(error ? std::optional(ChannelOutcome::failure(error)) : std::nullopt);
            }
            continue;
        }
        startWrite(std::move(*write));
        return;
    }
}

std::optional<TCPChannel::Write> TCPChannel::nextWrite() {
    const std::lock_guard lock(writesMutex_);
    if (writesFront_ == writes_.size()) {
        writes_.clear();
        writesFront_ = 0;
        isWriting_ = false;
        return std::nullopt;
    }
    std::optional<Write> write(std::move(writes_[writesFront_++]));
    // A queue that never runs empty drops the writes taken once they are half of it.
    if (writesFront_ >= 16 && writesFront_ * 2 >= writes_.size()) {
        writes_.erase(writes_.begin(), writes_.begin() + static_cast<std::ptrdiff_t>(writesFront_));
        writesFront_ = 0;
    }
    return write;
}

void TCPChannel::startWrite(Write write) {
    auto done = [weak = weak_from_this(), processed = std::move(write.processed),
                 charge = write.charge](const std::error_code& error, std::size_t) mutable {
        auto self = weak.lock();
        if (self) {
            self->settle(charge);
        }
        std::optional<ChannelFailure> failure;
        if (error) {
            failure = (self && !self->isCancelled()) ? ChannelOutcome::failure(error) : cancelledFailure();
            if (self) {
                self->reportFailure(error);
            }
        }
        if (processed) {
            processed(std::move(failure));
        }
        if (self) {
            self->pump();
        }
    };
    if (!write.borrowed.empty()) {
        // The completion holds `processed`, and with it the bytes' owner, until the write is done.
        asio::async_write(*socket_, asio::buffer(write.borrowed.data(), write.borrowed.size()),
                          asio::bind_executor(queue_, [socket = socket_, done = std::move(done)](
                                                          const std::error_code& error, std::size_t n) mutable {
                              done(error, n);
                          }));
    } else if (write.parts.size() == 1) {
        const auto buffer = asio::buffer(write.parts.front());
        asio::async_write(*socket_, buffer,
                          asio::bind_executor(queue_, [socket = socket_, parts = std::move(write.parts),
                                                       done = std::move(done)](const std::error_code& error,
                                                                               std::size_t n) mutable {
                              done(error, n);
                          }));
    } else {
        std::vector<asio::const_buffer> buffers;
        buffers.reserve(write.parts.size());
        for (const auto& part : write.parts) {
            buffers.emplace_back(asio::buffer(part));
        }
        asio::async_write(*socket_, buffers,
                          asio::bind_executor(queue_, [socket = socket_, parts = std::move(write.parts),
                                                       done = std::move(done)](const std::error_code& error,
                                                                               std::size_t n) mutable {
                              done(error, n);
                          }));
    }
}

void TCPChannel::reportFailure(const std::error_code& error) {
    if (failureReported_ || isCancelled()) {
        return;
    }
    reportFailure(ChannelOutcome::failure(error));
}

void TCPChannel::reportFailure(ChannelFailure failure) {
    if (failureReported_ || isCancelled()) {
        return;
    }
    failureReported_ = true;
    auto handler = handlers_.withLock([](const ChannelHandlers& h) { return h.state; });
    if (handler) {
        handler(ChannelState{ChannelState::Failed{std::move(failure)}});
    }
}

} // namespace ov
