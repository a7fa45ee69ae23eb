#pragma once

#include "core/peer/AddressTreeShare.h"
#include "core/peer/ConnectionSource.h"
#include "core/peer/StrangerShares.h"
#include "transport/admission/Newcomer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// The accepted connections that have not yet proved themselves, oldest first, shared along the
/// address tree so that connections that never finish cannot keep a real computer out: at most
/// `total` at once, and at most `perSource` from one address (connections whose address is unknown
/// count as one). A connection counts the same whatever it has sent: sending the valid fixed part
/// of a preamble and then nothing costs a stranger no more than sending nothing. An address at its
/// share enters no further connection. When the table is full, the newcomer takes the place of the
/// longest-waiting connection of the busiest branch of the address tree (`AddressTreeShare`: a host
/// on one address leaves every other address of its network its room, a host on many addresses of
/// one network holds that network's share), else, when the newcomer's branch holds its share
/// already, of the longest-waiting connection of its own network (/64, /24) among the addresses that
/// hold more than the newcomer's, never one of a network or an address that holds less (a
/// connection of unknown address: the longest-waiting of all). Within the branch that gives way,
/// one that has sent nothing goes before one that has sent the fixed part of its preamble
/// (`Newcomer::hasStartedValidly`). When no connection may give way, the newcomer itself does.
/// Whether an address proved a connection earlier changes nothing here.
/// Not thread-safe: the listener keeps it under its state lock.
class UnprovenConnectionTable {
public:
    struct Limits {
        static constexpr std::size_t standardTotal = StrangerShares::unprovenConnections;
        static constexpr std::size_t standardPerSource = StrangerShares::unprovenPerAddress;

        std::size_t total = standardTotal;
        /// Above the handful of connections a computer opens at once for one session.
        std::size_t perSource = standardPerSource;

        static constexpr Limits standard() noexcept { return {}; }
    };

    explicit UnprovenConnectionTable(Limits limits = Limits::standard());

    /// A place held for a connection that was accepted and is not built yet: the room chooses
    /// before a connection costs more than its accept, so one it would not keep is closed as it
    /// came (no channel, no deadline). A held place has sent nothing.
    using Place = std::uint64_t;
    /// What gave way to a newcomer: a connection built earlier, or a place held for one not built yet.
    struct Displaced {
        std::shared_ptr<Newcomer> newcomer;
        std::optional<Place> place;
        explicit operator bool() const noexcept { return newcomer || place; }
    };
    struct Reserved {
        /// None when no connection may give way: the newcomer itself does.
        std::optional<Place> place;
        Displaced displaced;
    };

    /// Holds a place for a connection from `host` by the rules above, and hands back what gave way
    /// (taken out of the table), if anything; no place when `host` is at its share, or when the
    /// table is full and nothing gives way.
    Reserved reserve(const std::optional<ConnectionSource>& host);
    /// Puts `newcomer` in the place held for it; false when the place is gone (given way to a later
    /// newcomer, or emptied by `takeAll`), and the newcomer is not entered. An empty newcomer (one
    /// that could not be built) lets the place go.
    bool fill(Place place, std::shared_ptr<Newcomer> newcomer);
    /// Enters `newcomer` and hands back the connection it displaced (taken out of the table), if
    /// any; the newcomer itself, not entered, when no connection may give way to it. For a table
    /// that holds no place without its connection.
    std::shared_ptr<Newcomer> enter(std::shared_ptr<Newcomer> newcomer);
    /// Whether `newcomer` was in the table; it is not any more.
    bool remove(const Newcomer* newcomer);
    /// Empties the table and hands back every connection in it (places still held are let go).
    std::vector<std::shared_ptr<Newcomer>> takeAll();

    std::size_t count() const noexcept { return entries_.size(); }
    std::size_t countFrom(const std::optional<ConnectionSource>& host) const;
    const Limits& limits() const noexcept { return limits_; }

private:
    struct Entry {
        std::optional<ConnectionSource> host;
        /// None while its place is only held.
        std::shared_ptr<Newcomer> newcomer;
        Place place = 0;
        /// Whether it has sent the fixed part of a preamble: within the branch that gives way, it goes
        /// after those that have sent nothing.
        bool hasStarted() const noexcept { return newcomer && newcomer->hasStartedValidly(); }
    };

    Limits limits_;
    /// Oldest first. Held here while unproven; their own reads and deadline hold them weakly, and
    /// their settlement hands them back to the listener.
    std::vector<Entry> entries_;
    Place nextPlace_ = 1;
    /// The connection that gives way to a newcomer from `host` in a full table; `entries_.end()`
    /// when none does.
    std::vector<Entry>::iterator displacedInFullTable(const std::optional<ConnectionSource>& host);

    /// The entries of known address, as the fair-share choice reads them, and their indices.
    std::vector<AddressTreeHolder> holders_;
    std::vector<std::size_t> holderEntries_;
    AddressTreeShare share_;
};

} // namespace ov
