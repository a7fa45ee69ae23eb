/*
 * Decides which computers may read the display's files, with all changing state kept on one actor
 * strand. Settings and volume changes flow in through two watchers and reshape the shared volumes.
 * Each connection gets an entry in a map keyed by its service's address, and is allowed at once or
 * waits until it asks. An ask from an unapproved key joins a queue whose head is published as the
 * question, and the answer updates the approvals and then the connections. Calling start() comes
 * first, since it loads the approvals that the access check reads.
 */
#include "application/files/DisplayFileSharing.h"

#include "core/logging/ComputerLog.h"

#include "application/files/DisplayFileService.h"
#include "core/analytics/AnalyticsEvent.h"
#include "core/concurrency/ClockService.h"
#include "core/logging/ComputerLog.h"
#include "core/logging/LogSink.h"
#include "core/settings/SettingsCatalog.h"
#include "ports/files/FilesConnection.h"
#include "ports/files/FilesDiskQueue.h"
#include "ports/store/FilesApprovalStore.h"
#include "ports/store/SettingsStore.h"
#include "wire/files/FilesLimits.h"
#include "wire/text/Base64.h"

#include <asio/post.hpp>

#include <algorithm>

namespace ov {

std::shared_ptr<DisplayFileSharing> DisplayFileSharing::make(const asio::any_io_executor& executor,
                                                             std::shared_ptr<FileTreeAccess> tree,
                                                             std::unique_ptr<FilesApprovalStore> approvals,
                                                             std::shared_ptr<SettingsStore> settings,
                                                             std::shared_ptr<ClockService> clock,
                                                             FilesDiskQueues disks, Record record,
                                                             std::shared_ptr<LogSink> log) {
    // The constructor is private, which rules out std::make_shared. The object must be owned by a
    // shared_ptr because nearly every method calls shared_from_this() or weak_from_this().
    return std::shared_ptr<DisplayFileSharing>(new DisplayFileSharing(executor, std::move(tree), std::move(approvals),
                                                                      std::move(settings), std::move(clock),
                                                                      std::move(disks), std::move(record),
                                                                      std::move(log)));
}

// The sharing's own disk queue is made by calling the member disks_, not the parameter, which has
// been moved from by then. This relies on disks_ being declared before disk_ in the class.
DisplayFileSharing::DisplayFileSharing(const asio::any_io_executor& executor, std::shared_ptr<FileTreeAccess> tree,
                                       std::unique_ptr<FilesApprovalStore> approvals,
                                       std::shared_ptr<SettingsStore> settings, std::shared_ptr<ClockService> clock,
                                       FilesDiskQueues disks, Record record, std::shared_ptr<LogSink> log)
    : Actor(executor), tree_(std::move(tree)), approvals_(std::move(approvals)), settings_(std::move(settings)),
      clock_(std::move(clock)), disks_(std::move(disks)), disk_(disks_()), record_(std::move(record)),
      log_(std::move(log)) {}

// Defined here because the header only forward-declares FilesApprovalStore, and the unique_ptr to
// it needs the complete type to delete it.
DisplayFileSharing::~DisplayFileSharing() = default;

asio::awaitable<void> DisplayFileSharing::start() {
    return onStrand([self = shared_from_this()]() -> asio::awaitable<void> {
        // The approvals are published before the settings are applied, so the approved list is
        // already filled when sharing first turns on.
        self->approved_.publish(co_await self->approvals_->approvals());
        // Passing false marks this as the state found at launch and not a change by the user, so
        // the guarded folders are not read here.
        co_await self->followSettings(false);
        auto settingChanges = self->settings_->changes();
        auto volumeChanges = self->tree_->volumeChanges();
        std::vector<Task<void>> watches;
        // The watcher holds only a weak reference while it waits, and a strong one just for the
        // handling of a change. A strong capture would keep the sharing alive for as long as the
        // stream stays open.
        watches.push_back(self->spawn([weak = self->weak_from_this(),
                                       changes = std::move(settingChanges)]() mutable -> asio::awaitable<void> {
            const auto shares = SettingsCatalog::sharesFilesWithComputers().key;
            const auto disks = SettingsCatalog::sharesExternalDisks().key;
            for (;;) {
                auto changed = co_await changes.next();
                if (!changed) {
                    co_return;
                }
                // The stream carries changes of other settings too; only these two keys affect
                // what is shared.
                if (changed->key != shares && changed->key != disks) {
                    continue;
                }
                if (auto sharing = weak.lock()) {
                    co_await sharing->followSettings(true);
                }
            }
        }));
        watches.push_back(self->spawn([weak = self->weak_from_this(),
                                       changes = std::move(volumeChanges)]() mutable -> asio::awaitable<void> {
            for (;;) {
                auto changed = co_await changes.next();
                if (!changed) {
                    co_return;
                }
                if (auto sharing = weak.lock()) {
                    co_await sharing->refreshVolumes();
                }
            }
        }));
        self->watches_ = std::move(watches);
    });
}

void DisplayFileSharing::stop() {
    // The watchers and the timer belong to the actor's state, so they are dropped on the strand;
    // the captured pointer keeps the object alive until that has run.
    post([self = shared_from_this()] {
        self->watches_.clear();
        self->expiry_ = Task<void>();
    });
}

asio::awaitable<std::vector<FileTreeVolume>> DisplayFileSharing::volumes() {
    return onStrand([self = shared_from_this()] { return self->volumes_; });
}

// Brings the state in line with the two settings, and does little when nothing changed, so a
// repeated call is harmless. `asked` tells a change made while running from the first read at
// start.
asio::awaitable<void> DisplayFileSharing::followSettings(bool asked) {
    const auto& sharesDefinition = SettingsCatalog::sharesFilesWithComputers();
    const auto& disksDefinition = SettingsCatalog::sharesExternalDisks();
    const bool wanted =
        (co_await settings_->value<bool>(sharesDefinition.address())).value_or(sharesDefinition.defaultValue);
    const bool disks = (co_await settings_->value<bool>(disksDefinition.address())).value_or(disksDefinition.defaultValue);
    const auto previous = includesDisks_;
    // No previous value counts as a change, so the first call reads the volumes even with sharing
    // off.
    const bool disksChanged = !previous || *previous != disks;
    includesDisks_ = disks;
    if (wanted) {
        const bool wasOn = sharing_.value();
        // The volumes are refreshed before sharing is published as on, so whoever sees it on finds
        // a current list.
        if (!wasOn || disksChanged) {
            co_await refreshVolumes();
            publishQuestion();
        }
        sharing_.publish(true);
        // Reads the guarded folders only when sharing has just come on or external disks were just
        // added. With sharing already on, disks going from false to true triggers it, while true
        // to false only refreshes the volumes.
        if (asked && (!wasOn || (disks && previous != std::optional(true)))) {
            disk_->post([tree = tree_, disks] { tree->readGuardedFolders(disks); });
        }
    } else {
        if (sharing_.value()) {
            stopSharing();
        }
        // The list is kept current with sharing off as well, because a question can be shown then
        // and it carries whether there are two or more volumes.
        if (disksChanged) {
            co_await refreshVolumes();
            publishQuestion();
        }
    }
}

asio::awaitable<void> DisplayFileSharing::refreshVolumes() {
    // Reading the volumes touches the disk: it runs on the disk queue, the actor waits for it.
    const bool disks = includesDisks_.value_or(false);
    auto found = co_await asio::async_initiate<const asio::use_awaitable_t<>, void(std::vector<FileTreeVolume>)>(
        [this, disks](auto handler) {
            // The disk work captures the tree and the flag, not this object. The completion
            // handler can only be moved, which is why both lambdas are mutable.
            disk_->post([tree = tree_, disks, handler = std::move(handler), strand = strand()]() mutable {
                auto volumes = tree->volumes(disks);
                // The result goes back through the strand, so the coroutine resumes there and
                // volumes_ is never written from the disk queue.
                asio::post(strand, [handler = std::move(handler), volumes = std::move(volumes)]() mutable {
                    std::move(handler)(std::move(volumes));
                });
            });
        },
        asio::use_awaitable);
    std::vector<FileTreeVolume> kept;
    for (auto& volume : found) {
        // Volumes with an invalid name do not use up the limit: of 34 found with one badly named,
        // the first 32 valid ones are kept in order and the last is left out.
        if (kept.size() < maximumVolumes && wire::FilesLimits::isValidName(volume.name)) {
            kept.push_back(std::move(volume));
        }
    }
    volumes_ = std::move(kept);
    if (sharing_.value()) {
        // Connections already allowed get the new list at once; those still waiting get it when
        // they are allowed.
        for (auto& [identity, served] : served_) {
            if (served.isAllowed) {
                served.service->allow(volumes_);
            }
        }
    }
}

// Needs both sharing on and an approval for exactly this key. Approvals outlast sharing being
// turned off, so they count again once it is back on.
bool DisplayFileSharing::mayServe(const PeerIdentityKey& key) const {
    if (!sharing_.value()) {
        return false;
    }
    const auto approved = approved_.value();
    return std::any_of(approved.begin(), approved.end(), [&](const FilesApproval& a) { return a.computerKey == key; });
}

asio::awaitable<void> DisplayFileSharing::serve(std::shared_ptr<FilesConnection> connection, PeerDescription computer,
                                                std::shared_ptr<LogSink> log) {
    return onStrand([self = shared_from_this(), connection = std::move(connection), computer = std::move(computer),
                     log = std::move(log)] {
        // The service is held by served_ and holds these callbacks, so a strong capture would form
        // a cycle. They post to the actor because the service runs on its connection's queue.
        const auto weak = self->weak_from_this();
        auto service = DisplayFileService::make(
            connection, self->tree_, self->clock_, self->disks_(), log ? log : self->log_,
            [weak](DisplayFileService& service) {
                if (auto sharing = weak.lock()) {
                    sharing->post([sharing, identity = static_cast<Identity>(&service)] { sharing->asked(identity); });
                }
            },
            [weak](DisplayFileService& service) {
                if (auto sharing = weak.lock()) {
                    sharing->post([sharing, identity = static_cast<Identity>(&service)] { sharing->ended(identity); });
                }
            });
        const Identity identity = service.get();
        // The entry must exist before the connection is attached, or an early ask or end would
        // find nothing under its identity. The map's shared_ptr keeps the service alive, so its
        // address stays unique as a key.
        self->served_.insert_or_assign(identity, Served{service, connection->computerKey(), computer, false, log ? log : self->log_});
        connection->attach(service);
        // Proven before an approval is looked for: the approval binds what the proof proved.
        self->provenKeys_.publish(ProvenComputerKey{computer.installationID, connection->computerKey()});
        if (self->mayServe(connection->computerKey())) {
            self->allow(identity);
        } else {
            service->awaitAsk();
        }
    });
}

void DisplayFileSharing::allow(Identity identity) {
    const auto served = served_.find(identity);
    // The connection may have ended before this turn ran, in which case there is nothing left to
    // allow.
    if (served == served_.end()) {
        return;
    }
    served->second.isAllowed = true;
    // Approved for file sharing, it is the person's own computer: what it makes the program write
    // is never swallowed by what strangers at its address spent.
    if (auto computerLog = std::dynamic_pointer_cast<ComputerLog>(served->second.log)) {
        computerLog->markPersonsComputer();
    }
    served->second.service->allow(volumes_);
    // Its key is proven on this connection: the person's approval makes it the person's computer.
    personApprovals_.publish(served->second.computer.installationID);
}

void DisplayFileSharing::asked(Identity identity) {
    const auto served = served_.find(identity);
    if (served == served_.end()) {
        return;
    }
    // Checked again because the approval may have come since serve() looked, for instance through
    // another connection of the same computer.
    if (mayServe(served->second.key)) {
        allow(identity);
        return;
    }
    // Queued before publishQuestion() runs, since that reads the queue to choose the question and
    // set the timer.
    waiting_.add(served->second.computer, served->second.key, clock_->now(), identity);
    served->second.service->awaitApproval();
    publishQuestion();
}

void DisplayFileSharing::ended(Identity identity) {
    served_.erase(identity);
    waiting_.withdraw(identity);
    publishQuestion();
}

// Call this after every change to the queue or the volumes: it drops expired entries, publishes
// the head or nothing, and sets the next timer.
void DisplayFileSharing::publishQuestion() {
    for (const auto& dropped : waiting_.showHead(clock_->now())) {
        log_->info(LogCategory::displaySession, "Files: a question waited 10 s unseen and was dropped");
        for (const auto identity : dropped.connections) {
            if (const auto served = served_.find(identity); served != served_.end()) {
                served->second.service->end(wire::FilesAccessState::notShared());
            }
        }
    }
    if (waiting_.entries.empty()) {
        question_.publish(std::nullopt);
    } else {
        const auto& head = waiting_.entries.front();
        // The last field is false with one shared volume and true from two on.
        question_.publish(FilesApprovalQuestion{head.key, head.computer.name, volumes_.size() >= 2});
    }
    scheduleExpiry();
}

void DisplayFileSharing::scheduleExpiry() {
    expiry_ = Task<void>();
    const auto next = waiting_.nextExpiry();
    if (!next) {
        return;
    }
    // The timer ends in publishQuestion(), which drops what has expired and schedules the next
    // expiry. The weak reference keeps a sleeping timer from holding the sharing alive.
    expiry_ = spawn([weak = weak_from_this(), clock = clock_, at = *next]() -> asio::awaitable<void> {
        co_await clock->sleep(at);
        if (auto sharing = weak.lock()) {
            sharing->publishQuestion();
        }
    });
}

asio::awaitable<void> DisplayFileSharing::answer(FilesApprovalQuestion question, bool allows) {
    return onStrand([self = shared_from_this(), question = std::move(question), allows]() -> asio::awaitable<void> {
        auto entry = self->waiting_.answerHead(question.computerKey);
        // An answer to a question that is no longer the current one changes nothing and is not
        // recorded.
        if (!entry) {
            co_return;
        }
        if (!allows) {
            if (self->record_) {
                self->record_(AnalyticsEvent::filesAccessAnswered(FilesAccessAnswer::denied, false));
            }
            for (const auto identity : entry->connections) {
                if (const auto served = self->served_.find(identity); served != self->served_.end()) {
                    served->second.service->end(wire::FilesAccessState::denied());
                }
            }
            self->publishQuestion();
            co_return;
        }
        if (self->sharing_.value()) {
            if (self->record_) {
                self->record_(AnalyticsEvent::filesAccessAnswered(FilesAccessAnswer::approved, false));
            }
        } else {
            co_await self->settings_->setValue(true, SettingsCatalog::sharesFilesWithComputers().address());
            // Applied directly instead of waiting for the settings watcher, so sharing is on and
            // the volumes are fresh before connections are allowed below. The watcher's own later
            // call then finds nothing changed.
            co_await self->followSettings(true);
            if (self->record_) {
                self->record_(AnalyticsEvent::filesAccessAnswered(FilesAccessAnswer::approved, true));
            }
        }
        std::vector<FilesApproval> approvals;
        // An older approval of the same key is left out before the new one is added, so a key
        // appears once, with the name it has now.
        for (const auto& approval : self->approved_.value()) {
            if (approval.computerKey != entry->key) {
                approvals.push_back(approval);
            }
        }
        approvals.push_back(FilesApproval{entry->key, entry->computer.name});
        // Published before it is stored, so mayServe() honours the approval without waiting for
        // the write.
        self->approved_.publish(approvals);
        co_await self->approvals_->setApprovals(std::move(approvals));
        // Goes by key and not by the entry's connections, so a connection of this computer that
        // has not asked yet is allowed too.
        for (auto& [identity, served] : self->served_) {
            if (served.key == entry->key) {
                self->allow(identity);
            }
        }
        self->publishQuestion();
    });
}

void DisplayFileSharing::stopSharing() {
    log_->info(LogCategory::displaySession,
               "Files sharing turned off: " + std::to_string(served_.size()) + " files connections close");
    sharing_.publish(false);
    // Ends waiting and allowed connections alike. Their entries leave served_ later, when each
    // service reports its end through ended().
    for (auto& [identity, served] : served_) {
        served.service->end(wire::FilesAccessState::notShared());
    }
    waiting_ = FilesApprovalQueue{};
    publishQuestion();
}

asio::awaitable<void> DisplayFileSharing::remove(AllowedComputer computer) {
    return onStrand([self = shared_from_this(), computer = std::move(computer)]() -> asio::awaitable<void> {
        auto approvals = self->approved_.value();
        const auto found = std::find_if(approvals.begin(), approvals.end(), [&](const FilesApproval& a) {
            return wire::Base64::encode(a.computerKey.bytes) == computer.id;
        });
        if (found == approvals.end()) {
            co_return;
        }
        // Copied out because erase_if moves and removes elements, after which `found` can no
        // longer be used.
        const auto key = found->computerKey;
        std::erase_if(approvals, [&](const FilesApproval& a) { return a.computerKey == key; });
        // The shorter list is in force before the open connections are ended, so a reconnecting
        // computer is already treated as unapproved.
        self->approved_.publish(approvals);
        co_await self->approvals_->setApprovals(std::move(approvals));
        for (auto& [identity, served] : self->served_) {
            if (served.key == key) {
                served.service->end(wire::FilesAccessState::notShared());
            }
        }
    });
}

} // namespace ov
