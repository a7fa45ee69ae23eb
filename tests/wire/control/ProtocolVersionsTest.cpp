/*
 * Checks the protocol version pair and the list of offered features, two groups of members that
 * are read from, or written into, a larger JSON object. Reading goes through a FieldReader over a
 * parsed object, and errors name the message kind and the exact member or list index. Writing adds
 * members to a byte buffer through ObjectFields, with the enclosing braces supplied by the test.
 */
#include "wire/control/FeatureOffers.h"
#include "wire/control/ProtocolVersions.h"

#include "wire/WireTestSupport.h"
#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"
#include "wire/text/StructuredTextParser.h"

namespace ov::wire::protocol_versions_test {
namespace {

constexpr MessageKind kKind = MessageKind::refusal;
using Strings = std::vector<std::string>;

// Parses the text and sets a reader over the result. The object must stay declared before the
// reader, because members are initialised in declaration order and the reader is built from the
// object.
struct Body {
    explicit Body(std::string_view text) : object(StructuredTextParser::object(bytesOf(text))), reader(FieldSubject::message(kKind), object) {}
    StructuredObject object;
    FieldReader reader;
};

// The two questions are independent. The pair {1, 1} is valid but cannot seal, while {2, 3} can
// seal although it is invalid, so a caller that needs both must ask both. A pair is invalid if its
// oldest version is 0 or newer than its current one.
TEST(ProtocolVersionsTest, ValidityAndSealing) {
    EXPECT_TRUE(ProtocolVersions::thisBuild().isValid());
    EXPECT_TRUE(ProtocolVersions::thisBuild().canSeal());
    EXPECT_TRUE((ProtocolVersions{1, 1}.isValid()));
    EXPECT_FALSE((ProtocolVersions{1, 1}.canSeal()));
    EXPECT_FALSE((ProtocolVersions{2, 0}.isValid()));
    EXPECT_FALSE((ProtocolVersions{2, 3}.isValid()));
    EXPECT_TRUE((ProtocolVersions{2, 3}.canSeal()));
}

TEST(ProtocolVersionsTest, ReadingRefusesBadPairsByMember) {
    struct Case {
        const char* body;
        WireError expected;
    };
    // The error names the member at fault. With 3 and 4 the oldest version is blamed for being
    // above the current one, but with 0 and 1 the current version is blamed, since 0 is refused in
    // itself.
    const Case cases[] = {
        {"{\"protocolVersion\":3,\"oldestProtocolVersion\":4}", WireError::valueOutOfRange(kKind, "oldestProtocolVersion")},
        {"{\"protocolVersion\":0,\"oldestProtocolVersion\":1}", WireError::valueOutOfRange(kKind, "protocolVersion")},
        {"{\"protocolVersion\":70000,\"oldestProtocolVersion\":1}", WireError::valueOutOfRange(kKind, "protocolVersion")},
        {"{\"protocolVersion\":3}", WireError::missingField(kKind, "oldestProtocolVersion")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        Body b(c.body);
        EXPECT_WIRE_ERROR(ProtocolVersions::read(b.reader), c.expected);
    }
    // ObjectFields writes members only, so the opening brace must be in the buffer before the
    // write and the closing one added after it.
    std::vector<std::uint8_t> out{'{'};
    ObjectFields fields(out);
    ProtocolVersions::thisBuild().write(fields);
    out.push_back('}');
    EXPECT_EQ(out, bytesOf("{\"protocolVersion\":3,\"oldestProtocolVersion\":1}"));
    Body back(std::string(out.begin(), out.end()));
    EXPECT_EQ(ProtocolVersions::read(back.reader), ProtocolVersions::thisBuild());
}

// An empty feature list writes no member at all, and an absent member reads back as an empty list,
// so the two states are the same to a reader.
TEST(FeatureOffersTest, AbsentAndEmptyRoundTrip) {
    std::vector<std::uint8_t> out{'{'};
    ObjectFields fields(out);
    FeatureOffers::write(fields, {});
    out.push_back('}');
    EXPECT_EQ(out, bytesOf("{}"));
    Body b("{}");
    EXPECT_TRUE(FeatureOffers::read(b.reader).empty());
}

TEST(FeatureOffersTest, NamesAreCountedLimitedAndCheckedAgainstTheNameRule) {
    // Repeats one name n times as a JSON array, so 2 and sound give ["sound","sound"].
    auto list = [](std::size_t n, const std::string& name) {
        std::string text = "{\"offeredFeatures\":[";
        for (std::size_t i = 0; i < n; ++i) {
            text += (i ? ",\"" : "\"") + name + "\"";
        }
        return text + "]}";
    };
    // Repeats count towards the limit: 32 copies of one name are accepted and 33 are refused, with
    // the error on the list as a whole.
    Body thirtyTwo(list(32, "sound"));
    EXPECT_EQ(FeatureOffers::read(thirtyTwo.reader).size(), 32u);
    Body thirtyThree(list(33, "sound"));
    EXPECT_WIRE_ERROR(FeatureOffers::read(thirtyThree.reader), WireError::valueOutOfRange(kKind, "offeredFeatures"));
    // A name may have 64 characters. At 65 the error is a range fault on that element, not on the
    // list.
    Body longest(list(1, std::string(64, 'a')));
    EXPECT_EQ(FeatureOffers::read(longest.reader).size(), 1u);
    Body tooLong(list(1, std::string(65, 'a')));
    EXPECT_WIRE_ERROR(FeatureOffers::read(tooLong.reader), WireError::valueOutOfRange(kKind, "offeredFeatures[0]"));
    // These names break the rule on characters, such as a space, a slash or a letter outside
    // ASCII, and count as unsupported values. Two good names come first, so the index must be 2.
    for (const char* bad : {"", "a b", "a/b", "\xC3\xA9"}) {
        Body b(std::string("{\"offeredFeatures\":[\"sound\",\"camera\",\"") + bad + "\"]}");
        EXPECT_WIRE_ERROR(FeatureOffers::read(b.reader), WireError::unsupportedValue(kKind, "offeredFeatures[2]")) << bad;
    }
    // Reading keeps names it does not know, along with order and duplicates. Dots, hyphens,
    // underscores and digits are allowed.
    Body kept("{\"offeredFeatures\":[\"encryption.required\",\"future-thing_2\",\"sound\",\"sound\"]}");
    EXPECT_EQ(FeatureOffers::read(kept.reader), (Strings{"encryption.required", "future-thing_2", "sound", "sound"}));
}

// The result follows the first list and drops repeats: camera is not in the second list, the
// second sound is already taken, and touch stays last although the second list begins with it.
TEST(FeatureOffersTest, SharedKeepsTheFirstListsOrderOnce) {
    EXPECT_EQ(FeatureOffers::shared({"sound", "camera", "sound", "touch"}, {"touch", "sound"}), (Strings{"sound", "touch"}));
}

}  // namespace
}  // namespace ov::wire::protocol_versions_test
