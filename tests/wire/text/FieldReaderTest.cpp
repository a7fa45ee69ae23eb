#include "wire/text/FieldReader.h"

#include <string>
#include <vector>

#include "core/identity/Uuid.h"
#include "wire/WireTestSupport.h"
#include "wire/text/StructuredTextParser.h"

namespace ov::wire {
namespace {

constexpr MessageKind kKind = MessageKind::healthBeat;

enum class Shade : std::uint8_t { light, dark, unknown };

}  // namespace

template <>
struct WireTokenTable<Shade> {
    static constexpr std::array<std::pair<Shade, std::string_view>, 3> entries{
        {{Shade::light, "light"}, {Shade::dark, "dark"}, {Shade::unknown, "unknown"}}};
};

namespace {

/// Holds a parsed body and a top-level reader over it.
struct Body {
    explicit Body(std::string_view text, FieldSubject subject = FieldSubject::message(kKind))
        : object(StructuredTextParser::object(bytesOf(text))), reader(subject, object) {}
    StructuredObject object;
    FieldReader reader;
};

using Strings = std::vector<std::string>;

TEST(FieldReaderTest, UnrequestedMembersAreReportedSortedWhateverTheTextOrder) {
    Body b("{\"z\":1,\"a\":2,\"m\":3}");
    EXPECT_EQ(b.reader.integer<int>("m", 0, 10), 3);
    EXPECT_EQ(b.reader.ignoredFields(), (Strings{"a", "z"}));
}

TEST(FieldReaderTest, StrictIntegersRefuseRangeAndTypeFaults) {
    struct Case {
        const char* value;
        WireError expected;
    };
    const Case cases[] = {
        {"0", WireError::valueOutOfRange(kKind, "n")},
        {"4097", WireError::valueOutOfRange(kKind, "n")},
        {"1.5", WireError::wrongType(kKind, "n")},
        {"\"12\"", WireError::wrongType(kKind, "n")},
        {"true", WireError::wrongType(kKind, "n")},
        {"null", WireError::missingField(kKind, "n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Body b(std::string("{\"n\":") + c.value + "}");
        EXPECT_WIRE_ERROR(b.reader.integer<std::uint32_t>("n", 1, 4096), c.expected);
    }
    Body absent("{}");
    EXPECT_WIRE_ERROR(absent.reader.integer<std::uint32_t>("n", 1, 4096), WireError::missingField(kKind, "n"));
}

TEST(FieldReaderTest, IntegerWidthsFollowTheSignAndMagnitudeRules) {
    Body b("{\"mz\":-0,\"m128\":-128,\"m129\":-129,\"max\":18446744073709551615,\"i64min\":-9223372036854775808}");
    EXPECT_EQ(b.reader.integer<std::uint8_t>("mz", 0, 255), 0);
    EXPECT_EQ(b.reader.integer<std::int8_t>("m128", -128, 127), -128);
    EXPECT_WIRE_ERROR(b.reader.integer<std::int8_t>("m129", -128, 127), WireError::valueOutOfRange(kKind, "m129"));
    EXPECT_EQ(b.reader.integer<std::uint64_t>("max", 0, UINT64_MAX), UINT64_MAX);
    EXPECT_EQ(b.reader.integer<std::int64_t>("i64min", INT64_MIN, INT64_MAX), INT64_MIN);
}

TEST(FieldReaderTest, ClampedIntegersMoveToTheNearestBoundAndAreRecorded) {
    Body b("{\"a\":-3,\"b\":5000,\"c\":-0,\"d\":700,\"e\":-99999999999999999999}");
    EXPECT_EQ(b.reader.optionalClampedInteger<std::uint32_t>("a", 0, 1000), 0u);
    EXPECT_EQ(b.reader.optionalClampedInteger<std::uint32_t>("b", 0, 1000), 1000u);
    EXPECT_EQ(b.reader.optionalClampedInteger<std::uint32_t>("c", 0, 1000), 0u);
    EXPECT_EQ(b.reader.optionalClampedInteger<std::uint32_t>("d", 0, 1000), 700u);
    EXPECT_EQ(b.reader.optionalClampedInteger<std::uint32_t>("absent", 0, 1000), std::nullopt);
    EXPECT_EQ(b.reader.clamped(), (Strings{"a", "b"}));
    // 2^64 and beyond is not an integer at all.
    EXPECT_WIRE_ERROR(b.reader.optionalClampedInteger<std::uint32_t>("e", 0, 1000), WireError::wrongType(kKind, "e"));
}

TEST(FieldReaderTest, ClampedEvenIntegersAreRecordedOnce) {
    Body b("{\"w\":1281,\"h\":20001,\"x\":1}");
    EXPECT_EQ(b.reader.clampedEvenInteger("w", 2, 16384), 1280u);
    EXPECT_EQ(b.reader.clampedEvenInteger("h", 2, 16384), 16384u);
    EXPECT_EQ(b.reader.clampedEvenInteger("x", 2, 16384), 2u);
    EXPECT_EQ(b.reader.clamped(), (Strings{"w", "h", "x"}));
    EXPECT_WIRE_ERROR(b.reader.clampedEvenInteger("gone", 2, 16384), WireError::missingField(kKind, "gone"));
}

TEST(FieldReaderTest, BooleansAndStrings) {
    Body b("{\"t\":true,\"one\":1,\"s\":\"h\xC3\xA9\",\"n\":null}");
    EXPECT_TRUE(b.reader.boolean("t"));
    EXPECT_WIRE_ERROR(b.reader.boolean("one"), WireError::wrongType(kKind, "one"));
    EXPECT_EQ(b.reader.optionalBool("n"), std::nullopt);
    EXPECT_EQ(b.reader.optionalString("s", 3), "h\xC3\xA9");
    // Limits count UTF-8 bytes, not characters.
    EXPECT_WIRE_ERROR(b.reader.optionalString("s", 2), WireError::valueOutOfRange(kKind, "s"));
    EXPECT_WIRE_ERROR(b.reader.optionalString("t", 10), WireError::wrongType(kKind, "t"));
}

TEST(FieldReaderTest, UuidsAcceptEitherCaseAndRefuseOtherText) {
    Body b("{\"u\":\"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9\",\"l\":\"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9\","
           "\"long\":\"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f90\",\"bad\":\"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8fg\"}");
    EXPECT_EQ(b.reader.uuid("u"), b.reader.uuid("l"));
    EXPECT_WIRE_ERROR(b.reader.uuid("long"), WireError::valueOutOfRange(kKind, "long"));
    EXPECT_WIRE_ERROR(b.reader.uuid("bad"), WireError::unsupportedValue(kKind, "bad"));
}

TEST(FieldReaderTest, TokenFormsTreatUnknownTokensAsTheyPromise) {
    const std::string long65 = "dark" + std::string(61, 'x');
    Body b("{\"k\":\"dark\",\"u\":\"dusk\",\"case\":\"Dark\",\"num\":7,\"long\":\"" + long65 + "\"}");
    EXPECT_EQ(b.reader.token<Shade>("k"), Shade::dark);
    EXPECT_WIRE_ERROR(b.reader.token<Shade>("long"), WireError::valueOutOfRange(kKind, "long"));
    EXPECT_WIRE_ERROR(b.reader.token<Shade>("num"), WireError::wrongType(kKind, "num"));
    EXPECT_WIRE_ERROR(b.reader.token<Shade>("case"), WireError::unsupportedValue(kKind, "case"));
    EXPECT_WIRE_ERROR(b.reader.token<Shade>("gone"), WireError::missingField(kKind, "gone"));
    EXPECT_WIRE_ERROR(b.reader.knownToken<Shade>("gone"), WireError::missingField(kKind, "gone"));
    EXPECT_WIRE_ERROR(b.reader.optionalTokenRefusingUnknown<Shade>("u"), WireError::unsupportedValue(kKind, "u"));
    EXPECT_EQ(b.reader.optionalToken<Shade>("gone"), std::nullopt);

    Body t("{\"a\":\"dusk\",\"b\":\"dusk\",\"c\":\"dusk\"}");
    EXPECT_EQ(t.reader.knownToken<Shade>("a"), std::nullopt);
    EXPECT_EQ(t.reader.optionalToken<Shade>("b"), std::nullopt);
    EXPECT_EQ(t.reader.optionalToken<Shade>("c", Shade::unknown), Shade::unknown);
    EXPECT_EQ(t.reader.ignoredFields(), (Strings{"a", "b", "c"}));
    EXPECT_TRUE(t.reader.clamped().empty());
}

TEST(FieldReaderTest, TokenListsDropUnknownElementsAndNameThem) {
    Body b("{\"name\":[\"light\",\"dusk\",\"dark\"],\"bad\":[\"light\",3]}");
    EXPECT_EQ(b.reader.optionalTokens<Shade>("name", 8), (std::vector<Shade>{Shade::light, Shade::dark}));
    EXPECT_EQ(b.reader.ignoredFields(), (Strings{"bad", "name[1]"}));
    EXPECT_WIRE_ERROR(b.reader.optionalTokens<Shade>("bad", 8), WireError::wrongType(kKind, "bad[1]"));
    EXPECT_WIRE_ERROR(b.reader.optionalTokens<Shade>("name", 2), WireError::valueOutOfRange(kKind, "name"));
}

struct Sample {
    int x;
};

std::optional<Sample> readSample(FieldReader& r) {
    if (r.knownToken<Shade>("kind") != Shade::light) {
        return std::nullopt;
    }
    return Sample{r.optionalClampedInteger<int>("x", 0, 10).value_or(0)};
}

TEST(FieldReaderTest, SamplesReportNestedPathsAndSkipWholeElements) {
    Body b("{\"samples\":[{\"kind\":\"light\",\"x\":50,\"colour\":1},{\"kind\":\"dark\",\"extra\":2},"
           "{\"kind\":\"light\",\"x\":3}],\"top\":0}");
    const auto samples = b.reader.samples<Sample>(readSample);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].x, 10);
    EXPECT_EQ(samples[1].x, 3);
    EXPECT_EQ(b.reader.ignoredFields(), (Strings{"top", "samples[0].colour", "samples[1]"}));
    EXPECT_EQ(b.reader.clamped(), (Strings{"samples[0].x"}));

    Body empty("{\"samples\":[]}");
    EXPECT_WIRE_ERROR(empty.reader.samples<Sample>(readSample), WireError::valueOutOfRange(kKind, "samples"));
    Body missing("{}");
    EXPECT_WIRE_ERROR(missing.reader.samples<Sample>(readSample), WireError::missingField(kKind, "samples"));
    Body notObject("{\"samples\":[{\"kind\":\"light\"},5]}");
    EXPECT_WIRE_ERROR(notObject.reader.samples<Sample>(readSample), WireError::wrongType(kKind, "samples[1]"));
    Body deepFault("{\"samples\":[{\"kind\":\"light\",\"x\":\"no\"}]}");
    EXPECT_WIRE_ERROR(deepFault.reader.samples<Sample>(readSample), WireError::wrongType(kKind, "samples[0].x"));
}

TEST(FieldReaderTest, NestedObjectsCarryTheirPathIntoFaultsAndReports) {
    Body b("{\"panel\":{\"w\":5,\"extra\":1,\"c\":99}}");
    const int w = b.reader.nested("panel", [](FieldReader& r) {
        (void)r.optionalClampedInteger<int>("c", 0, 10);
        return r.integer<int>("w", 0, 10);
    });
    EXPECT_EQ(w, 5);
    EXPECT_EQ(b.reader.ignoredFields(), (Strings{"panel.extra"}));
    EXPECT_EQ(b.reader.clamped(), (Strings{"panel.c"}));

    Body missing("{\"panel\":{}}");
    EXPECT_WIRE_ERROR(missing.reader.nested("panel", [](FieldReader& r) { return r.integer<int>("w", 0, 1); }),
                      WireError::missingField(kKind, "panel.w"));
    Body wrong("{\"panel\":5}");
    EXPECT_WIRE_ERROR(wrong.reader.nested("panel", [](FieldReader& r) { return r.integer<int>("w", 0, 1); }),
                      WireError::wrongType(kKind, "panel"));
}

TEST(FieldReaderTest, RendezvousSubjectTurnsEveryFieldFaultIntoOneCase) {
    const auto subject = FieldSubject::rendezvous();
    Body missing("{}", subject);
    Body wrong("{\"n\":\"x\"}", subject);
    Body range("{\"n\":50}", subject);
    for (Body* b : {&missing, &wrong, &range}) {
        EXPECT_WIRE_ERROR(b->reader.integer<int>("n", 0, 10),
                          WireError::invalidRendezvousMessage(RendezvousFault::fieldAt("n")));
    }
}

}  // namespace
}  // namespace ov::wire
