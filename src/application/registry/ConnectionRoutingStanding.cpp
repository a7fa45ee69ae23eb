#include "application/registry/ConnectionRouting.h"

#include "core/logging/ComputerLog.h"

#include <asio/strand.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The computers' standing: the steps read from the stored records at the start and from the
// person's stored approvals, a step raised by an approval, a proof or a picture that lasted, the
// records that say so for the next run, and the bound on what this run earns. Where a step gives a
// computer a place is in ConnectionRoutingPlaces.cpp; the rest of the routing is in
// ConnectionRouting.cpp.

namespace ov {

void ConnectionRouting::bindRemembered(const std::vector<PeerRecord>& records) {
    for (const auto& record : records) {
        if (record.isPersonsComputer()) {
            const auto step = record.approvedByPerson ? ComputerStanding::approved : ComputerStanding::remembered;
            standings_.insert_or_assign(record.peer,
                                        Standing{step, record.standingKeyOf(), record.computerKey.has_value(), 0});
            if (record.computerKey) {
                boundKeys_.insert_or_assign(record.peer, *record.computerKey);
                boundNewcomers_.erase(record.peer);
            }
        } else if (record.computerKey && !boundKeys_.contains(record.peer) &&
                   boundNewcomers_.size() < maximumBoundComputers - boundRoomKept) {
            // Of no known address now: it holds its key until the run ends.
            boundKeys_.emplace(record.peer, *record.computerKey);
            boundNewcomers_.emplace(record.peer, BoundStranger{std::nullopt, boundCount_++});
        }
    }
}

ComputerStanding ConnectionRouting::standingOf(const InstallationID& computer,
                                               const std::optional<PeerIdentityKey>& key) const {
    const auto found = standings_.find(computer);
    // A step is held on the key it was reached with: naming the installation is cheap.
    const auto held =
        found != standings_.end() && found->second.key == key ? found->second.step : ComputerStanding::stranger;
    if (held == ComputerStanding::approved || !key || !isApprovedKey(*key)) {
        return held;
    }
    // A key the person approved stands approved on the installation that states it, the approval
    // naming the key alone; but one installation at a time, the one greeted first: a key once
    // seen would otherwise lift any number of installations above the person's other computers.
    const auto own = books_.find(computer);
    for (const auto& [other, book] : books_) {
        if (other != computer && !book.isLeaving && book.statedKey == key &&
            (own == books_.end() || std::pair(book.greetedAt, other) < std::pair(own->second.greetedAt, computer))) {
            return held;
        }
    }
    return ComputerStanding::approved;
}

void ConnectionRouting::keepApprovedKeys(ApprovedFor what, std::vector<PeerIdentityKey> keys) {
    approvedKeys_.at(static_cast<std::size_t>(what)) = std::move(keys);
}

bool ConnectionRouting::isApprovedKey(const PeerIdentityKey& key) const {
    return std::ranges::any_of(approvedKeys_, [&](const auto& keys) { return std::ranges::find(keys, key) != keys.end(); });
}

ComputerStanding ConnectionRouting::standingOf(const InstallationID& computer) const {
    const auto book = books_.find(computer);
    return standingOf(computer, book != books_.end() ? book->second.statedKey : std::nullopt);
}

void ConnectionRouting::approvedByPerson(const InstallationID& computer) {
    const auto book = books_.find(computer);
    raise(computer, ComputerStanding::approved, book != books_.end() ? book->second.statedKey : std::nullopt);
}

void ConnectionRouting::keyProven(const ProvenComputerKey& proven) {
    const auto book = books_.find(proven.computer);
    // Only the key its session stated is proven for the installation: the files connection is that
    // session's.
    if (book == books_.end() || book->second.statedKey != proven.key || book->second.keyProven) {
        return;
    }
    book->second.keyProven = true;
    const auto step = standingOf(proven.computer, proven.key);
    if (step == ComputerStanding::stranger) {
        // A stranger's proof binds its session only: the installation may be another's it names.
        return;
    }
    const auto found = standings_.find(proven.computer);
    const bool held = found != standings_.end() && found->second.key == proven.key;
    if (!held || (step == ComputerStanding::approved && found->second.step < step)) {
        // It stands approved by a stored approval of this key: the proof confirms the approval,
        // which binds the key and is stored.
        raise(proven.computer, ComputerStanding::approved, proven.key);
        return;
    }
    auto& standing = found->second;
    if (standing.keyBinds) {
        return;
    }
    standing.keyBinds = true;
    book->second.bindsForTheSession = false;
    boundKeys_.insert_or_assign(proven.computer, proven.key);
    boundNewcomers_.erase(proven.computer);
    computerLog(proven.computer)
        ->info(routingLog, "Computer " + proven.computer.uuidString() +
                               " proved the identity key it stated: its installation is bound to it from now on");
    saveSteppedRecord(proven.computer);
}

void ConnectionRouting::raise(const InstallationID& computer, ComputerStanding step,
                              const std::optional<PeerIdentityKey>& key, const std::optional<RememberedPeer>& named) {
    auto found = standings_.find(computer);
    if (found != standings_.end() && found->second.key != key && step != ComputerStanding::approved) {
        // Its installation stands under another key: whoever names it with this one earns nothing
        // of that, and changes nothing stored.
        return;
    }
    const auto before = found != standings_.end() && found->second.key == key ? found->second.step
                                                                               : ComputerStanding::stranger;
    if (before >= step) {
        // An approval is written even for a computer approved already: it is never expired.
        if (step == ComputerStanding::approved) {
            saveSteppedRecord(computer, named);
        }
        return;
    }
    const auto book = books_.find(computer);
    const bool proven = book != books_.end() && book->second.keyProven && book->second.statedKey == key;
    // The person's approval of the computer connected with a key binds that key; so does a proof.
    const bool binds = key && (step == ComputerStanding::approved || proven);
    Standing standing{step, key, binds, step == ComputerStanding::earned ? earnedCount_++ : 0};
    if (found != standings_.end()) {
        found->second = standing;
    } else {
        standings_.emplace(computer, standing);
    }
    if (binds) {
        boundKeys_.insert_or_assign(computer, *key);
        boundNewcomers_.erase(computer);
        if (book != books_.end()) {
            book->second.bindsForTheSession = false;
        }
    } else if (!key && step == ComputerStanding::approved) {
        // Approved connected with no key: a binding another computer left is not this one's.
        boundKeys_.erase(computer);
        boundNewcomers_.erase(computer);
    }
    if (book != books_.end()) {
        if (auto log = std::dynamic_pointer_cast<ComputerLog>(book->second.log)) {
            log->markKnown();
            log->markPersonsComputer();
        }
    }
    computerLog(computer)->info(routingLog, "Computer " + computer.uuidString() + " is one of yours from now on: " +
                                                std::string(step == ComputerStanding::approved ? "you approved it"
                                                                                               : "its picture lasted"));
    if (const auto session = sessions_.find(computer); session != sessions_.end()) {
        session->second->post(RoutedSessionInput{RoutedSessionInput::StandingChanged{step}});
    }
    saveSteppedRecord(computer, named);
    forgetEarnedBeyondBound();
}

void ConnectionRouting::forgetEarnedBeyondBound() {
    std::size_t earned = 0;
    for (const auto& [computer, standing] : standings_) {
        earned += standing.step == ComputerStanding::earned ? 1 : 0;
    }
    while (earned > maximumEarned) {
        auto earliest = standings_.end();
        for (auto it = standings_.begin(); it != standings_.end(); ++it) {
            if (it->second.step == ComputerStanding::earned && !sessions_.contains(it->first) &&
                (earliest == standings_.end() || it->second.order < earliest->second.order)) {
                earliest = it;
            }
        }
        if (earliest == standings_.end()) {
            return;
        }
        standings_.erase(earliest);
        --earned;
    }
}

void ConnectionRouting::saveSteppedRecord(const InstallationID& computer, std::optional<RememberedPeer> named) {
    const auto found = standings_.find(computer);
    if (found == standings_.end()) {
        return;
    }
    const auto standing = found->second;
    // Its record says so, with the key it holds on: the next run knows it from the start, and the
    // store sees when it was here last.
    if (const auto book = books_.find(computer); book != books_.end()) {
        named = book->second.peer;
    }
    spawnTask(asio::make_strand(pool_), [peers = environment_.peers, computer, named = std::move(named),
                                         standing]() -> asio::awaitable<void> {
        auto record = co_await peers->record(computer);
        if (!record) {
            record = PeerRecord{};
            record->peer = computer;
            if (named) {
                record->name = named->name;
                record->modelFamily = named->modelFamily;
            }
        }
        if (standing.step == ComputerStanding::approved) {
            record->approvedByPerson = true;
        } else if (standing.step >= ComputerStanding::earned) {
            record->pictureLasted = true;
        }
        if (standing.keyBinds) {
            record->computerKey = standing.key;
            record->standingKey.reset();
        } else if (!record->computerKey) {
            record->standingKey = standing.key;
        }
        co_await peers->save(std::move(*record));
    }).release();
}

void ConnectionRouting::markPersons(const RoutedConnection& connection) {
    if (auto log = std::dynamic_pointer_cast<ComputerLog>(connection.log)) {
        log->markKnown();
        log->markPersonsComputer();
    }
}

} // namespace ov
