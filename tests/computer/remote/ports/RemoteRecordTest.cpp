/*
 * Exercises the two stored JSON documents of the remote feature, the record and the report,
 * together with the reader that extracts a format stamp from raw bytes. The tests encode sample
 * values, compare the exact text, then damage the parsed JSON one member at a time and expect
 * decoding to return nothing. Reports are also merged and overfilled to fix which counters, dates
 * and sessions survive. Changing a key, its order or its encoding changes the bytes on disk and
 * fails the exact comparisons.
 */
#include "computer/remote/ports/RemoteRecord.h"
#include "computer/remote/ports/StoredDocument.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace ov::remote_record_test {
namespace {

std::vector<std::uint8_t> documentBytes(std::string_view text) { return {text.begin(), text.end()}; }
std::string documentText(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Fills all eight bytes with one value, so a single number identifies a pairing. The length is
// always right, which is why the optional can be dereferenced unchecked.
RemotePairingBytes reportPairing(std::uint8_t value) {
    std::array<std::uint8_t, 8> bytes{};
    bytes.fill(value);
    return *RemotePairingBytes::fromBytes(bytes);
}

// The number is what makes sessions distinguishable, so the tests can tell which ones were kept
// and in what order.
RemoteReportedSession reportedSession(int number) {
    return {nlohmann::json{{"device", "iPad"}, {"number", number}}, nlohmann::json{{"reason", "ended"}}};
}

// The fill bytes are recognisable in the encoded text: sixteen 1s become "AQEB..." and thirty-two
// 2s become "AgIC...".
RemoteRecord sampleRemoteRecord() {
    std::array<std::uint8_t, 16> computer{};
    computer.fill(1);
    return RemoteRecord::make(501, HardwareIdentifier("HW-1"),
                              {ConnectionIdentitySeed{std::vector<std::uint8_t>(32, 2)}, *RemoteComputerBytes::fromBytes(computer)},
                              {}, RemoteConfiguration{{"https://meet.example/"}, {1, 2}, true}, false);
}

TEST(RecordFormat, ReadsOnlyAnIntegerFormatMemberOfAnObject) {
    // The stamp must be a JSON integer at the top level: 2.0, "2" and true do not count, nor does
    // an object inside an array. 18446744073709551615 does not fit a signed 64-bit integer and is
    // capped at INT64_MAX instead of wrapping to -1. The text without its closing brace yields
    // nothing, even though the member itself is complete.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {R"({"format":2,"other":[1,2]})", 2},
        {R"({"other":"x","format":0})", 0},
        {R"({"format":-3})", -3},
        {R"({"format":18446744073709551615})", INT64_MAX},
        {R"({"format":"2"})", std::nullopt},
        {R"({"format":2.0})", std::nullopt},
        {R"({"format":true})", std::nullopt},
        {R"({"other":1})", std::nullopt},
        {R"([{"format":1}])", std::nullopt},
        {R"({"format":1)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, stamp] : cases) {
        EXPECT_EQ(RecordFormat::stamp(documentBytes(text)), stamp) << text;
    }
    // The brackets balance and the stamp is a plain integer, so the only ground for refusal is the
    // nesting, 200 arrays deep.
    const std::string deep = "{\"format\":1,\"x\":" + std::string(200, '[') + std::string(200, ']') + "}";
    EXPECT_EQ(RecordFormat::stamp(documentBytes(deep)), std::nullopt);
}

TEST(RemoteRecord, IsWrittenCompactWithSortedKeysAndReadBackByteForByte) {
    RemoteRecord record = sampleRemoteRecord();
    const auto bytes = record.encoded();
    // Stops the test before the optional is dereferenced.
    ASSERT_TRUE(bytes);
    EXPECT_EQ(documentText(*bytes),
              R"({"configuration":{"isRelayOn":true,"linkVersions":[1,2],"meet":["https://meet.example/"]},)"
              R"("devices":[],"format":2,"hardware":"HW-1","identity":{"computer":"AQEBAQEBAQEBAQEBAQEBAQ==",)"
              R"("seed":"AgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgI="},"keepsAwake":false,"ownerUserID":501})");
    const auto read = RemoteRecord::decode(*bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, record);
    // Encoding what was read must give the same bytes, so reading and saving an unchanged record
    // leaves the document as it was.
    EXPECT_EQ(read->encoded(), bytes);
}

TEST(RemoteRecord, RefusesNewerOrUnstampedDocumentsAndKeepsAnOlderStamp) {
    const nlohmann::json current = nlohmann::json::parse(documentText(*sampleRemoteRecord().encoded()));
    // Replaces only the stamp in a copy of a valid document, so a refusal can have no other cause.
    // Taking a json value lets the tests pass a string as well as a number.
    auto withFormat = [&current](nlohmann::json format) {
        nlohmann::json document = current;
        document["format"] = std::move(format);
        return documentBytes(document.dump());
    };
    // The sample is written with format 2, so 3 stands for a newer document, and "2" has the right
    // digits but the wrong type.
    EXPECT_EQ(RemoteRecord::decode(withFormat(3)), std::nullopt);
    EXPECT_EQ(RemoteRecord::decode(withFormat("2")), std::nullopt);
    nlohmann::json unstamped = current;
    unstamped.erase("format");
    EXPECT_EQ(RemoteRecord::decode(documentBytes(unstamped.dump())), std::nullopt);

    const auto older = RemoteRecord::decode(withFormat(1));
    ASSERT_TRUE(older);
    // The old stamp stays in the record and is written out again as 1; reading does not raise it
    // to 2.
    EXPECT_EQ(older->format, 1);
    EXPECT_EQ(nlohmann::json::parse(documentText(*older->encoded())).at("format"), 1);

    // A record whose devices or identity do not decode is unreadable as a whole.
    for (const auto& [key, value] : {std::pair<const char*, nlohmann::json>{"devices", nlohmann::json::array({1})},
                                     {"identity", nlohmann::json::object()},
                                     {"ownerUserID", 4294967296LL},
                                     {"keepsAwake", 1}}) {
        // 4294967296 is 2^32, one more than an unsigned 32-bit owner ID can hold, so it must be
        // refused and not wrap to 0. For keepsAwake, the number 1 is not accepted as true.
        nlohmann::json faulty = current;
        faulty[key] = value;
        EXPECT_EQ(RemoteRecord::decode(documentBytes(faulty.dump())), std::nullopt) << key;
    }
    // Removes each member the encoder writes in turn, which shows that none is optional. The loop
    // walks the untouched original and erases from a copy, so its iterators stay valid.
    for (const auto& [key, value] : current.items()) {
        nlohmann::json missing = current;
        missing.erase(key);
        EXPECT_EQ(RemoteRecord::decode(documentBytes(missing.dump())), std::nullopt) << key;
    }
}

TEST(RemoteReport, OneCounterReportHasItsDocumentedForm) {
    const RemoteReport report({{reportPairing(0xFF), 7}}, {}, {}, std::nullopt);
    // Counters are a flat array of alternating keys and values, not an object. The key is the
    // base64 of eight 0xFF bytes, and an unset handedOverAt is left out entirely.
    EXPECT_EQ(documentText(*report.encoded()), R"({"counters":["//////////8=",7],"format":1,"lastConnected":[],"sessions":[]})");
    EXPECT_EQ(RemoteReport::decode(*report.encoded()), report);
}

TEST(RemoteReport, KeepsTheNewestThirtyTwoSessions) {
    std::vector<RemoteReportedSession> forty;
    for (int number = 0; number < 40; ++number) {
        forty.push_back(reportedSession(number));
    }
    const RemoteReport built({}, {}, forty, std::nullopt);
    ASSERT_EQ(built.sessions().size(), 32U);
    // Of sessions 0 to 39 the last 32 remain, so 0 to 7 are dropped and 8 comes first.
    EXPECT_EQ(built.sessions().front(), reportedSession(8));

    nlohmann::json stored = nlohmann::json::parse(documentText(*built.encoded()));
    // Puts all forty sessions back into the document, bypassing the constructor's limit, to show
    // that decoding applies the same trim.
    stored["sessions"] = forty;
    const auto read = RemoteReport::decode(documentBytes(stored.dump()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sessions(), built.sessions());

    RemoteReport full = built;
    // Adding to a full list pushes out the oldest: 8 goes, 9 becomes the first and 40 the last.
    full.add(reportedSession(40));
    ASSERT_EQ(full.sessions().size(), 32U);
    EXPECT_EQ(full.sessions().front(), reportedSession(9));
    EXPECT_EQ(full.sessions().back(), reportedSession(40));
}

TEST(RemoteReport, MergeKeepsLargerCountersLaterDatesAndBothSessionLists) {
    const auto device = *InstallationID::fromString("00000000-0000-4000-8000-000000000001");
    const auto other = *InstallationID::fromString("00000000-0000-4000-8000-000000000002");
    RemoteReport nine({{reportPairing(1), 9}}, {{device, WallClockDate(100)}}, {reportedSession(1)}, std::nullopt);
    RemoteReport five({{reportPairing(1), 5}, {reportPairing(2), 3}}, {{device, WallClockDate(50)}, {other, WallClockDate(7)}},
                      {reportedSession(2)}, WallClockDate(30));

    // Merges in both directions. Counters, dates and the handover time must come out the same
    // either way: 9 beats 5, 100 beats 50, and an entry known to one side only is kept. A set
    // handover time also wins over an unset one.
    RemoteReport intoNine = nine;
    intoNine.merge(five);
    RemoteReport intoFive = five;
    intoFive.merge(nine);
    for (const RemoteReport* merged : {&intoNine, &intoFive}) {
        EXPECT_EQ(merged->counters.at(reportPairing(1)), 9U);
        EXPECT_EQ(merged->counters.at(reportPairing(2)), 3U);
        EXPECT_EQ(merged->lastConnected.at(device), WallClockDate(100));
        EXPECT_EQ(merged->lastConnected.at(other), WallClockDate(7));
        EXPECT_EQ(merged->handedOverAt, WallClockDate(30));
    }
    // Session order does depend on direction: the receiving report's sessions come first and the
    // merged ones follow.
    EXPECT_EQ(intoNine.sessions(), (std::vector{reportedSession(1), reportedSession(2)}));
    EXPECT_EQ(intoFive.sessions(), (std::vector{reportedSession(2), reportedSession(1)}));

    RemoteReport neither = nine;
    neither.merge(RemoteReport({}, {}, {}, std::nullopt));
    // When neither side has a handover time, merging must not invent one, so the key stays absent.
    EXPECT_FALSE(nlohmann::json::parse(documentText(*neither.encoded())).contains("handedOverAt"));
    RemoteReport later = five;
    later.merge(RemoteReport({}, {}, {}, WallClockDate(40)));
    // With both times set, the later one wins: 40 over 30.
    EXPECT_EQ(later.handedOverAt, WallClockDate(40));
}

TEST(RemoteReport, RefusesDamagedDocuments) {
    const std::string good = R"({"counters":["//////////8=",7],"format":1,"lastConnected":[],"sessions":[]})";
    // Reading the intact document first shows that the shape shared by the faulty ones is
    // acceptable. It also shows that handedOverAt may be missing.
    EXPECT_TRUE(RemoteReport::decode(documentBytes(good)));
    // The unlabelled entries cover a malformed device ID, a missing lastConnected, a session
    // without an end, an end that is not an object and a handover time given as text.
    const char* faulty[] = {
        R"({"counters":["//////////8=",7],"format":2,"lastConnected":[],"sessions":[]})",  // newer
        R"({"counters":["//////////8="],"format":1,"lastConnected":[],"sessions":[]})",    // odd pairs
        R"({"counters":["AAAA",7],"format":1,"lastConnected":[],"sessions":[]})",          // short key
        R"({"counters":[],"format":1,"lastConnected":["not a uuid",1.0],"sessions":[]})",
        R"({"counters":[],"format":1,"sessions":[]})",
        R"({"counters":[],"format":1,"lastConnected":[],"sessions":[{"start":{}}]})",
        R"({"counters":[],"format":1,"lastConnected":[],"sessions":[{"start":{},"end":3}]})",
        R"({"counters":[],"format":1,"lastConnected":[],"sessions":[],"handedOverAt":"soon"})",
    };
    for (const char* text : faulty) {
        EXPECT_EQ(RemoteReport::decode(documentBytes(text)), std::nullopt) << text;
    }
    // A key given twice takes its later value.
    const auto twice = RemoteReport::decode(
        documentBytes(R"({"counters":["//////////8=",7,"//////////8=",2],"format":1,"lastConnected":[],"sessions":[]})"));
    ASSERT_TRUE(twice);
    // Position decides here, not size: the later 2 replaces 7, whereas merge would keep the
    // larger.
    EXPECT_EQ(twice->counters.at(reportPairing(0xFF)), 2U);
}

} // namespace
} // namespace ov::remote_record_test
