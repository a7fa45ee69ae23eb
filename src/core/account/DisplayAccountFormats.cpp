#include "core/account/DisplayAccountFormats.h"

#include "core/account/DisplayAccountNames.h"
#include "core/account/PropertyList.h"

#include <array>

namespace ov {
namespace account_formats {
namespace {

PropertyList listValue(const SetupAssistantMarks::Value& value) {
    if (const auto* flag = std::get_if<bool>(&value)) {
        return PropertyList(*flag);
    }
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return PropertyList(*number);
    }
    return PropertyList(std::get<std::string>(value));
}

PropertyList dictionary(std::vector<std::pair<std::string, PropertyList>> entries) {
    PropertyList list;
    for (auto& [key, value] : entries) {
        list.set(key, std::move(value));
    }
    return list;
}

} // namespace
} // namespace account_formats

std::vector<SetupAssistantMarks::Pair> SetupAssistantMarks::values(const SystemVersion& version,
                                                                   const std::optional<std::string>& build) {
    static constexpr std::array<std::string_view, 18> seen{
        "DidSeeCloudSetup",     "DidSeeSyncSetup",        "DidSeeSyncSetup2",   "DidSeeiCloudLoginForStorageServices",
        "DidSeePrivacy",        "DidSeeTrueTonePrivacy",  "DidSeeTouchIDSetup", "DidSeeSiriSetup",
        "DidSeeActivationLock", "DidSeeScreenTime",       "DidSeeAppearanceSetup", "DidSeeAccessibility",
        "DidSeeApplePaySetup",  "DidSeeAppStore",         "DidSeeTermsOfAddress", "DidSeeLockdownMode",
        "DidSeeIntelligence",   "DidSeeSetupSequence"};
    static constexpr std::array<std::string_view, 9> versions{
        "LastSeenCloudProductVersion",        "LastSeenDiagnosticsProductVersion", "LastSeenSiriProductVersion",
        "LastSeenSyncProductVersion",         "LastSeeniCloudStorageServicesProductVersion",
        "LastSeenIntelligenceProductVersion", "LastSeenAgeRangeSelectionProductVersion",
        "LastSeenGlassTintUpsellProductVersion", "LastPreLoginTasksPerformedVersion"};
    std::string versionText = std::to_string(version.major) + "." + std::to_string(version.minor);
    if (version.patch != 0) {
        versionText += "." + std::to_string(version.patch);
    }
    std::vector<Pair> pairs;
    for (const auto key : seen) {
        pairs.emplace_back(std::string(key), true);
    }
    for (const auto key : versions) {
        pairs.emplace_back(std::string(key), versionText);
    }
    if (build) {
        pairs.emplace_back("LastSeenBuddyBuildVersion", *build);
        pairs.emplace_back("LastPreLoginTasksPerformedBuild", *build);
    }
    pairs.emplace_back("MiniBuddyLaunchReason", std::int64_t{0});
    pairs.emplace_back("MiniBuddyShouldLaunchToResumeSetup", false);
    pairs.emplace_back("SkipFirstLoginOptimization", true);
    pairs.emplace_back("SkipExpressSettingsUpdating", true);
    return pairs;
}

std::optional<std::string> SetupAssistantMarks::propertyList(const SystemVersion& version,
                                                             const std::optional<std::string>& build) {
    PropertyList list;
    for (const auto& [key, value] : values(version, build)) {
        list.set(key, account_formats::listValue(value));
    }
    return list.xml();
}

const std::set<std::string>& SetupAssistantMarks::consumedAtLogin() {
    static const std::set<std::string> keys{"MiniBuddyLaunchReason", "MiniBuddyShouldLaunchToResumeSetup",
                                            "SkipFirstLoginOptimization", "SkipExpressSettingsUpdating"};
    return keys;
}

std::vector<std::uint8_t> KCPassword::encode(std::string_view password) {
    static constexpr std::array<std::uint8_t, 11> key{0x7D, 0x89, 0x52, 0x23, 0xD2, 0xBC, 0xDD, 0xEA, 0xA3, 0xB9, 0x1F};
    const std::size_t length = 12 * (password.size() / 12 + 1);
    std::vector<std::uint8_t> out(length);
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = i < password.size() ? static_cast<std::uint8_t>(password[i]) : std::uint8_t{0};
        out[i] = static_cast<std::uint8_t>(byte ^ key[i % key.size()]);
    }
    return out;
}

std::optional<std::string> DisplayAccountAgentPlist::data() const {
    return account_formats::dictionary({
                          {"Label", PropertyList(DisplayAccountAgent::label(bundleIdentifier))},
                          {"ProgramArguments", PropertyList(PropertyList::Array{PropertyList(executable),
                                                                                PropertyList(std::string(
                                                                                    DisplayAccountAgent::launchArgument))})},
                          {"RunAtLoad", PropertyList(true)},
                          {"KeepAlive", account_formats::dictionary({{"SuccessfulExit", PropertyList(false)}, {"Crashed", PropertyList(true)}})},
                          {"LimitLoadToSessionType", PropertyList(std::string("Aqua"))},
                          {"ProcessType", PropertyList(std::string("Interactive"))},
                          {"ThrottleInterval", PropertyList(std::int64_t{10})},
                          {"AssociatedBundleIdentifiers", PropertyList(PropertyList::Array{PropertyList(bundleIdentifier)})},
                      })
        .xml();
}

} // namespace ov
