// Stored documents of remote access: the remote record and the served-session report.
#include "computer/remote/ports/RemoteRecord.h"

#include "computer/remote/ports/RemoteStoredValues.h"
#include "computer/remote/ports/StoredDocument.h"
#include "core/common/HashCombine.h"
#include "core/settings/StoredReaders.h"

#include <algorithm>
#include <limits>

namespace ov {

namespace {

std::uint32_t readUserID(const nlohmann::json& json) {
    // Read as a signed 64-bit number so that values outside the 32-bit range can still be seen and
    // refused.
    const std::int64_t value = stored::readInt64(json);
    // The check must come before the cast, which would wrap silently: 4294967296 would become user
    // 0 and -1 would become 4294967295. The largest accepted value is 4294967295.
    if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) {
        throw StoredFormError(StoredFormError::Kind::dataCorrupted, "A user identifier does not fit in 32 bits.");
    }
    return static_cast<std::uint32_t>(value);
}

// Returns its argument so that it can be passed to `readKeyWith` as a reader that checks the form
// and converts nothing. The reference lives only as long as the JSON it was given.
const nlohmann::json& requireObject(const nlohmann::json& json) {
    stored::requireRecord(json);
    return json;
}

/// Decodes a stamped document no newer than `newest`; none for any fault.
template <class Document>
std::optional<Document> decodeStamped(std::span<const std::uint8_t> bytes, std::int64_t newest) {
    // The stamp is checked before the document is decoded, so a newer layout never reaches
    // `from_json`. With `newest` 2, a stamp of 3 gives none, while 1 and 2 go on to the same
    // decoder and must satisfy the same keys.
    const auto stamp = RecordFormat::stamp(bytes);
    if (!stamp || *stamp > newest) {
        return std::nullopt;
    }
    const auto json = RecordFormat::parse(bytes);
    try {
        // Calls the `from_json` of the document type, which reports a bad field by throwing.
        return json->template get<Document>();
    } catch (const StoredFormError&) {
        // Both handlers are needed: the form checks, such as the one in `readUserID`, throw
        // `StoredFormError`, while the JSON library throws its own type. Other exceptions pass
        // through to the caller.
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

template <class Document>
std::optional<std::vector<std::uint8_t>> encodeDocument(const Document& document) {
    // Building the JSON value runs the document's `to_json`, so library errors from that step and
    // from writing both end as none.
    try {
        return RecordFormat::write(nlohmann::json(document));
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace

RemoteRecord RemoteRecord::make(std::uint32_t ownerUserID, HardwareIdentifier hardware, RemoteComputerIdentity identity,
                                std::vector<PairedDevice> devices, RemoteConfiguration configuration,
                                bool keepsAwake) {
    // `format` is not a parameter: a record made here keeps the default, `currentFormat`.
    RemoteRecord record;
    record.ownerUserID = ownerUserID;
    record.hardware = std::move(hardware);
    record.identity = std::move(identity);
    record.devices = std::move(devices);
    record.configuration = std::move(configuration);
    record.keepsAwake = keepsAwake;
    return record;
}

std::optional<RemoteRecord> RemoteRecord::decode(std::span<const std::uint8_t> bytes) {
    return decodeStamped<RemoteRecord>(bytes, currentFormat);
}

std::optional<std::vector<std::uint8_t>> RemoteRecord::encoded() const { return encodeDocument(*this); }

void to_json(nlohmann::json& json, const RemoteRecord& value) {
    json = nlohmann::json::object();
    // Writes the record's own format, not `currentFormat`, so a record that was read with format 1
    // still says 1 when written again.
    json["format"] = value.format;
    json["ownerUserID"] = value.ownerUserID;
    json["hardware"] = value.hardware;
    json["identity"] = value.identity;
    json["devices"] = value.devices;
    json["configuration"] = value.configuration;
    json["keepsAwake"] = value.keepsAwake;
}

void from_json(const nlohmann::json& json, RemoteRecord& value) {
    stored::requireRecord(json);
    // Decoding fills a local and moves it out at the end, so a failure at a later key cannot leave
    // `value` half replaced.
    RemoteRecord read;
    read.format = stored::readKey<std::int64_t>(json, "format");
    read.ownerUserID = remotestored::readKeyWith(json, "ownerUserID", readUserID);
    read.hardware = remotestored::readKeyWith(json, "hardware", [](const nlohmann::json& text) {
        return HardwareIdentifier(stored::readString(text));
    });
    read.identity = stored::readKey<RemoteComputerIdentity>(json, "identity");
    read.devices = stored::readListKey<PairedDevice>(json, "devices");
    read.configuration = stored::readKey<RemoteConfiguration>(json, "configuration");
    read.keepsAwake = stored::readKey<bool>(json, "keepsAwake");
    value = std::move(read);
}

void to_json(nlohmann::json& json, const RemoteReportedSession& value) {
    json = nlohmann::json::object();
    json["start"] = value.start;
    json["end"] = value.end;
}

void from_json(const nlohmann::json& json, RemoteReportedSession& value) {
    stored::requireRecord(json);
    RemoteReportedSession read;
    // Only the outer form of the two summaries is checked here; what is inside them is kept as it
    // came.
    read.start = remotestored::readKeyWith(json, "start", requireObject);
    read.end = remotestored::readKeyWith(json, "end", requireObject);
    value = std::move(read);
}

RemoteReport::RemoteReport(Counters counters, LastConnected lastConnected, std::vector<RemoteReportedSession> sessions,
                           std::optional<WallClockDate> handedOverAt)
    : counters(std::move(counters)), lastConnected(std::move(lastConnected)), handedOverAt(handedOverAt),
      sessions_(std::move(sessions)) {
    // Works on the member `sessions_`, since the parameters have already been moved from by the
    // initializers.
    keepNewestSessions();
}

void RemoteReport::keepNewestSessions() {
    // The guard is what makes the subtraction below valid: with fewer than 32 sessions, `end() -
    // 32` would point before the start of the vector.
    if (sessions_.size() > sessionLimit) {
        // Erases from the front because the oldest come first: of 35 sessions the first 3 go and
        // the last 32 keep their order. The cast gives the iterator arithmetic a signed offset.
        sessions_.erase(sessions_.begin(), sessions_.end() - static_cast<std::ptrdiff_t>(sessionLimit));
    }
}

void RemoteReport::add(RemoteReportedSession session) {
    // The list may hold 33 entries for a moment, until the trim below drops the first.
    sessions_.push_back(std::move(session));
    keepNewestSessions();
}

void RemoteReport::merge(const RemoteReport& other) {
    for (const auto& [pairing, counter] : other.counters) {
        // `try_emplace` leaves an existing entry alone and returns it, so one lookup serves both
        // cases. A counter of 7 here and 5 in the other report stays 7, which means that merging
        // never lowers a counter.
        auto [at, inserted] = counters.try_emplace(pairing, counter);
        if (!inserted) {
            at->second = std::max(at->second, counter);
        }
    }
    for (const auto& [device, date] : other.lastConnected) {
        auto [at, inserted] = lastConnected.try_emplace(device, date);
        // A date replaces the present one only when strictly later; an equal date changes nothing.
        if (!inserted && date > at->second) {
            at->second = date;
        }
    }
    // Sessions are appended without looking for duplicates, so merging the same report twice
    // repeats them, unlike counters and dates. With 20 here and 30 in `other`, the trim drops the
    // first 18 of the 50, leaving 2 of these and all 30 of the others. `other` must be a different
    // object, because a vector cannot insert a range of its own elements.
    sessions_.insert(sessions_.end(), other.sessions_.begin(), other.sessions_.end());
    keepNewestSessions();
    // A missing date in `other` never clears the one held here, and a missing date here takes
    // whatever `other` has.
    if (other.handedOverAt && (!handedOverAt || *other.handedOverAt > *handedOverAt)) {
        handedOverAt = other.handedOverAt;
    }
}

std::optional<RemoteReport> RemoteReport::decode(std::span<const std::uint8_t> bytes) {
    return decodeStamped<RemoteReport>(bytes, currentFormat);
}

std::optional<std::vector<std::uint8_t>> RemoteReport::encoded() const { return encodeDocument(*this); }

void to_json(nlohmann::json& json, const RemoteReport& value) {
    json = nlohmann::json::object();
    json["format"] = value.format;
    json["counters"] = remotestored::flatPairs(value.counters);
    json["lastConnected"] = remotestored::flatPairs(value.lastConnected);
    json["sessions"] = value.sessions();
    stored::writeOptional(json, "handedOverAt", value.handedOverAt);
}

void from_json(const nlohmann::json& json, RemoteReport& value) {
    stored::requireRecord(json);
    RemoteReport read;
    read.format = stored::readKey<std::int64_t>(json, "format");
    read.counters = remotestored::readKeyWith(json, "counters", [](const nlohmann::json& pairs) {
        // The key, value and order types given here must match those of `Counters`, to which the
        // result is assigned.
        return remotestored::readFlatPairs<RemotePairingBytes, std::uint64_t, RemotePairingOrder>(
            pairs, stored::read<RemotePairingBytes>, remotestored::readUnsigned64);
    });
    read.lastConnected = remotestored::readKeyWith(json, "lastConnected", [](const nlohmann::json& pairs) {
        return remotestored::readFlatPairs<InstallationID, WallClockDate, std::less<InstallationID>>(
            pairs, stored::read<InstallationID>, stored::read<WallClockDate>);
    });
    // Fills the private list directly, past the constructor and `add`, so the limit has to be
    // applied again on the next line. A stored list of 40 loses its first 8.
    read.sessions_ = stored::readListKey<RemoteReportedSession>(json, "sessions");
    read.keepNewestSessions();
    read.handedOverAt = stored::readOptionalKey<WallClockDate>(json, "handedOverAt");
    value = std::move(read);
}

} // namespace ov

std::size_t std::hash<ov::RemoteRecord>::operator()(const ov::RemoteRecord& record) const noexcept {
    std::size_t seed = ov::hashValues(record.format, record.ownerUserID, record.hardware, record.identity);
    // Devices are hashed in list order, which agrees with equality: the same devices in another
    // order make a different record.
    ov::hashRange(seed, record.devices);
    ov::hashCombine(seed, ov::hashValues(record.configuration, record.keepsAwake));
    return seed;
}

std::size_t std::hash<ov::RemoteReport>::operator()(const ov::RemoteReport& report) const noexcept {
    std::size_t seed = std::hash<std::int64_t>{}(report.format);
    // The map iterates in key order, so equal reports mix their entries in the same sequence
    // however they were filled.
    for (const auto& [pairing, counter] : report.counters) {
        ov::hashCombine(seed, ov::hashValues(pairing, counter));
    }
    for (const auto& [device, date] : report.lastConnected) {
        ov::hashCombine(seed, ov::hashValues(device, date));
    }
    ov::hashRange(seed, report.sessions());
    // Adding 1 keeps a date whose hash is 0 apart from a missing date, which mixes in 0.
    ov::hashCombine(seed, report.handedOverAt ? std::hash<ov::WallClockDate>{}(*report.handedOverAt) + 1 : 0);
    return seed;
}
