/*
 * Flattens the application's typed facts into named text properties, shortening each present value
 * with the same grapheme-aware cut that event parameters use, but with this type's smaller limit.
 */
#include "core/analytics/AnalyticsUserProperties.h"

#include "core/analytics/AnalyticsPackageEvent.h"

namespace ov {

std::array<AnalyticsPackageProperty, 4>
AnalyticsPackageProperty::properties(const AnalyticsUserProperties& properties) {
    const auto cut = [](std::string_view text) { return firstCharacters(text, maximumValueCharacters); };
    std::optional<std::string> role;
    // An unsettled role stays empty here yet still fills its slot, so the array keeps its fixed
    // size and order.
    if (properties.role) {
        role = cut(toToken(*properties.role));
    }
    const std::string_view family =
        properties.device == DeviceKind::computer ? toToken(properties.modelFamily) : toToken(properties.device);
    return {AnalyticsPackageProperty{"role", std::move(role)},
            AnalyticsPackageProperty{"app_version", cut(properties.appVersion.description())},
            AnalyticsPackageProperty{"system_version", cut(properties.systemVersion.description())},
            AnalyticsPackageProperty{"model_family", cut(family)}};
}

} // namespace ov
