#pragma once

#include "core/analytics/AnalyticsPackageEvent.h"
#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/link/LinkKind.h"
#include "core/logging/LogVerbosity.h"
#include "core/settings/DisplaySettingValues.h"
#include "core/settings/ListeningPort.h"
#include "core/settings/SettingDefinition.h"
#include "core/settings/SettingValueTypes.h"
#include "core/settings/SettingsMigration.h"
#include "core/workspace/ShortcutModifiers.h"
#include "core/workspace/SwitcherModifiers.h"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace ov {

struct RemoteSettingChange;

/// The analytics form of one changed setting: the "setting" and "value" texts it is reported with.
/// Values are coarse: a flag reports its flag, an enumeration its case name, a modifier set its
/// modifier names, the bit-rate limit and the listening port only whether a fixed value is set, the
/// screenshot shortcuts only whether keys are assigned. Only the settings listed in `made` are
/// reported; every other setting gives no change.
struct SettingChange {
    std::string setting;
    std::string value;

    /// The change a written value makes, or none when the setting is not reported (or the value
    /// is not of the type the reported setting has).
    template <SettingValue Value, SettingScopeKind Scope>
    static std::optional<SettingChange> made(const SettingDefinition<Value, Scope>& definition, const Value& value) {
        return madeFrom(definition.key.rawValue(), value);
    }

    static SettingChange reset(SettingsReset kind) { return {"reset", std::string(toToken(kind))}; }
    static SettingChange arrangementForgotten() { return {"arrangement", "forgotten"}; }
    static SettingChange mirrorScreen(MirrorMemberKind kind) {
        return {"display.mirrorScreen", std::string(toToken(kind))};
    }
    static SettingChange mirrorMaster(MirrorMemberKind kind) {
        return {"display.mirrorMaster", std::string(toToken(kind))};
    }
    // Built by the console and remote-access code where that code exists; no definition yields them.
    static SettingChange showsSignInScreen(bool on) { return {"console.showsSignInScreen", on ? "true" : "false"}; }
    static SettingChange remoteRequiresOwnerCheck(bool on) {
        return {"remote.connect.requiresOwnerCheck", on ? "true" : "false"};
    }
    static SettingChange remoteAllowsPasscode(bool on) {
        return {"remote.connect.allowsPasscode", on ? "true" : "false"};
    }
    /// A remote device's own setting, under the texts remote access reports it with.
    static SettingChange remoteDevice(const RemoteSettingChange& change);

    friend bool operator==(const SettingChange&, const SettingChange&) = default;

private:
    static bool isReportedFlag(std::string_view key);
    static bool isScreenshotShortcut(std::string_view key);
    static bool isModifierSet(std::string_view key);

    template <class Value> static std::optional<SettingChange> madeFrom(const std::string& key, const Value& value) {
        const auto keyed = [&key](std::string text) { return std::optional(SettingChange{key, std::move(text)}); };
        if constexpr (std::is_same_v<Value, bool>) {
            return isReportedFlag(key) ? keyed(value ? "true" : "false") : std::nullopt;
        } else if constexpr (std::is_same_v<Value, std::string>) {
            return isScreenshotShortcut(key)
                       ? std::optional(SettingChange{"screenshots.shortcut", value.empty() ? "false" : "true"})
                       : std::nullopt;
        } else if constexpr (std::is_same_v<Value, ShortcutModifiers>) {
            return isModifierSet(key) ? keyed(value.token()) : std::nullopt;
        } else if constexpr (std::is_same_v<Value, SwitcherModifiers>) {
            return key == "shortcuts.switchWindowsModifiers" ? keyed(value.token()) : std::nullopt;
        } else if constexpr (std::is_same_v<Value, BitRateLimit>) {
            return key == "advanced.bitRateLimit" ? keyed(value.isAutomatic() ? "automatic" : "fixed") : std::nullopt;
        } else if constexpr (std::is_same_v<Value, ListeningPortChoice>) {
            return key == "advanced.listeningPort" ? keyed(value.isAutomatic() ? "automatic" : "fixed") : std::nullopt;
        } else if constexpr (std::is_same_v<Value, FrameRateCap>) {
            return key == "advanced.frameRateCap" ? keyed(std::to_string(rawValue(value))) : std::nullopt;
        } else if constexpr (std::is_same_v<Value, ScreenUse>) {
            return enumerated(key, "display.screenUse", value);
        } else if constexpr (std::is_same_v<Value, EncoderPreference>) {
            return enumerated(key, "advanced.encoder", value);
        } else if constexpr (std::is_same_v<Value, ColourMode>) {
            return enumerated(key, "advanced.colour", value);
        } else if constexpr (std::is_same_v<Value, PreferredLinkClass>) {
            return enumerated(key, "advanced.preferredLink", value);
        } else if constexpr (std::is_same_v<Value, StageLayout>) {
            return enumerated(key, "advanced.stageLayout", value);
        } else if constexpr (std::is_same_v<Value, LogVerbosity>) {
            return enumerated(key, "advanced.logVerbosity", value);
        } else if constexpr (std::is_same_v<Value, AfterCapture>) {
            return enumerated(key, "screenshots.afterCapture", value);
        } else {
            return std::nullopt;
        }
    }

    template <class Enum>
    static std::optional<SettingChange> enumerated(const std::string& key, std::string_view reportedKey, Enum value) {
        if (key != reportedKey) {
            return std::nullopt;
        }
        return SettingChange{key, std::string(toToken(value))};
    }
};

/// "setting", then "value".
inline AnalyticsPackageParameters parametersOf(const SettingChange& change) {
    return {{"setting", change.setting}, {"value", change.value}};
}

} // namespace ov

template <> struct std::hash<ov::SettingChange> {
    std::size_t operator()(const ov::SettingChange& change) const noexcept {
        return ov::hashValues(change.setting, change.value);
    }
};
