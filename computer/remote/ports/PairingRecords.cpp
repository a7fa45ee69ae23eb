// Stored forms and hashes of the pairing records.
#include "computer/remote/ports/PairingRecords.h"

#include "computer/remote/ports/RemoteStoredValues.h"
#include "core/common/HashCombine.h"
#include "core/settings/StoredReaders.h"

namespace ov {

// Starts from a fresh object, so nothing that `json` held before survives. The pairing key is
// written along with the other fields, which makes the result as secret as the record itself.
void to_json(nlohmann::json& json, const PairedDevice& value) {
    json = nlohmann::json::object();
    json["installationID"] = value.installationID;
    json["name"] = value.name;
    json["kind"] = value.kind;
    // The identity key goes through a helper pair of its own in both directions, so its writer and
    // reader must change together.
    json["identityKey"] = remotestored::identityKey(value.identityKey);
    json["pairingKey"] = value.pairingKey;
    json["pairing"] = value.pairing;
    json["handle"] = value.handle;
    json["acceptedCounter"] = value.acceptedCounter;
    json["state"] = value.state;
    stored::writeOptional(json, "lastConnected", value.lastConnected);
}

void from_json(const nlohmann::json& json, PairedDevice& value) {
    stored::requireRecord(json);
    // Fields are read into a local record and moved out at the end. An exception from a reader,
    // say at "handle" after six fields were read, leaves `value` exactly as it was.
    PairedDevice read;
    read.installationID = stored::readKey<InstallationID>(json, "installationID");
    read.name = stored::readKey<std::string>(json, "name");
    read.kind = stored::readKey<DeviceKind>(json, "kind");
    read.identityKey = remotestored::readKeyWith(json, "identityKey", remotestored::readIdentityKey);
    read.pairingKey = stored::readKey<RemotePairingKey>(json, "pairingKey");
    read.pairing = stored::readKey<RemotePairingBytes>(json, "pairing");
    read.handle = stored::readKey<RemoteHandleBytes>(json, "handle");
    read.acceptedCounter = remotestored::readKeyWith(json, "acceptedCounter", remotestored::readUnsigned64);
    read.state = stored::readKey<PairedDeviceState>(json, "state");
    // The only key that may be absent. A field added later needs the same optional reading if
    // records stored without it are still to load.
    read.lastConnected = stored::readOptionalKey<WallClockDate>(json, "lastConnected");
    value = std::move(read);
}

// Every field is written unconditionally, matching a reader that requires all nine keys. The tag
// key is among them, so the output must be kept secret too.
void to_json(nlohmann::json& json, const PairedComputer& value) {
    json = nlohmann::json::object();
    json["computer"] = value.computer;
    json["environment"] = value.environment;
    json["name"] = value.name;
    json["platform"] = value.platform;
    json["identityKey"] = remotestored::identityKey(value.identityKey);
    json["pairing"] = value.pairing;
    json["tagKey"] = value.tagKey;
    json["counter"] = value.counter;
    json["addedAt"] = value.addedAt;
}

void from_json(const nlohmann::json& json, PairedComputer& value) {
    stored::requireRecord(json);
    // Filled completely before `value` is touched, as for a paired device.
    PairedComputer read;
    read.computer = stored::readKey<RemoteComputerBytes>(json, "computer");
    read.environment = stored::readKey<RemoteEnvironment>(json, "environment");
    read.name = stored::readKey<std::string>(json, "name");
    read.platform = stored::readKey<ComputerPlatform>(json, "platform");
    read.identityKey = remotestored::readKeyWith(json, "identityKey", remotestored::readIdentityKey);
    read.pairing = stored::readKey<RemotePairingBytes>(json, "pairing");
    read.tagKey = stored::readKey<RemoteTagKey>(json, "tagKey");
    read.counter = remotestored::readKeyWith(json, "counter", remotestored::readUnsigned64);
    read.addedAt = stored::readKey<WallClockDate>(json, "addedAt");
    value = std::move(read);
}

void to_json(nlohmann::json& json, const PairingCredentials& value) {
    json = nlohmann::json::object();
    json["pairingKey"] = value.pairingKey;
}

void from_json(const nlohmann::json& json, PairingCredentials& value) {
    stored::requireRecord(json);
    // With a single field no local record is needed: an exception while reading comes before the
    // assignment.
    value.pairingKey = stored::readKey<RemotePairingKey>(json, "pairingKey");
}

} // namespace ov

std::size_t std::hash<ov::PairingPayload>::operator()(const ov::PairingPayload& p) const noexcept {
    // Covers the same fields as operator==, so equal payloads hash equally. Enums are first hashed
    // through TokenHash and enter the combination as plain hash values.
    return ov::hashValues(ov::TokenHash<ov::RemoteEnvironment>{}(p.environment), p.computer, p.identityKey, p.secret);
}
std::size_t std::hash<ov::PairingOffer>::operator()(const ov::PairingOffer& o) const noexcept {
    return ov::hashValues(o.payload, o.expiresAt);
}
std::size_t std::hash<ov::PairingRequest>::operator()(const ov::PairingRequest& r) const noexcept {
    return ov::hashValues(r.installationID, r.name, ov::TokenHash<ov::DeviceKind>{}(r.kind));
}
std::size_t std::hash<ov::PairedDevice>::operator()(const ov::PairedDevice& d) const noexcept {
    // The counter, state and last connection take part as well, so the hash identifies a snapshot
    // of the record, not the device: a copy updated after a connection is a different key. To find
    // a device across updates, use its installation ID.
    std::size_t seed = ov::hashValues(d.installationID, d.name, ov::TokenHash<ov::DeviceKind>{}(d.kind), d.identityKey,
                                      d.pairingKey, d.pairing, d.handle, d.acceptedCounter,
                                      ov::TokenHash<ov::PairedDeviceState>{}(d.state));
    // The added 1 keeps a date whose hash is 0 apart from no date: the first contributes 1, the
    // second 0. Should the sum wrap around to 0, the two merely collide, and operator== still
    // tells them apart.
    ov::hashCombine(seed, d.lastConnected ? std::hash<ov::WallClockDate>{}(*d.lastConnected) + 1 : 0);
    return seed;
}
std::size_t std::hash<ov::PairedComputer>::operator()(const ov::PairedComputer& c) const noexcept {
    // Includes the counter, so a record with an advanced counter no longer matches the key made
    // from its earlier copy.
    return ov::hashValues(c.computer, ov::TokenHash<ov::RemoteEnvironment>{}(c.environment), c.name,
                          ov::TokenHash<ov::ComputerPlatform>{}(c.platform), c.identityKey, c.pairing, c.tagKey,
                          c.counter, c.addedAt);
}
std::size_t std::hash<ov::PairingCredentials>::operator()(const ov::PairingCredentials& c) const noexcept {
    // The hash of the only field is used directly. A field added to the credentials and their
    // equality should be combined here as well, or records differing only in it will collide.
    return std::hash<ov::RemotePairingKey>{}(c.pairingKey);
}
