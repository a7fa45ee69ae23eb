/*
 * Checks how the machine record and the displays inside it are written as JSON and read back.
 * Displays convert directly through nlohmann::json, while a MachineRecord goes through encoded()
 * and decode(), which work on bytes and report failures as a MachineRecordFailure. The tests share
 * two fixed installation IDs and one fully filled display. The failure test starts from one valid
 * document and changes a single thing per case, so each outcome can be traced to that change.
 */
#include "computer/ports/MachineRecord.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace ov::secure_screen_records_test {
namespace {

// fromString gives an optional that is dereferenced here without a check, so the literal has to
// stay a well-formed UUID.
const InstallationID machineComputer = *InstallationID::fromString("11111111-2222-4333-8444-555555555555");
const InstallationID machineDisplay = *InstallationID::fromString("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");

// decode() takes bytes, so an edited JSON document has to be dumped to text first.
std::vector<std::uint8_t> machineBytes(const nlohmann::json& document) {
    const std::string text = document.dump();
    return {text.begin(), text.end()};
}

// Fills the fields that a bare display leaves out, so a round trip covers the optional ones as
// well.
SecureScreenDisplay fullSecureScreenDisplay() {
    SecureScreenDisplay display;
    display.id = machineDisplay;
    display.autoConnects = true;
    display.pinnedKey = PeerIdentityKey{std::vector<std::uint8_t>(32, 9)};
    display.virtualDisplay = computer::VirtualDisplayIdentity::make(machineDisplay, DisplayIdentityShift{2});
    LinkMeasurement measurement;
    measurement.link = LinkKind::thunderbolt;
    measurement.measuredAt = WallClockDate(100);
    display.measurements = std::vector{measurement};
    display.qualities = std::vector{ChosenQuality{LinkKind::wifi, QualityLevel::medium}};
    return display;
}

TEST(SecureScreenDisplay, WritesOptionalFieldsOnlyWhenPresentAndReadsThemBack) {
    SecureScreenDisplay bare;
    bare.id = machineDisplay;
    const nlohmann::json bareStored = bare;
    // nlohmann::json keeps object keys sorted, which makes the exact text predictable:
    // autoConnects comes before id whatever order the fields are written in.
    EXPECT_EQ(bareStored.dump(), R"({"autoConnects":false,"id":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"})");
    EXPECT_EQ(bareStored.get<SecureScreenDisplay>(), bare);

    const SecureScreenDisplay full = fullSecureScreenDisplay();
    const nlohmann::json fullStored = full;
    EXPECT_EQ(fullStored.at("qualities"), nlohmann::json::parse(R"([{"level":"medium","link":"wifi"}])"));
    // The key is stored as Base64: three bytes of 9 become "CQkJ", and 32 bytes give 44 characters
    // including one "=" of padding.
    EXPECT_EQ(fullStored.at("pinnedKey"), "CQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQk=");
    EXPECT_EQ(fullStored.get<SecureScreenDisplay>(), full);

    // Even autoConnects, which is false in a bare display, must be present: a missing key is an
    // error and is not read as false.
    for (const char* key : {"id", "autoConnects"}) {
        nlohmann::json missing = fullStored;
        missing.erase(key);
        EXPECT_ANY_THROW((void)missing.get<SecureScreenDisplay>()) << key;
    }
    nlohmann::json badQuality = fullStored;
    // One unknown token inside a nested list rejects the whole display; the bad entry is not
    // skipped.
    badQuality["qualities"][0]["level"] = "ultra";
    EXPECT_ANY_THROW((void)badQuality.get<SecureScreenDisplay>());
}

TEST(MachineRecord, RoundTripsByteForByteAndLeavesAbsentFieldsOut) {
    const MachineRecord sparse = MachineRecord::make(machineComputer, "file:///Applications/Orvane/", {}, std::nullopt,
                                                     std::nullopt);
    const auto sparseBytes = sparse.encoded();
    EXPECT_EQ(std::string(sparseBytes.begin(), sparseBytes.end()),
              R"({"appBundle":"file:///Applications/Orvane/","computer":"11111111-2222-4333-8444-555555555555",)"
              R"("displays":[],"format":1})");
    EXPECT_EQ(MachineRecord::decode(sparseBytes), sparse);

    const MachineRecord full =
        MachineRecord::make(machineComputer, "file:///opt/orvane/", {fullSecureScreenDisplay()},
                            std::set{SecureScreenGrant::postEvent, SecureScreenGrant::screenRecording}, machineDisplay);
    const auto fullBytes = full.encoded();
    const MachineRecord read = MachineRecord::decode(fullBytes);
    EXPECT_EQ(read, full);
    // Encoding the decoded record again must give the same bytes, which also catches a difference
    // that operator== would not notice.
    EXPECT_EQ(read.encoded(), fullBytes);
    EXPECT_EQ(nlohmann::json::parse(fullBytes).at("missingGrants").size(), 2U);

    // An empty set of missing grants was determined: it is kept, unlike an absent one.
    const MachineRecord noneMissing =
        MachineRecord::make(machineComputer, "file:///opt/orvane/", {}, std::set<SecureScreenGrant>{}, std::nullopt);
    // An empty optional never equals a set, so this fails if the empty list is lost on the way
    // through the bytes.
    EXPECT_EQ(MachineRecord::decode(noneMissing.encoded()).missingGrants, std::set<SecureScreenGrant>{});
}

TEST(MachineRecord, DecodingFailsWithTheCaseThatFits) {
    using Failure = MachineRecordFailureCase;
    const nlohmann::json good = nlohmann::json::parse(
        MachineRecord::make(machineComputer, "file:///opt/orvane/", {}, std::nullopt, machineDisplay).encoded());
    // Returns a changed copy and leaves the valid document untouched for the next case. A value
    // replaces or adds the key, while nullopt erases it.
    auto edited = [&good](const char* key, std::optional<nlohmann::json> value) {
        nlohmann::json document = good;
        if (value) {
            document[key] = *value;
        } else {
            document.erase(key);
        }
        return document;
    };
    struct Case {
        nlohmann::json document;
        // Empty means that decoding must succeed.
        std::optional<Failure> failure;
    };
    // Format 2 is reported as newer, while a format that is missing or is a string makes the
    // record unreadable. Format 0 still decodes. Of the keys removed here, only mainDisplay may be
    // absent. One unknown grant is enough to reject the record, and so is an array around a valid
    // document.
    const Case cases[] = {
        {edited("format", 2), Failure::newerFormat},
        {edited("format", 0), std::nullopt},
        {edited("format", "1"), Failure::unreadable},
        {edited("format", std::nullopt), Failure::unreadable},
        {edited("displays", std::nullopt), Failure::unreadable},
        {edited("mainDisplay", std::nullopt), std::nullopt},
        {edited("missingGrants", nlohmann::json::array({"screenRecording", "camera"})), Failure::unreadable},
        {edited("computer", "not a uuid"), Failure::unreadable},
        {nlohmann::json::array({good}), Failure::unreadable},
    };
    for (const auto& [document, failure] : cases) {
        try {
            const MachineRecord record = MachineRecord::decode(machineBytes(document));
            // Reached only when decode() did not throw, so a case that expects a failure is caught
            // here.
            EXPECT_FALSE(failure) << document.dump();
            // The format is kept as it was read: a document with format 0 gives a record with 0,
            // not the current 1.
            EXPECT_EQ(record.format, document.at("format").get<std::int64_t>());
        } catch (const MachineRecordFailure& thrown) {
            EXPECT_EQ(std::optional(thrown.which()), failure) << document.dump();
        }
    }
}

} // namespace
} // namespace ov::secure_screen_records_test
