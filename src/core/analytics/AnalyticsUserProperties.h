#pragma once

#include "core/link/LinkKind.h"
#include "core/peer/AppVersion.h"
#include "core/peer/ComputerModelFamily.h"
#include "core/peer/Role.h"
#include "core/peer/SystemVersion.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace ov {

/// The facts the application reports about itself with every event.
struct AnalyticsUserProperties {
    std::optional<Role> role; ///< absent until the role is settled
    AppVersion appVersion;
    SystemVersion systemVersion;
    ComputerModelFamily modelFamily = ComputerModelFamily::other;
    DeviceKind device = DeviceKind::computer;

    friend bool operator==(const AnalyticsUserProperties&, const AnalyticsUserProperties&) = default;
};

/// One user property as the analytics package takes it; an absent value clears the property.
struct AnalyticsPackageProperty {
    static constexpr std::size_t maximumValueCharacters = 36;

    std::string name;
    std::optional<std::string> value;

    /// Always four, in the order "role", "app_version", "system_version", "model_family"; each
    /// value cut to its first 36 user-perceived characters. A device other than a computer names
    /// its kind as the model family, whatever the family holds.
    static std::array<AnalyticsPackageProperty, 4> properties(const AnalyticsUserProperties& properties);

    friend bool operator==(const AnalyticsPackageProperty&, const AnalyticsPackageProperty&) = default;
};

} // namespace ov
