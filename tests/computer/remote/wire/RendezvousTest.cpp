/*
 * Checks the JSON messages of the rendezvous service and the binary frames that put a session
 * number before a datagram. Text is decoded into a message or a fault that names the offending
 * field by its path, and messages are encoded and compared with exact text or decoded again.
 * Encoding is held to the reader's rules, so several tests build a value the reader would refuse
 * and expect the reader's fault from the writer. Unknown message types and unknown refusal reasons
 * are tolerated, while missing or out-of-range fields are errors.
 */
#include "computer/remote/wire/Rendezvous.h"
#include "wire/text/WireError.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ov::wire::rendezvous_test {
namespace {

using M = RendezvousMessage;

RendezvousBytes rvText(std::string_view text) { return RendezvousBytes(text.begin(), text.end()); }
std::string rvString(const RendezvousBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Returns the whole error, not just its case, so a test can compare the field path, byte offset or
// size it carries.
std::optional<WireError> rvErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const WireError& error) {
        return error;
    }
    return std::nullopt;
}

// The expected error for a bad field. The path is the field's name, with an index for a list
// entry, as in announce[1].
WireError rvField(std::string path) { return WireError::invalidRendezvousMessage(RendezvousFault::fieldAt(std::move(path))); }

std::optional<WireError> rvDecodeError(std::string_view text) {
    return rvErrorOf([&] { M::decode(rvText(text)); });
}

TEST(RendezvousTest, StatusWordsAndUnknownTypes) {
    const auto joined = M::decode(rvText(R"({"type":"joined"})"));
    ASSERT_TRUE(joined);
    EXPECT_EQ(*joined, (M{M::Status{RendezvousMessageType::joined}}));
    EXPECT_EQ(rvString(joined->encoded()), R"({"type":"joined"})");
    // A type the reader does not know gives an empty result without an error, so callers can tell
    // it from broken text. A missing type is a fault.
    EXPECT_EQ(M::decode(rvText(R"({"type":"wave","x":1})")), std::nullopt);
    EXPECT_EQ(rvDecodeError(R"({"kind":"joined"})"), rvField("type"));
    // A value that would not read back as itself is not written: the reader's own fault comes out.
    EXPECT_EQ(rvErrorOf([] { M{M::Status{RendezvousMessageType::hello}}.encoded(); }), rvField("version"));
    // A bare status of this type lacks the ticket field that the reader demands.
    EXPECT_EQ(rvErrorOf([] { M{M::Status{RendezvousMessageType::ticket}}.encoded(); }), rvField("ticket"));
}

TEST(RendezvousTest, TextLimitsAndShape) {
    std::string large = R"({"type":"joined","pad":")";
    // Fills up to 4095 bytes; the closing quote and brace then bring the text to 4097, one over
    // 4096. The assertion below guards this sum if the prefix is edited.
    large.append(4096 - large.size() - 2 + 1, 'x');
    large += "\"}";
    ASSERT_EQ(large.size(), 4097U);
    EXPECT_EQ(rvDecodeError(large), WireError::invalidRendezvousMessage(RendezvousFault::tooLarge(4097)));
    EXPECT_TRUE(M::decode(rvText(" \r\n\t{\"type\":\"relay\"}  ")));
    // The number in these errors is a byte offset: the array is refused at its first byte, and the
    // stray x sits right after the 16 bytes of the object.
    EXPECT_EQ(rvDecodeError("[]"), WireError::malformedText(TextFault::notAnObject, 0));
    EXPECT_EQ(rvDecodeError(R"({"type":"relay"}x)"), WireError::malformedText(TextFault::trailingBytes, 16));
}

TEST(RendezvousTest, HellosByVersionAndRole) {
    // For another version just the number is kept and no role is asked for. Version 3 must name a
    // known role, and 0 is not a version.
    EXPECT_EQ(M::decode(rvText(R"({"type":"hello","version":2})")),
              (M{M::Hello{RendezvousHello{RendezvousHello::OtherVersion{2}}}}));
    EXPECT_EQ(rvDecodeError(R"({"type":"hello","version":3})"), rvField("role"));
    EXPECT_EQ(rvDecodeError(R"({"type":"hello","version":0})"), rvField("version"));
    EXPECT_EQ(rvDecodeError(R"({"type":"hello","version":3,"role":"phone"})"), rvField("role"));

    const std::string meeting = "00112233445566778899AABBCCDDEEFF";
    // The meeting is sent in upper case and must come back in lower case, so the reader keeps its
    // value and not its spelling.
    const auto device = M::decode(rvText(R"({"type":"hello","version":3,"role":"device","meeting":")" + meeting + "\"}"));
    ASSERT_TRUE(device);
    EXPECT_EQ(rvString(device->encoded()),
              R"({"type":"hello","version":3,"role":"device","meeting":"00112233445566778899aabbccddeeff"})");
    // One digit short, one digit too many, and the right length with a character that is not hex.
    for (const std::string& bad : {meeting.substr(1), meeting + "0", "g" + meeting.substr(1)}) {
        EXPECT_EQ(rvDecodeError(R"({"type":"hello","version":3,"role":"device","meeting":")" + bad + "\"}"),
                  rvField("meeting"))
            << bad;
    }
    // Version 3 held as another version would be written without a role, which the reader refuses,
    // so encoding fails on the role.
    EXPECT_EQ(rvErrorOf([] { M{M::Hello{RendezvousHello{RendezvousHello::OtherVersion{3}}}}.encoded(); }),
              rvField("role"));
}

TEST(RendezvousTest, AnnouncementsAreBoundedThirtyTwoByteSecrets) {
    const RendezvousBytes secret(32, 0xA5);
    const M computer{M::Hello{RendezvousHello{RendezvousHello::Computer{{secret, secret}}}}};
    const auto bytes = computer.encoded();
    EXPECT_EQ(M::decode(bytes), computer);
    const std::string written = rvString(bytes);
    // Skips the 13 characters of the key, colon, bracket and opening quote, so first points at the
    // secret's first character.
    const auto first = written.find("\"announce\":[\"") + 13;
    // At six bits a character, 256 bits need 42.7 characters, so 43 with no padding at the end.
    EXPECT_EQ(written.find('"', first) - first, 43U) << "32 bytes give 43 characters";
    // An empty list is valid and survives the round trip. Leaving the list out is a fault, as the
    // last check shows.
    EXPECT_EQ(M::decode(M{M::Announce{}}.encoded()), (M{M::Announce{}}));

    // Too many secrets is a fault of the list as a whole, while one of the wrong length is
    // reported with its index.
    EXPECT_EQ(rvErrorOf([&] { M{M::Announce{std::vector<RendezvousBytes>(12, secret)}}.encoded(); }), rvField("announce"));
    EXPECT_EQ(rvErrorOf([&] { M{M::Announce{{secret, RendezvousBytes(31, 1)}}}.encoded(); }), rvField("announce[1]"));
    EXPECT_EQ(rvDecodeError(R"({"type":"announce"})"), rvField("announce"));
}

TEST(RendezvousTest, StunServerEntries) {
    // The entry under test goes second, behind a good one, so a fault must carry the index 1. The
    // rest of the message is valid and cannot cause the error.
    const auto ready = [](const std::string& entry) {
        return rvDecodeError(R"({"type":"ready","stun":["stun.example:3478",")" + entry + R"("],"relay":true})");
    };
    for (const std::string& good : std::vector<std::string>{"relay:1", "[::1]:3478", "192.0.2.1:65535", "a-b.c:80"}) {
        EXPECT_EQ(ready(good), std::nullopt) << good;
    }
    // Covers a missing host, a missing port, ports outside 1 to 65535, a space in the host, an
    // IPv4 address in brackets and an unclosed bracket.
    for (const std::string& bad : std::vector<std::string>{":3478", "host:", "host:0", "host:65536", "host:123456", "[192.0.2.1]:80",
                                  "ho st:80", "[::1:80", ""}) {
        EXPECT_EQ(ready(bad), rvField("stun[1]")) << bad;
    }
    // The empty server list passes, so the fault falls on the missing relay field. Five servers
    // are too many, and that is charged to the list, not to an entry.
    EXPECT_EQ(rvDecodeError(R"({"type":"ready","stun":[]})"), rvField("relay"));
    EXPECT_EQ(rvDecodeError(R"({"type":"ready","stun":["a:1","b:1","c:1","d:1","e:1"],"relay":false})"), rvField("stun"));
    const M message{M::Ready{RendezvousReady{{"stun.example:3478", "[::1]:3478"}, true}}};
    EXPECT_EQ(rvString(message.encoded()), R"({"type":"ready","stun":["stun.example:3478","[::1]:3478"],"relay":true})");
}

TEST(RendezvousTest, TicketsRefusalsAndPeers) {
    const M ticket{M::Ticketed{RelayTicket{7, "wss://relay.example/r", "abc", 1'700'000'000, 4'000'000}}};
    EXPECT_EQ(rvString(ticket.encoded()),
              R"({"type":"relayTicket","session":7,"url":"wss://relay.example/r","ticket":"abc","expires":1700000000,"rate":4000000})");
    EXPECT_EQ(M::decode(ticket.encoded()), ticket);
    // The rate comes in as text so that a number too large for a signed 64-bit integer can be put
    // into the JSON.
    const auto relayTicket = [](std::string_view url, std::string_view tk, std::string_view rate) {
        return rvDecodeError(std::string(R"({"type":"relayTicket","session":1,"url":")") + std::string(url) +
                             R"(","ticket":")" + std::string(tk) + R"(","expires":5,"rate":)" + std::string(rate) + "}");
    };
    EXPECT_EQ(relayTicket("wss://", "t", "1"), rvField("url"));
    EXPECT_EQ(relayTicket("https://relay", "t", "1"), rvField("url"));
    EXPECT_EQ(relayTicket("wss://r", "t", "0"), rvField("rate"));
    // 9223372036854775808 is 2 to the 63rd, one above the largest signed 64-bit value. The value
    // just below it is accepted at the end.
    EXPECT_EQ(relayTicket("wss://r", "t", "9223372036854775808"), rvField("rate"));
    EXPECT_EQ(relayTicket("wss://r", "", "1"), rvField("ticket"));
    EXPECT_EQ(relayTicket("wss://r", "t", "9223372036854775807"), std::nullopt);

    // An unknown reason falls back to a default that depends on the message: offline for a
    // refusal, busy for a relay refusal. A reason that is absent has no such default.
    EXPECT_EQ(M::decode(rvText(R"({"type":"refused","reason":"gone"})")), (M{M::Refused{RendezvousRefusalReason::offline}}));
    EXPECT_EQ(M::decode(rvText(R"({"type":"relayRefused","reason":"gone"})")), (M{M::RelayRefused{RelayRefusalReason::busy}}));
    EXPECT_EQ(rvDecodeError(R"({"type":"refused"})"), rvField("reason"));
    // The largest session that fits 32 bits survives the round trip; one more is refused below.
    const M peer{M::Peer{4'294'967'295U, RendezvousBytes(16, 0x0f)}};
    EXPECT_EQ(M::decode(peer.encoded()), peer);
    EXPECT_EQ(rvDecodeError(R"({"type":"peerGone","session":4294967296})"), rvField("session"));
}

TEST(RendezvousTest, BinaryFramesCarryTheSessionFirst) {
    // The session takes four bytes, lowest first, and the datagram follows unchanged.
    EXPECT_EQ(RendezvousBinaryFrame::prefixed(1, RendezvousBytes{9}), (RendezvousBytes{1, 0, 0, 0, 9}));
    const auto [session, datagram] = RendezvousBinaryFrame::split(RendezvousBytes{0x78, 0x56, 0x34, 0x12, 9});
    EXPECT_EQ(session, 0x12345678U);
    EXPECT_EQ(datagram, RendezvousBytes{9});
    // Sizes count the whole frame. Four bytes hold a session but no datagram and are refused; 1236
    // leaves 1232 for the datagram and is the largest accepted here.
    const auto lengthFault = [](std::size_t size) {
        return rvErrorOf([&] { RendezvousBinaryFrame::split(RendezvousBytes(size, 0)); });
    };
    EXPECT_EQ(lengthFault(4), WireError::invalidRemoteLink(RemoteLinkFault{RemoteLinkFault::Case::packetLength, 4}));
    EXPECT_EQ(lengthFault(1237), WireError::invalidRemoteLink(RemoteLinkFault{RemoteLinkFault::Case::packetLength, 1237}));
    EXPECT_EQ(lengthFault(1236), std::nullopt);
}

}  // namespace
}  // namespace ov::wire::rendezvous_test
