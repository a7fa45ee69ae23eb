#pragma once

#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "core/quality/QualityLevel.h"
#include "core/settings/SettingAddress.h"
#include "core/settings/SettingKey.h"
#include "core/settings/SettingVocabulary.h"

#include <optional>
#include <span>

namespace ov {

/// The untyped description of a setting, so settings of different value types list together.
struct SettingDescriptor {
    SettingKey key;
    SettingScope scope = SettingScope::global;
    SettingOwner owner = SettingOwner::computer;
    SettingChangeTiming changeTiming = SettingChangeTiming::live;
    SettingsSection section = SettingsSection::general;

    /// The per-display address of a per-display setting; none for other scopes.
    std::optional<SettingAddress> address(InstallationID display) const;
    /// Frame-rate cap, bit-rate limit and low-latency mode only shape compressed streams.
    std::optional<SettingRestriction> levelRestriction() const;
    SettingAvailability availability(QualityLevel level) const;
    SettingAvailability availability(std::span<const QualityLevel> runningLevels) const;

    friend bool operator==(const SettingDescriptor&, const SettingDescriptor&) = default;
};

} // namespace ov

template <> struct std::hash<ov::SettingDescriptor> {
    std::size_t operator()(const ov::SettingDescriptor& d) const noexcept {
        return ov::hashValues(d.key, d.scope, d.owner, d.changeTiming, d.section);
    }
};
