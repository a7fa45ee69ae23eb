/*
 * Files peer records and the last computer as entries of the shared preferences document. Saving
 * encodes a value to its stored form and then to JSON before replacing the entry; reading goes the
 * other way, and each record's own identifier is checked against its key. The mutex orders the
 * calls on one store, while the document has its own lock for other stores.
 */
#include "platform/store/JsonDocumentPeerRecordStore.h"

#include "platform/store/JsonDocumentFile.h"
#include "platform/store/StoredValueCoding.h"

#include <algorithm>

namespace ov {

namespace {

constexpr std::string_view peerKeyPrefix = "peer.";
constexpr const char* lastComputerKey = "lastComputer";

} // namespace

// suite_ is declared before domain_, so it is already built when domain_ is made from it.
JsonDocumentPeerRecordStore::JsonDocumentPeerRecordStore(PreferencesSuite suite, LogSink& log,
                                                         const std::filesystem::path& folder)
    : suite_(std::move(suite)), domain_(suite_, folder), log_(log) {}

std::string JsonDocumentPeerRecordStore::key(InstallationID peer) { return std::string(peerKeyPrefix) + peer.uuidString(); }

void JsonDocumentPeerRecordStore::logUnreadable(const std::string& key) {
    log_.debug(LogCategory::storage, "The peer record " + key + " is not readable here");
}

// A failed write reaches the caller only as a log line, since the outcome is logged and dropped.
void JsonDocumentPeerRecordStore::write(const std::string& key, nlohmann::json object) {
    domain_.defaults->setObject(key, std::move(object)).log(log_);
}

std::optional<PeerRecord> JsonDocumentPeerRecordStore::decodeRecord(const std::string& key,
                                                                    const std::optional<StoredSettingValue>& stored) {
    if (!stored) {
        logUnreadable(key);
        return std::nullopt;
    }
    auto record = StoredValueCoding::decode<PeerRecord>(*stored);
    // A record filed under another peer's key is not that peer's: never hand it out as such.
    if (!record || JsonDocumentPeerRecordStore::key(record->peer) != key) {
        logUnreadable(key);
        return std::nullopt;
    }
    return record;
}

asio::awaitable<std::optional<PeerRecord>> JsonDocumentPeerRecordStore::record(InstallationID peer) {
    const std::lock_guard lock(mutex_);
    const auto recordKey = key(peer);
    const auto reading = domain_.storedValue(recordKey);
    // A peer without a record is an ordinary answer and is not logged; an entry that is there but
    // unreadable goes on to decodeRecord, which logs it.
    if (reading.kind == StoredSettingValueReading::Kind::absent) {
        co_return std::nullopt;
    }
    co_return decodeRecord(recordKey, reading.stored);
}

asio::awaitable<std::vector<PeerRecord>> JsonDocumentPeerRecordStore::allRecords() {
    const std::lock_guard lock(mutex_);
    std::vector<PeerRecord> records;
    // The copy is named because items() refers to it for the whole loop.
    const auto all = domain_.persistentDomain();
    for (const auto& [recordKey, object] : all.items()) {
        if (!recordKey.starts_with(peerKeyPrefix)) {
            continue;
        }
        // One bad entry is skipped and the rest are still returned.
        if (auto record = decodeRecord(recordKey, StoredValueCoding::storedValueFromPropertyList(object))) {
            records.push_back(std::move(*record));
        }
    }
    // Sorting by UUID text makes the order independent of how the document lists its keys.
    std::ranges::sort(records, {}, [](const PeerRecord& record) { return record.peer.uuidString(); });
    co_return records;
}

asio::awaitable<void> JsonDocumentPeerRecordStore::save(PeerRecord record) {
    const std::lock_guard lock(mutex_);
    const auto stored = StoredValueCoding::storedValueOf(record);
    if (!stored) {
        log_.error(LogCategory::storage, "The record of " + record.peer.uuidString() + " could not be stored");
        co_return;
    }
    write(key(record.peer), StoredValueCoding::propertyList(*stored));
}

asio::awaitable<void> JsonDocumentPeerRecordStore::removeRecord(InstallationID peer) {
    const std::lock_guard lock(mutex_);
    // Removing a peer that has no record is harmless to the other entries, but still rewrites the
    // document.
    domain_.defaults->removeObject(key(peer)).log(log_);
    co_return;
}

asio::awaitable<std::optional<RememberedPeer>> JsonDocumentPeerRecordStore::lastComputer() {
    const std::lock_guard lock(mutex_);
    const auto reading = domain_.storedValue(lastComputerKey);
    if (!reading.stored) {
        co_return std::nullopt;
    }
    // An undecodable entry gives none, as an absent one does, and nothing is logged here.
    co_return StoredValueCoding::decode<RememberedPeer>(*reading.stored);
}

asio::awaitable<void> JsonDocumentPeerRecordStore::rememberLastComputer(RememberedPeer peer) {
    const std::lock_guard lock(mutex_);
    const auto stored = StoredValueCoding::storedValueOf(peer);
    if (!stored) {
        log_.error(LogCategory::storage, "The last Computer could not be stored");
        co_return;
    }
    write(lastComputerKey, StoredValueCoding::propertyList(*stored));
}

} // namespace ov
