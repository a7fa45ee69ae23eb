#include "core/account/DisplayAccountRecord.h"

#include "core/account/PropertyList.h"
#include "core/common/StoredForm.h"

namespace ov {
namespace {

// Each reader answers none for a missing key or a value of the wrong kind.
template <class T>
std::optional<T> get(const PropertyList& dictionary, std::string_view key) {
    const auto* value = dictionary.find(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const auto* typed = value->as<T>()) {
        return *typed;
    }
    return std::nullopt;
}

// Optional keys: absent is fine (`out` left empty); a wrong kind answers false.
template <class T>
bool readOptional(const PropertyList& dictionary, std::string_view key, std::optional<T>& out) {
    out.reset();
    const auto* value = dictionary.find(key);
    if (value == nullptr) {
        return true;
    }
    if (const auto* typed = value->as<T>()) {
        out = *typed;
        return true;
    }
    return false;
}

// A Boolean, or the text "absent"; any other text is "not a Bluetooth setting".
bool readBluetooth(const PropertyList& dictionary, std::string_view key, std::optional<BluetoothKeyValue>& out) {
    out.reset();
    const auto* value = dictionary.find(key);
    if (value == nullptr) {
        return true;
    }
    if (const auto* flag = value->as<bool>()) {
        out = BluetoothKeyValue::value(*flag);
        return true;
    }
    if (const auto* text = value->as<std::string>(); text != nullptr && *text == "absent") {
        out = BluetoothKeyValue::absent();
        return true;
    }
    return false;
}

PropertyList bluetoothValue(const BluetoothKeyValue& value) {
    return value.isAbsent() ? PropertyList(std::string("absent")) : PropertyList(value.flag());
}

std::optional<DisplayAccountRecord> decode(const PropertyList& root) {
    DisplayAccountRecord record;
    const auto schema = get<std::int64_t>(root, "schema");
    const auto* account = root.find("account");
    const auto createdAt = get<WallClockDate>(root, "createdAt");
    const auto identityText = get<std::string>(root, "displayIdentity");
    const auto* previous = root.find("previous");
    if (!schema || account == nullptr || !account->as<PropertyListDictionary>() || !createdAt || !identityText ||
        previous == nullptr || !previous->as<PropertyListDictionary>()) {
        return std::nullopt;
    }
    const auto identity = InstallationID::fromString(*identityText);
    if (!identity) {
        return std::nullopt;
    }
    record.schema = *schema;
    record.createdAt = *createdAt;
    record.displayIdentity = *identity;

    const auto shortName = get<std::string>(*account, "shortName");
    std::optional<std::string> generatedUIDText;
    if (!shortName || !readOptional(*account, "uid", record.account.uid) ||
        !readOptional(*account, "generatedUID", generatedUIDText)) {
        return std::nullopt;
    }
    record.account.shortName = *shortName;
    if (generatedUIDText) {
        const auto generatedUID = Uuid::fromString(*generatedUIDText);
        if (!generatedUID) {
            return std::nullopt;
        }
        record.account.generatedUID = *generatedUID;
    }

    auto& saved = record.previous;
    const auto savedKCPassword = get<bool>(*previous, "savedKCPassword");
    const auto firewallAllowed = get<bool>(*previous, "firewallAllowed");
    const auto* application = previous->find("application");
    if (!readOptional(*previous, "autoLoginUser", saved.autoLoginUser) || !savedKCPassword ||
        !readOptional(*previous, "powerFailureRestart", saved.powerFailureRestart) ||
        !readBluetooth(*previous, "bluetoothAutoSeekKeyboard", saved.bluetoothAutoSeekKeyboard) ||
        !readBluetooth(*previous, "bluetoothAutoSeekPointingDevice", saved.bluetoothAutoSeekPointingDevice) ||
        !firewallAllowed || application == nullptr) {
        return std::nullopt;
    }
    const auto originalPath = get<std::string>(*application, "originalPath");
    const auto ownerUID = get<std::int64_t>(*application, "ownerUID");
    const auto groupID = get<std::int64_t>(*application, "groupID");
    if (!originalPath || !ownerUID || !groupID) {
        return std::nullopt;
    }
    saved.savedKCPassword = *savedKCPassword;
    saved.firewallAllowed = *firewallAllowed;
    saved.application = {*originalPath, *ownerUID, *groupID};
    return record;
}

} // namespace

std::optional<DisplayAccountRecord> DisplayAccountRecord::fromPropertyList(std::string_view bytes) {
    const auto root = PropertyList::parseXML(bytes);
    if (!root) {
        return std::nullopt;
    }
    auto record = decode(*root);
    if (!record || record->schema != currentSchema || record->account.shortName.empty()) {
        return std::nullopt;
    }
    return record;
}

std::optional<std::string> DisplayAccountRecord::propertyList() const {
    PropertyList accountList;
    accountList.set("shortName", account.shortName);
    if (account.uid) {
        accountList.set("uid", *account.uid);
    }
    if (account.generatedUID) {
        accountList.set("generatedUID", account.generatedUID->uuidString());
    }
    PropertyList applicationList;
    applicationList.set("originalPath", previous.application.originalPath);
    applicationList.set("ownerUID", previous.application.ownerUID);
    applicationList.set("groupID", previous.application.groupID);
    PropertyList previousList;
    if (previous.autoLoginUser) {
        previousList.set("autoLoginUser", *previous.autoLoginUser);
    }
    previousList.set("savedKCPassword", previous.savedKCPassword);
    if (previous.powerFailureRestart) {
        previousList.set("powerFailureRestart", *previous.powerFailureRestart);
    }
    if (previous.bluetoothAutoSeekKeyboard) {
        previousList.set("bluetoothAutoSeekKeyboard", bluetoothValue(*previous.bluetoothAutoSeekKeyboard));
    }
    if (previous.bluetoothAutoSeekPointingDevice) {
        previousList.set("bluetoothAutoSeekPointingDevice", bluetoothValue(*previous.bluetoothAutoSeekPointingDevice));
    }
    previousList.set("firewallAllowed", previous.firewallAllowed);
    previousList.set("application", std::move(applicationList));

    PropertyList root;
    root.set("schema", schema);
    root.set("account", std::move(accountList));
    root.set("createdAt", createdAt);
    root.set("displayIdentity", displayIdentity.uuidString());
    root.set("previous", std::move(previousList));
    return root.xml();
}

DisplayAccountRecordReading DisplayAccountRecordReading::read(const std::optional<std::string>& contents,
                                                              const DisplayAccountRecordFile& file) {
    if (!contents) {
        return {};
    }
    if (!file.isTrusted()) {
        return {std::nullopt, DisplayAccountRecordProblem::untrusted};
    }
    if (auto record = DisplayAccountRecord::fromPropertyList(*contents)) {
        return {std::move(record), std::nullopt};
    }
    return {std::nullopt, DisplayAccountRecordProblem::unreadable};
}

DisplayAccountLocalState DisplayAccountLocalState::make(bool adoptedIdentity, std::vector<LaunchRecord> launches) {
    if (launches.size() > maximumRecentLaunches) {
        launches.erase(launches.begin(), launches.end() - static_cast<std::ptrdiff_t>(maximumRecentLaunches));
    }
    return DisplayAccountLocalState{adoptedIdentity, std::move(launches)};
}

void DisplayAccountLocalState::recordLaunch(WallClockDate startedAt) {
    recentLaunches.push_back(LaunchRecord{startedAt, false});
    if (recentLaunches.size() > maximumRecentLaunches) {
        recentLaunches.erase(recentLaunches.begin(),
                             recentLaunches.end() - static_cast<std::ptrdiff_t>(maximumRecentLaunches));
    }
}

void DisplayAccountLocalState::markLastLaunchClean() noexcept {
    if (!recentLaunches.empty()) {
        recentLaunches.back().endedCleanly = true;
    }
}

void to_json(nlohmann::json& json, const LaunchRecord& value) {
    json = nlohmann::json{{"startedAt", value.startedAt}, {"endedCleanly", value.endedCleanly}};
}
void from_json(const nlohmann::json& json, LaunchRecord& value) {
    value.startedAt = stored::readKey<WallClockDate>(json, "startedAt");
    value.endedCleanly = stored::readKey<bool>(json, "endedCleanly");
}
void to_json(nlohmann::json& json, const DisplayAccountLocalState& value) {
    json = nlohmann::json{{"adoptedIdentity", value.adoptedIdentity}, {"recentLaunches", value.recentLaunches}};
}
void from_json(const nlohmann::json& json, DisplayAccountLocalState& value) {
    value.adoptedIdentity = stored::readKey<bool>(json, "adoptedIdentity");
    const auto& launches = stored::requireKey(json, "recentLaunches");
    if (!launches.is_array()) {
        throw StoredFormError(StoredFormError::Kind::typeMismatch, "Expected a list", "recentLaunches");
    }
    value.recentLaunches.clear();
    for (const auto& launch : launches) {
        value.recentLaunches.push_back(stored::read<LaunchRecord>(launch));
    }
}

} // namespace ov

std::size_t std::hash<ov::DisplayAccountRecord>::operator()(const ov::DisplayAccountRecord& r) const noexcept {
    const auto& p = r.previous;
    std::size_t seed = ov::hashValues(r.schema, r.account.shortName, r.account.uid, r.account.generatedUID, r.createdAt,
                                      r.displayIdentity);
    ov::hashCombine(seed, ov::hashValues(p.autoLoginUser, p.savedKCPassword, p.powerFailureRestart,
                                         p.bluetoothAutoSeekKeyboard, p.bluetoothAutoSeekPointingDevice,
                                         p.firewallAllowed, p.application.originalPath, p.application.ownerUID,
                                         p.application.groupID));
    return seed;
}
