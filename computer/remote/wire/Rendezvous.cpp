/*
 * Converts rendezvous messages to and from object text, and puts a session number in front of
 * relayed datagrams. Decoding parses the text, picks the message type from its "type" member and
 * lets readMessage fetch and check the members that type needs. Encoding runs writeMembers and
 * passes the result back through decode, so the reader's limits bind the writer too. The reading
 * switch and the writing visitor must therefore change together, or encoding starts to throw.
 * Binary frames share no state with the text messages and are checked by length.
 */
#include "computer/remote/wire/Rendezvous.h"

#include "computer/remote/wire/HexText.h"
#include "computer/remote/wire/RemoteLinkLimits.h"
#include "core/common/Overloaded.h"
#include "wire/control/Base64URL.h"
#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"
#include "wire/text/StructuredTextParser.h"
#include "wire/text/TextEncoding.h"
#include "wire/text/WireError.h"

#include <algorithm>
#include <limits>

namespace ov::wire {

namespace {

using Type = RendezvousMessageType;

// A 32-byte secret is 256 bits, and at 6 bits a character that takes 43 Base64URL characters
// without padding.
constexpr std::size_t announceTextBytes = 43;
// Two hex digits per byte, so a 16-byte meeting takes 32 characters.
constexpr std::size_t meetingTextBytes = RendezvousLimits::meetingLength * 2;
// Caps the unsigned rate at 2^63 - 1, so an accepted rate also fits a signed 64-bit integer.
constexpr std::uint64_t largestRate = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// Being noreturn, it can stand where a reader would otherwise have to return a value, as at the
// end of readMessage.
[[noreturn]] void failField(std::string path) {
    throw WireError::invalidRendezvousMessage(RendezvousFault::fieldAt(std::move(path)));
}

// Points a fault at one array element: index 2 of "announce" becomes "announce[2]".
std::string elementName(std::string_view name, std::size_t index) {
    return std::string(name) + "[" + std::to_string(index) + "]";
}

// Writes the high half of each byte first, so 0x4F uses digit entries 4 and 15, in that order.
std::string hexText(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const auto byte : bytes) {
        out.push_back(TextEncoding::hexDigits[byte >> 4]);
        out.push_back(TextEncoding::hexDigits[byte & 0x0F]);
    }
    return out;
}

// Text that does not decode to a whole meeting value is reported under the member's own name.
RendezvousBytes readMeeting(FieldReader& reader, std::string_view name) {
    const auto text = reader.string(name, meetingTextBytes);
    auto bytes = HexText::decode(text, RendezvousLimits::meetingLength);
    if (!bytes) {
        failField(std::string(name));
    }
    return std::move(*bytes);
}

// A null array is a fault, while an empty one passes and gives no secrets. One bad element refuses
// the whole list.
std::vector<RendezvousBytes> readAnnouncements(FieldReader& reader, std::string_view name) {
    const auto* elements = reader.optionalArray(name, RendezvousLimits::maximumAnnouncements);
    if (elements == nullptr) {
        failField(std::string(name));
    }
    std::vector<RendezvousBytes> secrets;
    secrets.reserve(elements->size());
    for (std::size_t i = 0; i < elements->size(); ++i) {
        const auto* text = (*elements)[i].as<std::string>();
        // The size is checked before decoding, so oversized text is never decoded. Shorter text
        // still gets through here, which is why the decoded length is checked again below.
        if (text == nullptr || text->size() > announceTextBytes) {
            failField(elementName(name, i));
        }
        auto secret = Base64URL::decode(*text);
        if (!secret || secret->size() != RendezvousLimits::announceSecretLength) {
            failField(elementName(name, i));
        }
        secrets.push_back(std::move(*secret));
    }
    return secrets;
}

// The reader bounds the length from above; the empty ticket is refused here.
std::string readTicket(FieldReader& reader, std::string_view name) {
    auto ticket = reader.string(name, RendezvousLimits::maximumTicketBytes);
    if (ticket.empty()) {
        failField(std::string(name));
    }
    return ticket;
}

// Accepts 1 to 65535 in decimal digits. Leading zeros pass within the five characters, so "00080"
// counts as 80, while "0" and "65536" fail the range test.
bool isDecimalPort(std::string_view port) {
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    // Five digits give at most 99999, so the sum cannot overflow an int.
    int value = 0;
    for (const char c : port) {
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65'535;
}

// Accepts a host and port, or a bracketed address and port. The split is at the last colon, so the
// colons of an address stay with the host: "[::1]:3478" gives "[::1]" and "3478".
bool isStunServer(std::string_view entry) {
    const auto colon = entry.rfind(':');
    if (entry.empty() || colon == std::string_view::npos || !isDecimalPort(entry.substr(colon + 1))) {
        return false;
    }
    const std::string_view host = entry.substr(0, colon);
    if (host.empty()) {
        return false;
    }
    // This tests the characters and asks for at least one colon; it does not parse the address.
    // The colon requirement keeps an IPv4 address in brackets out.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        const std::string_view address = host.substr(1, host.size() - 2);
        const bool onlyAddressCharacters = std::all_of(address.begin(), address.end(), [](char c) {
            return (c >= '0' && c <= '9') || c == '.' || c == ':' || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        });
        return address.find(':') != std::string_view::npos && onlyAddressCharacters;
    }
    // A colon is not allowed here, so an IPv6 address without brackets is refused: "::1:3478"
    // splits into the host "::1", which fails.
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
}

// The first bad entry refuses the whole list, and the fault names its index.
std::vector<std::string> readStunServers(FieldReader& reader, std::string_view name) {
    const auto servers = reader.optionalStrings(name, RendezvousLimits::maximumStunServers, RendezvousLimits::maximumServerBytes);
    if (!servers) {
        failField(std::string(name));
    }
    for (std::size_t i = 0; i < servers->size(); ++i) {
        if (!isStunServer((*servers)[i])) {
            failField(elementName(name, i));
        }
    }
    return *servers;
}

// The writing counterpart of readAnnouncements; it checks no lengths, because the read-back in
// encoded does.
std::vector<std::string> base64Texts(const std::vector<RendezvousBytes>& secrets) {
    std::vector<std::string> texts;
    texts.reserve(secrets.size());
    for (const auto& secret : secrets) {
        texts.push_back(Base64URL::encode(secret));
    }
    return texts;
}

// Members are read in a fixed order, so when several are wrong the fault names the first one read
// here.
RendezvousMessage readMessage(Type type, FieldReader& reader) {
    using M = RendezvousMessage;
    switch (type) {
    case Type::hello: {
        const auto version = reader.integer<std::uint16_t>("version", 1, std::numeric_limits<std::uint16_t>::max());
        // A hello of another version returns before its role is read, because its other members
        // may follow different rules. Version 0 is below the range passed to the reader and is not
        // treated as another version.
        if (version != RendezvousLimits::version) {
            return M{M::Hello{RendezvousHello{RendezvousHello::OtherVersion{version}}}};
        }
        if (reader.token<RendezvousRole>("role") == RendezvousRole::device) {
            return M{M::Hello{RendezvousHello{RendezvousHello::Device{readMeeting(reader, "meeting")}}}};
        }
        return M{M::Hello{RendezvousHello{RendezvousHello::Computer{readAnnouncements(reader, "announce")}}}};
    }
    case Type::announce: return M{M::Announce{readAnnouncements(reader, "announce")}};
    case Type::ready: {
        auto servers = readStunServers(reader, "stun");
        return M{M::Ready{RendezvousReady{std::move(servers), reader.boolean("relay")}}};
    }
    case Type::refused: {
        const auto reason = reader.optionalToken<RendezvousRefusalReason>("reason", RendezvousRefusalReason::offline);
        if (!reason) {
            failField("reason");
        }
        return M{M::Refused{*reason}};
    }
    case Type::peer: {
        const auto session = reader.integer<std::uint32_t>("session", 0, std::numeric_limits<std::uint32_t>::max());
        return M{M::Peer{session, readMeeting(reader, "meeting")}};
    }
    case Type::peerGone:
        return M{M::PeerGone{reader.integer<std::uint32_t>("session", 0, std::numeric_limits<std::uint32_t>::max())}};
    case Type::relayTicket: {
        RelayTicket ticket;
        ticket.session = reader.integer<std::uint32_t>("session", 0, std::numeric_limits<std::uint32_t>::max());
        ticket.url = reader.string("url", RendezvousLimits::maximumURLBytes);
        if (!ticket.url.starts_with(RendezvousLimits::relayScheme) || ticket.url.size() <= RendezvousLimits::relayScheme.size()) {
            failField("url");
        }
        ticket.ticket = readTicket(reader, "ticket");
        ticket.expires = reader.integer<std::uint64_t>("expires", 0, std::numeric_limits<std::uint64_t>::max());
        // The lower bound of 1 keeps a zero rate out.
        ticket.rate = reader.integer<std::uint64_t>("rate", 1, largestRate);
        return M{M::Ticketed{std::move(ticket)}};
    }
    case Type::relayRefused: {
        const auto reason = reader.optionalToken<RelayRefusalReason>("reason", RelayRefusalReason::busy);
        if (!reason) {
            failField("reason");
        }
        return M{M::RelayRefused{*reason}};
    }
    case Type::ticket: return M{M::Ticket{readTicket(reader, "ticket")}};
    // These five carry nothing beyond their type, so the type itself becomes the message's
    // content.
    case Type::replaced:
    case Type::relay:
    case Type::closing:
    case Type::joined:
    case Type::expiring: return M{M::Status{type}};
    }
    // Each case above returns or throws, so this is reached only by a value outside the
    // enumerators.
    failField("type");
}

// Writes the members between the braces that encoded adds. The visitor needs a handler for each
// alternative, so a new message kind must be given one here. Member names must match those
// readMessage asks for.
void writeMembers(const RendezvousMessage& message, ObjectFields& fields) {
    using M = RendezvousMessage;
    std::visit(Overloaded{
                   [&](const M::Hello& hello) {
                       fields.token("type", Type::hello);
                       std::visit(Overloaded{
                                      [&](const RendezvousHello::Computer& computer) {
                                          fields.integer("version", RendezvousLimits::version);
                                          fields.token("role", RendezvousRole::computer);
                                          fields.strings("announce", base64Texts(computer.announce));
                                      },
                                      [&](const RendezvousHello::Device& device) {
                                          fields.integer("version", RendezvousLimits::version);
                                          fields.token("role", RendezvousRole::device);
                                          fields.string("meeting", hexText(device.meeting));
                                      },
                                      [&](const RendezvousHello::OtherVersion& other) {
                                          // Only the version is written, matching how far the
                                          // reader goes. An OtherVersion holding 3 does not
                                          // survive the read-back, since the reader would go on to
                                          // ask for a role.
                                          fields.integer("version", other.version);
                                      },
                                  },
                                  hello.hello.value);
                   },
                   [&](const M::Announce& announce) {
                       fields.token("type", Type::announce);
                       fields.strings("announce", base64Texts(announce.secrets));
                   },
                   [&](const M::Ready& ready) {
                       fields.token("type", Type::ready);
                       fields.strings("stun", ready.ready.stunServers);
                       fields.boolean("relay", ready.ready.relay);
                   },
                   [&](const M::Refused& refused) {
                       fields.token("type", Type::refused);
                       fields.token("reason", refused.reason);
                   },
                   [&](const M::Peer& peer) {
                       fields.token("type", Type::peer);
                       fields.integer("session", peer.session);
                       fields.string("meeting", hexText(peer.meeting));
                   },
                   [&](const M::PeerGone& gone) {
                       fields.token("type", Type::peerGone);
                       fields.integer("session", gone.session);
                   },
                   [&](const M::Ticketed& ticketed) {
                       const auto& t = ticketed.ticket;
                       fields.token("type", Type::relayTicket);
                       fields.integer("session", t.session);
                       fields.string("url", t.url);
                       fields.string("ticket", t.ticket);
                       fields.integer("expires", t.expires);
                       fields.integer("rate", t.rate);
                   },
                   [&](const M::RelayRefused& refused) {
                       fields.token("type", Type::relayRefused);
                       fields.token("reason", refused.reason);
                   },
                   [&](const M::Ticket& ticket) {
                       fields.token("type", Type::ticket);
                       fields.string("ticket", ticket.ticket);
                   },
                   [&](const M::Status& status) { fields.token("type", status.type); },
               },
               message.value);
}

}  // namespace

// Writes the message, then decodes the result and compares it with the original. A message that
// breaks a reading rule, such as one with a 15-byte meeting, therefore throws instead of being
// returned.
RendezvousBytes RendezvousMessage::encoded() const {
    RendezvousBytes out;
    out.push_back('{');
    ObjectFields fields(out);
    writeMembers(*this, fields);
    out.push_back('}');
    // Faults found by decode pass through with their own description; a message that decodes but
    // differs is reported against "type".
    const auto readBack = decode(out);
    if (!readBack || !(*readBack == *this)) {
        failField("type");
    }
    return out;
}

// Gives no message only when the type word is unknown; other faults throw.
std::optional<RendezvousMessage> RendezvousMessage::decode(std::span<const std::uint8_t> text) {
    // Checked on the raw size, before any parsing work is spent on the text.
    if (text.size() > RendezvousLimits::maximumTextLength) {
        throw WireError::invalidRendezvousMessage(RendezvousFault::tooLarge(static_cast<std::int64_t>(text.size())));
    }
    const StructuredObject object = StructuredTextParser::object(text);
    FieldReader reader(FieldSubject::rendezvous(), object);
    const auto typeText = reader.string("type", FieldReader::maximumTokenBytes);
    const auto type = fromToken<RendezvousMessageType>(typeText);
    // Returns before looking at the other members, so a message of an unknown type is skipped
    // whatever else it holds.
    if (!type) {
        return std::nullopt;
    }
    return readMessage(*type, reader);
}

namespace RendezvousBinaryFrame {

// Puts the lowest byte first, so session 0x01020304 starts the frame with 04 03 02 01. No length
// is checked here; an empty datagram would make a 4-byte frame, which split refuses.
RendezvousBytes prefixed(std::uint32_t session, std::span<const std::uint8_t> datagram) {
    RendezvousBytes out;
    out.reserve(RendezvousLimits::sessionPrefixLength + datagram.size());
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(session >> (8 * i)));
    }
    out.insert(out.end(), datagram.begin(), datagram.end());
    return out;
}

std::pair<std::uint32_t, RendezvousBytes> split(std::span<const std::uint8_t> frame) {
    // Requires the whole prefix and at least one datagram byte, so the reads of the first four
    // bytes below stay in range.
    if (frame.size() < RendezvousLimits::sessionPrefixLength + 1 ||
        frame.size() > RendezvousLimits::sessionPrefixLength + RemoteLinkLimits::maximumDatagramLength) {
        throw WireError::invalidRemoteLink(
            RemoteLinkFault{RemoteLinkFault::Case::packetLength, static_cast<std::int64_t>(frame.size())});
    }
    std::uint32_t session = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Widened to unsigned 32 bits before the shift, since a plain byte would be promoted to a
        // signed int and a shift by 24 could reach its sign bit.
        session |= static_cast<std::uint32_t>(frame[i]) << (8 * i);
    }
    return {session, RendezvousBytes(frame.begin() + 4, frame.end())};
}

}  // namespace RendezvousBinaryFrame

}  // namespace ov::wire
