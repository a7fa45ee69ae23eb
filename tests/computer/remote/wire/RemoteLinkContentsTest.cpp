/*
 * Checks the plaintext contents of the link's response and finish messages, the name rule they
 * share, and the pairing payload with its link form. Each test encodes a value, checks the size
 * and a few fixed offsets, and decodes it again. It then alters single bytes to see which error is
 * raised. Whether an introduction follows the signature is not marked in the bytes: the caller
 * tells decode through a flag, so both sides must already agree on it.
 */
#include "computer/remote/wire/RemoteLinkContents.h"
#include "computer/remote/wire/RemotePairingPayload.h"
#include "wire/text/WireError.h"

#include <gtest/gtest.h>

#include <functional>

namespace ov::wire::remote_link_contents_test {
namespace {

using ContentBytes = std::vector<std::uint8_t>;

// Runs the action and returns the WireError it threw, or nothing if it finished. Other exceptions
// pass through and fail the test.
std::optional<WireError> contentErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const WireError& error) {
        return error;
    }
    return std::nullopt;
}

// Builds the expected error; the value is the offending byte or length, so comparing whole errors
// checks the reported number too.
WireError linkFault(RemoteLinkFault::Case which, std::int64_t value) {
    return WireError::invalidRemoteLink(RemoteLinkFault{which, value});
}
WireError payloadFault(PairingPayloadFault::Case which, std::int64_t value = 0) {
    return WireError::invalidPairingPayload(PairingPayloadFault{which, value});
}

const ContentBytes kSignature(64, 0x5a);

TEST(RemoteLinkContentsTest, ResponseContentWithAndWithoutIntroduction) {
    const ContentBytes plain(64, 0x5a);
    EXPECT_EQ(RemoteLinkResponseContent::decode(plain, false), RemoteLinkResponseContent::make(kSignature, std::nullopt));
    // The same 64 bytes are complete without an introduction but too short with one: the platform
    // byte would be the 65th. The error gives the bytes needed first, then the bytes present.
    EXPECT_EQ(contentErrorOf([&] { RemoteLinkResponseContent::decode(plain, true); }), WireError::truncated(65, 64));
    EXPECT_EQ(contentErrorOf([] { RemoteLinkResponseContent::decode(ContentBytes(63, 0), false); }),
              WireError::truncated(64, 63));

    const auto content = RemoteLinkResponseContent::make(
        kSignature, RemoteLinkComputerIntroduction::make(RemoteLinkPlatform::windows, "Tower"));
    auto bytes = content.encoded();
    // 64 signature bytes, one platform byte, one name length byte and the five letters of "Tower"
    // make 71.
    ASSERT_EQ(bytes.size(), 71U);
    EXPECT_EQ(bytes[64], 2);
    EXPECT_EQ(bytes[65], 5);
    EXPECT_EQ(RemoteLinkResponseContent::decode(bytes, true), content);
    // Leftover bytes are refused, and the fault reports the whole length, 72, not the surplus.
    bytes.push_back(0);
    EXPECT_EQ(contentErrorOf([&] { RemoteLinkResponseContent::decode(bytes, true); }),
              linkFault(RemoteLinkFault::Case::plaintextLength, 72));
    // Restores the valid length first, so the platform byte is the only thing wrong.
    bytes.pop_back();
    bytes[64] = 3;
    EXPECT_EQ(contentErrorOf([&] { RemoteLinkResponseContent::decode(bytes, true); }),
              linkFault(RemoteLinkFault::Case::platform, 3));
    EXPECT_EQ(contentErrorOf([] { RemoteLinkResponseContent::make(ContentBytes(63, 0), std::nullopt); })->as<WireError::InvalidRemoteLink>()->fault.which,
              RemoteLinkFault::Case::fieldLength);
}

TEST(RemoteLinkContentsTest, NamesAreOneTo96BytesOfUtf8) {
    EXPECT_NO_THROW(RemoteLinkName::check(std::string(96, 'a')));
    // Contains characters of two and three UTF-8 bytes; the limit of 96 counts bytes, not
    // characters.
    EXPECT_NO_THROW(RemoteLinkName::check("Åsa’s iPad"));
    // The bad names are one byte too long, empty, a lead byte without a proper continuation, an
    // encoded surrogate, an overlong form and a sequence cut short.
    for (const std::string& bad : {std::string(97, 'a'), std::string(), std::string("\xC3\x28"),
                                   std::string("\xED\xA0\x80"), std::string("\xC0\xAF"), std::string("\xE2\x82")}) {
        EXPECT_EQ(contentErrorOf([&] { RemoteLinkName::check(bad); })->as<WireError::InvalidRemoteLink>()->fault.which,
                  RemoteLinkFault::Case::name);
    }
    EXPECT_EQ(RemoteLinkName::encoded("ab"), (ContentBytes{2, 'a', 'b'}));
    auto withBadName = kSignature;
    // Appends platform 1 and length 2, both valid, then two bytes that are not UTF-8. This shows
    // that decoding applies the name rule and not just the direct check.
    withBadName.insert(withBadName.end(), {1, 2, 0xC3, 0x28});
    EXPECT_EQ(contentErrorOf([&] { RemoteLinkResponseContent::decode(withBadName, true); })
                  ->as<WireError::InvalidRemoteLink>()
                  ->fault.which,
              RemoteLinkFault::Case::name);
}

TEST(RemoteLinkContentsTest, FinishContentCarriesTheDevice) {
    const auto installation = *Uuid::fromString("0f8e7d6c-5b4a-4938-8776-a5b4c3d2e1f0");
    const auto content = RemoteLinkFinishContent::make(
        kSignature, RemoteLinkDeviceIntroduction::make(ContentBytes(32, 7), installation, WireDeviceKind::iPhone, "Pocket"));
    auto bytes = content.encoded();
    // The parts are the signature, a 32-byte field, the 16-byte installation, the device kind, the
    // name length and the six letters of "Pocket", 120 in all. The installation therefore starts
    // at 96 and the kind sits at 112.
    ASSERT_EQ(bytes.size(), 64U + 32 + 16 + 1 + 1 + 6);
    EXPECT_EQ(bytes[96], 0x0f) << "the installation in its text order";
    EXPECT_EQ(bytes[112], 1) << "iPhone";
    EXPECT_EQ(RemoteLinkFinishContent::decode(bytes, true), content);
    EXPECT_EQ(RemoteLinkFinishContent::decode(kSignature, false), RemoteLinkFinishContent::make(kSignature, std::nullopt));
    bytes[112] = 3;
    EXPECT_EQ(contentErrorOf([&] { RemoteLinkFinishContent::decode(bytes, true); }),
              linkFault(RemoteLinkFault::Case::deviceKind, 3));
    EXPECT_EQ(contentErrorOf([&] {
                  RemoteLinkDeviceIntroduction::make(ContentBytes(31, 7), installation, WireDeviceKind::iPad, "Pad");
              })->as<WireError::InvalidRemoteLink>()->fault.which,
              RemoteLinkFault::Case::fieldLength);
}

TEST(RemoteLinkContentsTest, PairingPayloadBytesAndLinks) {
    const auto payload = RemotePairingPayload::make(RemotePairingEnvironment::sandbox, ContentBytes(16, 1),
                                                    ContentBytes(32, 2), ContentBytes(32, 3));
    const auto bytes = payload.bytes();
    // One version byte, one environment byte and fields of 16, 32 and 32 bytes make 82.
    ASSERT_EQ(bytes.size(), 82U);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 2);
    EXPECT_EQ(RemotePairingPayload::read(bytes), payload);
    const auto link = payload.link();
    // 110 is the unpadded base64 length of 82 bytes: 27 groups of three give 108 characters and
    // the last byte adds two.
    EXPECT_EQ(link.size(), RemotePairingPayload::linkPrefix.size() + 110);
    EXPECT_EQ(link.rfind("https://orvane.example/remote#p=", 0), 0U);
    EXPECT_EQ(RemotePairingPayload::read(link, false), payload);
    // The flag decides whether the debug form is admitted: the same link fails with false and
    // reads with true.
    EXPECT_EQ(contentErrorOf([&] { RemotePairingPayload::read(payload.debugLink(), false); }),
              payloadFault(PairingPayloadFault::Case::link));
    EXPECT_EQ(RemotePairingPayload::read(payload.debugLink(), true), payload);
    // The prefix is right and debug links are admitted, so the unreadable payload text alone
    // causes the fault.
    EXPECT_EQ(contentErrorOf([] { RemotePairingPayload::read("https://orvane.example/remote#p=***", true); }),
              payloadFault(PairingPayloadFault::Case::link));

    auto shortBytes = bytes;
    shortBytes.pop_back();
    EXPECT_EQ(contentErrorOf([&] { RemotePairingPayload::read(shortBytes); }),
              payloadFault(PairingPayloadFault::Case::length, 81));
    auto badVersion = bytes;
    badVersion[0] = 2;
    EXPECT_EQ(contentErrorOf([&] { RemotePairingPayload::read(badVersion); }),
              payloadFault(PairingPayloadFault::Case::version, 2));
    auto badEnvironment = bytes;
    badEnvironment[1] = 0;
    EXPECT_EQ(contentErrorOf([&] { RemotePairingPayload::read(badEnvironment); }),
              payloadFault(PairingPayloadFault::Case::environment, 0));
    // make reports the length of the whole payload, not of the short field: 1 + 1 + 15 + 32 + 32
    // is 81.
    EXPECT_EQ(contentErrorOf([] {
                  RemotePairingPayload::make(RemotePairingEnvironment::production, ContentBytes(15, 1), ContentBytes(32, 2),
                                             ContentBytes(32, 3));
              }),
              payloadFault(PairingPayloadFault::Case::length, 81));
}

}  // namespace
}  // namespace ov::wire::remote_link_contents_test
