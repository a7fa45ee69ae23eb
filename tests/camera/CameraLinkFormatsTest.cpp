/*
 * Pins down the bytes of camera lists and helper messages, the errors raised for malformed ones,
 * and the rules by which written lists become published cameras. Lists and messages are encoded,
 * compared with a Python script's output and decoded again; then single bytes are spoiled to see
 * which error comes first. The lease tests write lists straight into a CameraLeaseTable with times
 * given as plain numbers, and the last test compares two sets of published cameras. Small builders
 * supply tokens and cameras that are the same on each call, so that separate calls can name the
 * same writer or camera.
 */
#include "camera/link/CameraLeaseTable.h"
#include "camera/link/CameraLinkList.h"
#include "camera/link/HelperMessage.h"
#include "camera/testing/TestSourceFrames.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ov::camera_link_formats_test {

using namespace ov::camera;
using Case = CameraLinkError::Case;
constexpr auto release = CameraLinkFlavour::release;

// Counts up from the given byte: token(1) holds 1 to 16, token(2) holds 2 to 17. A different first
// byte therefore means a different writer, and the same one means that writer again.
CameraWriterToken token(std::uint8_t first = 1) {
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        bytes[index] = static_cast<std::uint8_t>(first + index);
    }
    return *CameraWriterToken::make(bytes);
}

Uuid uuid(const char* text) { return *Uuid::fromString(text); }

const Uuid first = uuid("6F1C3A52-9B7E-4D0A-8E2F-1A2B3C4D5E6F");
const Uuid second = uuid("00112233-4455-6677-8899-AABBCCDDEEFF");

// The two entries differ where encodings tend to slip: one format or two, an empty or a filled
// second text, suspended or not. The second name has 8 characters but 11 bytes in UTF-8, so a
// length counted in characters would show.
std::vector<CameraLinkEntry> sampleEntries() {
    return {CameraLinkEntry::make(first, release, "Desk camera", "", false, {{1920, 1080, 30}, {1280, 720, 60}}),
            CameraLinkEntry::make(second, release, "Cam\xC3\xA9ra \xE2\x98\x95", "mic-7", true, {{640, 360, 30}})};
}

// The number alone settles the identity: camera(7, "from A") and camera(7, "from B") are one
// camera under two names. Byte 14 is set so that camera(0) does not get an all-zero Uuid.
CameraLinkEntry camera(int number, std::string name = "Camera") {
    Uuid::Bytes bytes{};
    bytes[15] = static_cast<std::uint8_t>(number);
    bytes[14] = 1;
    return CameraLinkEntry::make(Uuid(bytes), release, std::move(name), "", false, {{1280, 720, 30}});
}

// When nothing is thrown, ADD_FAILURE is what fails the test; the error returned afterwards only
// lets the caller's comparison go on, and could even equal the expected one. Exceptions of other
// types pass through.
CameraLinkError errorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const CameraLinkError& error) {
        return error;
    }
    ADD_FAILURE() << "no error";
    return CameraLinkError(Case::magic);
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (const auto b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Python's struct and uuid modules write the same lists and messages independently.
TEST(CameraLinkFormatsOracle, WritesTheSameBytesAsPythonsReckoning) {
    const auto printed = camera::testing::TestSourceFrames::run(
        {"python3", std::string(CAMERA_ORACLES) + "/camera_link_formats.py"});
    ASSERT_TRUE(printed) << "python3 could not run the oracle";
    const std::string identifier = CameraIdentifiers::legacyIdentifier(first, release);
    const CameraLinkList list{token(), -4242, sampleEntries()};
    using M = HelperMessage;
    // Order and values have to match the script, which prints the list first and then one line for
    // each of these. The frame's first number lies above the signed 64-bit range, and the two
    // demands differ in whether their optional value is present.
    const std::vector<HelperMessage> messages{
        {M::Hello{token(), release}},
        {M::WriteList{sampleEntries()}},
        {M::Bare{HelperMessageKind::retire}},
        {M::AttachedHelper{1, 777}},
        {M::UnknownSchema{9}},
        {M::Written{{identifier}}},
        {M::WriteFoundNoExtension{-50}},
        {M::Demand{identifier, {3, std::nullopt}}},
        {M::Demand{identifier, {1, std::uint8_t{2}}}},
        {M::Attach{identifier}},
        {M::Frame{(std::uint64_t{1} << 63) + 5, 33'333'333}},
        {M::Bare{HelperMessageKind::lost}},
    };
    std::string expected = hex(list.encoded()) + "\n";
    for (const auto& message : messages) {
        expected += hex(message.encoded()) + "\n";
    }
    EXPECT_EQ(std::string(printed->begin(), printed->end()), expected);
    // And each reads back as what was written.
    EXPECT_EQ(CameraLinkList::decode(list.encoded(), release), list);
    for (const auto& message : messages) {
        EXPECT_EQ(HelperMessage::decode(message.encoded(), release), message) << hex(message.encoded());
    }
}

TEST(CameraLinkList, EncodesAnEmptyListIn27BytesAndRefusesMalformedLists) {
    const CameraLinkList empty{token(), 7, {}};
    const auto bytes = empty.encoded();
    // 4 bytes of magic, 2 of schema, 16 of token, 4 for the signed number and 1 for the entry
    // count make 27.
    ASSERT_EQ(bytes.size(), 27u);
    EXPECT_EQ(CameraLinkList::decode(bytes, release), empty);

    auto full = sampleEntries();
    const CameraLinkList list{token(), 1, full};
    const auto good = list.encoded();
    auto withByte = [&](std::size_t at, std::uint8_t value) {
        auto changed = good;
        changed[at] = value;
        return changed;
    };
    // The token follows the magic and the schema, so it fills bytes 6 to 21.
    auto zeroToken = good;
    std::fill(zeroToken.begin() + 6, zeroToken.begin() + 22, std::uint8_t{0});
    auto trailing = good;
    trailing.push_back(0);
    // The two identifiers take 32 bytes, which puts the suspended flag at 32, the format count at
    // 33 and the first width at 34, low byte first. 1920 is 0x0780, so writing 0x81 there makes it
    // 1921, an odd width.
    const std::size_t entry = 27; // first entry: installation, device identifier, flag, count
    struct Malformed {
        const char* name;
        std::vector<std::uint8_t> bytes;
        CameraLinkError error;
        CameraLinkFlavour flavour = release;
    };
    // Apart from the empty input, each case spoils one thing in a good list or reads it under the
    // wrong flavour. A count of 17 is refused for itself although only two entries follow, so the
    // limit is checked before the entries are read.
    const std::vector<Malformed> cases{
        {"no bytes", {}, CameraLinkError(Case::truncated)},
        {"other magic", withByte(0, 'X'), CameraLinkError(Case::magic)},
        {"schema 2", withByte(4, 2), CameraLinkError(Case::unknownSchema, 2)},
        {"zero token", zeroToken, CameraLinkError(Case::invalidToken)},
        {"17 entries counted", withByte(26, 17), CameraLinkError(Case::tooManyEntries, 17)},
        {"no format", withByte(entry + 33, 0), CameraLinkError(Case::formatCount, 0)},
        {"five formats", withByte(entry + 33, 5), CameraLinkError(Case::formatCount, 5)},
        {"odd width", withByte(entry + 34, 0x81), CameraLinkError(Case::invalidFormat)},
        {"one byte more", trailing, CameraLinkError(Case::trailingBytes)},
        {"the other flavour", good, CameraLinkError(Case::foreignPrefix), CameraLinkFlavour::development},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { CameraLinkList::decode(c.bytes, c.flavour); }), c.error) << c.name;
    }
    // No beginning of a list may pass for a whole one. A cut right after the first entry is still
    // truncated, because the count has already promised two.
    for (std::size_t length = 0; length < good.size(); ++length) {
        const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(errorOf([&] { CameraLinkList::decode(cut, release); }), CameraLinkError(Case::truncated)) << length;
    }
    // A suspended byte of 3 reads as suspended.
    const auto suspended = CameraLinkList::decode(withByte(entry + 32, 3), release);
    EXPECT_TRUE(suspended.entries[0].isSuspended);
}

TEST(CameraLinkList, RefusesToWriteWhatItWouldRefuseToRead) {
    std::vector<CameraLinkEntry> seventeen;
    for (int number = 0; number < 17; ++number) {
        seventeen.push_back(camera(number));
    }
    const auto sixteen = std::vector<CameraLinkEntry>(seventeen.begin(), seventeen.end() - 1);
    // Sixteen is the largest count allowed; the seventeenth entry is what tips the first case
    // below.
    EXPECT_NO_THROW(CameraLinkList({token(), 1, sixteen}).encoded());
    // Names run from 1 to 128 bytes, and the error carries the length found. The limit from below
    // holds for the name only: the empty text that camera() passes after it is accepted.
    auto longName = camera(1, std::string(129, 'n'));
    auto noName = camera(1, "");
    auto noFormat = camera(1);
    noFormat.formats.clear();
    auto badRate = camera(1);
    badRate.formats[0].frameRate = 241;
    const std::vector<std::pair<std::vector<CameraLinkEntry>, CameraLinkError>> cases{
        {seventeen, CameraLinkError(Case::tooManyEntries, 17)},
        {{camera(3), camera(3)}, CameraLinkError(Case::duplicateCamera)},
        {{longName}, CameraLinkError(Case::textLength, 129)},
        {{noName}, CameraLinkError(Case::textLength, 0)},
        {{noFormat}, CameraLinkError(Case::formatCount, 0)},
        {{badRate}, CameraLinkError(Case::invalidFormat)},
    };
    for (const auto& [entries, error] : cases) {
        EXPECT_EQ(errorOf([&] { CameraLinkList({token(), 1, entries}).encoded(); }), error) << error.description();
    }
    EXPECT_NO_THROW(CameraLinkList({token(), 1, {camera(1, std::string(128, 'n'))}}).encoded());
    // Sides must be even and not zero, which makes 65534 the largest that fits in 16 bits; rates
    // run from 1 to 240.
    for (const auto& [format, valid] : std::vector<std::pair<CameraLinkFormat, bool>>{
             {{2, 65534, 1}, true}, {{0, 2, 30}, false}, {{3, 2, 30}, false}, {{65535, 2, 30}, false},
             {{2, 2, 240}, true}, {{2, 2, 0}, false}, {{2, 2, 241}, false}}) {
        EXPECT_EQ(format.isValid(), valid) << format.width << "x" << format.height << "@" << format.frameRate;
    }
    // A token needs exactly 16 bytes, not all of them zero.
    EXPECT_FALSE(CameraWriterToken::make(std::vector<std::uint8_t>(16, 0)));
    EXPECT_FALSE(CameraWriterToken::make(std::vector<std::uint8_t>(15, 1)));
    EXPECT_FALSE(CameraWriterToken::make(std::vector<std::uint8_t>(17, 1)));
    EXPECT_NE(CameraWriterToken::random(), CameraWriterToken::random());
}

TEST(HelperMessage, RefusesMalformedMessagesAtTheirFirstFault) {
    // Same installation, other flavour: the identifier is well formed, and only its flavour makes
    // it foreign to a release reader.
    const std::string other = CameraIdentifiers::legacyIdentifier(first, CameraLinkFlavour::development);
    auto bytes = [](std::initializer_list<int> values) {
        std::vector<std::uint8_t> out;
        for (const int v : values) {
            out.push_back(static_cast<std::uint8_t>(v));
        }
        return out;
    };
    auto hello = HelperMessage{HelperMessage::Hello{token(), release}}.encoded();
    // The flavour is the last byte of a hello, after the 4 bytes of header and the 16 of token.
    auto helloFlavour2 = hello;
    helloFlavour2.back() = 2;
    auto helloZero = hello;
    std::fill(helloZero.begin() + 4, helloZero.begin() + 20, std::uint8_t{0});
    std::vector<std::string> seventeen(17, CameraIdentifiers::legacyIdentifier(first, release));
    // Announces 17 identifiers and brings none. The error is about the count, not about missing
    // bytes, because the limit is checked first.
    auto written17 = bytes({1, 0, 14, 0, 17});
    auto retireTrailing = bytes({1, 0, 3, 0, 0});
    // A message opens with a two-byte version and a two-byte kind, low byte first. {2, 0} is
    // refused for its version even though the kind is absent. The kind numbers have gaps: 3, 14,
    // 32 and 42 are known while 4, 17, 30 and 52 are not, so a check against the lowest and
    // highest would not do.
    const std::vector<std::pair<std::vector<std::uint8_t>, CameraLinkError>> cases{
        {{}, CameraLinkError(Case::truncated)},
        {bytes({1}), CameraLinkError(Case::truncated)},
        {bytes({1, 0, 3}), CameraLinkError(Case::truncated)},
        {bytes({2, 0}), CameraLinkError(Case::contractVersion, 2)},
        {bytes({1, 0, 0, 0}), CameraLinkError(Case::unknownKind, 0)},
        {bytes({1, 0, 4, 0}), CameraLinkError(Case::unknownKind, 4)},
        {bytes({1, 0, 17, 0}), CameraLinkError(Case::unknownKind, 17)},
        {bytes({1, 0, 30, 0}), CameraLinkError(Case::unknownKind, 30)},
        {bytes({1, 0, 52, 0}), CameraLinkError(Case::unknownKind, 52)},
        {helloFlavour2, CameraLinkError(Case::foreignPrefix)},
        {helloZero, CameraLinkError(Case::invalidToken)},
        {HelperMessage{HelperMessage::Hello{token(), CameraLinkFlavour::development}}.encoded(), CameraLinkError(Case::foreignPrefix)},
        {written17, CameraLinkError(Case::tooManyEntries, 17)},
        {HelperMessage{HelperMessage::Written{{other}}}.encoded(), CameraLinkError(Case::foreignPrefix)},
        {HelperMessage{HelperMessage::Demand{other, {}}}.encoded(), CameraLinkError(Case::foreignPrefix)},
        {HelperMessage{HelperMessage::Attach{other}}.encoded(), CameraLinkError(Case::foreignPrefix)},
        {retireTrailing, CameraLinkError(Case::trailingBytes)},
    };
    for (const auto& [message, error] : cases) {
        EXPECT_EQ(errorOf([&] { HelperMessage::decode(message, release); }), error) << error.description() << " " << hex(message);
    }
    // The entry limit already holds when writing. A foreign flavour, by contrast, is found on
    // reading, as the cases above encode such messages without an error.
    EXPECT_EQ(errorOf([&] { HelperMessage{HelperMessage::Written{seventeen}}.encoded(); }), CameraLinkError(Case::tooManyEntries, 17));
    EXPECT_EQ(HelperMessage{HelperMessage::Written{}}.encoded().size(), 5u);
    EXPECT_EQ(HelperMessage{HelperMessage::Bare{HelperMessageKind::start}}.encoded(), bytes({1, 0, 32, 0}));
    EXPECT_EQ(HelperMessage{HelperMessage::Frame{}}.encoded().size(), 20u);

    // Kind 42 is read in a sink session towards the app and refused as soon as either the session
    // or the direction is another.
    const auto notFound = bytes({1, 0, 42, 0});
    EXPECT_EQ(errorOf([&] { HelperMessage::decode(notFound, release, HelperSession::control, HelperDirection::toApp); }),
              CameraLinkError(Case::unexpectedKind, 42));
    EXPECT_EQ(errorOf([&] { HelperMessage::decode(notFound, release, HelperSession::sink, HelperDirection::toHelper); }),
              CameraLinkError(Case::unexpectedKind, 42));
    EXPECT_EQ(HelperMessage::decode(notFound, release, HelperSession::sink, HelperDirection::toApp).kind(),
              HelperMessageKind::notFound);
    EXPECT_EQ(HelperMessageKinds::allCases().size(), 21u);
}

TEST(CameraLeaseTable, KeepsSixteenWritersForFifteenSecondsAndPublishesTheLongestListed) {
    CameraLeaseTable table;
    const std::uint64_t s = 1'000'000'000;
    for (std::uint8_t writer = 0; writer < 16; ++writer) {
        ASSERT_EQ(table.write({token(writer + 1), writer, {camera(writer)}}, 1 * s), CameraLeaseTable::WriteOutcome::accepted);
    }
    // All sixteen places are taken, so a further writer with a camera is refused. The same
    // writer's empty list is accepted but takes no place: a lease from 2 s would last until 17 s,
    // and the count after 16 s would then be 2, not 1.
    EXPECT_EQ(table.write({token(100), 99, {camera(40)}}, 2 * s), CameraLeaseTable::WriteOutcome::refusedTooManyWriters);
    EXPECT_EQ(table.write({token(100), 99, {}}, 2 * s), CameraLeaseTable::WriteOutcome::accepted);
    EXPECT_EQ(table.write({token(1), 0, {camera(0)}}, 3 * s), CameraLeaseTable::WriteOutcome::accepted);
    EXPECT_EQ(table.published().size(), 16u);
    EXPECT_FALSE(table.expire(16 * s - 1)) << "written at 1 s: stays until 16 s";
    EXPECT_TRUE(table.expire(16 * s));
    EXPECT_EQ(table.writerCount(), 1u) << "the writer that wrote again at 3 s";
    // The remaining lease was written at 3 s, later than this time. An unsigned difference of the
    // two would wrap round to a huge age and end the lease.
    EXPECT_FALSE(table.expire(1 * s)) << "the clock went back: the lease stays";
    EXPECT_EQ(table.write({token(100), 99, {camera(40)}}, 17 * s), CameraLeaseTable::WriteOutcome::accepted);

    // Two writers list one camera: the one listing it longest supplies it.
    CameraLeaseTable shared;
    // B is written second but with the earlier time, 5 s against 10 s, so the time decides and not
    // the order of the calls.
    shared.write({token(1), 1, {camera(7, "from A")}}, 10 * s);
    shared.write({token(2), 2, {camera(7, "from B")}}, 5 * s);
    ASSERT_EQ(shared.published().size(), 1u);
    EXPECT_EQ(shared.published()[0].entry.name, "from B");
    EXPECT_EQ(shared.owner(camera(7).legacyIdentifier), 2);
    // An empty list gives up the writer's cameras at once, and A, still listing number 7, takes
    // over.
    shared.write({token(2), 2, {}}, 11 * s);
    EXPECT_EQ(shared.owner(camera(7).legacyIdentifier), 1);
    // Dropped and listed again: a new time.
    shared.write({token(1), 1, {camera(8)}}, 12 * s);
    // Had number 7 kept its time of 10 s it would come before number 8, listed since 12 s. Listed
    // anew at 13 s, it comes after.
    shared.write({token(1), 1, {camera(8), camera(7)}}, 13 * s);
    EXPECT_EQ(shared.published()[0].entry.legacyIdentifier, camera(8).legacyIdentifier);

    // Seventeen cameras: the last is not published and has no owner.
    CameraLeaseTable many;
    std::vector<CameraLinkEntry> first16;
    for (int number = 0; number < 16; ++number) {
        first16.push_back(camera(number));
    }
    many.write({token(1), 1, first16}, 1 * s);
    // Two writers are well within the limit on writers; here the limit is on cameras published,
    // and the one listed last, at 2 s against 1 s, falls outside.
    many.write({token(2), 2, {camera(60)}}, 2 * s);
    EXPECT_EQ(many.published().size(), 16u);
    EXPECT_FALSE(many.owner(camera(60).legacyIdentifier));
}

TEST(CameraPublicationChange, WithdrawsWhatChangedShapeAndUpdatesTheRestInPlace) {
    const PublishedCamera kept{camera(1), 10};
    const PublishedCamera gone{camera(2), 10};
    PublishedCamera renamed{camera(3), 10};
    PublishedCamera suspended{camera(4), 10};
    // The vector copies its elements, so it keeps the old state while the variables are changed
    // below to serve as the new one.
    const std::vector<PublishedCamera> before{kept, gone, renamed, suspended};
    renamed.entry.name = "Renamed";
    suspended.entry.isSuspended = true;
    suspended.ownerProcessIdentifier = 11;
    const PublishedCamera fresh{camera(5), 10};
    const CameraPublicationChange change(before, {kept, renamed, suspended, fresh});
    // A new name counts as another shape, so that camera is withdrawn and added again, while a
    // change of suspension and owner goes out as an update. Withdrawals follow the order of the
    // old list and additions that of the new; the unchanged camera appears in none of the three.
    EXPECT_EQ(change.removed, (std::vector<std::string>{gone.entry.legacyIdentifier, renamed.entry.legacyIdentifier}));
    EXPECT_EQ(change.added, (std::vector<PublishedCamera>{renamed, fresh}));
    EXPECT_EQ(change.updated, std::vector<PublishedCamera>{suspended});
    EXPECT_TRUE(CameraPublicationChange(before, before).isEmpty());
    // The first character goes into the highest byte: 6F 76 63 6C spells "ovcl".
    EXPECT_EQ(CameraLinkSelectors::fourCharacterCode(CameraLinkSelector::list), 0x6F76636Cu);
    EXPECT_EQ(CameraLinkSelectors::propertyKey(CameraLinkSelector::demand), "4cc_ovcm_glob_0000");
    EXPECT_EQ(CameraLinkSelectors::fromRawValue("ovcv"), CameraLinkSelector::schemaVersion);
    EXPECT_FALSE(CameraLinkSelectors::fromRawValue("ovcx"));
}

} // namespace ov::camera_link_formats_test
