/*
 * Converts remote-device settings to a flat JSON record with dotted keys and back, and applies
 * single user changes to them. Writing omits optional fields that are empty. Reading starts from
 * the standard values and replaces a field only when its key is present and readable, so a record
 * with few keys still gives complete settings. Both directions spell the keys out separately, and
 * a key changed on one side only would silently read back as the standard value.
 */
#include "core/session/RemoteDeviceSettings.h"

#include "core/common/StoredForm.h"

namespace ov {

// These four match the OV_DECLARE_STORED_ENUM lines in the header one for one.
OV_DEFINE_STORED_ENUM(PinchTarget)
OV_DEFINE_STORED_ENUM(OwnerPresenceMethod)
OV_DEFINE_STORED_ENUM(RemotePathKind)
OV_DEFINE_STORED_ENUM(RemoteLinkCloseReason)

void to_json(nlohmann::json& json, const RemoteDeviceSettings& s) {
    json = nlohmann::json::object();
    // An empty optional writes no key at all, which reads back as empty; "not chosen" thus
    // survives a round trip instead of turning into a fixed choice.
    if (s.name) {
        json["device.name"] = *s.name;
    }
    json["connect.requiresOwnerCheck"] = s.requiresOwnerCheck;
    if (s.allowsPasscode) {
        json["connect.allowsPasscode"] = *s.allowsPasscode;
    }
    if (s.pointerMode) {
        json["pointer.mode"] = *s.pointerMode;
    }
    json["pointer.pinchTarget"] = s.pinchTarget;
    json["pointer.followsToOtherScreens"] = s.followsPointerToOtherScreens;
    json["screen.keepsOn"] = s.keepsScreenOn;
    json["screen.showsConnectedMessage"] = s.showsConnectedMessage;
    json["quality.default"] = s.defaultQuality;
    json["pointer.hasMovedZoomedView"] = s.hasMovedZoomedView;
    json["keyboard.onScreen"] = s.showsKeyboard;
}

namespace {

/// A missing or unreadable key leaves the field at its standard value.
template <class T>
void readTolerantly(const nlohmann::json& record, const char* key, T& field) {
    const auto found = record.find(key);
    if (found == record.end()) {
        return;
    }
    // The assignment runs only after the read has returned, so a throwing read leaves the field as
    // it was.
    try {
        field = stored::read<T>(*found);
    } catch (const std::exception&) {
    }
}

// Overload resolution prefers this more specialised template for optional fields, so T is the
// inner type. A null counts as missing here, whereas the overload above passes null on to
// stored::read.
template <class T>
void readTolerantly(const nlohmann::json& record, const char* key, std::optional<T>& field) {
    T value{};
    const auto found = record.find(key);
    if (found == record.end() || found->is_null()) {
        return;
    }
    try {
        value = stored::read<T>(*found);
        field = value;
    } catch (const std::exception&) {
    }
}

} // namespace

void from_json(const nlohmann::json& json, RemoteDeviceSettings& settings) {
    if (!json.is_object()) {
        throw StoredFormError(StoredFormError::Kind::typeMismatch, "expected a keyed record, found " + stored::kindName(json));
    }
    // Filling a fresh object means a missing key resets the caller's field to its standard value
    // rather than keeping the old one.
    RemoteDeviceSettings s;
    readTolerantly(json, "device.name", s.name);
    readTolerantly(json, "connect.requiresOwnerCheck", s.requiresOwnerCheck);
    readTolerantly(json, "connect.allowsPasscode", s.allowsPasscode);
    readTolerantly(json, "pointer.mode", s.pointerMode);
    readTolerantly(json, "pointer.pinchTarget", s.pinchTarget);
    readTolerantly(json, "pointer.followsToOtherScreens", s.followsPointerToOtherScreens);
    readTolerantly(json, "screen.keepsOn", s.keepsScreenOn);
    readTolerantly(json, "screen.showsConnectedMessage", s.showsConnectedMessage);
    readTolerantly(json, "quality.default", s.defaultQuality);
    readTolerantly(json, "pointer.hasMovedZoomedView", s.hasMovedZoomedView);
    readTolerantly(json, "keyboard.onScreen", s.showsKeyboard);
    settings = std::move(s);
}

void RemoteSettingChange::apply(RemoteDeviceSettings& settings) const {
    std::visit(
        [&](const auto& change) {
            using T = std::decay_t<decltype(change)>;
            if constexpr (std::is_same_v<T, PointerMode>) {
                settings.pointerMode = change.mode;
            } else if constexpr (std::is_same_v<T, Pinch>) {
                settings.pinchTarget = change.target;
            } else if constexpr (std::is_same_v<T, FollowsPointerToOtherScreens>) {
                settings.followsPointerToOtherScreens = change.on;
            } else if constexpr (std::is_same_v<T, KeepsScreenOn>) {
                settings.keepsScreenOn = change.on;
            } else if constexpr (std::is_same_v<T, ShowsConnectedMessage>) {
                settings.showsConnectedMessage = change.on;
            } else {
                // The last branch takes whatever alternative is not named above, which is
                // DefaultQuality. A new alternative without a `level` member fails to compile here
                // until it gets its own branch.
                settings.defaultQuality = change.level;
            }
        },
        value);
}

} // namespace ov
