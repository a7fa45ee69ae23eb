#include "transport/listener/UnprovenConnectionTable.h"

#include <algorithm>

namespace ov {

UnprovenConnectionTable::UnprovenConnectionTable(Limits limits) : limits_(limits) {
    // Bounds of zero would leave no room even for the connection being entered.
    limits_.total = std::max<std::size_t>(limits_.total, 1);
    limits_.perSource = std::clamp<std::size_t>(limits_.perSource, 1, limits_.total);
    entries_.reserve(limits_.total);
}

std::shared_ptr<Newcomer> UnprovenConnectionTable::enter(std::shared_ptr<Newcomer> newcomer) {
    const auto& host = newcomer->peerHost();
    const auto mayGiveWay = [](const std::shared_ptr<Newcomer>& entry) { return !entry->hasStartedValidly(); };
    auto victim = entries_.end();
    if (countFrom(host) >= limits_.perSource) {
        victim = std::find_if(entries_.begin(), entries_.end(), [&](const std::shared_ptr<Newcomer>& entry) {
            return entry->peerHost() == host && mayGiveWay(entry);
        });
    }
    if (victim == entries_.end() && entries_.size() >= limits_.total) {
        if (host) {
            holders_.clear();
            holderEntries_.clear();
            for (std::size_t index = 0; index < entries_.size(); ++index) {
                if (entries_[index]->peerHost() && mayGiveWay(entries_[index])) {
                    holders_.push_back(AddressTreeHolder{*entries_[index]->peerHost(), index});
                    holderEntries_.push_back(index);
                }
            }
            if (const auto chosen = share_.displacedBy(holders_, *host)) {
                victim = entries_.begin() + static_cast<std::ptrdiff_t>(holderEntries_[*chosen]);
            } else {
                // The newcomer's branch holds its share already: it takes the place of the
                // longest-waiting connection of its own network, never one of a network that holds
                // less, so a host rotating through its network's addresses churns only its own.
                const auto network = host->branch(host->levels() - 2);
                victim = std::find_if(entries_.begin(), entries_.end(), [&](const std::shared_ptr<Newcomer>& entry) {
                    return entry->peerHost() && network.holds(*entry->peerHost()) && mayGiveWay(entry);
                });
            }
        } else {
            victim = std::find_if(entries_.begin(), entries_.end(), mayGiveWay);
        }
        if (victim == entries_.end()) {
            return newcomer;
        }
    }
    std::shared_ptr<Newcomer> displaced;
    if (victim != entries_.end()) {
        displaced = std::move(*victim);
        entries_.erase(victim);
    }
    entries_.push_back(std::move(newcomer));
    return displaced;
}

bool UnprovenConnectionTable::remove(const Newcomer* newcomer) {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const std::shared_ptr<Newcomer>& entry) { return entry.get() == newcomer; });
    if (found == entries_.end()) {
        return false;
    }
    entries_.erase(found);
    return true;
}

std::vector<std::shared_ptr<Newcomer>> UnprovenConnectionTable::takeAll() {
    std::vector<std::shared_ptr<Newcomer>> taken;
    taken.swap(entries_);
    return taken;
}

std::size_t UnprovenConnectionTable::countFrom(const std::optional<ConnectionSource>& host) const {
    return static_cast<std::size_t>(std::count_if(
        entries_.begin(), entries_.end(), [&](const std::shared_ptr<Newcomer>& entry) { return entry->peerHost() == host; }));
}

} // namespace ov
