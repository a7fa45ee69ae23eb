/*
 * Gives settings their stored form and answers two questions about a descriptor: which address its
 * value has, and whether it applies at a given quality. Both availability overloads rest on
 * levelRestriction(), which recognises settings by their raw key, so the strings there must match
 * the keys in SettingsCatalog.cpp.
 */
#include "core/settings/SettingVocabulary.h"

#include "core/common/StoredForm.h"
#include "core/settings/SettingDescriptor.h"
#include "core/settings/SettingKey.h"

#include <algorithm>

namespace ov {

OV_DEFINE_STORED_ENUM(SettingScope)
OV_DEFINE_STORED_ENUM(SettingOwner)
OV_DEFINE_STORED_ENUM(SettingChangeTiming)
OV_DEFINE_STORED_ENUM(SettingsSection)
OV_DEFINE_STORED_ENUM(SettingsTab)
OV_DEFINE_STORED_ENUM(SettingRestriction)

std::vector<SettingsTab> settingsTabs(Role role) {
    if (role == Role::display) {
        return {SettingsTab::general, SettingsTab::permissions, SettingsTab::advanced,
                SettingsTab::about};
    }
    const auto all = allCases<SettingsTab>();
    return {all.begin(), all.end()};
}

void to_json(nlohmann::json& json, const SettingKey& value) {
    json = value.rawValue();
}

void from_json(const nlohmann::json& json, SettingKey& value) {
    value = SettingKey(stored::readString(json));
}

std::optional<SettingAddress> SettingDescriptor::address(InstallationID display) const {
    if (scope != SettingScope::perDisplay) {
        // A global setting has no display to address, and a perDisplayAndLink one such as
        // connection.quality would also need a link, so both give nullopt.
        return std::nullopt;
    }
    return SettingAddress{key, display, std::nullopt};
}

std::optional<SettingRestriction> SettingDescriptor::levelRestriction() const {
    // Matched by text: renaming one of these keys in the catalog alone would silently lift its
    // restriction, with no compile error.
    static constexpr std::array<std::string_view, 3> compressedOnly{
        "advanced.frameRateCap", "advanced.bitRateLimit", "advanced.lowLatencyMode"};
    if (std::find(compressedOnly.begin(), compressedOnly.end(), key.rawValue()) !=
        compressedOnly.end()) {
        return SettingRestriction::compressedLevelsOnly;
    }
    return std::nullopt;
}

SettingAvailability SettingDescriptor::availability(QualityLevel level) const {
    if (const auto restriction = levelRestriction();
        restriction && level == QualityLevel::highest) {
        return SettingAvailability::unavailable(*restriction);
    }
    return SettingAvailability::available();
}

SettingAvailability
SettingDescriptor::availability(std::span<const QualityLevel> runningLevels) const {
    const auto restriction = levelRestriction();
    // With no stream running the setting counts as available. The empty case needs this early
    // return, because all_of on an empty range is true and would mark it unavailable.
    if (!restriction || runningLevels.empty()) {
        return SettingAvailability::available();
    }
    // Applies as long as one running stream is compressed.
    const bool allUncompressed =
        std::all_of(runningLevels.begin(), runningLevels.end(),
                    [](QualityLevel level) { return level == QualityLevel::highest; });
    return allUncompressed ? SettingAvailability::unavailable(*restriction)
                           : SettingAvailability::available();
}

} // namespace ov
