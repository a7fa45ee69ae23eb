/*
 * Follows the kernel's routing announcements and turns them into two signals: the set of
 * interfaces changed, or a routable address came back. Both watchers open a subscribed socket
 * first, take a starting snapshot second and begin reading last. The reader waits for the socket,
 * drains it and passes each batch to the watcher's lambda, which compares it with remembered state
 * before calling out. A pending wait keeps the reader alive, so both watchers end it through
 * `stop`.
 */
#include "platform/network/InterfaceListWatch.h"

#include "core/logging/LogSink.h"
#include "platform/network/RouteNetlink.h"

#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace ov {

namespace RoutableAddress {

bool isPresent(const std::vector<netlink::KernelLink>& links, const std::vector<netlink::KernelAddress>& addresses) {
    std::set<std::uint32_t> usable;
    for (const auto& link : links) {
        if (link.isUp() && link.isRunning() && !link.isLoopback()) {
            usable.insert(link.index);
        }
    }
    for (const auto& entry : addresses) {
        if (!usable.contains(entry.index)) {
            continue;
        }
        const auto& a = entry.address;
        if (entry.family == AF_INET && a.size() == 4) {
            const bool unspecified = a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0;
            if (!unspecified && !(a[0] == 169 && a[1] == 254)) {
                return true;
            }
        } else if (entry.family == AF_INET6 && a.size() == 16) {
            const bool linkLocal = netlink::isIPv6LinkLocal(a);
            // Fifteen leading zero bytes cover both :: and ::1, which differ only in the last
            // byte.
            bool leadingZero = true;
            for (std::size_t i = 0; i < 15; ++i) {
                leadingZero = leadingZero && a[i] == 0;
            }
            if (!linkLocal && !leadingZero) {
                return true;
            }
        }
    }
    return false;
}

bool isPresent() { return isPresent(netlink::readLinks(), netlink::readAddresses()); }

} // namespace RoutableAddress

bool updateInterfaceList(std::set<std::uint32_t>& known, std::span<const std::uint8_t> announcements) {
    bool changed = false;
    netlink::walkMessages(announcements, [&](const nlmsghdr& message) {
        // The length is checked before the copy, so a message too short for the link header is
        // passed over and nothing is read beyond its end.
        if ((message.nlmsg_type == RTM_NEWLINK || message.nlmsg_type == RTM_DELLINK) &&
            message.nlmsg_len >= NLMSG_LENGTH(sizeof(ifinfomsg))) {
            ifinfomsg header{};
            std::memcpy(&header, NLMSG_DATA(&message), sizeof header);
            if (header.ifi_index > 0) {
                const auto index = static_cast<std::uint32_t>(header.ifi_index);
                changed = changed || (message.nlmsg_type == RTM_NEWLINK ? known.insert(index).second
                                                                         : known.erase(index) > 0);
            }
        }
        return true;
    });
    return changed;
}

namespace {

// Binding with a group mask is what subscribes the socket to the announcements. Gives -1 on
// failure with nothing left open; otherwise the caller owns the descriptor.
int announcementSocket(unsigned groups) {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        return -1;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = groups;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// Reads announcements on a strand of the executor and hands each batch on; ended by `stop`, after
/// which the handler is never called again. Reading and closing never overlap, whatever the executor.
struct AnnouncementReader : std::enable_shared_from_this<AnnouncementReader> {
    AnnouncementReader(asio::any_io_executor executor, int fd,
                       std::function<void(std::span<const std::uint8_t>, bool lost)> take)
        : socket(asio::make_strand(executor), fd), take(std::move(take)), buffer(65536) {}

    void wait() {
        // The handler's shared pointer keeps the reader alive while a wait is pending. One wait
        // reports once, so `drain` has to start the next.
        socket.async_wait(asio::posix::stream_descriptor::wait_read, [self = shared_from_this()](std::error_code error) {
            if (!error && !self->stopped) {
                self->drain();
            }
        });
    }
    void drain() {
        for (;;) {
            // One wake-up can stand for several queued announcements, so reading goes on until the
            // socket has none left.
            const ssize_t received = ::recv(socket.native_handle(), buffer.data(), buffer.size(), MSG_DONTWAIT);
            // ENOBUFS means the kernel dropped announcements because the socket's queue was full.
            // The socket stays usable, so the loss is reported and reading continues.
            if (received < 0 && errno == ENOBUFS) {
                take({}, true);
                continue;
            }
            if (received <= 0 || stopped) {
                break;
            }
            take({buffer.data(), static_cast<std::size_t>(received)}, false);
        }
        if (!stopped) {
            wait();
        }
    }
    void stop() {
        stopped = true;
        // The close is posted to the socket's strand, where `drain` runs, so the descriptor is not
        // closed in the middle of a read. Closing cancels the pending wait, whose handler then
        // lets go of the reader.
        asio::post(socket.get_executor(), [self = shared_from_this()] {
            std::error_code ignored;
            self->socket.close(ignored);
        });
    }

    asio::posix::stream_descriptor socket;
    std::function<void(std::span<const std::uint8_t>, bool lost)> take;
    std::vector<std::uint8_t> buffer;
    // Atomic because the thread that ends the subscription need not be the one reading.
    std::atomic<bool> stopped = false;
};

class ListSubscription final : public InterfaceListSubscription {
public:
    explicit ListSubscription(std::shared_ptr<AnnouncementReader> reader) : reader_(std::move(reader)) {}
    ~ListSubscription() override { reader_->stop(); }

private:
    std::shared_ptr<AnnouncementReader> reader_;
};

} // namespace

std::unique_ptr<InterfaceListSubscription> InterfaceListWatch::watch(asio::any_io_executor queue,
                                                                     std::function<void()> onChange) {
    const int fd = announcementSocket(RTMGRP_LINK);
    if (fd < 0) {
        log_.warning(LogCategory::discovery, "Changes of the interface list are not observed");
        return nullptr;
    }
    // The socket is already subscribed, so a link appearing during this reading is also announced.
    // An announcement of an index already in the list counts as no change.
    auto known = std::make_shared<std::set<std::uint32_t>>();
    for (const auto& link : netlink::readLinks()) {
        known->insert(link.index);
    }
    auto reader = std::make_shared<AnnouncementReader>(
        queue, fd, [known, onChange = std::move(onChange)](std::span<const std::uint8_t> bytes, bool lost) {
            if (lost) {
                // Announcements were lost: read the list again and compare.
                std::set<std::uint32_t> now;
                for (const auto& link : netlink::readLinks()) {
                    now.insert(link.index);
                }
                // A loss alone is not a change; the callback runs only when the fresh list
                // differs.
                if (now != *known) {
                    *known = std::move(now);
                    onChange();
                }
                return;
            }
            if (updateInterfaceList(*known, bytes)) {
                onChange();
            }
        });
    asio::post(queue, [reader] { reader->wait(); });
    return std::make_unique<ListSubscription>(std::move(reader));
}

struct NetworkReturnWatcher::Reader {
    std::shared_ptr<AnnouncementReader> announcements;
    /// The callback, emptied when the watcher ends; a call under way holds the lock, so the end
    /// waits for it and none begins after.
    std::mutex mutex;
    std::function<void()> onReturn;
};

std::unique_ptr<NetworkReturnWatcher> NetworkReturnWatcher::make(asio::any_io_executor executor,
                                                                 std::function<void()> onReturn) {
    const int fd = announcementSocket(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR);
    if (fd < 0) {
        return nullptr;
    }
    // The starting state comes from the kernel, so a machine that is already online gets no call
    // until it has lost its addresses and regained one.
    auto present = std::make_shared<bool>(RoutableAddress::isPresent());
    auto reader = std::make_shared<Reader>();
    reader->onReturn = std::move(onReturn);
    // The reader owns the announcements, which own the lambda; a shared pointer in it would close
    // a cycle and keep all of them alive.
    const std::weak_ptr<Reader> weak = reader;
    reader->announcements = std::make_shared<AnnouncementReader>(
        executor, fd, [present, weak](std::span<const std::uint8_t> bytes, bool lost) {
            // After a loss the bytes are empty and say nothing, so the state is read again
            // regardless.
            if (!lost && !netlink::changesLinksOrAddresses(bytes)) {
                return;
            }
            const bool now = RoutableAddress::isPresent();
            // Only the step from absent to present counts: the readings true, false, true, true
            // give one call, at the third.
            const bool returned = now && !*present;
            *present = now;
            if (!returned) {
                return;
            }
            if (const auto living = weak.lock()) {
                // Held during the whole call, which is what makes the destructor wait for it.
                const std::lock_guard lock(living->mutex);
                if (living->onReturn) {
                    living->onReturn();
                }
            }
        });
    asio::post(executor, [announcements = reader->announcements] { announcements->wait(); });
    return std::unique_ptr<NetworkReturnWatcher>(new NetworkReturnWatcher(std::move(reader)));
}

NetworkReturnWatcher::~NetworkReturnWatcher() {
    {
        // Emptying the callback under the lock means a lambda that still obtains the reader finds
        // nothing to call. The inner scope releases the mutex before the reader can be destroyed.
        const std::lock_guard lock(reader_->mutex);
        reader_->onReturn = nullptr;
    }
    reader_->announcements->stop();
}

} // namespace ov
