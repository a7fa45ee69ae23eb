#include "transport/listener/UnprovenConnectionTable.h"

#include <algorithm>

namespace ov {

UnprovenConnectionTable::UnprovenConnectionTable(Limits limits) : limits_(limits) {
    // Bounds of zero would leave no room even for the connection being entered.
    limits_.total = std::max<std::size_t>(limits_.total, 1);
    limits_.perSource = std::clamp<std::size_t>(limits_.perSource, 1, limits_.total);
    entries_.reserve(limits_.total);
}

UnprovenConnectionTable::Reserved UnprovenConnectionTable::reserve(const std::optional<ConnectionSource>& host) {
    auto victim = entries_.end();
    if (countFrom(host) >= limits_.perSource) {
        victim = std::find_if(entries_.begin(), entries_.end(),
                              [&](const Entry& entry) { return entry.host == host && entry.mayGiveWay(); });
    }
    if (victim == entries_.end() && entries_.size() >= limits_.total) {
        if (host) {
            holders_.clear();
            holderEntries_.clear();
            for (std::size_t index = 0; index < entries_.size(); ++index) {
                if (entries_[index].host && entries_[index].mayGiveWay()) {
                    holders_.push_back(AddressTreeHolder{*entries_[index].host, index});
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
                victim = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
                    return entry.host && network.holds(*entry.host) && entry.mayGiveWay();
                });
            }
        } else {
            victim = std::find_if(entries_.begin(), entries_.end(), [](const Entry& entry) { return entry.mayGiveWay(); });
        }
        if (victim == entries_.end()) {
            return {};
        }
    }
    Reserved reserved;
    if (victim != entries_.end()) {
        if (victim->newcomer) {
            reserved.displaced.newcomer = std::move(victim->newcomer);
        } else {
            reserved.displaced.place = victim->place;
        }
        entries_.erase(victim);
    }
    reserved.place = nextPlace_++;
    entries_.push_back(Entry{host, nullptr, *reserved.place});
    return reserved;
}

bool UnprovenConnectionTable::fill(Place place, std::shared_ptr<Newcomer> newcomer) {
    // Places are held in the order they were taken, and a place is filled soon after: the newest first.
    const auto found = std::find_if(entries_.rbegin(), entries_.rend(),
                                    [&](const Entry& entry) { return !entry.newcomer && entry.place == place; });
    if (found == entries_.rend()) {
        return false;
    }
    if (!newcomer) {
        entries_.erase(std::next(found).base());
        return false;
    }
    found->newcomer = std::move(newcomer);
    return true;
}

std::shared_ptr<Newcomer> UnprovenConnectionTable::enter(std::shared_ptr<Newcomer> newcomer) {
    auto reserved = reserve(newcomer->peerHost());
    if (!reserved.place) {
        return newcomer;
    }
    fill(*reserved.place, std::move(newcomer));
    return std::move(reserved.displaced.newcomer);
}

bool UnprovenConnectionTable::remove(const Newcomer* newcomer) {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& entry) { return entry.newcomer.get() == newcomer; });
    if (newcomer == nullptr || found == entries_.end()) {
        return false;
    }
    entries_.erase(found);
    return true;
}

std::vector<std::shared_ptr<Newcomer>> UnprovenConnectionTable::takeAll() {
    std::vector<std::shared_ptr<Newcomer>> taken;
    taken.reserve(entries_.size());
    for (auto& entry : entries_) {
        if (entry.newcomer) {
            taken.push_back(std::move(entry.newcomer));
        }
    }
    entries_.clear();
    return taken;
}

std::size_t UnprovenConnectionTable::countFrom(const std::optional<ConnectionSource>& host) const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.host == host; }));
}

} // namespace ov
