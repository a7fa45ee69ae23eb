#pragma once

#include <optional>
#include <string>
#include <unordered_map>

namespace ov {

/// What the analytics package is configured with.
struct AnalyticsPackageOptions {
    std::string appID;
    std::string senderID;
    std::string apiKey;
    std::string projectID;
    std::optional<std::string> bundleID;
    friend bool operator==(const AnalyticsPackageOptions&, const AnalyticsPackageOptions&) = default;
};

enum class AnalyticsConsentStatus { granted, denied };

/// The package's consent, set in one call.
struct AnalyticsConsent {
    AnalyticsConsentStatus analyticsStorage = AnalyticsConsentStatus::denied;
    AnalyticsConsentStatus adStorage = AnalyticsConsentStatus::denied;
    AnalyticsConsentStatus adUserData = AnalyticsConsentStatus::denied;
    AnalyticsConsentStatus adPersonalisation = AnalyticsConsentStatus::denied;
    friend bool operator==(const AnalyticsConsent&, const AnalyticsConsent&) = default;
};

/// The analytics package the recorder feeds: configured once per process, then given events and
/// user properties. Nothing is reported back. Only the recorder calls it, and after configuration
/// only from the recorder's strand.
class AnalyticsPackage {
public:
    virtual ~AnalyticsPackage() = default;

    virtual void configure(const AnalyticsPackageOptions& options) = 0;
    virtual void setConsent(const AnalyticsConsent& consent) = 0;
    virtual void logEvent(const std::string& name, const std::unordered_map<std::string, std::string>& parameters) = 0;
    /// An absent value clears the property.
    virtual void setUserProperty(const std::optional<std::string>& value, const std::string& name) = 0;
};

} // namespace ov
