#include "ports/store/PeerRecord.h"

#include "core/common/HashCombine.h"
#include "core/common/StoredForm.h"
#include "core/peer/PeerNameCleaning.h"
#include "core/settings/StoredReaders.h"
#include "wire/text/Base64.h"

#include <nlohmann/json.hpp>

namespace ov {

namespace {

/// A key that is not 32 bytes of Base64 reads as absent, as a missing one does: a damaged binding
/// must not make the whole record unreadable.
std::optional<PeerIdentityKey> peerRecordKey(const nlohmann::json& json, const char* name) {
    const auto found = json.find(name);
    if (found == json.end() || !found->is_string()) {
        return std::nullopt;
    }
    const auto bytes = wire::Base64::decode(found->get<std::string>());
    return bytes ? PeerIdentityKey::fromBytes(*bytes) : std::nullopt;
}

} // namespace

PeerRecord PeerRecord::make(InstallationID peer, std::optional<ArrangementRecord> arrangement,
                            DisplayIdentityShift identityShift, std::vector<LinkMeasurement> measurements,
                            bool declinesAutomaticConnection, std::optional<std::string> name,
                            std::optional<ComputerModelFamily> modelFamily, std::optional<AppVersion> appVersion) {
    PeerRecord record;
    record.peer = peer;
    record.arrangement = std::move(arrangement);
    record.identityShift = identityShift;
    record.measurements = std::move(measurements);
    record.declinesAutomaticConnection = declinesAutomaticConnection;
    record.name = std::move(name);
    record.modelFamily = modelFamily;
    record.appVersion = std::move(appVersion);
    return record;
}

void to_json(nlohmann::json& json, const PeerRecord& value) {
    json = nlohmann::json::object();
    json["peer"] = value.peer;
    stored::writeOptional(json, "arrangement", value.arrangement);
    json["identityShift"] = value.identityShift;
    json["measurements"] = value.measurements;
    json["declinesAutomaticConnection"] = value.declinesAutomaticConnection;
    stored::writeOptional(json, "name", value.name);
    stored::writeOptional(json, "modelFamily", value.modelFamily);
    stored::writeOptional(json, "appVersion", value.appVersion);
    stored::writeOptional(json, "reconnectsAfterStop", value.reconnectsAfterStop);
    stored::writeOptional(json, "reconnectsAfterUpdateUntil", value.reconnectsAfterUpdateUntil);
    if (value.computerKey) {
        json["computerKey"] = wire::Base64::encode(value.computerKey->bytes);
    }
    if (value.standingKey) {
        json["standingKey"] = wire::Base64::encode(value.standingKey->bytes);
    }
    if (value.approvedByPerson) {
        json["approvedByPerson"] = true;
    }
    if (value.pictureLasted) {
        json["pictureLasted"] = true;
    }
    stored::writeOptional(json, "lastSeen", value.lastSeen);
}

void from_json(const nlohmann::json& json, PeerRecord& value) {
    stored::requireRecord(json);
    PeerRecord record;
    record.peer = stored::readKey<InstallationID>(json, "peer");
    record.arrangement = stored::readOptionalKey<ArrangementRecord>(json, "arrangement");
    record.identityShift = stored::readKey<DisplayIdentityShift>(json, "identityShift");
    record.measurements = stored::readListKey<LinkMeasurement>(json, "measurements");
    record.declinesAutomaticConnection = stored::readKey<bool>(json, "declinesAutomaticConnection");
    // A name stored before names were accepted as they came in is read as it would be accepted now.
    if (const auto name = stored::readOptionalKey<std::string>(json, "name")) {
        record.name = PeerNameCleaning::accepted(*name);
    }
    record.modelFamily = stored::readOptionalKey<ComputerModelFamily>(json, "modelFamily");
    record.appVersion = stored::readOptionalKey<AppVersion>(json, "appVersion");
    record.reconnectsAfterStop = stored::readOptionalKey<bool>(json, "reconnectsAfterStop");
    record.reconnectsAfterUpdateUntil = stored::readOptionalKey<WallClockDate>(json, "reconnectsAfterUpdateUntil");
    record.computerKey = peerRecordKey(json, "computerKey");
    record.standingKey = peerRecordKey(json, "standingKey");
    record.approvedByPerson = stored::readOptionalKey<bool>(json, "approvedByPerson").value_or(false);
    record.pictureLasted = stored::readOptionalKey<bool>(json, "pictureLasted").value_or(false);
    record.lastSeen = stored::readOptionalKey<WallClockDate>(json, "lastSeen");
    value = std::move(record);
}

} // namespace ov

std::size_t std::hash<ov::PeerRecord>::operator()(const ov::PeerRecord& r) const noexcept {
    std::size_t seed = ov::hashValues(r.peer);
    ov::hashCombine(seed, r.arrangement ? std::hash<ov::ArrangementRecord>{}(*r.arrangement) + 1 : 0);
    ov::hashCombine(seed, std::hash<ov::DisplayIdentityShift>{}(r.identityShift));
    for (const auto& measurement : r.measurements) {
        ov::hashCombine(seed, std::hash<ov::LinkMeasurement>{}(measurement));
    }
    ov::hashCombine(seed, r.declinesAutomaticConnection ? 1 : 0);
    ov::hashCombine(seed, r.name ? std::hash<std::string>{}(*r.name) + 1 : 0);
    ov::hashCombine(seed, r.modelFamily ? static_cast<std::size_t>(*r.modelFamily) + 1 : 0);
    ov::hashCombine(seed, r.appVersion ? std::hash<ov::AppVersion>{}(*r.appVersion) + 1 : 0);
    ov::hashCombine(seed, r.reconnectsAfterStop ? static_cast<std::size_t>(*r.reconnectsAfterStop) + 1 : 0);
    ov::hashCombine(seed, r.reconnectsAfterUpdateUntil
                              ? std::hash<ov::WallClockDate>{}(*r.reconnectsAfterUpdateUntil) + 1
                              : 0);
    ov::hashCombine(seed, r.computerKey ? ov::hashValues(r.computerKey->bytes.size()) + 1 : 0);
    if (r.computerKey) {
        for (const auto byte : r.computerKey->bytes) {
            ov::hashCombine(seed, byte);
        }
    }
    ov::hashCombine(seed, r.standingKey ? std::hash<ov::PeerIdentityKey>{}(*r.standingKey) + 1 : 0);
    ov::hashCombine(seed, (r.approvedByPerson ? 1U : 0U) | (r.pictureLasted ? 2U : 0U));
    ov::hashCombine(seed, r.lastSeen ? std::hash<ov::WallClockDate>{}(*r.lastSeen) + 1 : 0);
    return seed;
}
