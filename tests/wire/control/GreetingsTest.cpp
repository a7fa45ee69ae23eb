/*
 * Checks the greetings of displays and computers, and the panel, surface, format and colour
 * descriptions they are built from. A test assembles JSON from shared fragments, runs a type's
 * read over it through Decoded, and then looks at the value and at the paths the reader reported.
 * The other direction goes through bodyBytes, or through ObjectFields for a part that is not a
 * whole body, and the written text is often decoded again and compared by value. Most faults are
 * made by changing one spot in an otherwise valid text.
 */
#include "wire/control/Greetings.h"

#include "wire/WireTestSupport.h"
#include "wire/media/WireColourTags.h"
#include "wire/text/ControlBody.h"
#include "wire/text/FieldReader.h"
#include "wire/text/StructuredTextParser.h"

namespace ov::wire::greetings_test {
namespace {

using Strings = std::vector<std::string>;
// A run of members without braces, to be wrapped by the caller. The installation is in upper case
// here but is written back in lower case, so a written greeting does not repeat this text
// literally.
constexpr std::string_view kIdentity =
    "\"installation\":\"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9\",\"name\":\"Desk\",\"appVersion\":\"1.0\",\"build\":7,"
    "\"protocolVersion\":3,\"oldestProtocolVersion\":1";

/// Reads a body of kind K with `read`, keeping the reader for its reports.
template <class T>
struct Decoded {
    // Members are initialised in the order of their declaration, and the reader is built over the
    // parsed object, so object has to stay declared before reader.
    Decoded(std::string_view text, MessageKind kind)
        : object(StructuredTextParser::object(bytesOf(text))), reader(FieldSubject::message(kind), object) {}
    // The reports of the reader are filled while reading, so call this before asking for ignored
    // or clamped paths.
    T read() { return T::read(reader); }
    StructuredObject object;
    FieldReader reader;
};

// The rest goes in just before the closing brace, so it must be empty or start with a comma. A
// link class is already included, so a test for a missing one has to build its text from
// kIdentity.
std::string display(std::string_view rest) { return "{" + std::string(kIdentity) + ",\"linkClass\":\"wifi\"" + std::string(rest) + "}"; }
std::string computer(std::string_view rest) { return "{" + std::string(kIdentity) + ",\"linkClass\":\"wifi\"" + std::string(rest) + "}"; }

// A complete panel object whose last character is the closing brace, which the panel tests rely on
// to add members. The scale fits the sizes: 2560 pixels over 1280 points is 2, or 2000
// thousandths.
const std::string kPanel =
    "{\"pixelWidth\":2560,\"pixelHeight\":1600,\"pointWidth\":1280,\"pointHeight\":800,\"scaleThousandths\":2000,"
    "\"refreshRate\":60,\"nativeModeActive\":true,\"notchPixelHeight\":0}";

TEST(GreetingsTest, ProvisionalDisplayGreetingRoundTrips) {
    Decoded<DisplayGreeting> d(display(""), MessageKind::displayGreeting);
    const auto g = d.read();
    // With just an identity and a link class stated, the greeting counts as provisional. Stating
    // the panel, surface and formats, as the next test does, makes it a full one.
    EXPECT_TRUE(g.isProvisional());
    EXPECT_FALSE(g.panel || g.surface || g.formats || g.bc7);
    EXPECT_TRUE(g.offeredFeatures.empty());
    EXPECT_EQ(g.identity.name, "Desk");
    const auto bytes = bodyBytes(g);
    // Members that were not stated are left out entirely, without a null or an empty list in their
    // place.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "{\"installation\":\"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9\",\"name\":\"Desk\",\"appVersion\":\"1.0\",\"build\":7,"
              "\"protocolVersion\":3,\"oldestProtocolVersion\":1,\"linkClass\":\"wifi\"}");
    Decoded<DisplayGreeting> back(std::string(bytes.begin(), bytes.end()), MessageKind::displayGreeting);
    EXPECT_EQ(back.read(), g);
}

TEST(GreetingsTest, FullDisplayGreetingRoundTripsWithFormatsAndReports) {
    // One text combines four kinds of format entry: a raw offer that is too wide, an unknown
    // codec, a bc7 offer with several odd values, and a second bc7 offer.
    const std::string text = display(",\"panel\":" + kPanel +
                                     ",\"surface\":{\"pixelWidth\":2560,\"pixelHeight\":1600,\"pointWidth\":1280,\"pointHeight\":800},"
                                     "\"formats\":[{\"codec\":\"raw\",\"layout\":\"bgra\",\"maximumWidth\":99999},"
                                     "{\"codec\":\"av1\",\"layout\":\"x\"},{\"codec\":\"bc7\",\"layout\":\"bc7Block\",\"maximumWidth\":20000,"
                                     "\"maximumHeight\":1080,\"tile\":2,\"compression\":\"zstd\"},{\"codec\":\"bc7\",\"layout\":\"bc7Block\","
                                     "\"maximumWidth\":4,\"maximumHeight\":4}],\"maximumStripes\":40,\"offeredFeatures\":[\"sound\"],"
                                     "\"deviceKind\":\"iPad\",\"app\":\"other\",\"extra\":1");
    Decoded<DisplayGreeting> d(text, MessageKind::displayGreeting);
    const auto g = d.read();
    EXPECT_FALSE(g.isProvisional());
    // Of the four entries one remains in the list. The unknown codec is skipped, the first bc7
    // entry moves to its own member, and the second bc7 entry is dropped.
    ASSERT_EQ(g.formats->size(), 1u);
    // The stated 99999 is cut to 16384 rather than refused, and so is the 20000 of the bc7 offer.
    EXPECT_EQ((*g.formats)[0].maximumWidth, 16384u);
    ASSERT_TRUE(g.bc7);
    EXPECT_EQ(g.bc7->maximumWidth, 16384u);
    // Clamping works upwards too: a tile of 2 becomes 4.
    EXPECT_EQ(g.bc7->tileSize, 4u);
    // An unknown compression does not cost the offer. It is kept as unrecognised and still
    // reported.
    EXPECT_EQ(g.bc7->compression, WireTileCompression::unrecognised);
    EXPECT_EQ(g.maximumStripes, 16);
    EXPECT_EQ(g.deviceKind, WireDeviceKind::iPad);
    EXPECT_EQ(g.app, std::nullopt);
    // The member that was never read comes first, followed by the values that were read and
    // rejected. Paths use the index in the received array, so the second bc7 offer is formats[3].
    EXPECT_EQ(d.reader.ignoredFields(), (Strings{"extra", "formats[1]", "formats[2].compression", "formats[3]", "app"}));
    EXPECT_EQ(d.reader.clamped(), (Strings{"formats[0].maximumWidth", "formats[2].maximumWidth", "formats[2].tile", "maximumStripes"}));
    const auto bytes = bodyBytes(g);
    Decoded<DisplayGreeting> back(std::string(bytes.begin(), bytes.end()), MessageKind::displayGreeting);
    // The clamped values are what gets written, so a second reading yields an equal greeting.
    EXPECT_EQ(back.read(), g);
}

TEST(GreetingsTest, DisplayGreetingFaultsNameTheirPath) {
    struct Case {
        std::string body;
        WireError expected;
    };
    const auto k = MessageKind::displayGreeting;
    std::string noRefresh = kPanel;
    // The 17 characters are the whole member ,"refreshRate":60 with its leading comma, so the
    // remaining text is still valid JSON and the missing member is the sole fault.
    noRefresh.replace(noRefresh.find(",\"refreshRate\":60"), 17, "");
    // The first fault met is the one reported. The short identity lacks several members but names
    // appVersion, and the 513-character name is refused before the missing appVersion is noticed.
    // Faults inside a nested object or list carry the full path, such as panel.refreshRate.
    const Case cases[] = {
        {display(",\"panel\":5"), WireError::wrongType(k, "panel")},
        {display(",\"panel\":" + noRefresh), WireError::missingField(k, "panel.refreshRate")},
        {"{" + std::string(kIdentity) + "}", WireError::missingField(k, "linkClass")},
        {"{\"installation\":\"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9\",\"name\":\"x\"}", WireError::missingField(k, "appVersion")},
        {"{\"installation\":\"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9\",\"name\":\"" + std::string(513, 'n') + "\"}",
         WireError::valueOutOfRange(k, "name")},
        {display(",\"formats\":[" + [] {
             std::string many;
             // Builds 17 entries, with a comma before each one but the first. The count of the
             // list as sent is what fails, although an unknown codec by itself is merely skipped.
             for (int i = 0; i < 17; ++i) many += std::string(i ? "," : "") + "{\"codec\":\"x\"}";
             return many;
         }() + "]"),
         WireError::valueOutOfRange(k, "formats")},
        {display(",\"formats\":[{\"codec\":\"bc7\",\"layout\":\"bc7Block\",\"maximumHeight\":4}]"),
         WireError::missingField(k, "formats[0].maximumWidth")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        Decoded<DisplayGreeting> d(c.body, k);
        EXPECT_WIRE_ERROR(d.read(), c.expected);
    }
    // A name of 512 characters is the longest accepted, one short of the refused case above. The
    // unknown link class "fibre" reads as unknown and is reported instead of failing the greeting.
    Decoded<DisplayGreeting> longestName("{\"installation\":\"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9\",\"name\":\"" +
                                             std::string(512, 'n') + "\",\"appVersion\":\"1\",\"build\":1,\"protocolVersion\":1,"
                                             "\"oldestProtocolVersion\":1,\"linkClass\":\"fibre\"}",
                                         k);
    EXPECT_EQ(longestName.read().linkClass, WireLinkClass::unknown);
    EXPECT_EQ(longestName.reader.ignoredFields(), (Strings{"linkClass"}));
}

// A peer's name is read as a person should read it, whatever the peer put in it: whatever takes
// a greeting (a window's title, a question, a stored approval, a log line) never sees the peer's
// control characters, line breaks or direction overrides.
TEST(GreetingsTest, AGreetingsNameIsReadAsAccepted) {
    // The two halves differ so that the cut is visible: the 64 characters kept are the 50 a's and
    // the first 14 b's.
    const std::string hundred = std::string(50, 'a') + std::string(50, 'b');
    struct Case {
        const char* what;
        std::string stated;
        std::string read;
    };
    // Control characters are removed, but printable text around them stays: an escape sequence
    // loses its escape byte and keeps "[31m". Outer blanks are trimmed, and a name made up of
    // removed characters reads as empty, not as an error. Some literals are split in two because a
    // hex escape takes in every hex digit that follows, so "\x85" "B" must not be joined.
    const Case cases[] = {
        {"a plain name", "Studio", "Studio"},
        {"a line feed", "Evil\nSecond line", "EvilSecond line"},
        {"a carriage return and line feed", "Evil\r\nName", "EvilName"},
        {"a tab inside, blanks around", "  Ev\til\t ", "Evil"},
        {"escape sequences", "A\x1b[31mRED\x1b]0;PWNED\x07", "A[31mRED]0;PWNED"},
        {"C1 controls", "A\xc2\x85" "B\xc2\x9b" "31mC", "AB31mC"},
        {"a right-to-left override", "Studio\xe2\x80\xae" "cod.exe", "Studiocod.exe"},
        {"a line separator", "Stu\xe2\x80\xa8" "dio", "Studio"},
        {"only controls: no name", "\x01\n\x1b\t\xe2\x80\xae", ""},
        {"a hundred characters keep sixty-four", hundred, hundred.substr(0, 64)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ComputerGreeting sent;
        sent.identity.name = c.stated;
        sent.identity.appVersion = "1.0";
        sent.identity.protocolVersions = {3, 1};
        const auto bytes = bodyBytes(sent);
        Decoded<ComputerGreeting> back(std::string(bytes.begin(), bytes.end()), MessageKind::computerGreeting);
        EXPECT_EQ(back.read().identity.name, c.read);
        // The same bytes are also valid as a display's greeting, which shows that the name rule
        // holds for both kinds. This local hides the display helper inside the loop.
        Decoded<DisplayGreeting> display(std::string(bytes.begin(), bytes.end()), MessageKind::displayGreeting);
        EXPECT_EQ(display.read().identity.name, c.read) << "a display's greeting";
    }
}

TEST(GreetingsTest, ABc7OfferNeverTravelsWithoutFormats) {
    // The factory is given a bc7 offer but no formats, and drops the offer. On the wire a bc7
    // offer is an entry of the formats list, so without a list it has no place to go.
    const auto g = DisplayGreeting::make({}, WireLinkClass::ethernet, std::nullopt, std::nullopt, std::nullopt,
                                         WireBC7Offer{1920, 1080}, 1, {}, std::nullopt, std::nullopt);
    EXPECT_FALSE(g.bc7);
    const auto bytes = bodyBytes(g);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("formats"), std::string::npos);
}

TEST(GreetingsTest, ComputerGreetingSetupFlagAndIdentityKey) {
    SecurityPublicKey key;
    // Bytes counting from 0 to 31 give a key whose base64 text is fixed, so the exact string can
    // be checked below.
    for (std::size_t i = 0; i < 32; ++i) key.bytes[i] = static_cast<std::uint8_t>(i);
    ComputerGreeting g;
    g.identity = Decoded<ComputerGreeting>(computer(""), MessageKind::computerGreeting).read().identity;
    g.linkClass = WireLinkClass::usbNetwork;
    const auto plain = bodyBytes(g);
    // A false inSetup is not written, and the end of this test shows that an absent one reads as
    // false.
    EXPECT_EQ(std::string(plain.begin(), plain.end()).find("inSetup"), std::string::npos);
    g.inSetup = true;
    g.identityKey = key;
    g.platform = WireComputerPlatform::windows;
    const auto bytes = bodyBytes(g);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("\"inSetup\":true"), std::string::npos);
    EXPECT_NE(text.find("\"identityKey\":\"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\""), std::string::npos);
    Decoded<ComputerGreeting> back(text, MessageKind::computerGreeting);
    EXPECT_EQ(back.read(), g);

    const auto k = MessageKind::computerGreeting;
    // The first three texts have the right length of 44 characters but do not give 32 bytes: two
    // padding signs leave 31, no padding gives 33, and "!" is not a base64 character. The last has
    // 45 characters and fails on its length, hence the different error.
    const std::pair<std::string, WireError> faults[] = {
        {"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg==", WireError::unsupportedValue(k, "identityKey")},
        {"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8g", WireError::unsupportedValue(k, "identityKey")},
        {"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh!=", WireError::unsupportedValue(k, "identityKey")},
        {"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=A", WireError::valueOutOfRange(k, "identityKey")},
    };
    for (const auto& [keyText, expected] : faults) {
        Decoded<ComputerGreeting> d(computer(",\"identityKey\":\"" + keyText + "\""), k);
        EXPECT_WIRE_ERROR(d.read(), expected) << keyText;
    }
    Decoded<ComputerGreeting> noSetup(computer(""), k);
    EXPECT_FALSE(noSetup.read().inSetup);
}

TEST(WireDescriptionsTest, PanelRangesAndPairedMembers) {
    const auto k = MessageKind::panelChanged;
    auto panel = [](std::string_view change) {
        std::string p = kPanel;
        // Adds the change before the closing brace, so it has to start with a comma.
        p.insert(p.size() - 1, change);
        return p;
    };
    auto readPanel = [&](const std::string& text) {
        Decoded<WirePanel> d(text, k);
        return d.read();
    };
    // The first "2000" in the panel text is the scale. 249 is refused rather than raised to a
    // minimum, and 8000 is still accepted.
    std::string p249 = kPanel;
    p249.replace(p249.find("2000"), 4, "249");
    EXPECT_WIRE_ERROR(readPanel(p249), WireError::valueOutOfRange(k, "scaleThousandths"));
    std::string p8000 = kPanel;
    p8000.replace(p8000.find("2000"), 4, "8000");
    EXPECT_EQ(readPanel(p8000).scaleThousandths, 8000u);
    std::string width1 = kPanel;
    width1.replace(width1.find("2560"), 4, "1");
    EXPECT_WIRE_ERROR(readPanel(width1), WireError::valueOutOfRange(k, "pixelWidth"));
    // The two physical sizes come as a pair: stating either makes the other required, and stating
    // neither gives no physical size.
    EXPECT_WIRE_ERROR(readPanel(panel(",\"heightMillimetres\":200")), WireError::missingField(k, "widthMillimetres"));
    EXPECT_WIRE_ERROR(readPanel(panel(",\"widthMillimetres\":300")), WireError::missingField(k, "heightMillimetres"));
    // The width is missing here as well, but the range of the stated height is checked first, so
    // that is the error.
    EXPECT_WIRE_ERROR(readPanel(panel(",\"heightMillimetres\":0")), WireError::valueOutOfRange(k, "heightMillimetres"));
    EXPECT_EQ(readPanel(panel(",\"widthMillimetres\":300,\"heightMillimetres\":200")).physicalSize, (WirePhysicalSize{300, 200}));
    EXPECT_EQ(readPanel(kPanel).physicalSize, std::nullopt);

    // Just one of the last two members is set, and neither reaches the text. Half of this pair is
    // not written.
    WireSurface lone{100, 100, 50, 50, 200, std::nullopt};
    std::vector<std::uint8_t> out{'{'};
    ObjectFields fields(out);
    lone.write(fields);
    out.push_back('}');
    EXPECT_EQ(std::string(out.begin(), out.end()), "{\"pixelWidth\":100,\"pixelHeight\":100,\"pointWidth\":50,\"pointHeight\":50}");
}

TEST(WireDescriptionsTest, PanelChangedNeedsFormatsAndWritesBc7Last) {
    // The formats list is required here, while a display greeting may leave it out.
    Decoded<PanelChanged> missing("{\"panel\":" + kPanel + ",\"surface\":{\"pixelWidth\":2,\"pixelHeight\":2,\"pointWidth\":2,\"pointHeight\":2}}",
                                  MessageKind::panelChanged);
    EXPECT_WIRE_ERROR(missing.read(), WireError::missingField(MessageKind::panelChanged, "formats"));
    PanelChanged p;
    p.panel = Decoded<WirePanel>(kPanel, MessageKind::panelChanged).read();
    p.surface = {2, 2, 2, 2, 4, 4};
    p.formats = {WireFormatOffer{WireCodec::raw, WirePixelLayout::bgra}};
    p.bc7 = WireBC7Offer{1920, 1080};
    const auto bytes = bodyBytes(p);
    const std::string text(bytes.begin(), bytes.end());
    // The bc7 offer is kept in its own member but written into the same list, after the ordinary
    // formats. Reading splits them again, so the decoded value equals the original.
    EXPECT_LT(text.find("\"codec\":\"raw\""), text.find("\"codec\":\"bc7\""));
    Decoded<PanelChanged> back(text, MessageKind::panelChanged);
    EXPECT_EQ(back.read(), p);
    Decoded<SurfaceChanged> surface("{\"surface\":{\"pixelWidth\":2,\"pixelHeight\":2,\"pointWidth\":2,\"pointHeight\":2}}",
                                    MessageKind::surfaceChanged);
    EXPECT_EQ(surface.read().surface.pixelWidth, 2u);
    // Code 1 is a known compression and 255 stands for unrecognised itself. Another unknown code,
    // such as 2, gives no value at all.
    EXPECT_EQ(wireTileCompression(1), WireTileCompression::lz4);
    EXPECT_EQ(wireTileCompression(255), WireTileCompression::unrecognised);
    EXPECT_EQ(wireTileCompression(2), std::nullopt);
}

TEST(WireColourTagsTest, CodesTokensAndJson) {
    EXPECT_EQ(wireCodec(0), std::nullopt);
    EXPECT_EQ(wireCodec(4), std::nullopt);
    EXPECT_EQ(wireCodec(3), WireCodec::h264);
    // fromCode turns an unknown code into unrecognised, while fromRawValue gives nothing for the
    // same 10. Both accept 255, because that is the value of unrecognised. Pick between them by
    // whether the caller must notice an unknown code.
    EXPECT_EQ(fromCode<WireTransferFunction>(10), WireTransferFunction::unrecognised);
    EXPECT_EQ(fromCode<WireTransferFunction>(255), WireTransferFunction::unrecognised);
    EXPECT_EQ(fromRawValue<WireTransferFunction>(10), std::nullopt);
    EXPECT_EQ(fromRawValue<WireTransferFunction>(255), WireTransferFunction::unrecognised);
    // Tokens are case-sensitive and need not match the spelling of the enumerator: sRGB is written
    // "srgb".
    EXPECT_EQ(fromToken<WireTransferFunction>("sRGB"), std::nullopt);
    EXPECT_EQ(fromToken<WireTransferFunction>("srgb"), WireTransferFunction::sRGB);

    const auto k = MessageKind::streamAnnouncement;
    auto read = [&](std::string_view colour, Strings* ignored = nullptr) {
        // Decoded serves just for its parsed object and reader here. Its read is not called, so
        // WireColourTags needs no matching function for this to compile.
        Decoded<WireColourTags> d("{\"colour\":" + std::string(colour) + "}", k);
        const auto tags = readColourTags(d.reader, "colour");
        // Taken after readColourTags has run, since the reports are empty before that.
        if (ignored) *ignored = d.reader.ignoredFields();
        return tags;
    };
    Strings ignored;
    // "sRGB" has the wrong case, so it reads as unrecognised and is reported under the path of the
    // nested object. The other tags are unaffected.
    const auto tags = read("{\"primaries\":\"bt709\",\"transfer\":\"sRGB\",\"matrix\":\"bt601\",\"chromaLocation\":\"left\",\"x\":1}", &ignored);
    EXPECT_EQ(tags.transfer, WireTransferFunction::unrecognised);
    EXPECT_EQ(ignored, (Strings{"colour.x", "colour.transfer"}));
    EXPECT_WIRE_ERROR(read("{\"primaries\":\"bt709\",\"transfer\":\"srgb\",\"matrix\":\"bt601\"}"),
                      WireError::missingField(k, "colour.chromaLocation"));
    std::vector<std::uint8_t> out{'{'};
    ObjectFields fields(out);
    // Untagged colour is written as four explicit "unspecified" tokens. Leaving them out would not
    // do, as the reader has just refused an object without chromaLocation.
    writeColourTags(fields, "colour", WireColourTags::untagged());
    out.push_back('}');
    EXPECT_EQ(std::string(out.begin(), out.end()),
              "{\"colour\":{\"primaries\":\"unspecified\",\"transfer\":\"unspecified\",\"matrix\":\"unspecified\","
              "\"chromaLocation\":\"unspecified\"}}");
}

}  // namespace
}  // namespace ov::wire::greetings_test

namespace ov::wire::greetings_test {
namespace {

TEST(WireDescriptionsTest, EqualValuesHashAlike) {
    const WirePanel a{2560, 1600, 1280, 800, 2000, 60, true, 0, WirePhysicalSize{300, 200}};
    WirePanel b = a;
    EXPECT_EQ(std::hash<WirePanel>{}(a), std::hash<WirePanel>{}(b));
    // Clearing just the physical size must make the panels unequal. Their hashes are not compared
    // here, because unequal values are allowed to share one.
    b.physicalSize.reset();
    EXPECT_NE(a, b);
    const WireFormatOffer offer{WireCodec::hevc, WirePixelLayout::nv12VideoRange, 3840, 2160};
    EXPECT_EQ(std::hash<WireFormatOffer>{}(offer), std::hash<WireFormatOffer>{}(WireFormatOffer(offer)));
    EXPECT_EQ(std::hash<GreetingIdentity>{}(GreetingIdentity{}), std::hash<GreetingIdentity>{}(GreetingIdentity{}));
}

}  // namespace
}  // namespace ov::wire::greetings_test
