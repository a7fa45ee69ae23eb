/*
 * Converts device settings to and from one flat JSON object. Writing emits a value for each key,
 * while reading starts from the standard settings and overlays whatever keys can be read, one at a
 * time. The two directions spell the field keys separately and must be changed together; the
 * consent keys come from one shared table.
 */
#include "core/session/DeviceSettings.h"

#include "core/common/StoredForm.h"

namespace ov {

OV_DEFINE_STORED_ENUM(TouchMode)
OV_DEFINE_STORED_ENUM(PencilAction)
OV_DEFINE_STORED_ENUM(CameraLens)
OV_DEFINE_STORED_ENUM(ConsentFeature)

void to_json(nlohmann::json& json, const DeviceSettings& s) {
    json = nlohmann::json::object();
    // The dot is part of the key's name and creates no nested object.
    json["touch.mode"] = s.touchMode;
    json["touch.controlsMac"] = s.touchControlsMac;
    json["touch.holdRightClicks"] = s.holdRightClicks;
    json["pencil.controlsMac"] = s.pencilControlsMac;
    json["pencil.showsHover"] = s.showsPencilHover;
    json["pencil.doubleTap"] = s.doubleTap;
    json["pencil.squeeze"] = s.squeeze;
    json["screen.keepsOn"] = s.keepsScreenOn;
    json["screen.showsConnectedMessage"] = s.showsConnectedMessage;
    json["camera.lens"] = s.cameraLens;
    json["keyboard.onScreen"] = s.showsKeyboard;
    json["controls.hasOpened"] = s.hasOpenedControls;
    json["controls.hasSwitchedComputers"] = s.hasSwitchedComputers;
    // Writes refused features as false instead of leaving them out, because a missing consent key
    // reads back as granted.
    for (const auto& [feature, key] : DeviceSettings::consentKeys) {
        json[std::string(key)] = s.allows(feature);
    }
}

namespace {

/// Reads one key into `field`; a missing or unreadable value leaves the standard value in place.
template <class T>
void readTolerantly(const nlohmann::json& record, std::string_view key, T& field) {
    const auto found = record.find(std::string(key));
    if (found == record.end()) {
        return;
    }
    try {
        // The assignment happens only once the read has succeeded, so an exception leaves the
        // field as it was.
        field = stored::read<T>(*found);
    } catch (const std::exception&) {
        // A damaged key keeps its standard value; the rest of the record still counts.
    }
}

} // namespace

void from_json(const nlohmann::json& json, DeviceSettings& settings) {
    if (!json.is_object()) {
        throw StoredFormError(StoredFormError::Kind::typeMismatch, "expected a keyed record, found " + stored::kindName(json));
    }
    // Filled apart from the caller's object, which stays untouched if the record is rejected or an
    // exception escapes.
    DeviceSettings s;
    readTolerantly(json, "touch.mode", s.touchMode);
    readTolerantly(json, "touch.controlsMac", s.touchControlsMac);
    readTolerantly(json, "touch.holdRightClicks", s.holdRightClicks);
    readTolerantly(json, "pencil.controlsMac", s.pencilControlsMac);
    readTolerantly(json, "pencil.showsHover", s.showsPencilHover);
    readTolerantly(json, "pencil.doubleTap", s.doubleTap);
    readTolerantly(json, "pencil.squeeze", s.squeeze);
    readTolerantly(json, "screen.keepsOn", s.keepsScreenOn);
    readTolerantly(json, "screen.showsConnectedMessage", s.showsConnectedMessage);
    readTolerantly(json, "camera.lens", s.cameraLens);
    readTolerantly(json, "keyboard.onScreen", s.showsKeyboard);
    readTolerantly(json, "controls.hasOpened", s.hasOpenedControls);
    readTolerantly(json, "controls.hasSwitchedComputers", s.hasSwitchedComputers);
    // The standard settings already grant all three features, and the loop below only inserts;
    // without clearing, a stored false would have no effect.
    s.consent.clear();
    for (const auto& [feature, key] : DeviceSettings::consentKeys) {
        // Starts as true for each feature, so a missing or damaged flag counts as consent and only
        // a readable false withholds it.
        bool granted = true;
        readTolerantly(json, key, granted);
        if (granted) {
            s.consent.insert(feature);
        }
    }
    settings = std::move(s);
}

} // namespace ov
