/*
 * Defines the values of the rendezvous exchange: its limits, the words its enums use in text, and
 * one variant type that can hold each kind of message. The token tables tie an enumerator to its
 * word, and the limits are applied while a message is decoded. Messages are plain values compared
 * member by member, which is what lets encoding check a message against its own read-back. Relayed
 * datagrams use a separate binary form.
 */
#pragma once

#include "wire/text/WireToken.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ov::wire {

/// The limits of the exchange with a rendezvous relay.
namespace RendezvousLimits {
// A hello with another version number is kept as OtherVersion instead of being refused.
inline constexpr std::uint16_t version = 3;
inline constexpr std::size_t maximumTextLength = 4096;
inline constexpr std::size_t sessionPrefixLength = 4;
// Counts decoded bytes; in text each secret takes 43 characters.
inline constexpr std::size_t announceSecretLength = 32;
inline constexpr std::size_t meetingLength = 16;
// Eleven secrets of 43 characters, with quotes and commas, come to 505 bytes, well inside the text
// limit.
inline constexpr std::size_t maximumAnnouncements = 11;
inline constexpr std::size_t maximumStunServers = 4;
// Applies to each server entry, its colon and port included.
inline constexpr std::size_t maximumServerBytes = 255;
inline constexpr std::size_t maximumURLBytes = 512;
inline constexpr std::size_t maximumTicketBytes = 1024;
inline constexpr std::string_view relayScheme = "wss://";
}  // namespace RendezvousLimits

enum class RendezvousRole : std::uint8_t { computer, device };
// The words are what travels, not the enumerator values, so changing a word breaks the exchange
// with a peer that still uses the old one.
template <>
struct WireTokenTable<RendezvousRole> {
    using E = RendezvousRole;
    static constexpr std::array<std::pair<E, std::string_view>, 2> entries{{{E::computer, "computer"}, {E::device, "device"}}};
};

// Separate from RelayRefusalReason although both have "busy": this one belongs to "refused", the
// other to "relayRefused".
enum class RendezvousRefusalReason : std::uint8_t { offline, version, busy };
template <>
struct WireTokenTable<RendezvousRefusalReason> {
    using E = RendezvousRefusalReason;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{
        {{E::offline, "offline"}, {E::version, "version"}, {E::busy, "busy"}}};
};

enum class RelayRefusalReason : std::uint8_t { off, budget, busy };
template <>
struct WireTokenTable<RelayRefusalReason> {
    using E = RelayRefusalReason;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{
        {{E::off, "off"}, {E::budget, "budget"}, {E::busy, "busy"}}};
};

enum class RendezvousMessageType : std::uint8_t {
    hello, announce, ready, refused, replaced, peer, peerGone, relay, relayTicket, relayRefused, closing, ticket, joined,
    expiring
};
template <>
struct WireTokenTable<RendezvousMessageType> {
    using E = RendezvousMessageType;
    // A new message type needs an entry here, a larger count and a case in readMessage.
    static constexpr std::array<std::pair<E, std::string_view>, 14> entries{{
        {E::hello, "hello"},
        {E::announce, "announce"},
        {E::ready, "ready"},
        {E::refused, "refused"},
        {E::replaced, "replaced"},
        {E::peer, "peer"},
        {E::peerGone, "peerGone"},
        {E::relay, "relay"},
        {E::relayTicket, "relayTicket"},
        {E::relayRefused, "relayRefused"},
        {E::closing, "closing"},
        {E::ticket, "ticket"},
        {E::joined, "joined"},
        {E::expiring, "expiring"},
    }};
};

using RendezvousBytes = std::vector<std::uint8_t>;

struct RendezvousHello {
    struct Computer {
        std::vector<RendezvousBytes> announce;
        bool operator==(const Computer&) const = default;
    };
    struct Device {
        RendezvousBytes meeting;
        bool operator==(const Device&) const = default;
    };
    // Keeps just the number from a hello whose version is not 3, so the receiver can still tell
    // which version the peer speaks.
    struct OtherVersion {
        std::uint16_t version = 0;
        bool operator==(const OtherVersion&) const = default;
    };
    // Computer comes first, so a default hello is a computer with no announcements.
    std::variant<Computer, Device, OtherVersion> value;
    bool operator==(const RendezvousHello&) const = default;
};

struct RendezvousReady {
    std::vector<std::string> stunServers;
    bool relay = false;
    bool operator==(const RendezvousReady&) const = default;
};

struct RelayTicket {
    std::uint32_t session = 0;
    std::string url;
    std::string ticket;
    // The full unsigned 64-bit range is accepted, and nothing here compares it with a clock.
    std::uint64_t expires = 0;
    // Starts at 1 because a rate of 0 is refused on reading.
    std::uint64_t rate = 1;
    bool operator==(const RelayTicket&) const = default;
};

/// One text message between a computer or device and the rendezvous relay. Reading is strict on
/// every member it reads and skips an unknown message type (no message, no error); writing reads
/// its own bytes back, so nothing is sent that this side would refuse.
struct RendezvousMessage {
    struct Hello {
        RendezvousHello hello;
        bool operator==(const Hello&) const = default;
    };
    struct Announce {
        std::vector<RendezvousBytes> secrets;
        bool operator==(const Announce&) const = default;
    };
    struct Ready {
        RendezvousReady ready;
        bool operator==(const Ready&) const = default;
    };
    struct Refused {
        RendezvousRefusalReason reason = RendezvousRefusalReason::offline;
        bool operator==(const Refused&) const = default;
    };
    struct Peer {
        std::uint32_t session = 0;
        RendezvousBytes meeting;
        bool operator==(const Peer&) const = default;
    };
    struct PeerGone {
        std::uint32_t session = 0;
        bool operator==(const PeerGone&) const = default;
    };
    // Travels as "relayTicket" with session, address, expiry and rate; Ticket below travels as
    // "ticket" with the ticket text alone.
    struct Ticketed {
        RelayTicket ticket;
        bool operator==(const Ticketed&) const = default;
    };
    struct RelayRefused {
        RelayRefusalReason reason = RelayRefusalReason::busy;
        bool operator==(const RelayRefused&) const = default;
    };
    struct Ticket {
        std::string ticket;
        bool operator==(const Ticket&) const = default;
    };
    /// The five status words: replaced, relay, closing, joined, expiring.
    struct Status {
        // The field can hold any message type, but only the five status words read back as a
        // Status. One holding peer, for example, makes encoded throw.
        RendezvousMessageType type = RendezvousMessageType::joined;
        bool operator==(const Status&) const = default;
    };

    std::variant<Hello, Announce, Ready, Refused, Peer, PeerGone, Ticketed, RelayRefused, Ticket, Status> value;

    // Throws if the message would not decode to an equal one.
    RendezvousBytes encoded() const;
    // Empty for an unknown type; malformed or oversized text throws.
    static std::optional<RendezvousMessage> decode(std::span<const std::uint8_t> text);

    bool operator==(const RendezvousMessage&) const = default;
};

/// A datagram relayed behind its 4-byte little-endian relay session number.
namespace RendezvousBinaryFrame {
RendezvousBytes prefixed(std::uint32_t session, std::span<const std::uint8_t> datagram);
/// Throws `invalidRemoteLink(packetLength)` for a frame under 5 or over 1,236 bytes.
std::pair<std::uint32_t, RendezvousBytes> split(std::span<const std::uint8_t> frame);
}  // namespace RendezvousBinaryFrame

}  // namespace ov::wire
