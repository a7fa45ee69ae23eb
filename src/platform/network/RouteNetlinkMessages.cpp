/*
 * Turns raw netlink bytes into link, address, route and neighbour records, and tells whether a
 * batch changes links or addresses. The four parsers share one path: eachMessage steps through the
 * batch with walkMessages, attributesOf indexes a message's attributes by type, and small readers
 * check a payload's length before copying from it. The indexed pointers lead into the batch or its
 * aligned copy, so they are valid only inside the visitor; the finished records own their data. A
 * message that lacks a required part is skipped and the walk goes on.
 */
#include "platform/network/RouteNetlinkMessages.h"

#include <libmnl/libmnl.h>
#include <net/if.h>
#include <linux/if_arp.h>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstring>
#include <functional>

namespace ov::netlink {

bool KernelLink::isUp() const noexcept { return (flags & IFF_UP) != 0; }
bool KernelLink::isRunning() const noexcept { return (flags & IFF_RUNNING) != 0; }
// Either sign is enough: the interface flag or the link-level type.
bool KernelLink::isLoopback() const noexcept { return (flags & IFF_LOOPBACK) != 0 || type == ARPHRD_LOOPBACK; }

bool KernelNeighbour::isUsable() const noexcept {
    // Leaves out NUD_INCOMPLETE and NUD_FAILED; NUD_NONE is zero, so it fails the mask test as
    // well.
    constexpr std::uint16_t usable = NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT | NUD_NOARP;
    return (state & usable) != 0;
}

void walkMessages(std::span<const std::uint8_t> bytes, const std::function<bool(const nlmsghdr&)>& visit) {
    // libmnl's own check compares the 32-bit length as a signed number, so a length of 2 GiB or
    // more passes it and the walk jumps outside the bytes: every length is checked here unsigned.
    std::size_t offset = 0;
    // The offset never passes the size, so this unsigned subtraction cannot wrap; empty input
    // gives 0 and the loop is not entered.
    while (bytes.size() - offset >= sizeof(nlmsghdr)) {
        const auto* message = reinterpret_cast<const nlmsghdr*>(bytes.data() + offset);
        const std::size_t length = message->nlmsg_len;
        // A length of 0 would leave the offset where it is and loop forever, and one beyond the
        // remaining bytes would let the visitor read past the end. Nothing after such a message
        // can be located, so the walk stops instead of skipping it.
        if (length < sizeof(nlmsghdr) || length > bytes.size() - offset) {
            return;
        }
        if (!visit(*message)) {
            return;
        }
        // Messages start on 4-byte boundaries: a length of 21 moves the offset by 24. If just
        // those 21 bytes remain, 24 >= 21 ends the walk, so a last message without its padding is
        // still visited and the offset stays in range.
        const std::size_t next = NLMSG_ALIGN(length);
        if (next >= bytes.size() - offset) {
            return;
        }
        offset += next;
    }
}

namespace {

/// Walks every message of a batch; the visitor sees each well-formed message. Data that does not
/// start on a 4-byte boundary is copied first, since the headers are read in place; so is data
/// whose length is not a multiple of 4, since libmnl reads a message's attributes up to its padded
/// end, which would lie past the last byte (the copy's padding is zero).
void eachMessage(std::span<const std::uint8_t> bytes, const std::function<void(const nlmsghdr&)>& visit) {
    std::vector<std::uint32_t> aligned;
    const auto* start = bytes.data();
    // The vector of 32-bit words supplies both the alignment and the zero padding: 21 bytes need
    // (21 + 3) / 4 = 6 words, which is 24 bytes. It has to outlive the walk, because the visited
    // messages point into it.
    if (reinterpret_cast<std::uintptr_t>(start) % alignof(nlmsghdr) != 0 || bytes.size() % NLMSG_ALIGNTO != 0) {
        aligned.resize((bytes.size() + 3) / 4);
        std::memcpy(aligned.data(), bytes.data(), bytes.size());
        start = reinterpret_cast<const std::uint8_t*>(aligned.data());
    }
    // The walk gets the original size, not the padded one, so the added zeros are never taken for
    // message data.
    walkMessages({start, bytes.size()}, [&](const nlmsghdr& message) {
        // An end or error message stops the whole walk, so the visitor sees neither it nor
        // anything behind it.
        if (message.nlmsg_type == NLMSG_DONE || message.nlmsg_type == NLMSG_ERROR) {
            return false;
        }
        visit(message);
        return true;
    });
}

/// The attributes of a message after its fixed header, indexed by type (up to `count` types);
/// none when the message is too short for the header.
template <std::size_t count>
bool attributesOf(const nlmsghdr& message, std::size_t headerSize, std::array<const nlattr*, count>& table) {
    // Callers copy the fixed header out of the payload after this function returns true, so this
    // check is what keeps that copy within the message.
    if (mnl_nlmsg_get_payload_len(&message) < headerSize) {
        return false;
    }
    table.fill(nullptr);
    // The callback is a plain function pointer and cannot capture, so the table travels through
    // the void pointer. If a type occurs twice, the later attribute replaces the earlier one.
    mnl_attr_parse(
        &message, static_cast<unsigned>(headerSize),
        [](const nlattr* attribute, void* data) -> int {
            auto& found = *static_cast<std::array<const nlattr*, count>*>(data);
            // mnl_attr_get_type strips the flag bits, so an attribute marked as nested still lands
            // at its plain index.
            const auto type = mnl_attr_get_type(attribute);
            // A kernel newer than the headers may send types past the end of the table; they are
            // dropped.
            if (type < count) {
                found[type] = attribute;
            }
            return MNL_CB_OK;
        },
        &table);
    return true;
}

std::vector<std::uint8_t> bytesOf(const nlattr* attribute) {
    const auto* payload = static_cast<const std::uint8_t*>(mnl_attr_get_payload(attribute));
    return {payload, payload + mnl_attr_get_payload_len(attribute)};
}

// A longer payload is accepted and its first four bytes are read; a missing or shorter one gives
// none.
std::optional<std::uint32_t> u32Of(const nlattr* attribute) {
    if (attribute == nullptr || mnl_attr_get_payload_len(attribute) < sizeof(std::uint32_t)) {
        return std::nullopt;
    }
    return mnl_attr_get_u32(attribute);
}

std::optional<HardwareAddress> hardwareOf(const nlattr* attribute) {
    // The length must match exactly, so a longer link-layer address, such as the 20 bytes of
    // InfiniBand, gives none rather than a cut one.
    if (attribute == nullptr || mnl_attr_get_payload_len(attribute) != HardwareAddress::length) {
        return std::nullopt;
    }
    return HardwareAddress::fromBytes(
        {static_cast<const std::uint8_t*>(mnl_attr_get_payload(attribute)), HardwareAddress::length});
}

/// An IPv4 or IPv6 address of the family's length; empty otherwise.
std::vector<std::uint8_t> addressOf(const nlattr* attribute, std::uint8_t family) {
    // A family other than the two gives 0, which the next check turns into an empty result
    // whatever the payload holds.
    const std::size_t expected = family == AF_INET ? 4 : family == AF_INET6 ? 16 : 0;
    if (attribute == nullptr || expected == 0 || mnl_attr_get_payload_len(attribute) != expected) {
        return {};
    }
    return bytesOf(attribute);
}

// The kind sits one level down, as IFLA_INFO_KIND among the attributes nested in IFLA_LINKINFO, so
// it takes a second parse with a table of its own.
std::optional<std::string> kindOf(const nlattr* linkInfo) {
    if (linkInfo == nullptr) {
        return std::nullopt;
    }
    std::array<const nlattr*, IFLA_INFO_MAX + 1> nested{};
    mnl_attr_parse_nested(
        linkInfo,
        [](const nlattr* attribute, void* data) -> int {
            auto& found = *static_cast<std::array<const nlattr*, IFLA_INFO_MAX + 1>*>(data);
            const auto type = mnl_attr_get_type(attribute);
            if (type <= IFLA_INFO_MAX) {
                found[type] = attribute;
            }
            return MNL_CB_OK;
        },
        &nested);
    const nlattr* kind = nested[IFLA_INFO_KIND];
    if (kind == nullptr) {
        return std::nullopt;
    }
    const auto* text = static_cast<const char*>(mnl_attr_get_payload(kind));
    // Stops at the terminator or at the end of the payload, whichever comes first, so a kind
    // without a terminating zero is not read past its bytes.
    return std::string(text, strnlen(text, mnl_attr_get_payload_len(kind)));
}

} // namespace

std::vector<KernelLink> links(std::span<const std::uint8_t> replies) {
    std::vector<KernelLink> found;
    eachMessage(replies, [&](const nlmsghdr& message) {
        // Once the limit is reached the remaining messages are still walked, but add nothing.
        if (message.nlmsg_type != RTM_NEWLINK || found.size() >= maximumEntries) {
            return;
        }
        // IFLA_MAX is itself a valid type, hence the extra slot. The other parsers size their
        // tables the same way.
        std::array<const nlattr*, IFLA_MAX + 1> attributes{};
        if (!attributesOf(message, sizeof(ifinfomsg), attributes)) {
            return;
        }
        ifinfomsg header{};
        std::memcpy(&header, mnl_nlmsg_get_payload(&message), sizeof header);
        const nlattr* name = attributes[IFLA_IFNAME];
        // The index is signed in the kernel's header and becomes unsigned below, so zero and
        // negative values have to be turned away first.
        if (header.ifi_index <= 0 || name == nullptr || mnl_attr_get_payload_len(name) == 0) {
            return;
        }
        KernelLink link;
        link.index = static_cast<std::uint32_t>(header.ifi_index);
        const auto* text = static_cast<const char*>(mnl_attr_get_payload(name));
        link.name.assign(text, strnlen(text, mnl_attr_get_payload_len(name)));
        // A payload holding just a zero byte passes the length check above but yields an empty
        // name.
        if (link.name.empty()) {
            return;
        }
        link.type = header.ifi_type;
        link.flags = header.ifi_flags;
        link.hardware = hardwareOf(attributes[IFLA_ADDRESS]);
        link.permanentHardware = hardwareOf(attributes[IFLA_PERM_ADDRESS]);
        link.kind = kindOf(attributes[IFLA_LINKINFO]);
        link.master = u32Of(attributes[IFLA_MASTER]);
        // Without this attribute operState stays none, which differs from a reported state of 0.
        if (const nlattr* state = attributes[IFLA_OPERSTATE]; state != nullptr && mnl_attr_get_payload_len(state) >= 1) {
            link.operState = mnl_attr_get_u8(state);
        }
        found.push_back(std::move(link));
    });
    return found;
}

std::vector<KernelAddress> addresses(std::span<const std::uint8_t> replies) {
    std::vector<KernelAddress> found;
    eachMessage(replies, [&](const nlmsghdr& message) {
        if (message.nlmsg_type != RTM_NEWADDR || found.size() >= maximumEntries) {
            return;
        }
        std::array<const nlattr*, IFA_MAX + 1> attributes{};
        if (!attributesOf(message, sizeof(ifaddrmsg), attributes)) {
            return;
        }
        ifaddrmsg header{};
        std::memcpy(&header, mnl_nlmsg_get_payload(&message), sizeof header);
        // IFA_LOCAL is this machine's own address on point-to-point links; IFA_ADDRESS is the
        // peer's there and the same as IFA_LOCAL elsewhere.
        const nlattr* own = attributes[IFA_LOCAL] != nullptr ? attributes[IFA_LOCAL] : attributes[IFA_ADDRESS];
        auto address = addressOf(own, header.ifa_family);
        // An empty address also covers families other than IPv4 and IPv6, so the choice of the
        // longest prefix below has only those two to tell apart.
        if (address.empty() || header.ifa_index == 0) {
            return;
        }
        const std::uint8_t longest = header.ifa_family == AF_INET ? 32 : 128;
        // A prefix longer than the address is cut to its full length: 40 on an IPv4 address
        // becomes 32.
        found.push_back(KernelAddress{header.ifa_index, header.ifa_family, std::move(address),
                                      header.ifa_prefixlen > longest ? longest : header.ifa_prefixlen});
    });
    return found;
}

std::vector<KernelRoute> routes(std::span<const std::uint8_t> replies) {
    std::vector<KernelRoute> found;
    eachMessage(replies, [&](const nlmsghdr& message) {
        if (message.nlmsg_type != RTM_NEWROUTE || found.size() >= maximumEntries) {
            return;
        }
        std::array<const nlattr*, RTA_MAX + 1> attributes{};
        if (!attributesOf(message, sizeof(rtmsg), attributes)) {
            return;
        }
        rtmsg header{};
        std::memcpy(&header, mnl_nlmsg_get_payload(&message), sizeof header);
        // The address readers know only these two families; a route of another one would come out
        // with an empty destination and look like it had none.
        if (header.rtm_family != AF_INET && header.rtm_family != AF_INET6) {
            return;
        }
        KernelRoute route;
        route.family = header.rtm_family;
        route.destinationLength = header.rtm_dst_len;
        route.type = header.rtm_type;
        // The header field is one byte wide, so a table number above 255, such as 1000, arrives
        // only in RTA_TABLE; that attribute wins when present.
        route.table = u32Of(attributes[RTA_TABLE]).value_or(header.rtm_table);
        route.destination = addressOf(attributes[RTA_DST], header.rtm_family);
        // Empty for a directly connected destination, which has no gateway attribute. The route is
        // kept all the same.
        route.gateway = addressOf(attributes[RTA_GATEWAY], header.rtm_family);
        route.outputInterface = u32Of(attributes[RTA_OIF]);
        found.push_back(std::move(route));
    });
    return found;
}

std::vector<KernelNeighbour> neighbours(std::span<const std::uint8_t> replies) {
    std::vector<KernelNeighbour> found;
    eachMessage(replies, [&](const nlmsghdr& message) {
        if (message.nlmsg_type != RTM_NEWNEIGH || found.size() >= maximumEntries) {
            return;
        }
        std::array<const nlattr*, NDA_MAX + 1> attributes{};
        if (!attributesOf(message, sizeof(ndmsg), attributes)) {
            return;
        }
        ndmsg header{};
        std::memcpy(&header, mnl_nlmsg_get_payload(&message), sizeof header);
        auto address = addressOf(attributes[NDA_DST], header.ndm_family);
        if (address.empty() || header.ndm_ifindex <= 0) {
            return;
        }
        // An entry whose hardware address is not resolved is kept with none, so users of the table
        // have to check for it.
        found.push_back(KernelNeighbour{header.ndm_family, static_cast<std::uint32_t>(header.ndm_ifindex),
                                        header.ndm_state, std::move(address), hardwareOf(attributes[NDA_LLADDR])});
    });
    return found;
}

// Removals count as much as additions, while route and neighbour messages do not. The messages are
// not compared with earlier state, so a repeated announcement counts as a change too.
bool changesLinksOrAddresses(std::span<const std::uint8_t> messages) {
    bool changes = false;
    eachMessage(messages, [&](const nlmsghdr& message) {
        switch (message.nlmsg_type) {
        case RTM_NEWLINK:
        case RTM_DELLINK:
        case RTM_NEWADDR:
        case RTM_DELADDR: changes = true; break;
        default: break;
        }
    });
    return changes;
}

} // namespace ov::netlink
