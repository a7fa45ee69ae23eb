/*
 * Keeps waiting computers in the order they were first added. showHead drops overdue entries, then
 * records the front entry's key in shown, which exempts that entry from the deadline there and in
 * nextExpiry. answerHead accepts only the front entry's key and clears shown, so the next computer
 * gets its exemption from a new showHead call.
 */
#include "application/files/FilesApprovalQueue.h"

#include <algorithm>

namespace ov {

void FilesApprovalQueue::add(const PeerDescription& computer, const PeerIdentityKey& key, MonotonicInstant now,
                             Connection connection) {
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == key; });
    // A repeated request keeps the first arrival time and place, so asking again does not extend
    // the wait.
    if (entry != entries.end()) {
        entry->connections.push_back(connection);
        return;
    }
    entries.push_back(Entry{computer, key, now, {connection}});
}

std::vector<FilesApprovalQueue::Entry> FilesApprovalQueue::showHead(MonotonicInstant now) {
    std::vector<Entry> dropped;
    std::vector<Entry> kept;
    for (auto& entry : entries) {
        // An entry added at 5 s is kept at 14.9 s and dropped at exactly 15 s, unless it is the
        // shown one.
        if ((shown && entry.key == *shown) || now < entry.arrivedAt + unseenLimit) {
            kept.push_back(std::move(entry));
        } else {
            dropped.push_back(std::move(entry));
        }
    }
    entries = std::move(kept);
    shown = entries.empty() ? std::nullopt : std::optional(entries.front().key);
    return dropped;
}

std::optional<MonotonicInstant> FilesApprovalQueue::nextExpiry() const {
    std::optional<MonotonicInstant> earliest;
    for (const auto& entry : entries) {
        if (shown && entry.key == *shown) {
            continue;
        }
        const auto deadline = entry.arrivedAt + unseenLimit;
        if (!earliest || deadline < *earliest) {
            earliest = deadline;
        }
    }
    return earliest;
}

std::optional<FilesApprovalQueue::Entry> FilesApprovalQueue::answerHead(const PeerIdentityKey& key) {
    if (entries.empty() || entries.front().key != key) {
        return std::nullopt;
    }
    shown.reset();
    auto head = std::move(entries.front());
    entries.erase(entries.begin());
    return head;
}

void FilesApprovalQueue::withdraw(Connection connection) {
    for (auto& entry : entries) {
        std::erase(entry.connections, connection);
    }
    std::erase_if(entries, [](const Entry& entry) { return entry.connections.empty(); });
}

} // namespace ov
