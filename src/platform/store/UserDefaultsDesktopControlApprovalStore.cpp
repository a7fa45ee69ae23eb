#include "platform/store/UserDefaultsDesktopControlApprovalStore.h"

#include "core/common/StoredForm.h"
#include "platform/store/DefaultsDocument.h"
#include "platform/store/StoredValueCoding.h"
#include "wire/text/Base64.h"

#include <fmt/format.h>

namespace ov {

namespace {

// The stored form of one approval; both keys are required.
struct StoredControlApproval {
    std::string publicKey;
    std::string name;
};

void to_json(nlohmann::json& json, const StoredControlApproval& value) {
    json = {{"publicKey", value.publicKey}, {"name", value.name}};
}
void from_json(const nlohmann::json& json, StoredControlApproval& value) {
    value.publicKey = stored::readKey<std::string>(json, "publicKey");
    value.name = stored::readKey<std::string>(json, "name");
}

// The whole array; one entry that is not a `StoredControlApproval` makes the list unreadable.
struct StoredControlApprovals {
    std::vector<StoredControlApproval> entries;
};

void to_json(nlohmann::json& json, const StoredControlApprovals& value) {
    json = nlohmann::json::array();
    for (const auto& entry : value.entries) {
        json.push_back(entry);
    }
}
void from_json(const nlohmann::json& json, StoredControlApprovals& value) {
    if (!json.is_array()) {
        throw StoredFormError(StoredFormError::Kind::typeMismatch,
                              "The computers allowed to control this desktop are not a list");
    }
    for (const auto& element : json) {
        value.entries.push_back(stored::read<StoredControlApproval>(element));
    }
}

} // namespace

UserDefaultsDesktopControlApprovalStore::UserDefaultsDesktopControlApprovalStore(const PreferencesSuite& suite,
                                                                                 LogSink& log,
                                                                                 const std::filesystem::path& folder)
    : domain_(suite, folder), log_(log) {}

asio::awaitable<std::vector<DesktopControlApproval>> UserDefaultsDesktopControlApprovalStore::approvals() {
    const std::lock_guard lock(mutex_);
    const auto reading = domain_.storedValue(approvalsKey);
    if (reading.kind == StoredSettingValueReading::Kind::absent) {
        co_return std::vector<DesktopControlApproval>{};
    }
    const auto list =
        reading.stored ? StoredValueCoding::decode<StoredControlApprovals>(*reading.stored) : std::nullopt;
    if (!list) {
        log_.error(LogCategory::storage, "The computers allowed to control this desktop could not be read");
        co_return std::vector<DesktopControlApproval>{};
    }
    std::vector<DesktopControlApproval> kept;
    kept.reserve(list->entries.size());
    for (const auto& entry : list->entries) {
        const auto bytes = wire::Base64::decode(entry.publicKey);
        if (!bytes) {
            continue;
        }
        if (auto key = PeerIdentityKey::fromBytes(*bytes)) {
            kept.push_back(DesktopControlApproval{std::move(*key), entry.name});
        }
    }
    if (const auto leftOut = list->entries.size() - kept.size(); leftOut > 0) {
        log_.error(LogCategory::storage,
                   fmt::format("{} of the computers allowed to control this desktop could not be read and are left out",
                               leftOut));
    }
    co_return kept;
}

asio::awaitable<void>
UserDefaultsDesktopControlApprovalStore::setApprovals(std::vector<DesktopControlApproval> approvals) {
    const std::lock_guard lock(mutex_);
    StoredControlApprovals list;
    list.entries.reserve(approvals.size());
    for (const auto& approval : approvals) {
        list.entries.push_back(StoredControlApproval{wire::Base64::encode(approval.computerKey.bytes), approval.name});
    }
    const auto stored = StoredValueCoding::storedValueOf(list);
    if (!stored) {
        log_.error(LogCategory::storage, "The computers allowed to control this desktop could not be stored");
        co_return;
    }
    domain_.defaults->setObject(approvalsKey, StoredValueCoding::propertyList(*stored)).log(log_);
}

} // namespace ov
