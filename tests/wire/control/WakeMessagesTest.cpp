/*
 * Checks the control messages used to wake or power a computer, along with the URL-safe base64
 * they carry. Message bodies are JSON: a good body is decoded and written back, and a bad one must
 * give one exact WireError. The datagram tests go a level lower, where the helper puts a six-byte
 * envelope prefix in front of a body and fromDatagram takes both apart again. Two fixed
 * identifiers are shared by those tests, and nothing is changed between one test and the next.
 */
#include <string>
#include <vector>

#include "core/identity/Uuid.h"
#include "wire/control/Base64URL.h"
#include "wire/control/ControlBodyTestSupport.h"
#include "wire/control/ControlMessage.h"
#include "wire/control/PowerRequest.h"
#include "wire/control/WakeAddresses.h"
#include "wire/control/WakeDatagrams.h"
#include "wire/framing/MessageEnvelope.h"

namespace ov::wire::wake_messages_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Given in upper case on purpose: the bodies written from it below are expected in lower case, so
// the spelling a Uuid was parsed from must not survive into the output.
const Uuid kDisplay = *Uuid::fromString("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
const Uuid kComputer = *Uuid::fromString("11111111-2222-3333-4444-555555555555");

// The declared length is a separate argument so that a test can announce a size the body does not
// have, such as 1024 for the two bytes of "{}".
Bytes datagram(std::uint16_t code, std::string_view body, std::uint32_t declared) {
    const auto prefix = MessageEnvelope::prefix(code, declared);
    std::string text(prefix.begin(), prefix.end());
    text.append(body);
    return Bytes(text.begin(), text.end());
}
// The well-formed case: the prefix announces exactly the bytes that follow it.
Bytes datagram(std::uint16_t code, std::string_view body) {
    return datagram(code, body, static_cast<std::uint32_t>(body.size()));
}

TEST(Base64URLTest, EncodesAndDecodesTheUrlSafeAlphabetWithoutPadding) {
    struct Case {
        Bytes bytes;
        std::string text;
    };
    // Chosen to reach both special characters and each possible remainder. For example 251, 255 is
    // 111110 111111 1111 in bits; the last group is filled up with two zero bits to 60, which
    // gives "-_8".
    const Case cases[] = {
        {{}, ""},
        {{251, 255}, "-_8"},
        {{0}, "AA"},
        {{0, 0}, "AAA"},
        {{'f', 'o', 'o', 'b'}, "Zm9vYg"},
        {{0xFB, 0xEF, 0xBE}, "----"},
        {{0xFF, 0xFF, 0xFF}, "____"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Base64URL::encode(c.bytes), c.text);
        EXPECT_EQ(Base64URL::decode(c.text), c.bytes);
    }
    // 64 bytes are 21 groups of three, giving 84 characters, and one byte left over, giving two
    // more. Signatures below rely on this length of 86.
    EXPECT_EQ(Base64URL::encode(Bytes(64, 7)).size(), 86u);
}

TEST(Base64URLTest, StrictDecoderRefusesEveryOtherSpelling) {
    // Each byte string must have a single accepted text. "AAAAA" and "A" leave one character over,
    // which cannot hold a byte; "AB" and "AAB" end in a character whose unused low bits are not
    // zero. The last literal is split in two because the hex escape would otherwise swallow the
    // letters A that follow it.
    for (const std::string_view text : {"AAAAA", "A", "AA==", "AB", "AAB", "+/8", "-_8=", "AA A", "Zm9v\n", "\xC3\xA9" "AA"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Base64URL::decode(text), std::nullopt);
    }
}

TEST(PowerRequestTest, CauseIsRequiredButUnknownCausesAreTolerated) {
    expectRoundTrip(R"({"cause":"shutDown"})", PowerRequest{WirePowerCause::shutDown});
    expectRoundTrip(R"({"cause":"sleep"})", PowerRequest{WirePowerCause::sleep});
    // An unknown token is not an error on reading: the cause stays empty and its path is reported
    // in ignored. A body without the key is refused, so the two cases can be told apart.
    const auto unknown = decodeBody<PowerRequest>(R"({"cause":"hibernate"})");
    EXPECT_EQ(unknown.body.cause, std::nullopt);
    EXPECT_EQ(unknown.ignored, (Paths{"cause"}));
    EXPECT_WIRE_ERROR(decodeBody<PowerRequest>("{}"), WireError::missingField(MessageKind::powerRequest, "cause"));
    // What an unknown cause reads as is not written as "{}", which its reader would refuse: the
    // writer refuses it with the reader's own error, so nothing it writes fails to read back.
    EXPECT_WIRE_ERROR(encodeBody(unknown.body), WireError::missingField(MessageKind::powerRequest, "cause"));
    // A default PowerRequest has no cause either, and going through ControlMessage must end in the
    // same refusal as encoding the body directly.
    EXPECT_WIRE_ERROR(ControlMessage(PowerRequest{}).encoded(), WireError::missingField(MessageKind::powerRequest, "cause"));
}

TEST(WakeAddressesTest, RoundTripAndDroppedAddresses) {
    expectRoundTrip(R"({"addresses":["a4:83:e7:01:02:03"],"wakePort":65535})",
                    WakeAddresses{{"a4:83:e7:01:02:03"}, 65535});
    // Unusable addresses are dropped one by one while the usable one stays. The reported paths
    // count positions in the received list, so the third entry is addresses[2] although one entry
    // before it was dropped as well.
    const auto mixed = decodeBody<WakeAddresses>(R"({"addresses":["AA:BB:CC:DD:EE:FF","aa:bb:cc:dd:ee:ff","aa-bb"]})");
    EXPECT_EQ(mixed.body.addresses, (std::vector<std::string>{"aa:bb:cc:dd:ee:ff"}));
    EXPECT_EQ(mixed.ignored, (Paths{"addresses[0]", "addresses[2]"}));

    constexpr auto k = MessageKind::wakeAddresses;
    struct Case {
        std::string body;
        WireError expected;
    };
    // Dropping has limits. A list left with no usable address is refused just like an empty one,
    // and an entry that is not a string, or is 65 characters long, fails the whole message instead
    // of being skipped. The port may be absent, but if present it must fit 1 to 65535.
    const Case cases[] = {
        {R"({"addresses":["AA:BB:CC:DD:EE:FF"]})", WireError::valueOutOfRange(k, "addresses")},
        {R"({"addresses":[]})", WireError::valueOutOfRange(k, "addresses")},
        {R"({"wakePort":9})", WireError::missingField(k, "addresses")},
        {R"({"addresses":"aa:bb:cc:dd:ee:ff"})", WireError::wrongType(k, "addresses")},
        {R"({"addresses":["aa:bb:cc:dd:ee:ff",3]})", WireError::wrongType(k, "addresses[1]")},
        {R"({"addresses":[")" + std::string(65, 'a') + R"("]})", WireError::valueOutOfRange(k, "addresses[0]")},
        {R"({"addresses":["aa:bb:cc:dd:ee:ff"],"wakePort":0})", WireError::valueOutOfRange(k, "wakePort")},
        {R"({"addresses":["aa:bb:cc:dd:ee:ff"],"wakePort":65536})", WireError::valueOutOfRange(k, "wakePort")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_WIRE_ERROR(decodeBody<WakeAddresses>(c.body), c.expected);
    }
    // Seventeen entries are too many even though each one is valid. The error names the list and
    // not an entry, because it is the count that is at fault.
    std::string seventeen = R"({"addresses":[)";
    for (int i = 0; i < 17; ++i) seventeen += std::string(i ? "," : "") + R"("aa:bb:cc:dd:ee:ff")";
    EXPECT_WIRE_ERROR(decodeBody<WakeAddresses>(seventeen + "]}"), WireError::valueOutOfRange(k, "addresses"));
}

TEST(WakeAddressesTest, HostTextsAreKeptOnlyInTheirStrictForms) {
    // The longest host text that is accepted: eight groups of four digits and seven colons, 39
    // characters.
    const std::string full6 = "fe80:0000:0000:0000:0a1b:2c3d:4e5f:6071";
    struct Case {
        std::string host;
        std::optional<Bytes> octets;
    };
    // One address must have one spelling, so that texts can be compared directly. Leading zeros
    // ("01"), shortened IPv6 ("fe80::1"), upper-case digits and surrounding blanks are therefore
    // refused, although other parsers may take some of them.
    const Case cases[] = {
        {"192.168.1.20", Bytes{192, 168, 1, 20}},
        {"10.0.0.1", Bytes{10, 0, 0, 1}},
        {"0.0.0.0", Bytes{0, 0, 0, 0}},
        {"255.255.255.255", Bytes{255, 255, 255, 255}},
        {full6, Bytes{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x60, 0x71}},
        {"192.168.01.20", std::nullopt},
        {"256.1.1.1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1.2.3.", std::nullopt},
        {"1234.1.1.1", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"fe80::1", std::nullopt},
        {"FE80:0000:0000:0000:0a1b:2c3d:4e5f:6071", std::nullopt},
        {"fe80-0000:0000:0000:0a1b:2c3d:4e5f:6071", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const auto octets = ComputerWakeAddresses::octets(c.host);
        EXPECT_EQ(octets, c.octets);
        // Accepted texts must come back unchanged from their octets; a refused text has no octets
        // to convert.
        if (octets) {
            EXPECT_EQ(ComputerWakeAddresses::text(*octets), c.host);
        }
    }
    // The number of octets selects the form: 16 give the full IPv6 text, with runs of zeros
    // written out, and a count such as 5 that fits no address gives nothing.
    EXPECT_EQ(ComputerWakeAddresses::text(Bytes(16, 0)), "0000:0000:0000:0000:0000:0000:0000:0000");
    EXPECT_EQ(ComputerWakeAddresses::text(Bytes(5, 0)), std::nullopt);

    // Hosts follow the same rule as the addresses: the second and fourth are dropped and reported,
    // the others keep their order.
    const auto decoded = decodeBody<ComputerWakeAddresses>(
        R"({"addresses":["aa:bb:cc:dd:ee:ff"],"hosts":["192.168.1.20","fe80::1",")" + full6 + R"(","256.1.1.1"]})");
    EXPECT_EQ(decoded.body.hosts, (std::vector<std::string>{"192.168.1.20", full6}));
    EXPECT_EQ(decoded.ignored, (Paths{"hosts[1]", "hosts[3]"}));
    // One more digit makes the host 40 characters long. That is over the length limit, so the
    // message fails, whereas a short malformed host is merely dropped.
    EXPECT_WIRE_ERROR(decodeBody<ComputerWakeAddresses>(R"({"addresses":["aa:bb:cc:dd:ee:ff"],"hosts":[")" + full6 + R"(0"]})"),
                      WireError::valueOutOfRange(MessageKind::computerWakeAddresses, "hosts[0]"));
}

TEST(WakeAddressesTest, ComputerAddressesWriteFlatAndLeaveEmptyHostsOut) {
    // In C++ the addresses and port sit in a nested part, but in the JSON they stand beside hosts
    // at the same level.
    expectRoundTrip(R"({"addresses":["aa:bb:cc:dd:ee:ff"],"wakePort":9,"hosts":["10.0.0.1"]})",
                    ComputerWakeAddresses{{{"aa:bb:cc:dd:ee:ff"}, 9}, {"10.0.0.1"}});
    // An absent port and an empty host list leave no key behind, so the body is the same as that
    // of plain wake addresses.
    expectRoundTrip(R"({"addresses":["aa:bb:cc:dd:ee:ff"]})", ComputerWakeAddresses{{{"aa:bb:cc:dd:ee:ff"}, {}}, {}});
}

TEST(WakeDatagramTest, WakeCallRoundTripsAsOneDatagram) {
    const WakeCall call{kComputer};
    const Bytes bytes = call.datagram();
    const std::string body = R"({"computer":"11111111-2222-3333-4444-555555555555"})";
    // 49 is the kind code in the prefix. Comparing whole datagrams pins the prefix and the exact
    // body text together.
    EXPECT_EQ(bytes, datagram(49, body));
    EXPECT_EQ(WakeCall::fromDatagram(bytes), call);
    // Upper-case identifiers are read too.
    EXPECT_EQ(WakeCall::fromDatagram(datagram(49, R"({"computer":"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"})")).computer,
              kDisplay);
}

TEST(WakeDatagramTest, DisplayWakeCallSignedBytesAndDatagram) {
    DisplayWakeCall call{kDisplay, kComputer, 0x0102030405060708ULL, {}};
    // Gives 64 different values from 3 up to 63 * 4 + 3 = 255, so a lost or moved signature byte
    // would show.
    for (std::size_t i = 0; i < call.signature.size(); ++i) call.signature[i] = static_cast<std::uint8_t>(i * 4 + 3);

    // The signed bytes are fixed in layout: a 25-character label, 16 bytes of display, 16 bytes of
    // computer from offset 41, and the time from offset 57. Changing the order or a width would
    // make signatures from an unchanged peer fail to verify.
    const auto signedBytes = call.signedBytes();
    EXPECT_EQ(std::string(signedBytes.begin(), signedBytes.begin() + 25), "ovw-display-wake-call-sig");
    EXPECT_TRUE(std::equal(kDisplay.bytes().begin(), kDisplay.bytes().end(), signedBytes.begin() + 25));
    EXPECT_TRUE(std::equal(kComputer.bytes().begin(), kComputer.bytes().end(), signedBytes.begin() + 41));
    // The time is signed with its highest byte first, so 0x0102030405060708 reads 1 to 8 in order.
    // In the JSON body the same time is the decimal number 72623859790382856.
    EXPECT_EQ(Bytes(signedBytes.begin() + 57, signedBytes.end()), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));

    const Bytes bytes = call.datagram();
    // Skips the six-byte prefix; what remains is compared as text, which also fixes the order of
    // the keys.
    const std::string body(bytes.begin() + 6, bytes.end());
    EXPECT_EQ(body, R"({"display":"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9","computer":"11111111-2222-3333-4444-555555555555",)"
                    R"("time":72623859790382856,"signature":")" + Base64URL::encode(call.signature) + "\"}");
    EXPECT_EQ(DisplayWakeCall::fromDatagram(bytes), call);
}

TEST(WakeDatagramTest, EnvelopeFaultsComeBeforeFieldFaults) {
    constexpr auto k = MessageKind::wakeCall;
    const std::string body = R"({"computer":"11111111-2222-3333-4444-555555555555"})";
    // Three bytes follow the declared body. One datagram holds exactly one message, so a surplus
    // is refused as well as a shortage.
    Bytes extra = datagram(49, body);
    extra.insert(extra.end(), {1, 2, 3});
    // One byte over the limit of 1024 for this kind.
    Bytes huge = datagram(49, std::string(1025, ' '));
    struct Case {
        const char* name;
        Bytes bytes;
        WireError expected;
    };
    // The size errors give the expected total and then the actual one: declaring 1024 with two
    // bytes present gives 1024 + 6 = 1030 against 8. Since that case reports truncation, 1024
    // itself is within the limit. Text faults give an offset into the body, 3 being the "x" in "{}
    // x". A line break after the object is accepted, so that case gets as far as the missing
    // field.
    const Case cases[] = {
        {"short", Bytes{1, 0, 0}, WireError::truncated(6, 3)},
        {"other kind", datagram(74, body), WireError::unexpectedMessage(74)},
        {"over the limit", huge, WireError::messageTooLarge(49, 1025, 1024)},
        {"declared but absent", datagram(49, "{}", 1024), WireError::truncated(1030, 8)},
        {"bytes after the body", extra, WireError::truncated(static_cast<std::int64_t>(body.size()) + 6,
                                                            static_cast<std::int64_t>(body.size()) + 9)},
        {"blank body", datagram(49, "   "), WireError::malformedText(TextFault::notAnObject, 3)},
        {"trailing text", datagram(49, "{} x"), WireError::malformedText(TextFault::trailingBytes, 3)},
        {"no identifier", datagram(49, "{}\n"), WireError::missingField(k, "computer")},
        {"not an identifier", datagram(49, R"({"computer":"11111111-2222-3333-4444-55555555555x"})"),
         WireError::unsupportedValue(k, "computer")},
        {"overlong identifier", datagram(49, R"({"computer":"11111111-2222-3333-4444-5555555555555"})"),
         WireError::valueOutOfRange(k, "computer")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_WIRE_ERROR(WakeCall::fromDatagram(c.bytes), c.expected);
    }
    // The kind is checked in the other direction too: a valid wake call is not read as a display
    // wake call.
    EXPECT_WIRE_ERROR(DisplayWakeCall::fromDatagram(datagram(49, body)), WireError::unexpectedMessage(49));
}

TEST(WakeDatagramTest, SignatureTextMustDecodeToExactly64Bytes) {
    constexpr auto k = MessageKind::displayWakeCall;
    const std::string head =
        R"({"display":"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9","computer":"11111111-2222-3333-4444-555555555555","time":5,"signature":")";
    std::string valid = Base64URL::encode(Bytes(64, 0));
    // The last of the 86 characters carries two bits of the final byte and four unused ones.
    std::string strayBits = valid;
    strayBits.back() = 'B';  // the last character's unused bits are not zero
    struct Case {
        const char* name;
        std::string signature;
        std::optional<WireError> expected;
    };
    // The text length is judged first: 87 characters are out of range, while up to 86 the content
    // decides. The padded case is 84 + 2 = 86 characters, so it is refused for its "=" and not for
    // its size. 63 bytes encode cleanly but are one byte short.
    const Case cases[] = {
        {"valid", valid, std::nullopt},
        {"stray bits", strayBits, WireError::unsupportedValue(k, "signature")},
        {"padded", valid.substr(0, 84) + "==", WireError::unsupportedValue(k, "signature")},
        {"too short", Base64URL::encode(Bytes(63, 0)), WireError::unsupportedValue(k, "signature")},
        {"too long", valid + "A", WireError::valueOutOfRange(k, "signature")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = datagram(74, head + c.signature + "\"}");
        if (c.expected) {
            EXPECT_WIRE_ERROR(DisplayWakeCall::fromDatagram(bytes), *c.expected);
        } else {
            EXPECT_EQ(DisplayWakeCall::fromDatagram(bytes).signature, DisplayWakeCall::Signature{});
        }
    }
    // A negative time is refused as out of range instead of wrapping round to a huge unsigned
    // value.
    EXPECT_WIRE_ERROR(DisplayWakeCall::fromDatagram(datagram(74, R"({"display":"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9","computer":"11111111-2222-3333-4444-555555555555","time":-1,"signature":""})")),
                      WireError::valueOutOfRange(k, "time"));
}

}  // namespace
}  // namespace ov::wire::wake_messages_test
