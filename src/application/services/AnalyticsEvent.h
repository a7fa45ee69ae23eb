#pragma once

#include "application/services/SettingChange.h"
#include "core/common/EnumTokens.h"
#include "core/link/LinkKind.h"
#include "core/peer/AppVersion.h"
#include "core/peer/MacModelFamily.h"
#include "core/peer/Role.h"
#include "core/peer/SystemVersion.h"
#include "core/settings/SettingVocabulary.h"

#include <array>
#include <optional>
#include <string_view>
#include <variant>

// The part of the product-analytics vocabulary that the stage model and the application services
// report: screen appearances, setting changes, diagnostics exports and the Display account's
// log-out. The rest of the catalogue joins these cases as the services that raise it are built.
namespace ov {

/// Where the log-out of the Display account was asked for.
enum class DisplayAccountLogOutOrigin { menu, quitConfirmation, settings };

template <>
struct EnumTokens<DisplayAccountLogOutOrigin> {
    static constexpr std::array<std::string_view, 3> tokens{"menu", "quitConfirmation", "settings"};
};

/// The screen a screen view names. Only the settings screen carries a value (its tab).
struct AnalyticsScreen {
    enum class Kind {
        onboarding,
        statusMenu,
        stage,
        settings,
        acknowledgements,
        displayAccountSetup,
        screenshots,
        transfers,
        joinRequest,
        touchFilesSettings,
        remote,
        displayAppClose,
    };
    Kind kind = Kind::stage;
    std::optional<SettingsTab> tab;  ///< for `settings` only

    static constexpr AnalyticsScreen stage() noexcept { return {Kind::stage, std::nullopt}; }
    static constexpr AnalyticsScreen settings(SettingsTab tab) noexcept { return {Kind::settings, tab}; }

    friend constexpr bool operator==(const AnalyticsScreen&, const AnalyticsScreen&) = default;
};

/// One thing the application reports to product analytics.
struct AnalyticsEvent {
    struct ScreenAppeared {
        AnalyticsScreen screen;
        friend bool operator==(const ScreenAppeared&, const ScreenAppeared&) = default;
    };
    struct SettingChanged {
        SettingChange change;
        friend bool operator==(const SettingChanged&, const SettingChanged&) = default;
    };
    struct DiagnosticsExported {
        Role role;
        friend bool operator==(const DiagnosticsExported&, const DiagnosticsExported&) = default;
    };
    struct DisplayAccountLoggedOut {
        DisplayAccountLogOutOrigin origin;
        friend bool operator==(const DisplayAccountLoggedOut&, const DisplayAccountLoggedOut&) = default;
    };
    std::variant<ScreenAppeared, SettingChanged, DiagnosticsExported, DisplayAccountLoggedOut> value;

    static AnalyticsEvent screenAppeared(AnalyticsScreen screen) { return {ScreenAppeared{screen}}; }
    static AnalyticsEvent settingChanged(SettingChange change) { return {SettingChanged{std::move(change)}}; }
    static AnalyticsEvent diagnosticsExported(Role role) { return {DiagnosticsExported{role}}; }

    friend bool operator==(const AnalyticsEvent&, const AnalyticsEvent&) = default;
};

/// The facts the application reports about itself with every event.
struct AnalyticsUserProperties {
    std::optional<Role> role;
    AppVersion appVersion;
    SystemVersion systemVersion;
    MacModelFamily modelFamily = MacModelFamily::other;
    DeviceKind device = DeviceKind::mac;

    friend bool operator==(const AnalyticsUserProperties&, const AnalyticsUserProperties&) = default;
};

} // namespace ov
