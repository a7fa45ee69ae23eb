// Stored forms of the secure screen's records: the secure-screen display and the machine record.
#include "computer/ports/MachineRecord.h"
#include "computer/ports/SecureScreenContracts.h"

#include "computer/remote/ports/RemoteStoredValues.h"
#include "computer/remote/ports/StoredDocument.h"
#include "core/common/HashCombine.h"
#include "core/settings/StoredReaders.h"

namespace ov {

// Turns chosen qualities, secure-screen displays and the machine record into JSON and back, and
// hashes displays and machine records. Encoding starts at the machine record, whose JSON form
// pulls in that of each display, which in turn pulls in its chosen qualities; decoding runs the
// same chain in reverse once the format stamp has been accepted. Each reader fills a local value
// and assigns it last, so a read that throws leaves the caller's value as it was. Writers and
// readers must agree on key names and on which keys may be left out.
void to_json(nlohmann::json& json, const ChosenQuality& value) {
    json = nlohmann::json::object();
    json["link"] = value.link;
    json["level"] = value.level;
}

void from_json(const nlohmann::json& json, ChosenQuality& value) {
    stored::requireRecord(json);
    ChosenQuality read;
    read.link = stored::readKey<LinkKind>(json, "link");
    read.level = stored::readKey<QualityLevel>(json, "level");
    value = read;
}

void to_json(nlohmann::json& json, const SecureScreenDisplay& value) {
    // Starting from an empty object drops whatever the caller's value held, so a field left out
    // below cannot linger from earlier contents.
    json = nlohmann::json::object();
    json["id"] = value.id;
    json["autoConnects"] = value.autoConnects;
    // The key is written by a helper that has its own reading counterpart, used in the reader
    // below; the two must change together.
    if (value.pinnedKey) {
        json["pinnedKey"] = remotestored::identityKey(*value.pinnedKey);
    }
    stored::writeOptional(json, "virtualDisplay", value.virtualDisplay);
    stored::writeOptional(json, "measurements", value.measurements);
    stored::writeOptional(json, "qualities", value.qualities);
}

void from_json(const nlohmann::json& json, SecureScreenDisplay& value) {
    stored::requireRecord(json);
    SecureScreenDisplay read;
    read.id = stored::readKey<InstallationID>(json, "id");
    read.autoConnects = stored::readKey<bool>(json, "autoConnects");
    if (stored::optionalKey(json, "pinnedKey") != nullptr) {
        read.pinnedKey = remotestored::readKeyWith(json, "pinnedKey", remotestored::readIdentityKey);
    }
    read.virtualDisplay = stored::readOptionalKey<computer::VirtualDisplayIdentity>(json, "virtualDisplay");
    // Without the key the optional stays empty, which keeps "no measurements stored" apart from a
    // stored list that has no entries.
    if (stored::optionalKey(json, "measurements") != nullptr) {
        read.measurements = stored::readListKey<LinkMeasurement>(json, "measurements");
    }
    if (stored::optionalKey(json, "qualities") != nullptr) {
        read.qualities = stored::readListKey<ChosenQuality>(json, "qualities");
    }
    value = std::move(read);
}

// The format number is not a parameter: it stays as a default-constructed record has it. Nothing
// here checks that the main display is among the displays.
MachineRecord MachineRecord::make(InstallationID computer, std::string appBundle, std::vector<SecureScreenDisplay> displays,
                                  std::optional<std::set<SecureScreenGrant>> missingGrants,
                                  std::optional<InstallationID> mainDisplay) {
    MachineRecord record;
    record.computer = computer;
    record.appBundle = std::move(appBundle);
    record.displays = std::move(displays);
    record.missingGrants = std::move(missingGrants);
    record.mainDisplay = mainDisplay;
    return record;
}

MachineRecord MachineRecord::decode(std::span<const std::uint8_t> bytes) {
    // The stamp is judged before the fields are read, so a record from a newer format is reported
    // as newerFormat even if its fields would not be readable here. An equal or lower stamp goes
    // on to the one reader, which must therefore still accept older records.
    const auto stamp = RecordFormat::stamp(bytes);
    if (!stamp) {
        throw MachineRecordFailure(MachineRecordFailureCase::unreadable);
    }
    if (*stamp > currentFormat) {
        throw MachineRecordFailure(MachineRecordFailureCase::newerFormat);
    }
    try {
        return RecordFormat::parse(bytes)->get<MachineRecord>();
    } catch (const StoredFormError&) {
        throw MachineRecordFailure(MachineRecordFailureCase::unreadable);
    } catch (const nlohmann::json::exception&) {
        throw MachineRecordFailure(MachineRecordFailureCase::unreadable);
    }
}

// A JSON exception leaves the bytes empty, so it ends in the same notWritten failure as a write
// that returns nothing.
std::vector<std::uint8_t> MachineRecord::encoded() const {
    std::optional<std::vector<std::uint8_t>> bytes;
    try {
        bytes = RecordFormat::write(nlohmann::json(*this));
    } catch (const nlohmann::json::exception&) {
    }
    if (!bytes) {
        throw MachineRecordFailure(MachineRecordFailureCase::notWritten);
    }
    // Dereferencing the optional gives an lvalue, so without the move the whole buffer would be
    // copied.
    return std::move(*bytes);
}

void to_json(nlohmann::json& json, const MachineRecord& value) {
    json = nlohmann::json::object();
    json["format"] = value.format;
    json["computer"] = value.computer;
    json["appBundle"] = value.appBundle;
    json["displays"] = value.displays;
    // An empty set is still written, as an empty array; only an absent set omits the key.
    if (value.missingGrants) {
        nlohmann::json grants = nlohmann::json::array();
        for (const SecureScreenGrant grant : *value.missingGrants) {
            grants.push_back(grant);
        }
        json["missingGrants"] = std::move(grants);
    }
    stored::writeOptional(json, "mainDisplay", value.mainDisplay);
}

void from_json(const nlohmann::json& json, MachineRecord& value) {
    stored::requireRecord(json);
    MachineRecord read;
    read.format = stored::readKey<std::int64_t>(json, "format");
    read.computer = stored::readKey<InstallationID>(json, "computer");
    read.appBundle = stored::readKey<std::string>(json, "appBundle");
    read.displays = stored::readListKey<SecureScreenDisplay>(json, "displays");
    if (stored::optionalKey(json, "missingGrants") != nullptr) {
        const auto grants = stored::readListKey<SecureScreenGrant>(json, "missingGrants");
        // Emplacing makes the set present even for an empty list, and repeated grants collapse:
        // two equal entries give a set of one.
        read.missingGrants.emplace(grants.begin(), grants.end());
    }
    read.mainDisplay = stored::readOptionalKey<InstallationID>(json, "mainDisplay");
    value = std::move(read);
}

} // namespace ov

std::size_t std::hash<ov::SecureScreenDisplay>::operator()(const ov::SecureScreenDisplay& display) const noexcept {
    std::size_t seed = ov::hashValues(display.id, display.autoConnects);
    // Adding 1 separates a present value from an absent one: a key that hashes to 0 contributes 1,
    // a missing key 0.
    ov::hashCombine(seed, display.pinnedKey ? std::hash<ov::PeerIdentityKey>{}(*display.pinnedKey) + 1 : 0);
    ov::hashCombine(seed, display.virtualDisplay
                              ? std::hash<ov::computer::VirtualDisplayIdentity>{}(*display.virtualDisplay) + 1
                              : 0);
    ov::hashCombine(seed, display.measurements ? ov::hashOfRange(*display.measurements) + 1 : 0);
    ov::hashCombine(seed, display.qualities ? ov::hashOfRange(*display.qualities) + 1 : 0);
    return seed;
}

std::size_t std::hash<ov::MachineRecord>::operator()(const ov::MachineRecord& record) const noexcept {
    std::size_t seed = ov::hashValues(record.format, record.computer, record.appBundle);
    ov::hashRange(seed, record.displays);
    if (record.missingGrants) {
        // An absent set mixes in nothing, an empty one mixes in 1, and one with two grants mixes
        // in 3 before the grants themselves.
        ov::hashCombine(seed, record.missingGrants->size() + 1);
        for (const auto grant : *record.missingGrants) {
            ov::hashCombine(seed, ov::TokenHash<ov::SecureScreenGrant>{}(grant));
        }
    }
    ov::hashCombine(seed, record.mainDisplay ? std::hash<ov::InstallationID>{}(*record.mainDisplay) + 1 : 0);
    return seed;
}
