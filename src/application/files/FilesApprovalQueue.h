#pragma once

#include "core/peer/PeerDescription.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"
#include "ports/identity/ConnectionIdentity.h"

#include <optional>
#include <string>
#include <vector>

namespace ov {

/// The question the stage shows for the computer at the head of the approval queue.
struct FilesApprovalQuestion {
    PeerIdentityKey computerKey;
    std::string computerName;
    /// More than the home folder is shared (external disks).
    bool includesExtraPlaces = false;

    friend bool operator==(const FilesApprovalQuestion&, const FilesApprovalQuestion&) = default;
};

/// The computers waiting for the user's answer about file sharing, oldest first, one entry per
/// identity key. The head is shown and waits as long as the user takes; any other computer is
/// dropped unasked 10 s after it first asked. A plain value: its owner serialises access.
struct FilesApprovalQueue {
    /// The identity of one waiting files connection.
    using Connection = const void*;

    static constexpr TimeSpan unseenLimit = TimeSpan::seconds(10);

    struct Entry {
        PeerDescription computer;
        PeerIdentityKey key;
        MonotonicInstant arrivedAt;
        std::vector<Connection> connections;
    };

    std::vector<Entry> entries;
    /// The head's key when the question was last shown.
    std::optional<PeerIdentityKey> shown;

    /// Adds the connection to its computer's entry, or queues a new entry at the end.
    void add(const PeerDescription& computer, const PeerIdentityKey& key, MonotonicInstant now, Connection connection);
    /// Drops the entries left unseen for 10 s (never the shown one), marks the new head shown and
    /// returns what it dropped, in queue order.
    std::vector<Entry> showHead(MonotonicInstant now);
    /// The earliest deadline of an entry other than the shown one.
    std::optional<MonotonicInstant> nextExpiry() const;
    /// Takes the head out when its key is `key`.
    std::optional<Entry> answerHead(const PeerIdentityKey& key);
    /// Forgets the connection; entries left without connections leave the queue.
    void withdraw(Connection connection);
};

} // namespace ov
