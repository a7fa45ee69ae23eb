#include "platform/store/StoredComputerApprovals.h"

#include "core/common/StoredForm.h"
#include "core/peer/PeerNameCleaning.h"
#include "platform/store/JsonDocumentFile.h"
#include "platform/store/StoredValueCoding.h"
#include "wire/text/Base64.h"

#include <fmt/format.h>

namespace ov {

namespace {

// The stored form of one approval; both keys are required.
struct StoredApprovalEntry {
    std::string publicKey;
    std::string name;
};

void to_json(nlohmann::json& json, const StoredApprovalEntry& value) {
    json = {{"publicKey", value.publicKey}, {"name", value.name}};
}
void from_json(const nlohmann::json& json, StoredApprovalEntry& value) {
    value.publicKey = stored::readKey<std::string>(json, "publicKey");
    // A name stored before names were accepted as they came in may still hold a computer's
    // control characters: it is read as it would be accepted now.
    value.name = PeerNameCleaning::accepted(stored::readKey<std::string>(json, "name")).value_or(std::string());
}

// The whole array; one entry that is not a `StoredApprovalEntry` makes the list unreadable.
struct StoredApprovalList {
    std::vector<StoredApprovalEntry> entries;
};

void to_json(nlohmann::json& json, const StoredApprovalList& value) {
    json = nlohmann::json::array();
    for (const auto& entry : value.entries) {
        json.push_back(entry);
    }
}
void from_json(const nlohmann::json& json, StoredApprovalList& value) {
    if (!json.is_array()) {
        throw StoredFormError(StoredFormError::Kind::typeMismatch, "The approved computers are not a list");
    }
    for (const auto& element : json) {
        value.entries.push_back(stored::read<StoredApprovalEntry>(element));
    }
}

} // namespace

std::vector<StoredComputerApproval> readComputerApprovals(const PreferencesDomain& domain, const std::string& key,
                                                          std::string_view what, LogSink& log) {
    const auto reading = domain.storedValue(key);
    if (reading.kind == StoredSettingValueReading::Kind::absent) {
        return {};
    }
    const auto list = reading.stored ? StoredValueCoding::decode<StoredApprovalList>(*reading.stored) : std::nullopt;
    if (!list) {
        log.error(LogCategory::storage, fmt::format("The {} could not be read", what));
        return {};
    }
    std::vector<StoredComputerApproval> kept;
    kept.reserve(list->entries.size());
    for (const auto& entry : list->entries) {
        const auto bytes = wire::Base64::decode(entry.publicKey);
        if (!bytes) {
            continue;
        }
        if (auto computerKey = PeerIdentityKey::fromBytes(*bytes)) {
            kept.push_back(StoredComputerApproval{std::move(*computerKey), entry.name});
        }
    }
    if (const auto leftOut = list->entries.size() - kept.size(); leftOut > 0) {
        log.error(LogCategory::storage, fmt::format("{} of the {} could not be read and are left out", leftOut, what));
    }
    return kept;
}

void writeComputerApprovals(PreferencesDomain& domain, const std::string& key, std::string_view what,
                            const std::vector<StoredComputerApproval>& approvals, LogSink& log) {
    StoredApprovalList list;
    list.entries.reserve(approvals.size());
    for (const auto& approval : approvals) {
        list.entries.push_back(StoredApprovalEntry{wire::Base64::encode(approval.computerKey.bytes), approval.name});
    }
    const auto stored = StoredValueCoding::storedValueOf(list);
    if (!stored) {
        log.error(LogCategory::storage, fmt::format("The {} could not be stored", what));
        return;
    }
    domain.defaults->setObject(key, StoredValueCoding::propertyList(*stored)).log(log);
}

} // namespace ov
