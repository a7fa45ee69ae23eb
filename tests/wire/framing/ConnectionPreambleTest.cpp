/*
 * Pins the byte layout of the connection preamble and the rules for accepting one. The helpers
 * build preambles from fixed, recognisable bytes; the tests encode them, alter single bytes and
 * decode the result. Decoding without a role is used for the 28-byte fixed part, while decoding
 * with a role also judges the security part by its sender, channel and version. Encoding accepts
 * combinations that decoding refuses, and the tests rely on this to produce their bad input.
 */
#include "wire/framing/ConnectionPreamble.h"

#include "wire/WireTestSupport.h"

namespace ov::wire::connection_preamble_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes count up from 1 so that a shifted or reordered token shows.
// VideoPreambleBytesAndRoundTrip rebuilds the same run with a loop, so the two must change
// together.
SessionToken token() { return *SessionToken::fromBytes(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}); }

// Works for a type with a fixed-size `bytes` member. Giving each field its own fill value makes
// swapped or misplaced fields visible in the encoded bytes.
template <class T>
T filled(std::uint8_t b) {
    T value;
    value.bytes.fill(b);
    return value;
}

// The versions pair is written in the order given: {3, 1} puts 3 at byte 6 and 1 at byte 8, and
// decoding refuses a second value that is zero or above the first.
ConnectionPreamble plain(ChannelKind channel, ProtocolVersions versions = {3, 1}) {
    return ConnectionPreamble{versions, token(), channel, std::nullopt};
}

ConnectionPreamble withSecurity(ChannelKind channel, PreambleSecurity security, ProtocolVersions versions = {3, 1}) {
    return ConnectionPreamble{versions, token(), channel, std::move(security)};
}

// The id runs from 0xA0 to 0xAF and the other fields have different fills, so the offsets checked
// in EveryCaseDecodesOnlyOnItsChannelsFromItsSender identify each field's edges.
SessionAnswer answer() {
    Uuid::Bytes id{};
    for (std::size_t i = 0; i < id.size(); ++i) {
        id[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    return SessionAnswer{filled<SecurityPublicKey>(0x11), filled<SecurityPublicKey>(0x22), Uuid(id),
                         filled<SecuritySignature>(0x33)};
}

TEST(ConnectionPreambleTest, VideoPreambleBytesAndRoundTrip) {
    const auto preamble = plain(ChannelKind::video(3));
    const Bytes encoded = preamble.encoded();
    // Four letters, then the total length as a little-endian 16-bit value (0x1C is 28), both
    // versions in the same form, the channel code, the stream index and, from byte 12, the token.
    Bytes expected{'O', 'V', 'W', 'C', 0x1C, 0, 3, 0, 1, 0, 2, 3};
    for (std::uint8_t i = 1; i <= 16; ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(encoded, expected);
    EXPECT_EQ(ConnectionPreamble::decode(encoded), (DecodedPreamble{preamble, 28}));
    EXPECT_EQ(plain(ChannelKind::control()).encoded()[10], 1);
    EXPECT_EQ(plain(ChannelKind::control()).encoded()[11], 0);
    EXPECT_EQ(plain(ChannelKind::clipboard()).encoded()[10], 7);
}

// Each case breaks a good preamble in one place and names the fault expected. The input length
// comes before everything else, so an empty input is reported as truncated, not as lacking its
// opening letters.
TEST(ConnectionPreambleTest, FixedPartChecksInOrder) {
    const Bytes good = plain(ChannelKind::video(3)).encoded();
    auto with = [&](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        WireError expected;
    };
    // Every field is bad here, yet only the opening letters are reported, which shows that they
    // are checked before the length, versions, channel and token.
    Bytes allWrong(28, 0xFF);
    Bytes zeroToken = good;
    std::fill(zeroToken.begin() + 12, zeroToken.end(), 0);
    // The length field is two bytes, low byte first: setting bytes 4 and 5 to 1 gives 1 + 256 =
    // 257, one above the largest accepted. For the versions, 4 at byte 8 fails because byte 6
    // holds 3. Stream 16 is one past the last video stream, while stream 1 is already too high for
    // control.
    const Case cases[] = {
        {"short", Bytes(good.begin(), good.begin() + 27), WireError::truncated(28, 27)},
        {"empty", Bytes{}, WireError::truncated(28, 0)},
        {"everything wrong", allWrong, WireError::invalidPreamble(PreambleFault::magic())},
        {"length 27", with(4, 27), WireError::invalidPreamble(PreambleFault::length(27))},
        {"length 257", [&] { Bytes b = with(4, 1); b[5] = 1; return b; }(), WireError::invalidPreamble(PreambleFault::length(257))},
        {"oldest 0", with(8, 0), WireError::invalidPreamble(PreambleFault::versions())},
        {"oldest 4", with(8, 4), WireError::invalidPreamble(PreambleFault::versions())},
        {"channel 0", with(10, 0), WireError::invalidPreamble(PreambleFault::channel(0))},
        {"channel 8", with(10, 8), WireError::invalidPreamble(PreambleFault::channel(8))},
        {"stream 16", with(11, 16), WireError::invalidPreamble(PreambleFault::streamIndex(16))},
        {"control stream 1", [&] { Bytes b = with(10, 1); b[11] = 1; return b; }(), WireError::invalidPreamble(PreambleFault::streamIndex(1))},
        {"zero token", zeroToken, WireError::invalidPreamble(PreambleFault::token())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_WIRE_ERROR(ConnectionPreamble::decode(c.bytes), c.expected);
    }
    // 256 passes the fixed part: the bytes past 27 are not looked at.
    Bytes longest = with(4, 0);
    longest[5] = 1;
    EXPECT_EQ(ConnectionPreamble::decode(longest).length, 256u);
    // One token byte other than zero, even the last, is enough to pass the token check.
    Bytes lastByteToken = zeroToken;
    lastByteToken[27] = 1;
    EXPECT_NO_THROW(ConnectionPreamble::decode(lastByteToken));
}

// A write that does not fit must report the full size needed and leave the buffer untouched. A
// session offer needs 28 + 4 + 32 = 64 bytes, so 63 is the closest miss.
TEST(ConnectionPreambleTest, WriterChecksTheBufferFirst) {
    std::array<std::uint8_t, 27> small{};
    EXPECT_WIRE_ERROR(plain(ChannelKind::control()).write(small), WireError::bufferTooSmall(28, 27));
    std::array<std::uint8_t, 63> almost{};
    const auto offer = withSecurity(ChannelKind::control(), PreambleSecurity::sessionOffer(filled<SecurityPublicKey>(7), true));
    EXPECT_WIRE_ERROR(offer.write(almost), WireError::bufferTooSmall(64, 63));
    EXPECT_TRUE(std::all_of(almost.begin(), almost.end(), [](auto b) { return b == 0; }));
}

TEST(PreambleSecurityTest, SessionOfferLayoutAndSenderAndChannelChecks) {
    // The flag on the wire is the inverse of sealsData: byte 29 is 0 when it is true and 1 when it
    // is false.
    for (const bool sealsData : {true, false}) {
        const auto preamble =
            withSecurity(ChannelKind::control(), PreambleSecurity::sessionOffer(filled<SecurityPublicKey>(7), sealsData));
        const Bytes b = preamble.encoded();
        ASSERT_EQ(b.size(), 64u);
        EXPECT_EQ(b[4], 0x40);
        EXPECT_EQ(b[5], 0);
        EXPECT_EQ(b[28], 1);
        EXPECT_EQ(b[29], sealsData ? 0 : 1);
        EXPECT_EQ(b[30], 0);
        EXPECT_EQ(b[31], 0);
        EXPECT_TRUE(std::all_of(b.begin() + 32, b.end(), [](auto x) { return x == 7; }));
        // The role passed to decode is that of the sender, so an offer made by a computer is
        // refused when it is said to come from a display.
        EXPECT_EQ(ConnectionPreamble::decode(b, WireRole::computer), preamble);
        EXPECT_WIRE_ERROR(ConnectionPreamble::decode(b, WireRole::display), WireError::invalidPreamble(PreambleFault::security()));
        // Only bit 0 of the flags counts.
        Bytes flags = b;
        flags[29] = 2;
        EXPECT_EQ(ConnectionPreamble::decode(flags, WireRole::computer).security,
                  PreambleSecurity::sessionOffer(filled<SecurityPublicKey>(7), true));
        flags[29] = 3;
        EXPECT_EQ(ConnectionPreamble::decode(flags, WireRole::computer).security,
                  PreambleSecurity::sessionOffer(filled<SecurityPublicKey>(7), false));
    }
    const Bytes onSound =
        withSecurity(ChannelKind::sound(), PreambleSecurity::sessionOffer(filled<SecurityPublicKey>(7), true)).encoded();
    EXPECT_WIRE_ERROR(ConnectionPreamble::decode(onSound, WireRole::computer), WireError::invalidPreamble(PreambleFault::security()));
}

TEST(PreambleSecurityTest, EveryCaseDecodesOnlyOnItsChannelsFromItsSender) {
    // One row per kind of security part: its total encoded length, the side that may send it, and
    // channels on which decoding must accept or refuse it.
    struct Case {
        PreambleSecurity security;
        std::size_t length;
        WireRole sender;
        std::vector<ChannelKind> allowed;
        std::vector<ChannelKind> refused;
    };
    const auto nonce = filled<JoinNonce>(0x5A);
    const Case cases[] = {
        {PreambleSecurity::sessionAnswer(answer()), 176, WireRole::display, {ChannelKind::control(), ChannelKind::files()},
         {ChannelKind::video(0)}},
        {PreambleSecurity::joinOffer(nonce), 48, WireRole::computer,
         {ChannelKind::video(0), ChannelKind::sound(), ChannelKind::microphone(), ChannelKind::camera()},
         {ChannelKind::control(), ChannelKind::files(), ChannelKind::clipboard()}},
        {PreambleSecurity::joinAnswer(nonce), 48, WireRole::display, {ChannelKind::video(15)}, {ChannelKind::control()}},
        {PreambleSecurity::filesOffer(filled<SecurityPublicKey>(1), filled<SecurityPublicKey>(2)), 96, WireRole::computer,
         {ChannelKind::files()}, {ChannelKind::control()}},
        {PreambleSecurity::encryptionRequired(), 32, WireRole::display, {ChannelKind::control()}, {ChannelKind::files()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.security.code()));
        for (const auto& channel : c.allowed) {
            // Version 2 is the lowest that may carry a security part, so {2, 1} tests the
            // accepting edge and {1, 1} below tests the refusing one.
            const auto preamble = withSecurity(channel, c.security, {2, 1});
            const Bytes b = preamble.encoded();
            EXPECT_EQ(b.size(), c.length);
            EXPECT_EQ(ConnectionPreamble::decode(b, c.sender), preamble);
            EXPECT_WIRE_ERROR(ConnectionPreamble::decode(b, peer(c.sender)), WireError::invalidPreamble(PreambleFault::security()));
            // No security part is accepted below the sealing version.
            const Bytes old = withSecurity(channel, c.security, {1, 1}).encoded();
            EXPECT_WIRE_ERROR(ConnectionPreamble::decode(old, c.sender), WireError::invalidPreamble(PreambleFault::security()));
        }
        for (const auto& channel : c.refused) {
            const Bytes b = withSecurity(channel, c.security).encoded();
            EXPECT_WIRE_ERROR(ConnectionPreamble::decode(b, c.sender), WireError::invalidPreamble(PreambleFault::security()));
        }
    }
    const Bytes answerBytes = withSecurity(ChannelKind::control(), PreambleSecurity::sessionAnswer(answer())).encoded();
    // The keys fill bytes 32 to 95, so the id spans 96 to 111 and the signature 112 to 175.
    EXPECT_EQ(answerBytes[96], 0xA0);
    EXPECT_EQ(answerBytes[111], 0xAF);
    EXPECT_EQ(answerBytes[112], 0x33);
    EXPECT_EQ(answerBytes[175], 0x33);
}

TEST(PreambleSecurityTest, MalformedSecurityParts) {
    Bytes offer = withSecurity(ChannelKind::control(), PreambleSecurity::sessionOffer(filled<SecurityPublicKey>(7), true)).encoded();
    // Only the code byte changes; length, sender and channel stay those of a valid session offer.
    for (std::uint8_t code : {2, 7, 0}) {
        Bytes b = offer;
        b[28] = code;
        EXPECT_WIRE_ERROR(ConnectionPreamble::decode(b, WireRole::computer), WireError::invalidPreamble(PreambleFault::security()))
            << int(code);
    }
    // With a sender given, a files preamble must have a security part, whereas a control preamble
    // may go without one and then decodes to an empty optional.
    EXPECT_WIRE_ERROR(ConnectionPreamble::decode(plain(ChannelKind::files()).encoded(), WireRole::computer),
                      WireError::invalidPreamble(PreambleFault::security()));
    EXPECT_EQ(ConnectionPreamble::decode(plain(ChannelKind::control()).encoded(), WireRole::computer).security, std::nullopt);
    Bytes answerBytes = withSecurity(ChannelKind::control(), PreambleSecurity::sessionAnswer(answer())).encoded();
    // The length field still says 176, so the cut is reported as truncation before the security
    // part is judged.
    answerBytes.resize(100);
    EXPECT_WIRE_ERROR(ConnectionPreamble::decode(answerBytes, WireRole::display), WireError::truncated(176, 100));
}

// Both a byte too few and a byte too many give an empty optional; nothing is padded or cut to fit.
TEST(PreambleSecurityTest, FixedByteValuesNeedExactCounts) {
    EXPECT_EQ(SecurityPublicKey::fromBytes(Bytes(31, 0)), std::nullopt);
    EXPECT_EQ(SecurityPublicKey::fromBytes(Bytes(33, 0)), std::nullopt);
    EXPECT_EQ(SecuritySignature::fromBytes(Bytes(63, 0)), std::nullopt);
    EXPECT_EQ(JoinNonce::fromBytes(Bytes(15, 0)), std::nullopt);
    EXPECT_NE(JoinNonce::fromBytes(Bytes(16, 0)), std::nullopt);
}

}  // namespace
}  // namespace ov::wire::connection_preamble_test
