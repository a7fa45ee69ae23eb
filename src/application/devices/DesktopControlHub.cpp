#include "application/devices/DesktopControlHub.h"

#include "application/devices/DesktopControlBoard.h"
#include "core/concurrency/ClockService.h"
#include "core/logging/LogSink.h"
#include "ports/input/DesktopControlApprovalStore.h"
#include "ports/input/DesktopInputPoster.h"
#include "ports/input/InputPostingPermission.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace ov {

std::string describe(const DesktopControlStatus& status) {
    using Kind = DesktopControlStatus::Kind;
    switch (status.kind) {
    case Kind::off:
        return status.ended ? "off(" + std::string(toToken(*status.ended)) + ")" : "off";
    case Kind::active:
        return "active";
    case Kind::needsPermission:
        return "needsPermission";
    case Kind::heldByOther:
        return "heldByOther";
    case Kind::locked:
        return "locked";
    }
    return "off";
}

std::shared_ptr<DesktopControlHub> DesktopControlHub::make(const asio::any_io_executor& executor,
                                                           std::shared_ptr<DesktopInputPoster> poster,
                                                           std::shared_ptr<InputPostingPermission> permission,
                                                           std::shared_ptr<DesktopControlApprovalStore> approvals,
                                                           std::shared_ptr<DesktopControlBoard> board,
                                                           std::shared_ptr<ClockService> clock,
                                                           std::shared_ptr<LogSink> log) {
    return std::shared_ptr<DesktopControlHub>(new DesktopControlHub(executor, std::move(poster), std::move(permission),
                                                                    std::move(approvals), std::move(board),
                                                                    std::move(clock), std::move(log)));
}

DesktopControlHub::DesktopControlHub(const asio::any_io_executor& executor, std::shared_ptr<DesktopInputPoster> poster,
                                     std::shared_ptr<InputPostingPermission> permission,
                                     std::shared_ptr<DesktopControlApprovalStore> approvals,
                                     std::shared_ptr<DesktopControlBoard> board, std::shared_ptr<ClockService> clock,
                                     std::shared_ptr<LogSink> log)
    : Actor(executor), poster_(std::move(poster)), permission_(std::move(permission)), approvals_(std::move(approvals)),
      board_(std::move(board)), clock_(std::move(clock)), log_(std::move(log)) {}

void DesktopControlHub::start() {
    Actor::post([self = shared_from_this()] {
        if (self->placementWatch_) {
            return;
        }
        self->placementWatch_ = self->spawn(
            [weak = self->weak_from_this(), stream = self->board_->placementUpdates()]() mutable -> asio::awaitable<void> {
                for (;;) {
                    auto placements = co_await stream.next();
                    if (!placements) {
                        co_return;
                    }
                    if (auto hub = weak.lock()) {
                        hub->placementsChanged();
                    }
                }
            });
    });
}

asio::awaitable<void> DesktopControlHub::request(bool active, InstallationID computer, std::string name,
                                                 ConnectionID connection, std::optional<PeerIdentityKey> statedKey,
                                                 std::optional<PeerIdentityKey> provenKey, bool isLocked, Tell tell) {
    return onStrand([self = shared_from_this(), active, computer, name = std::move(name), connection,
                     statedKey = std::move(statedKey), provenKey = std::move(provenKey), isLocked,
                     tell = std::move(tell)]() mutable -> asio::awaitable<void> {
        if (!active) {
            self->stopRequested(computer, tell);
            co_return;
        }
        co_await self->start(computer, std::move(name), connection, std::move(statedKey), std::move(provenKey),
                             isLocked, std::move(tell));
    });
}

void DesktopControlHub::stopRequested(InstallationID computer, const Tell& tell) {
    if (claim_ && claim_->computer == computer) {
        end(claim_->isActive ? DesktopControlStatus::off() : DesktopControlStatus::off(DesktopControlEnd::declined),
            false, true);
        return;
    }
    waiting_.erase(computer);
    tell(DesktopControlStatus::off());
}

asio::awaitable<void> DesktopControlHub::start(InstallationID computer, std::string name, ConnectionID connection,
                                               std::optional<PeerIdentityKey> statedKey,
                                               std::optional<PeerIdentityKey> provenKey, bool isLocked, Tell tell) {
    if (!statedKey) {
        // Control is given only to a computer the user approved by its key: without one there is
        // nothing to approve, and nobody is asked.
        log_->info(LogCategory::displaySession,
                   "desktop control of " + computer.uuidString() + " refused: it named no identity key to approve");
        waiting_.erase(computer);
        tell(DesktopControlStatus::off());
        co_return;
    }
    // A public key is no secret: it travels in greetings, files offers and the settings document.
    // Anyone may state one the user approved, so only a key the computer proved finds its approval.
    if (provenKey != statedKey) {
        provenKey.reset();
    }
    const auto answer = co_await permission_->permission();
    bool approved = false;
    if (provenKey) {
        approved = co_await isApproved(*provenKey);
    }
    if (!claim_) {
        waiting_.erase(computer);
        if (isLocked) {
            tell(DesktopControlStatus::locked());
            co_return;
        }
        board_->placeForControl(computer);
        if (board_->placement(computer) != StagePlacement::pictureInPicture) {
            tell(DesktopControlStatus::off());
            co_return;
        }
        ++claims_;
        const bool isActive = approved && answer == AccessibilityPermission::granted;
        claim_ = Claim{.computer = computer,
                       .connection = connection,
                       .number = claims_,
                       .askedAt = clock_->now(),
                       .tell = tell,
                       .statedKey = *statedKey,
                       .provenKey = provenKey,
                       .name = name,
                       .isApproved = approved,
                       .askedUser = !approved,
                       .isActive = isActive};
        const std::string of = "desktop control of " + computer.uuidString();
        const std::string earlier = ": approved earlier (key proven on its files connection)";
        if (!isActive) {
            board_->askForDesktopControl(name);
            // X has no permission of its own for posting input: what is waited for is the XTest
            // extension, without which no input can be posted here.
            std::string waits = of + " waits until input can be posted on this desktop (XTest)" + earlier;
            if (!approved) {
                waits = of + " waits for the user's approval" +
                        (provenKey ? std::string() : std::string(", and asks: its key is stated, not proven"));
            }
            log_->info(LogCategory::displaySession, waits);
            tell(DesktopControlStatus::needsPermission());
            watch(waitingCheck);
        } else {
            log_->info(LogCategory::displaySession, of + " starts" + earlier);
            tell(DesktopControlStatus::active());
            watch(activeCheck);
        }
        co_return;
    }
    if (claim_->computer == computer) {
        tell(claim_->isActive ? DesktopControlStatus::active() : DesktopControlStatus::needsPermission());
        co_return;
    }
    waiting_.insert_or_assign(computer, Waiting{connection, tell});
    tell(DesktopControlStatus::heldByOther());
}

asio::awaitable<bool> DesktopControlHub::isApproved(const PeerIdentityKey& key) {
    const auto approvals = co_await approvals_->approvals();
    co_return std::any_of(approvals.begin(), approvals.end(),
                          [&](const DesktopControlApproval& approval) { return approval.computerKey == key; });
}

void DesktopControlHub::post(std::vector<DesktopInputEvent> events, InstallationID from, ConnectionID on) {
    Actor::post([self = shared_from_this(), events = std::move(events), from, on]() mutable {
        const auto count = static_cast<std::int64_t>(events.size());
        if (self->claim_ && self->claim_->computer == from && self->claim_->connection == on && self->claim_->isActive) {
            self->poster_->post(std::move(events));
            self->claim_->posted += count;
        } else {
            self->dropped_ += count;
        }
    });
}

asio::awaitable<void> DesktopControlHub::answerPermission(bool allows) {
    return onStrand([self = shared_from_this(), allows]() -> asio::awaitable<void> {
        if (!self->claim_ || self->claim_->isActive) {
            co_return;
        }
        if (!allows) {
            self->end(DesktopControlStatus::off(DesktopControlEnd::declined), false, false);
            co_return;
        }
        const auto number = self->claim_->number;
        if (!self->claim_->isApproved) {
            // Remembered only for a key the computer proved: an approval kept for a stated key
            // would hand control to whoever states it next.
            const auto key = self->claim_->provenKey;
            if (key) {
                // Taken before the store is read: the claim is looked at again only after.
                const auto name = self->claim_->name;
                auto approvals = co_await self->approvals_->approvals();
                if (std::none_of(approvals.begin(), approvals.end(),
                                 [&](const DesktopControlApproval& approval) { return approval.computerKey == *key; })) {
                    approvals.push_back(DesktopControlApproval{*key, name});
                    co_await self->approvals_->setApprovals(std::move(approvals));
                }
                if (!self->claim_ || self->claim_->number != number) {
                    co_return;
                }
            }
            self->claim_->isApproved = true;
            self->log_->info(LogCategory::displaySession,
                             "the user allowed " + self->claim_->computer.uuidString() + " to control this computer" +
                                 (key ? std::string() : " this time: its key is stated, not proven, so it is asked again"));
        }
        // The system asks for the permission itself; the next check notices the grant.
        co_await self->permission_->requestPermission();
    });
}

void DesktopControlHub::release(InstallationID computer, std::optional<ConnectionID> connection) {
    Actor::post([self = shared_from_this(), computer, connection] {
        const auto found = self->waiting_.find(computer);
        if (!connection || (found != self->waiting_.end() && found->second.connection == *connection)) {
            self->waiting_.erase(computer);
        }
        if (self->claim_ && self->claim_->computer == computer &&
            (!connection || *connection == self->claim_->connection)) {
            self->end(DesktopControlStatus::off(), false, false);
        }
    });
}

void DesktopControlHub::locked(InstallationID computer) {
    Actor::post([self = shared_from_this(), computer] {
        if (self->claim_ && self->claim_->computer == computer) {
            self->end(DesktopControlStatus::locked(), true, false);
        }
    });
}

asio::awaitable<std::vector<DesktopControlApproval>> DesktopControlHub::approvedComputers() {
    return onStrand([self = shared_from_this()]() -> asio::awaitable<std::vector<DesktopControlApproval>> {
        co_return co_await self->approvals_->approvals();
    });
}

asio::awaitable<void> DesktopControlHub::forget(PeerIdentityKey key) {
    return onStrand([self = shared_from_this(), key = std::move(key)]() -> asio::awaitable<void> {
        auto approvals = co_await self->approvals_->approvals();
        const auto found =
            std::find_if(approvals.begin(), approvals.end(),
                         [&](const DesktopControlApproval& approval) { return approval.computerKey == key; });
        if (found != approvals.end()) {
            const std::string name = found->name;
            std::erase_if(approvals,
                          [&](const DesktopControlApproval& approval) { return approval.computerKey == key; });
            co_await self->approvals_->setApprovals(std::move(approvals));
            self->log_->info(LogCategory::displaySession,
                             "the user forgot \"" + name + "\": it is no longer allowed to control this computer");
        }
        self->approvalWithdrawn(key, "the user forgot it");
    });
}

asio::awaitable<void> DesktopControlHub::forgetAll() {
    return onStrand([self = shared_from_this()]() -> asio::awaitable<void> {
        const auto approvals = co_await self->approvals_->approvals();
        if (!approvals.empty()) {
            co_await self->approvals_->setApprovals({});
            self->log_->info(LogCategory::displaySession, "a reset of every setting forgot " +
                                                              std::to_string(approvals.size()) +
                                                              (approvals.size() == 1 ? " computer" : " computers") +
                                                              " allowed to control this computer");
        }
        self->approvalWithdrawn(std::nullopt, "every setting was reset");
    });
}

void DesktopControlHub::approvalWithdrawn(const std::optional<PeerIdentityKey>& key, const std::string& why) {
    // A claim still waiting on the question holds no approval: the question stays and is answered.
    if (!claim_ || !claim_->isApproved || (key && claim_->statedKey != *key)) {
        return;
    }
    log_->info(LogCategory::displaySession, "desktop control of " + claim_->computer.uuidString() +
                                                " loses its approval (" + why + "), so it ends now");
    end(DesktopControlStatus::off(DesktopControlEnd::declined), false, false);
}

void DesktopControlHub::stop() {
    Actor::post([self = shared_from_this()] {
        self->check_ = Task<void>();
        self->placementWatch_ = Task<void>();
    });
}

void DesktopControlHub::placementsChanged() {
    if (!claim_) {
        return;
    }
    const auto placement = board_->placement(claim_->computer);
    if (!placement || *placement == StagePlacement::fullScreen) {
        end(DesktopControlStatus::off(DesktopControlEnd::backToFullScreen), false, false);
    }
}

void DesktopControlHub::watch(TimeSpan every) {
    check_ = spawn([weak = weak_from_this(), clock = clock_, every]() -> asio::awaitable<void> {
        for (;;) {
            try {
                co_await clock->sleep(clock->now() + every);
            } catch (const std::system_error&) {
                co_return;
            }
            auto hub = weak.lock();
            if (!hub || !co_await hub->recheck()) {
                co_return;
            }
        }
    });
}

asio::awaitable<bool> DesktopControlHub::recheck() {
    if (!claim_) {
        co_return false;
    }
    const auto number = claim_->number;
    const auto answer = co_await permission_->permission();
    if (!claim_ || claim_->number != number) {
        co_return false;
    }
    const bool granted = answer == AccessibilityPermission::granted;
    if (claim_->isActive) {
        if (!granted) {
            end(DesktopControlStatus::off(DesktopControlEnd::lostPermission), false, false);
            co_return false;
        }
        co_return true;
    }
    if (!granted || !claim_->isApproved) {
        if (clock_->now() < claim_->askedAt + permissionWait) {
            co_return true;
        }
        end(DesktopControlStatus::off(DesktopControlEnd::declined), false, false);
        co_return false;
    }
    claim_->isActive = true;
    board_->askForDesktopControl(std::nullopt);
    log_->info(LogCategory::displaySession,
               "desktop control of " + claim_->computer.uuidString() +
                   (claim_->askedUser ? " starts after the user's approval"
                                      : " starts now that input can be posted on this desktop (XTest)"));
    claim_->tell(DesktopControlStatus::active());
    watch(activeCheck);
    co_return false;
}

void DesktopControlHub::end(DesktopControlStatus status, bool keepsPlacement, bool cancelledByComputer) {
    if (!claim_) {
        return;
    }
    const Claim claim = std::move(*claim_);
    claim_.reset();
    check_ = Task<void>();
    poster_->releaseHeldInput();
    board_->endControl(claim.computer, keepsPlacement);
    log_->info(LogCategory::displaySession,
               "desktop control of " + claim.computer.uuidString() + " ended (" +
                   (cancelledByComputer ? std::string("cancelled by the Computer") : describe(status)) +
                   "): " + std::to_string(claim.posted) + " events posted, " + std::to_string(dropped_) + " dropped");
    dropped_ = 0;
    claim.tell(status);
    auto waiting = std::exchange(waiting_, {});
    for (auto& [computer, entry] : waiting) {
        entry.tell(DesktopControlStatus::off());
    }
}

} // namespace ov
