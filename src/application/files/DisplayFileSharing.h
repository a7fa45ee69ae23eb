#pragma once

#include "application/files/FilesApprovalQueue.h"
#include "application/services/StateBroadcast.h"
#include "application/session/SessionNeighbours.h"
#include "core/concurrency/Actor.h"
#include "core/concurrency/Broadcast.h"
#include "core/concurrency/Task.h"
#include "ports/files/FileTreeAccess.h"
#include "ports/files/FilesDiskQueue.h"
#include "ports/store/PeerRecord.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov {

struct AnalyticsEvent;
class ClockService;
class DisplayFileService;
class FilesApprovalStore;
class FilesConnection;
class LogSink;
class SettingsStore;

/// A computer whose file sharing the user approved, as the settings list shows it: `id` is the
/// standard Base64 of its identity key.
struct AllowedComputer {
    std::string id;
    std::string name;
    friend bool operator==(const AllowedComputer&, const AllowedComputer&) = default;
};

/// The display's file sharing: follows "files.sharesWithComputers" and "files.sharesExternalDisks",
/// keeps the shared volumes (at most 32) and the approved computers ("files.approvedComputers"),
/// serves each files connection with its own `DisplayFileService`, and asks the user about a
/// computer it does not know, one question at a time.
///
/// Promises: a computer gets access only while sharing is on and the user approved its proven
/// identity key; a declined computer is told so and disconnected, and asks again on a later
/// connection; turning sharing off or withdrawing an approval ends the computer's connections.
/// Every call into a connection's service runs on that connection's queue, never on the actor, and
/// each connection's disk work on a disk queue of its own: a computer whose reads are slow or stuck
/// holds up no other computer's.
class DisplayFileSharing final : public Actor,
                                 public SessionFilesHost,
                                 public std::enable_shared_from_this<DisplayFileSharing> {
public:
    using Record = std::function<void(const AnalyticsEvent&)>;
    static constexpr std::size_t maximumVolumes = 32;

    /// `approvals` is this sharing's own; `disks` makes the disk queue of the sharing's own disk
    /// work (the volumes, the guarded folders) and one for each connection.
    static std::shared_ptr<DisplayFileSharing> make(const asio::any_io_executor& executor,
                                                    std::shared_ptr<FileTreeAccess> tree,
                                                    std::unique_ptr<FilesApprovalStore> approvals,
                                                    std::shared_ptr<SettingsStore> settings,
                                                    std::shared_ptr<ClockService> clock, FilesDiskQueues disks,
                                                    Record record, std::shared_ptr<LogSink> log);
    ~DisplayFileSharing();

    /// Loads the approvals, applies the settings once and starts following settings and volumes.
    asio::awaitable<void> start();
    void stop();

    bool sharing() const override { return sharing_.value(); }
    asio::awaitable<void> serve(std::shared_ptr<FilesConnection> connection, PeerDescription computer,
                                std::shared_ptr<LogSink> log) override;

    /// The user's answer to `question`; ignored unless its computer is the one asked about now.
    asio::awaitable<void> answer(FilesApprovalQuestion question, bool allows);
    /// Withdraws the approval and ends the computer's connections.
    asio::awaitable<void> remove(AllowedComputer computer);

    StateBroadcast<bool>& sharingState() noexcept { return sharing_; }
    StateBroadcast<std::vector<FilesApproval>>& approvedComputers() noexcept { return approved_; }
    StateBroadcast<std::optional<FilesApprovalQuestion>>& question() noexcept { return question_; }
    /// The computers served as approved, each as a files connection that proved an approved key
    /// is allowed (at once, or on the person's yes). From any task.
    AsyncQueue<InstallationID> personApprovals() { return personApprovals_.makeStream(); }
    /// The key each files connection proved, approved or not, as the computer of its session. From
    /// any task.
    AsyncQueue<ProvenComputerKey> provenKeys() { return provenKeys_.makeStream(); }
    /// The shared volumes now.
    asio::awaitable<std::vector<FileTreeVolume>> volumes();

private:
    struct Served {
        std::shared_ptr<DisplayFileService> service;
        PeerIdentityKey key;
        PeerDescription computer;
        bool isAllowed = false;
        /// The computer's log; once the person allowed it, its lines are its own.
        std::shared_ptr<LogSink> log;
    };
    using Identity = FilesApprovalQueue::Connection;

    DisplayFileSharing(const asio::any_io_executor& executor, std::shared_ptr<FileTreeAccess> tree,
                       std::unique_ptr<FilesApprovalStore> approvals, std::shared_ptr<SettingsStore> settings,
                       std::shared_ptr<ClockService> clock, FilesDiskQueues disks, Record record,
                       std::shared_ptr<LogSink> log);

    asio::awaitable<void> followSettings(bool asked);
    asio::awaitable<void> refreshVolumes();
    bool mayServe(const PeerIdentityKey& key) const;
    void allow(Identity identity);
    void asked(Identity identity);
    void ended(Identity identity);
    void stopSharing();
    void publishQuestion();
    void scheduleExpiry();

    /// Handed to every connection's service too, whose disk turns and timers may outlast this.
    const std::shared_ptr<FileTreeAccess> tree_;
    const std::unique_ptr<FilesApprovalStore> approvals_;
    const std::shared_ptr<SettingsStore> settings_;
    const std::shared_ptr<ClockService> clock_;
    const FilesDiskQueues disks_;
    const std::shared_ptr<FilesDiskQueue> disk_;
    const Record record_;
    const std::shared_ptr<LogSink> log_;

    StateBroadcast<bool> sharing_{false};
    StateBroadcast<std::vector<FilesApproval>> approved_{std::vector<FilesApproval>{}};
    StateBroadcast<std::optional<FilesApprovalQuestion>> question_{std::nullopt};
    Broadcast<InstallationID> personApprovals_{BroadcastReplay::nothing(), StreamBuffering::unbounded()};
    Broadcast<ProvenComputerKey> provenKeys_{BroadcastReplay::nothing(), StreamBuffering::unbounded()};
    std::optional<bool> includesDisks_;
    std::vector<FileTreeVolume> volumes_;
    std::map<Identity, Served> served_;
    FilesApprovalQueue waiting_;
    Task<void> expiry_;
    std::vector<Task<void>> watches_;
};

} // namespace ov
