/*
 * Checks the value records used around the system ports: how they print, compare, convert to and
 * from JSON, and map between enum cases and tokens. The tests share no state and can run in any
 * order. `information` builds a fixed record in which the hardware identifier alone varies, so a
 * difference between two such records comes from that field.
 */
#include "ports/account/DisplayAccountPorts.h"
#include "ports/system/Diagnostics.h"
#include "ports/system/PermissionPorts.h"
#include "ports/system/SystemPorts.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sstream>

namespace ov::system_records_test {
namespace {

SystemInformation information(std::optional<std::string> hardware) {
    SystemInformation info;
    info.modelFamily = ComputerModelFamily::macMini;
    info.modelIdentifier = "Macmini9,1";
    info.systemVersion = SystemVersion{14, 2, 1};
    info.architecture = ProcessorArchitecture::appleSilicon;
    info.computerName = "Den";
    if (hardware) {
        info.hardwareIdentifier = HardwareIdentifier(*hardware);
    }
    return info;
}

TEST(HardwareIdentifier, NeverPrintsButStillComparesAndStoresItsText) {
    const std::string secret = "C02XG0FDH7JY-5E3A";
    const HardwareIdentifier id(secret);
    std::ostringstream streamed;
    streamed << id << ' ' << information(secret);
    // Covers the description, fmt, a stream, and GoogleTest's printer for both the identifier and
    // a whole record, because a failed expectation prints its operands.
    const std::string texts[] = {id.description(), fmt::format("{}", id), streamed.str(),
                                 ::testing::PrintToString(id), ::testing::PrintToString(information(secret))};
    for (const auto& text : texts) {
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
        // The placeholder has to appear, so output that merely dropped the field would fail too.
        EXPECT_NE(text.find("<hardware identifier>"), std::string::npos) << text;
    }
    EXPECT_NE(information(secret), information("another"));
    EXPECT_NE(information(secret), information(std::nullopt));

    const nlohmann::json stored = id;
    EXPECT_EQ(stored, secret) << "a bare text, not a keyed record";
    HardwareIdentifier read("");
    from_json(stored, read);
    EXPECT_EQ(read, id);
    // A JSON number must throw instead of being turned into text.
    EXPECT_ANY_THROW(from_json(nlohmann::json(7), read));
}

TEST(DiagnosticsRecords, ExportFailuresReadOnlyTheirExactNames) {
    EXPECT_EQ(fromToken<DiagnosticsExportFailure>("writeFailed"), DiagnosticsExportFailure::writeFailed);
    // Matching is case-sensitive: a capital W gives nullopt, not writeFailed.
    EXPECT_EQ(fromToken<DiagnosticsExportFailure>("WriteFailed"), std::nullopt);
    EXPECT_EQ(fromToken<DiagnosticsExportFailure>("logsUnavailable"), DiagnosticsExportFailure::logsUnavailable);
    DiagnosticsSummary summary;
    EXPECT_EQ(summary.lastSpeedTest, std::nullopt);
    auto other = summary;
    other.account.push_back({"fileVault", "off"});
    EXPECT_NE(summary, other);
}

TEST(SystemRecords, RawValuesReadBackAsTheirCases) {
    // Going to a token and back must return the same case, so two cases sharing one token would
    // fail here.
    for (const auto status : allCases<LoginItemStatus>()) {
        EXPECT_EQ(fromToken<LoginItemStatus>(toToken(status)), status);
    }
    for (const auto failure : allCases<LoginItemFailure>()) {
        EXPECT_EQ(fromToken<LoginItemFailure>(toToken(failure)), failure);
    }
    // The token differs from the case's name. Renaming the case must leave the token alone, or
    // stored text would no longer read back.
    EXPECT_EQ(fromToken<LoginItemStatus>("needsApplicationsFolder"), LoginItemStatus::needsInstalledPlace);
    EXPECT_EQ(fromToken<LoginItemFailure>("needsApplicationsFolder"), LoginItemFailure::needsInstalledPlace);
    for (const auto permission : allCases<CameraPermission>()) {
        EXPECT_EQ(fromToken<CameraPermission>(toToken(permission)), permission);
    }
    for (const auto permission : allCases<MicrophonePermission>()) {
        EXPECT_EQ(fromToken<MicrophonePermission>(toToken(permission)), permission);
    }
    EXPECT_EQ(fromToken<CameraPermission>("granted"), CameraPermission::granted);
    EXPECT_EQ(fromToken<MicrophonePermission>("granted"), MicrophonePermission::granted);
    EXPECT_EQ(fromToken<ApplicationMoveFailure>("notCopied"), ApplicationMoveFailure::notCopied);
    // The exception's text is the failure's token.
    EXPECT_STREQ(LoginItemError(LoginItemFailure::requiresApproval).what(), "requiresApproval");
}

TEST(SystemEvent, ComparesUrlsByTextAndOtherCasesOnlyWithThemselves) {
    const SystemEvent events[] = {{SystemEvent::AppBecameActive{}}, {SystemEvent::NetworkReturned{}},
                                  {SystemEvent::ScreensChanged{}}, {SystemEvent::UrlReceived{"orvane://pair?a=1"}},
                                  {SystemEvent::UrlReceived{"orvane://pair?a=2"}}};
    // The last two events differ only in a=1 against a=2, so equality has to look inside
    // UrlReceived and not just at the kind of event.
    for (std::size_t i = 0; i < std::size(events); ++i) {
        for (std::size_t j = 0; j < std::size(events); ++j) {
            EXPECT_EQ(events[i] == events[j], i == j) << i << " vs " << j;
        }
    }
    EXPECT_EQ((SystemEvent{SystemEvent::UrlReceived{"orvane://x"}}), (SystemEvent{SystemEvent::UrlReceived{"orvane://x"}}));
}

} // namespace
} // namespace ov::system_records_test
