/*
 * Gives the display setting enums their stored form and converts MirrorMember to and from a record
 * whose single key names the case. The writer and reader must agree on the case names and on the
 * "_0" payload key.
 */
#include "core/settings/DisplaySettingValues.h"

#include "core/settings/StoredReaders.h"

namespace ov {

OV_DEFINE_STORED_ENUM(ScreenUse)
OV_DEFINE_STORED_ENUM(MirrorMemberKind)
OV_DEFINE_STORED_ENUM(BrightnessSource)
OV_DEFINE_STORED_ENUM(AfterCapture)
OV_DEFINE_STORED_ENUM(ScreenRecordingFormat)

void to_json(nlohmann::json& json, const MirrorMember& value) {
    if (const auto* screen = std::get_if<MirrorMember::Screen>(&value.member)) {
        json = {{"screen", {{"_0", screen->uuid.uuidString()}}}};
    } else if (const auto* display = std::get_if<MirrorMember::Display>(&value.member)) {
        json = {{"display", {{"_0", display->installation}}}};
    } else {
        json = {{"automatic", nlohmann::json::object()}};
    }
}

void from_json(const nlohmann::json& json, MirrorMember& value) {
    const auto caseName = stored::onlyCaseKey(json, {"screen", "display", "automatic"});
    // Relies on onlyCaseKey having settled the name first, because operator[] on a const JSON
    // object must not be given a missing key.
    const auto& payload = json[std::string(caseName)];
    try {
        if (caseName == "automatic") {
            stored::requireRecord(payload);
            value = MirrorMember::automatic();
        } else if (caseName == "screen") {
            value = MirrorMember::screen(stored::readUuidPayload(payload));
        } else {
            value = MirrorMember::display(InstallationID(stored::readUuidPayload(payload)));
        }
    } catch (const StoredFormError& error) {
        // Adds the case name to the error, so that it tells where in the record the reading
        // failed.
        throw error.nestedIn(std::string(caseName));
    }
}

} // namespace ov
