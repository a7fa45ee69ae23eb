#pragma once

#include "core/logging/LogSink.h"
#include "platform/store/PreferencesDomain.h"
#include "ports/store/PeerRecordStore.h"

#include <filesystem>
#include <mutex>

namespace ov {

/// One `PeerRecord` per peer under "peer.<UUID>" and the last computer under "lastComputer", in
/// the same defaults document as the settings. A record that cannot be read, or that names another
/// peer than its key, is left out and logged at debug in category `storage`.
class JsonDocumentPeerRecordStore final : public PeerRecordStore {
public:
    JsonDocumentPeerRecordStore(PreferencesSuite suite, LogSink& log,
                                const std::filesystem::path& folder = PreferencesSuite::defaultFolder());

    asio::awaitable<std::optional<PeerRecord>> record(InstallationID peer) override;
    asio::awaitable<std::vector<PeerRecord>> allRecords() override;
    asio::awaitable<void> save(PeerRecord record) override;
    asio::awaitable<void> removeRecord(InstallationID peer) override;
    asio::awaitable<std::optional<RememberedPeer>> lastComputer() override;
    asio::awaitable<void> rememberLastComputer(RememberedPeer peer) override;

    /// "peer." and the identifier's upper-case UUID text.
    static std::string key(InstallationID peer);

private:
    std::optional<PeerRecord> decodeRecord(const std::string& key, const std::optional<StoredSettingValue>& stored);
    void logUnreadable(const std::string& key);
    void write(const std::string& key, nlohmann::json object);

    PreferencesSuite suite_;
    PreferencesDomain domain_;
    LogSink& log_;
    std::mutex mutex_;
};

} // namespace ov
