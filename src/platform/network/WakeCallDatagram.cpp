/*
 * Receives a datagram together with its control messages and finds in them the index of the
 * interface it came in on. receive() lets the kernel fill both buffers, then gives
 * arrivalInterface() just the control bytes the kernel reports as written.
 */
#include "platform/network/WakeCallDatagram.h"

#include <netinet/in.h>
#include <sys/uio.h>

#include <cstring>

namespace ov {

std::optional<WakeCallDatagram> WakeCallDatagram::receive(int socket, std::span<std::uint8_t> buffer) {
    WakeCallDatagram datagram;
    alignas(cmsghdr) std::uint8_t control[128];
    iovec part{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_name = &datagram.sender;
    message.msg_namelen = sizeof datagram.sender;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t received = recvmsg(socket, &message, MSG_DONTWAIT);
    if (received <= 0) {
        return std::nullopt;
    }
    const auto length = static_cast<std::size_t>(received) < buffer.size() ? static_cast<std::size_t>(received)
                                                                            : buffer.size();
    // A view into the caller's buffer, so the next receive into that buffer overwrites it.
    datagram.bytes = buffer.first(length);
    const auto controlLength = message.msg_controllen < sizeof control ? message.msg_controllen : sizeof control;
    datagram.arrival = arrivalInterface({control, controlLength});
    return datagram;
}

std::optional<std::uint32_t> WakeCallDatagram::arrivalInterface(std::span<const std::uint8_t> control) {
    std::size_t offset = 0;
    // The subtraction cannot wrap: offset grows only by a step already known to fit in what is
    // left.
    while (control.size() - offset >= sizeof(cmsghdr)) {
        cmsghdr header{};
        // Copied out because the caller's bytes need not be aligned for a cmsghdr.
        std::memcpy(&header, control.data() + offset, sizeof header);
        // A length below the header's size would make dataLength wrap; one beyond the rest would
        // lead to reading past the end.
        if (header.cmsg_len < sizeof(cmsghdr) || header.cmsg_len > control.size() - offset) {
            return std::nullopt;
        }
        // On 64-bit Linux, IPv4 packet information has a cmsg_len of 28: 16 bytes of header, then
        // 12 of data. CMSG_ALIGN rounds that to 32, where the next message starts.
        const std::size_t dataAt = offset + CMSG_LEN(0);
        const std::size_t dataLength = header.cmsg_len - CMSG_LEN(0);
        if (header.cmsg_level == IPPROTO_IP && header.cmsg_type == IP_PKTINFO && dataLength >= sizeof(in_pktinfo)) {
            in_pktinfo information{};
            std::memcpy(&information, control.data() + dataAt, sizeof information);
            return information.ipi_ifindex > 0 ? std::optional<std::uint32_t>(information.ipi_ifindex) : std::nullopt;
        }
        if (header.cmsg_level == IPPROTO_IPV6 && header.cmsg_type == IPV6_PKTINFO &&
            dataLength >= sizeof(in6_pktinfo)) {
            in6_pktinfo information{};
            std::memcpy(&information, control.data() + dataAt, sizeof information);
            return information.ipi6_ifindex > 0 ? std::optional<std::uint32_t>(information.ipi6_ifindex)
                                                : std::nullopt;
        }
        const std::size_t next = CMSG_ALIGN(header.cmsg_len);
        if (next > control.size() - offset) {
            return std::nullopt;
        }
        offset += next;
    }
    return std::nullopt;
}

} // namespace ov
