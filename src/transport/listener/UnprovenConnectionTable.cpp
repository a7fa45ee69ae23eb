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
    // Whatever its connections have sent: a stranger that starts greetings and stalls holds no
    // more of the room than one that stays silent.
    if (countFrom(host) >= limits_.perSource) {
        return {};
    }
    auto victim = entries_.end();
    if (entries_.size() >= limits_.total) {
        victim = displacedInFullTable(host);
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

std::vector<UnprovenConnectionTable::Entry>::iterator
UnprovenConnectionTable::displacedInFullTable(const std::optional<ConnectionSource>& host) {
    // Within the branch that gives way, the longest-waiting one that has sent nothing goes first:
    // its order puts every connection that has started after every silent one.
    const auto orderOf = [&](std::size_t index) -> std::uint64_t {
        return entries_[index].hasStarted() ? entries_.size() + index : index;
    };
    const auto firstOf = [&](auto&& inBranch) {
        const auto silent = std::find_if(entries_.begin(), entries_.end(),
                                         [&](const Entry& entry) { return inBranch(entry) && !entry.hasStarted(); });
        return silent != entries_.end() ? silent : std::find_if(entries_.begin(), entries_.end(), inBranch);
    };
    if (!host) {
        return firstOf([](const Entry&) { return true; });
    }
    holders_.clear();
    holderEntries_.clear();
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        if (entries_[index].host) {
            holders_.push_back(AddressTreeHolder{*entries_[index].host, orderOf(index)});
            holderEntries_.push_back(index);
        }
    }
    if (const auto chosen = share_.displacedBy(holders_, *host)) {
        return entries_.begin() + static_cast<std::ptrdiff_t>(holderEntries_[*chosen]);
    }
    // The newcomer's branch holds its share already: it takes the place of the longest-waiting
    // connection of its own network, never one of a network that holds less, so a host rotating
    // through its network's addresses churns only its own; and never one of an address that holds
    // no more than the newcomer's, so addresses of one network that hold their share take turns
    // among themselves and leave a computer of that network, which holds less, its place.
    const auto network = host->branch(host->levels() - 2);
    const auto mine = countFrom(host);
    return firstOf(
        [&](const Entry& entry) { return entry.host && network.holds(*entry.host) && countFrom(entry.host) > mine; });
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
