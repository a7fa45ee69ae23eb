// Stored forms of the window return and full-screen window records.
#include "core/settings/StoredReaders.h"
#include "core/workspace/FullScreenWindowRecords.h"
#include "core/workspace/WindowReturnRecords.h"

namespace ov {
namespace {

// Both records name their window alike: the display it is on, its number, and the process (with
// its start time and bundle) that owns it.
template <class Record> nlohmann::json windowKeys(const Record& value) {
    return {
        {"display", value.display},
        {"window", value.window},
        {"process", value.process},
        {"processStart", value.processStart},
        {"bundleIdentifier", value.bundleIdentifier},
    };
}

template <class Record> void readWindowKeys(const nlohmann::json& json, Record& value) {
    value.display = stored::readKey<InstallationID>(json, "display");
    value.window = stored::readNarrowKey<std::uint32_t>(json, "window");
    value.process = stored::readNarrowKey<std::int32_t>(json, "process");
    value.processStart = stored::readKey<std::int64_t>(json, "processStart");
    value.bundleIdentifier = stored::readKey<std::string>(json, "bundleIdentifier");
}

} // namespace

void to_json(nlohmann::json& json, const WindowReturnRecord& value) {
    json = windowKeys(value);
    json["frame"] = value.frame;
    json["displayFrame"] = value.displayFrame;
    json["rememberedAt"] = value.rememberedAt;
    stored::writeOptional(json, "evacuatedFrame", value.evacuatedFrame);
}

void from_json(const nlohmann::json& json, WindowReturnRecord& value) {
    readWindowKeys(json, value);
    value.frame = stored::readKey<DesktopRect>(json, "frame");
    value.displayFrame = stored::readKey<DesktopRect>(json, "displayFrame");
    value.evacuatedFrame = stored::readOptionalKey<DesktopRect>(json, "evacuatedFrame");
    value.rememberedAt = stored::readKey<WallClockDate>(json, "rememberedAt");
}

namespace {

// Both record lists are versioned the same way: only the version this build knows is read, and a
// list of another version keeps that version with no records, so a newer build's list is never
// misread.
template <class List> void writeVersionedList(nlohmann::json& json, const List& value) {
    json = {{"schemaVersion", value.schemaVersion}, {"records", value.records}};
}

template <class List> void readVersionedList(const nlohmann::json& json, List& value) {
    value.schemaVersion = stored::readKey<std::int64_t>(json, "schemaVersion");
    value.records.clear();
    if (value.schemaVersion != List::currentVersion) {
        return;
    }
    value.records =
        stored::readListKey<typename decltype(value.records)::value_type>(json, "records");
}

} // namespace

void to_json(nlohmann::json& json, const WindowReturnRecords& value) {
    writeVersionedList(json, value);
}

void from_json(const nlohmann::json& json, WindowReturnRecords& value) {
    readVersionedList(json, value);
}

void to_json(nlohmann::json& json, const FullScreenWindowRecord& value) {
    json = windowKeys(value);
    json["order"] = value.order;
    stored::writeOptional(json, "evacuatedFrame", value.evacuatedFrame);
}

void from_json(const nlohmann::json& json, FullScreenWindowRecord& value) {
    readWindowKeys(json, value);
    value.order = stored::readKey<std::int64_t>(json, "order");
    value.evacuatedFrame = stored::readOptionalKey<DesktopRect>(json, "evacuatedFrame");
}

void to_json(nlohmann::json& json, const FullScreenWindowRecords& value) {
    writeVersionedList(json, value);
}

void from_json(const nlohmann::json& json, FullScreenWindowRecords& value) {
    readVersionedList(json, value);
}

} // namespace ov
