/*
 * Fetches whole kernel tables over a routing socket and passes the raw reply bytes on to the
 * parsers. Each read function goes through dump, which runs dumpOnce up to three times; dumpOnce
 * opens a socket for itself, sends one request and gathers replies until partOf reports the end or
 * an error. No state outlives a call. The read functions return an empty vector both for a failed
 * dump and for an empty table, so callers cannot tell the two apart.
 */
#include "platform/network/RouteNetlink.h"

#include <libmnl/libmnl.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>

namespace ov::netlink {

namespace {

// Closes the socket on every return path of dumpOnce; unique_ptr does not call it for a null
// pointer.
struct SocketClose {
    void operator()(mnl_socket* socket) const noexcept { mnl_socket_close(socket); }
};

enum class Part { more, done, failed };

/// Checks the messages of one received buffer: the end of the dump or an error; notes an
/// interruption (the table changed while it was dumped).
Part partOf(const std::uint8_t* bytes, std::size_t size, unsigned sequence, unsigned portID, bool& interrupted) {
    // Without an end marker the result stays `more`, which makes dumpOnce receive another buffer.
    Part part = Part::more;
    walkMessages({bytes, size}, [&](const nlmsghdr& message) {
        if (message.nlmsg_seq != sequence || (message.nlmsg_pid != 0 && message.nlmsg_pid != portID)) {
            return true;
        }
        // Tested before the type, so the flag also counts when it arrives on the closing
        // NLMSG_DONE message.
        if ((message.nlmsg_flags & NLM_F_DUMP_INTR) != 0) {
            interrupted = true;
        }
        if (message.nlmsg_type == NLMSG_ERROR) {
            part = Part::failed;
            return false;
        }
        if (message.nlmsg_type == NLMSG_DONE) {
            part = Part::done;
            return false;
        }
        return true;
    });
    return part;
}

std::optional<std::vector<std::uint8_t>> dumpOnce(std::uint16_t request, std::uint8_t family, bool& interrupted) {
    interrupted = false;
    std::unique_ptr<mnl_socket, SocketClose> socket(mnl_socket_open2(NETLINK_ROUTE, SOCK_CLOEXEC));
    if (!socket || mnl_socket_bind(socket.get(), 0, MNL_SOCKET_AUTOPID) < 0) {
        return std::nullopt;
    }
    alignas(nlmsghdr) std::uint8_t requestBytes[256] = {};
    nlmsghdr* header = mnl_nlmsg_put_header(requestBytes);
    header->nlmsg_type = request;
    header->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    const unsigned sequence = 1;
    header->nlmsg_seq = sequence;
    // The one-byte rtgenmsg is padded to 4 bytes, so the request sent is 16 + 4 = 20 bytes long.
    auto* general = static_cast<rtgenmsg*>(mnl_nlmsg_put_extra_header(header, sizeof(rtgenmsg)));
    general->rtgen_family = family;
    if (mnl_socket_sendto(socket.get(), header, header->nlmsg_len) < 0) {
        return std::nullopt;
    }
    // The kernel picks the port ID during the bind, so it can only be asked for afterwards.
    const unsigned portID = mnl_socket_get_portid(socket.get());
    std::vector<std::uint8_t> replies;
    // A page-multiple buffer large enough for the kernel's biggest dump part.
    constexpr std::size_t bufferSize = 32768;
    for (;;) {
        const std::size_t at = replies.size();
        // Checked before growing: the dump fails once less than one full buffer of the allowance
        // is left, even if the next part would have been small.
        if (at + bufferSize > maximumReplyBytes) {
            return std::nullopt;
        }
        replies.resize(at + bufferSize);
        ssize_t received = 0;
        do {
            received = mnl_socket_recvfrom(socket.get(), replies.data() + at, bufferSize);
        } while (received < 0 && errno == EINTR);
        // A part cut off by the buffer also ends here, since libmnl reports truncation as an
        // error.
        if (received <= 0) {
            return std::nullopt;
        }
        // Parts end on 4-byte boundaries, so the next one starts aligned.
        replies.resize(at + static_cast<std::size_t>(received));
        switch (partOf(replies.data() + at, static_cast<std::size_t>(received), sequence, portID, interrupted)) {
        case Part::more: break;
        case Part::done: return replies;
        case Part::failed: return std::nullopt;
        }
    }
}

} // namespace

std::optional<std::vector<std::uint8_t>> dump(std::uint16_t request, std::uint8_t family) {
    std::optional<std::vector<std::uint8_t>> last;
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool interrupted = false;
        last = dumpOnce(request, family, interrupted);
        // Only an interruption is worth another attempt; a failure is returned at once.
        if (!last || !interrupted) {
            return last;
        }
    }
    return last;
}

std::vector<KernelLink> readLinks() {
    const auto replies = dump(RTM_GETLINK, AF_UNSPEC);
    return replies ? links(*replies) : std::vector<KernelLink>{};
}

std::vector<KernelAddress> readAddresses() {
    const auto replies = dump(RTM_GETADDR, AF_UNSPEC);
    return replies ? addresses(*replies) : std::vector<KernelAddress>{};
}

std::vector<KernelRoute> readRoutes(std::uint8_t family) {
    const auto replies = dump(RTM_GETROUTE, family);
    return replies ? routes(*replies) : std::vector<KernelRoute>{};
}

std::vector<KernelNeighbour> readNeighbours(std::uint8_t family) {
    const auto replies = dump(RTM_GETNEIGH, family);
    return replies ? neighbours(*replies) : std::vector<KernelNeighbour>{};
}

} // namespace ov::netlink
