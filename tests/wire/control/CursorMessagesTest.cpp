/*
 * Tests of the cursor shape and cursor position bodies in both directions. Shapes carry a PNG as
 * Base64 text with sizes and a hot spot, and positions carry an optional place and sample instant.
 * Valid values must survive the round trip, while bad ones must throw an error naming the member,
 * whether they are found in text by the reader or in a value by the writer.
 */
#include "wire/control/CursorMessages.h"

#include <string>

#include "wire/control/ControlBodyTestSupport.h"

namespace ov::wire::cursor_messages_test {
namespace {

constexpr MessageKind kShape = MessageKind::cursorShape;
constexpr MessageKind kPosition = MessageKind::cursorPosition;

// The PNG signature and two more bytes, and its standard Base64.
const std::vector<std::uint8_t> kPng{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0xFB, 0xFF};
// Ten bytes are three groups of three and one left over, hence the two padding characters. The
// final 0xFF yields a slash, which belongs to the standard alphabet and not the URL one.
constexpr const char* kPngText = "iVBORw0KGgr7/w==";

// The image text is inserted without escaping, so a caller can pass JSON escapes such as a
// backslash and n.
std::string shapeBody(const std::string& image, const std::string& rest = "") {
    return "{\"image\":\"" + image +
           "\",\"pixelWidth\":32,\"pixelHeight\":32,\"widthMillionths\":1000,\"heightMillionths\":2000,"
           "\"hotspotXMillionths\":0,\"hotspotYMillionths\":500000" + rest + "}";
}

TEST(CursorShapeTest, RoundTripsImageAndNumbers) {
    const CursorShape shape{kPng, 32, 32, 1000, 2000, 0, 500000};
    expectRoundTrip(shapeBody(kPngText), shape);
    // Covers each padding length: 8 and 11 bytes need one padding character, 9 none and 10 two. At
    // 8 bytes only the PNG signature is left, which is still accepted.
    for (std::size_t length = 8; length <= 11; ++length) {
        CursorShape padded = shape;
        padded.image.resize(length, 0x41);
        EXPECT_EQ(decodeBody<CursorShape>(encodeBody(padded)).body, padded);
    }
}

TEST(CursorShapeTest, RefusesImagesAndSizesOutOfRange) {
    struct Case {
        std::string body;
        WireError expected;
    };
    // Members are checked in reading order and the first fault is thrown, so the later bodies can
    // stop right after the bad member. The long run of A is no PNG either, but reports
    // valueOutOfRange because length is checked before content. The other image cases are a wrong
    // signature, a line break, absent padding and a character after padding.
    const Case cases[] = {
        {shapeBody("/9j/4AAQSkZJRgABAQ=="), WireError::unsupportedValue(kShape, "image")},  // a JPEG
        {shapeBody("iVBORw0K\\nGgr7/w=="), WireError::unsupportedValue(kShape, "image")},
        {shapeBody("iVBORw0KGgr7/w"), WireError::unsupportedValue(kShape, "image")},
        {shapeBody("iVBORw0KGgr7/w=A"), WireError::unsupportedValue(kShape, "image")},
        {shapeBody(std::string(2'097'153, 'A')), WireError::valueOutOfRange(kShape, "image")},
        {"{\"pixelWidth\":1}", WireError::missingField(kShape, "image")},
        {"{\"image\":\"iVBORw0KGgr7/w==\",\"pixelWidth\":513,\"pixelHeight\":1}", WireError::valueOutOfRange(kShape, "pixelWidth")},
        {"{\"image\":\"iVBORw0KGgr7/w==\",\"pixelWidth\":512,\"pixelHeight\":1,\"widthMillionths\":0}", WireError::valueOutOfRange(kShape, "widthMillionths")},
        {"{\"image\":\"iVBORw0KGgr7/w==\",\"pixelWidth\":512,\"pixelHeight\":1,\"widthMillionths\":1,\"heightMillionths\":1,"
         "\"hotspotXMillionths\":-1}", WireError::valueOutOfRange(kShape, "hotspotXMillionths")},
    };
    for (const auto& c : cases) {
        // One body is over two million characters long, so the trace is cut.
        SCOPED_TRACE(c.body.substr(0, 120));
        EXPECT_WIRE_ERROR(decodeBody<CursorShape>(c.body), c.expected);
    }
}

TEST(CursorShapeTest, TheWriterRefusesWhatTheReaderWould) {
    // Members sit on the edges of their ranges, such as 512 pixels and 1,000,000 millionths, so
    // one step further in a case below must fail.
    const CursorShape good{kPng, 512, 1, 1, 1'000'000, 1'000'000, 0};
    EXPECT_NO_THROW(encodeBody(good));
    struct Case {
        const char* name;
        CursorShape shape;
        WireError expected;
    };
    // Changes a copy of the good shape, so the altered member is the only possible cause of the
    // error.
    auto with = [&](auto change) {
        CursorShape s = good;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"not a PNG", with([](CursorShape& s) { s.image = {1, 2, 3}; }), WireError::unsupportedValue(kShape, "image")},
        {"too wide", with([](CursorShape& s) { s.pixelWidth = 513; }), WireError::valueOutOfRange(kShape, "pixelWidth")},
        {"no height", with([](CursorShape& s) { s.heightMillionths = 0; }), WireError::valueOutOfRange(kShape, "heightMillionths")},
        {"hot spot", with([](CursorShape& s) { s.hotspotYMillionths = 1'000'001; }), WireError::valueOutOfRange(kShape, "hotspotYMillionths")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_WIRE_ERROR(encodeBody(c.shape), c.expected);
    }
}

TEST(CursorPositionTest, VisibleHiddenAndSampleInstants) {
    expectRoundTrip("{\"sequence\":7,\"visible\":true,\"xMillionths\":0,\"yMillionths\":1000000,\"sampled\":1}",
                    CursorPosition{7, CursorPlacement::visible(0, 1'000'000), 1});
    // A hidden cursor writes no coordinates, and an absent instant is left out instead of being
    // written as 0.
    expectRoundTrip("{\"sequence\":8,\"visible\":false}", CursorPosition{8, CursorPlacement::hidden(), std::nullopt});
    expectRoundTrip("{\"sequence\":9,\"visible\":false,\"sampled\":18446744073709551615}",
                    CursorPosition{9, CursorPlacement::hidden(), 18446744073709551615ULL});

    // The coordinate of a hidden cursor is read and then dropped, so it is not among the ignored
    // paths. A sampled value of 0 becomes no instant.
    const auto zero = decodeBody<CursorPosition>("{\"sequence\":1,\"visible\":false,\"xMillionths\":4,\"sampled\":0}");
    EXPECT_EQ(zero.body, (CursorPosition{1, CursorPlacement::hidden(), std::nullopt}));
    EXPECT_EQ(zero.ignored, Paths{});

    struct Case {
        const char* body;
        WireError expected;
    };
    // A coordinate is range-checked even when the cursor is hidden and the value would be dropped.
    // A visible cursor needs both coordinates.
    const Case cases[] = {
        {"{\"sequence\":1,\"visible\":false,\"xMillionths\":2000000}", WireError::valueOutOfRange(kPosition, "xMillionths")},
        {"{\"sequence\":1,\"visible\":true,\"xMillionths\":2}", WireError::missingField(kPosition, "yMillionths")},
        {"{\"sequence\":1,\"visible\":true,\"yMillionths\":2}", WireError::missingField(kPosition, "xMillionths")},
        {"{\"sequence\":1,\"visible\":1}", WireError::wrongType(kPosition, "visible")},
        {"{\"visible\":false}", WireError::missingField(kPosition, "sequence")},
        {"{\"sequence\":1,\"visible\":false,\"sampled\":-5}", WireError::valueOutOfRange(kPosition, "sampled")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_WIRE_ERROR(decodeBody<CursorPosition>(c.body), c.expected);
    }
}

TEST(CursorPositionTest, TheWriterRefusesASampleInstantOfZero) {
    // A reader takes "sampled" 0 for no instant, so writing it would change the value in transit.
    EXPECT_WIRE_ERROR(encodeBody(CursorPosition{1, CursorPlacement::hidden(), 0}), WireError::valueOutOfRange(kPosition, "sampled"));
    // The instant 5 is acceptable here, so the refusal comes from x, which is one above the limit.
    EXPECT_WIRE_ERROR(encodeBody(CursorPosition{1, CursorPlacement::visible(1'000'001, 0), 5}),
                      WireError::valueOutOfRange(kPosition, "xMillionths"));
}

}  // namespace
}  // namespace ov::wire::cursor_messages_test
