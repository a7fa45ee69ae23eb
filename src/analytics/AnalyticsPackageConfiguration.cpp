/*
 * Turns a small JSON document into the analytics package's settings and lists what keeps the
 * package from being started with them. A document found in a folder is read whole and parsed, its
 * text entries are trimmed, and a configuration results only if at least one of the four main
 * entries has content. Loading is lenient: a missing, oversized or malformed document gives no
 * value rather than an exception, and a badly formed entry is kept as it is. Judging the entries
 * is left to the later blocker check, which also weighs facts about the host.
 */
#include "analytics/AnalyticsPackageConfiguration.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

namespace ov {

namespace {

constexpr std::string_view kBlanks = " \t\n\r\v\f";
// A configuration document is a handful of short entries; anything larger is not one.
constexpr std::uintmax_t kLargestDocument = 64 * 1024;

// Absent, empty and all-blank text all come back as an empty string, so later checks need only
// test for empty. The result is a copy and does not depend on the view passed in.
std::string trimmed(std::optional<std::string_view> text) {
    if (!text) {
        return {};
    }
    const auto first = text->find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text->find_last_not_of(kBlanks);
    return std::string(text->substr(first, last - first + 1));
}

// Empty text fails, although all_of alone would accept it. This is what refuses an application ID
// with an empty part, such as "1::ios:ab".
bool allOf(std::string_view text, bool (*accepts)(char)) {
    return !text.empty() && std::all_of(text.begin(), text.end(), accepts);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isKeyCharacter(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}

/// "1:<digits>:ios:<hex digits>", empty parts kept when splitting.
bool isWellFormedAppID(std::string_view appID) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Each round adds the text up to the next colon, and the last round adds what remains, even if
    // that is empty. "1:23:ios:" therefore gives four parts, the last one empty, and is refused,
    // while "1:23:ios:ab:" gives five and fails the count.
    while (true) {
        const auto colon = appID.find(':', start);
        parts.push_back(appID.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos) {
            break;
        }
        start = colon + 1;
    }
    return parts.size() == 4 && parts[0] == "1" && allOf(parts[1], isDigit) && parts[2] == "ios" &&
           allOf(parts[3], isHexDigit);
}

/// 39 URL-safe characters beginning with "A". Only ASCII passes, so bytes count as code units.
bool isWellFormedAPIKey(std::string_view key) {
    // The length is tested first, so front() is never called on an empty key.
    return key.size() == 39 && key.front() == 'A' && allOf(key, isKeyCharacter);
}

// An entry of another type, such as a number, counts as absent. The view points into the
// document's own string, so the document must outlive it.
std::optional<std::string_view> textEntry(const nlohmann::json& document, std::string_view key) {
    const auto entry = document.find(key);
    if (entry == document.end() || !entry->is_string()) {
        return std::nullopt;
    }
    return entry->get_ref<const std::string&>();
}

} // namespace

std::string_view reasonText(AnalyticsPackageStartBlocker blocker) noexcept {
    switch (blocker) {
    case AnalyticsPackageStartBlocker::malformedAppID:
        return "the application ID is not of the form 1:<project number>:ios:<hexadecimal digits> the package's "
               "maker issues";
    case AnalyticsPackageStartBlocker::missingSenderID:
        return "the sender ID is missing";
    case AnalyticsPackageStartBlocker::malformedAPIKey:
        return "the API key is not 39 URL-safe characters starting with A";
    case AnalyticsPackageStartBlocker::missingProjectID:
        return "the project ID is missing";
    case AnalyticsPackageStartBlocker::foreignBundleIdentifier:
        return "the configuration belongs to another bundle identifier";
    case AnalyticsPackageStartBlocker::appDelegateProxyEnabled:
        return "the host does not switch the analytics package's delegate proxy off, so the package would take over "
               "the application delegate";
    case AnalyticsPackageStartBlocker::noProvisioningProfile:
        return "the host has no provisioning profile, so the private key store the analytics package needs is not "
               "available";
    case AnalyticsPackageStartBlocker::analyticsConsentMissing:
        return "the configuration does not grant analytics storage";
    }
    // Reached only by a value outside the named enumerators. With no default case above, a
    // compiler can still warn when a new blocker has no text.
    return "the configuration cannot be used";
}

std::optional<AnalyticsPackageConfiguration>
AnalyticsPackageConfiguration::make(std::optional<std::string_view> appID, std::optional<std::string_view> senderID,
                                    std::optional<std::string_view> apiKey, std::optional<std::string_view> projectID,
                                    std::optional<std::string_view> bundleID, bool analyticsStorageGranted) {
    AnalyticsPackageConfiguration configuration;
    configuration.appID = trimmed(appID);
    configuration.senderID = trimmed(senderID);
    configuration.apiKey = trimmed(apiKey);
    configuration.projectID = trimmed(projectID);
    // The bundle ID and the consent do not count here: a document with only those gives no
    // configuration. One filled entry of the four is enough, and the empty ones are reported later
    // by startBlockers.
    if (configuration.appID.empty() && configuration.senderID.empty() && configuration.apiKey.empty() &&
        configuration.projectID.empty()) {
        return std::nullopt;
    }
    // A blank bundle ID stays unset rather than empty, so startBlockers skips the comparison with
    // the host.
    if (std::string bundle = trimmed(bundleID); !bundle.empty()) {
        configuration.bundleID = std::move(bundle);
    }
    configuration.analyticsStorageGranted = analyticsStorageGranted;
    return configuration;
}

std::optional<AnalyticsPackageConfiguration> AnalyticsPackageConfiguration::fromDocument(std::string_view text) {
    // The last argument turns parse exceptions off. Malformed text then gives a discarded value,
    // which is not an object and is refused below along with arrays and bare values.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_object()) {
        return std::nullopt;
    }
    const auto consent = document.find(consentKey);
    // Only a JSON true grants consent; the string "true", the number 1 or a missing entry do not.
    // The type is tested first because get would throw on a string.
    const bool granted = consent != document.end() && consent->is_boolean() && consent->get<bool>();
    return make(textEntry(document, appIDKey), textEntry(document, senderIDKey), textEntry(document, apiKeyKey),
                textEntry(document, projectIDKey), textEntry(document, bundleIDKey), granted);
}

std::optional<AnalyticsPackageConfiguration>
AnalyticsPackageConfiguration::bundledIn(const std::filesystem::path& folder) {
    const auto path = folder / documentName;
    std::error_code error;
    // With the error code, a missing file is reported here instead of thrown. The size is checked
    // before anything is read; a file of exactly 65,536 bytes still passes.
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > kLargestDocument) {
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return fromDocument(text);
}

std::vector<AnalyticsPackageStartBlocker>
AnalyticsPackageConfiguration::startBlockers(const AnalyticsPackageHostFacts& host) const {
    // Every check runs, so the caller sees all blockers at once, in the order of the checks. An
    // empty list means that none of them objected.
    std::vector<AnalyticsPackageStartBlocker> blockers;
    if (!isWellFormedAppID(appID)) {
        blockers.push_back(AnalyticsPackageStartBlocker::malformedAppID);
    }
    if (senderID.empty()) {
        blockers.push_back(AnalyticsPackageStartBlocker::missingSenderID);
    }
    if (!isWellFormedAPIKey(apiKey)) {
        blockers.push_back(AnalyticsPackageStartBlocker::malformedAPIKey);
    }
    if (projectID.empty()) {
        blockers.push_back(AnalyticsPackageStartBlocker::missingProjectID);
    }
    // A configuration that names no bundle ID is accepted for whichever host it is found in.
    if (bundleID && host.bundleIdentifier != bundleID) {
        blockers.push_back(AnalyticsPackageStartBlocker::foreignBundleIdentifier);
    }
    if (!host.appDelegateProxyDisabled) {
        blockers.push_back(AnalyticsPackageStartBlocker::appDelegateProxyEnabled);
    }
    if (!host.hasProvisioningProfile) {
        blockers.push_back(AnalyticsPackageStartBlocker::noProvisioningProfile);
    }
    if (!analyticsStorageGranted) {
        blockers.push_back(AnalyticsPackageStartBlocker::analyticsConsentMissing);
    }
    return blockers;
}

} // namespace ov
