#pragma once

#include "core/peer/AddressTreeShare.h"
#include "core/peer/ConnectionSource.h"
#include "transport/admission/Newcomer.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// The accepted connections that have not yet proved themselves, oldest first, shared fairly so that
/// idle connections cannot keep a real computer out: at most `total` at once, and at most
/// `perSource` from one address (connections whose address is unknown count as one). A connection
/// that has sent the valid start of a preamble (`Newcomer::hasStartedValidly`: a computer at work,
/// owing the rest or its proof) is never displaced; among the others, a new connection displaces
/// the longest-waiting one of its own address when that address holds its share, else, when the
/// table is full, the longest-waiting one of the busiest branch of the address tree
/// (`AddressTreeShare`: a host on one address leaves every other address of its network its room,
/// a host on many addresses of one network holds that network's share), else, when the newcomer's
/// branch holds its share already, the longest-waiting one of its own network (/64, /24), never
/// one of a network that holds less (a connection of unknown address: the longest-waiting of all).
/// When no connection may give way, the newcomer itself does. Whether an address proved a connection earlier changes nothing here.
/// Not thread-safe: the listener keeps it under its state lock.
class UnprovenConnectionTable {
public:
    struct Limits {
        static constexpr std::size_t standardTotal = 64;
        static constexpr std::size_t standardPerSource = 8;

        std::size_t total = standardTotal;
        /// Above the handful of connections a computer opens at once for one session.
        std::size_t perSource = standardPerSource;

        static constexpr Limits standard() noexcept { return {}; }
    };

    explicit UnprovenConnectionTable(Limits limits = Limits::standard());

    /// Enters `newcomer` and hands back the connection it displaced (taken out of the table), if
    /// any; the newcomer itself, not entered, when no connection may give way to it.
    std::shared_ptr<Newcomer> enter(std::shared_ptr<Newcomer> newcomer);
    /// Whether `newcomer` was in the table; it is not any more.
    bool remove(const Newcomer* newcomer);
    /// Empties the table and hands back every connection in it.
    std::vector<std::shared_ptr<Newcomer>> takeAll();

    std::size_t count() const noexcept { return entries_.size(); }
    std::size_t countFrom(const std::optional<ConnectionSource>& host) const;
    const Limits& limits() const noexcept { return limits_; }

private:
    Limits limits_;
    /// Held here while unproven; their own reads and deadline hold them weakly, and their settlement
    /// hands them back to the listener.
    std::vector<std::shared_ptr<Newcomer>> entries_;
    /// The entries that may give way, as the fair-share choice reads them, and their indices.
    std::vector<AddressTreeHolder> holders_;
    std::vector<std::size_t> holderEntries_;
    AddressTreeShare share_;
};

} // namespace ov
