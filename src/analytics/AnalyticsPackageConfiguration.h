#pragma once

#include "core/common/EnumTokens.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The facts of the host program that decide whether the package may start.
struct AnalyticsPackageHostFacts {
    std::optional<std::string> bundleIdentifier;
    /// The host switches the package's application-delegate proxy off.
    bool appDelegateProxyDisabled = false;
    /// The host can give the package the private key store it needs.
    bool hasProvisioningProfile = false;

    /// This program on Linux: the local package has no delegate proxy to switch off and keeps its
    /// files in the user's own state folder, so neither check can fail here.
    static AnalyticsPackageHostFacts ofThisProgram(std::optional<std::string> bundleIdentifier) {
        return {std::move(bundleIdentifier), true, true};
    }

    friend bool operator==(const AnalyticsPackageHostFacts&, const AnalyticsPackageHostFacts&) = default;
};

/// Why the package cannot start, in the order tested and reported.
enum class AnalyticsPackageStartBlocker {
    malformedAppID,
    missingSenderID,
    malformedAPIKey,
    missingProjectID,
    foreignBundleIdentifier,
    appDelegateProxyEnabled,
    noProvisioningProfile,
    analyticsConsentMissing,
};
template <> struct EnumTokens<AnalyticsPackageStartBlocker> {
    static constexpr std::array<std::string_view, 8> tokens{
        "malformedAppID",          "missingSenderID",         "malformedAPIKey",       "missingProjectID",
        "foreignBundleIdentifier", "appDelegateProxyEnabled", "noProvisioningProfile", "analyticsConsentMissing"};
};

/// The reason text of a blocker in the cannot-start warning.
std::string_view reasonText(AnalyticsPackageStartBlocker blocker) noexcept;

/// The analytics package's configuration. The four required texts are trimmed and may be empty
/// (the start blockers say so); a configuration whose four texts are all empty never exists.
/// The API key is a credential of the package and is never written to the log.
struct AnalyticsPackageConfiguration {
    std::string appID;
    std::string senderID;
    std::string apiKey;
    std::string projectID;
    std::optional<std::string> bundleID;
    /// Whether whoever configured this build granted analytics storage. Consent is never assumed:
    /// a configuration that does not say so records nothing.
    bool analyticsStorageGranted = false;

    /// Trims the texts; none when the four required ones are all absent or blank.
    static std::optional<AnalyticsPackageConfiguration>
    make(std::optional<std::string_view> appID, std::optional<std::string_view> senderID,
         std::optional<std::string_view> apiKey, std::optional<std::string_view> projectID,
         std::optional<std::string_view> bundleID, bool analyticsStorageGranted = false);

    /// Reads the configuration document (a JSON object, see `documentName`); none when it is not
    /// an object. An entry that is missing or not of its type counts as absent.
    static std::optional<AnalyticsPackageConfiguration> fromDocument(std::string_view text);
    /// Reads `documentName` in a folder; none when it is missing, unreadable or too large.
    static std::optional<AnalyticsPackageConfiguration> bundledIn(const std::filesystem::path& folder);

    /// The file name of the configuration document and its keys.
    static constexpr std::string_view documentName = "analytics-package.json";
    static constexpr std::string_view appIDKey = "APP_ID";
    static constexpr std::string_view senderIDKey = "SENDER_ID";
    static constexpr std::string_view apiKeyKey = "API_KEY";
    static constexpr std::string_view projectIDKey = "PROJECT_ID";
    static constexpr std::string_view bundleIDKey = "BUNDLE_ID";
    static constexpr std::string_view consentKey = "ANALYTICS_STORAGE_GRANTED";

    /// The blockers that apply, in order; empty when the package may start.
    std::vector<AnalyticsPackageStartBlocker> startBlockers(const AnalyticsPackageHostFacts& host) const;

    friend bool operator==(const AnalyticsPackageConfiguration&, const AnalyticsPackageConfiguration&) = default;
};

} // namespace ov
