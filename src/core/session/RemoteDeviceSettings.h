/*
 * Defines the per-device settings of a remote viewer, the enums stored with them, and a tagged
 * change that edits one setting at a time. Optional fields record that the user has not chosen;
 * the methods that take a device or a presence method turn such a gap into an effective value when
 * asked, so the gap itself stays stored. A field added to the settings is picked up by the
 * defaulted equality, but has to be added by hand to the JSON functions and to the hash at the
 * end.
 */
#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/link/LinkKind.h"
#include "core/quality/QualityLevel.h"
#include "core/session/DeviceSettings.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ov {

/// Whether a pinch zooms the viewer itself or reaches the computer as magnification.
enum class PinchTarget { thisScreen, computer };
template <>
struct EnumTokens<PinchTarget> {
    // Tokens stand in the order of the enumerators; keep both lists in step when one grows.
    static constexpr std::array<std::string_view, 2> tokens{"thisScreen", "computer"};
};
OV_DECLARE_STORED_ENUM(PinchTarget);

/// How a device can prove its owner is present.
enum class OwnerPresenceMethod { face, fingerprint, iris, passcode, accountPassword, noLock };
template <>
struct EnumTokens<OwnerPresenceMethod> {
    // The first three tokens differ from their enumerators: face is "faceID", fingerprint is
    // "touchID" and iris is "opticID". Renaming an enumerator therefore need not touch the stored
    // text.
    static constexpr std::array<std::string_view, 6> tokens{"faceID",   "touchID",         "opticID",
                                                            "passcode", "accountPassword", "noLock"};
};
OV_DECLARE_STORED_ENUM(OwnerPresenceMethod);

// Passcode, accountPassword and noLock all give false, so having no lock is treated like having a
// passcode when allowsPasscodeWith picks its default.
constexpr bool hasBiometrics(OwnerPresenceMethod method) noexcept {
    return method == OwnerPresenceMethod::face || method == OwnerPresenceMethod::fingerprint ||
           method == OwnerPresenceMethod::iris;
}

enum class RemotePathKind { sameNetwork, internetIPv6, mappedPort, internetIPv4, relay };
template <>
struct EnumTokens<RemotePathKind> {
    static constexpr std::array<std::string_view, 5> tokens{"sameNetwork", "internetIPv6", "mappedPort", "internetIPv4", "relay"};
};
OV_DECLARE_STORED_ENUM(RemotePathKind);

/// Why a remote-device link was closed.
enum class RemoteLinkCloseReason {
    ended,
    removed,
    accessOff,
    stoppedAtComputer,
    replaced,
    version,
    pairingOver,
    protocolViolation,
    noScreen,
    pictureFailed,
};
template <>
struct EnumTokens<RemoteLinkCloseReason> {
    static constexpr std::array<std::string_view, 10> tokens{"ended",    "removed", "accessOff",   "stoppedAtComputer",
                                                             "replaced", "version", "pairingOver", "protocolViolation",
                                                             "noScreen", "pictureFailed"};
};
OV_DECLARE_STORED_ENUM(RemoteLinkCloseReason);

/// The stored settings of a remote viewing device; read tolerantly, key by key.
struct RemoteDeviceSettings {
    std::optional<std::string> name;
    bool requiresOwnerCheck = true;
    // Empty until a choice is stored; read it through allowsPasscodeWith to get the effective
    // answer.
    std::optional<bool> allowsPasscode;
    // Empty until a mode is stored; pointerModeOn supplies the default for the device at hand.
    std::optional<TouchMode> pointerMode;
    PinchTarget pinchTarget = PinchTarget::thisScreen;
    bool followsPointerToOtherScreens = true;
    bool keepsScreenOn = true;
    bool showsConnectedMessage = true;
    QualityLevel defaultQuality = QualityLevel::medium;
    bool hasMovedZoomedView = false;
    bool showsKeyboard = true;

    // Every default comes from the member initialisers above, which from_json also starts from, so
    // changing one of them also changes what older records without that key read as.
    static RemoteDeviceSettings standard() { return {}; }

    /// The stored mode, or direct on an iPad and trackpad elsewhere.
    TouchMode pointerModeOn(DeviceKind device) const noexcept {
        // A stored mode wins on every device, even trackpad on an iPad.
        if (pointerMode) {
            return *pointerMode;
        }
        return device == DeviceKind::iPad ? TouchMode::direct : TouchMode::trackpad;
    }
    /// The stored choice, or allowed exactly when the device has no biometrics.
    bool allowsPasscodeWith(OwnerPresenceMethod method) const noexcept {
        // With nothing stored, face gives false while passcode and noLock give true. A stored
        // false stays false even for a device whose method is passcode.
        return allowsPasscode ? *allowsPasscode : !hasBiometrics(method);
    }

    // Compares what is stored, not what takes effect: an empty pointerMode differs from a stored
    // direct, although pointerModeOn returns direct for both on an iPad.
    friend bool operator==(const RemoteDeviceSettings&, const RemoteDeviceSettings&) = default;
};

void to_json(nlohmann::json& json, const RemoteDeviceSettings& settings);
/// Fails only when the value is not a keyed record.
void from_json(const nlohmann::json& json, RemoteDeviceSettings& settings);

/// One user change of a remote-device setting.
struct RemoteSettingChange {
    struct PointerMode {
        TouchMode mode;
        friend bool operator==(const PointerMode&, const PointerMode&) = default;
    };
    struct Pinch {
        PinchTarget target;
        friend bool operator==(const Pinch&, const Pinch&) = default;
    };
    // This and the next two structs hold the same single bool; their distinct types are what lets
    // apply tell which setting is meant.
    struct FollowsPointerToOtherScreens {
        bool on;
        friend bool operator==(const FollowsPointerToOtherScreens&, const FollowsPointerToOtherScreens&) = default;
    };
    struct KeepsScreenOn {
        bool on;
        friend bool operator==(const KeepsScreenOn&, const KeepsScreenOn&) = default;
    };
    struct ShowsConnectedMessage {
        bool on;
        friend bool operator==(const ShowsConnectedMessage&, const ShowsConnectedMessage&) = default;
    };
    struct DefaultQuality {
        QualityLevel level;
        friend bool operator==(const DefaultQuality&, const DefaultQuality&) = default;
    };
    // The name, the owner check, the passcode choice, the zoomed-view flag and the keyboard flag
    // have no alternative here, so a change cannot reach them.
    std::variant<PointerMode, Pinch, FollowsPointerToOtherScreens, KeepsScreenOn, ShowsConnectedMessage, DefaultQuality> value;

    // Overwrites exactly one field and leaves the rest alone, so applying the same change twice
    // gives the same settings as applying it once.
    void apply(RemoteDeviceSettings& settings) const;

    friend bool operator==(const RemoteSettingChange&, const RemoteSettingChange&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::RemoteDeviceSettings> {
    std::size_t operator()(const ov::RemoteDeviceSettings& s) const noexcept {
        // An absent name contributes 0. Fields that take part in equality but not here would still
        // hash correctly, only with more collisions; the reverse would break hashed containers.
        std::size_t seed = ov::hashValues(s.name ? std::hash<std::string>{}(*s.name) : 0, s.requiresOwnerCheck,
                                          s.allowsPasscode, s.pointerMode, s.pinchTarget, s.followsPointerToOtherScreens);
        ov::hashCombine(seed, ov::hashValues(s.keepsScreenOn, s.showsConnectedMessage, s.defaultQuality,
                                             s.hasMovedZoomedView, s.showsKeyboard));
        return seed;
    }
};
