#pragma once

#include "core/peer/ConnectionSource.h"
#include "transport/admission/Newcomer.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// The accepted connections that have not yet proved themselves, oldest first, shared fairly so that
/// idle connections cannot keep a real computer out: at most `total` at once, and at most `perSource`
/// from one source (`ConnectionSource`: the remote host, or its network; connections whose host is
/// unknown count as one source). A new connection is always entered; one over a bound displaces the
/// connection that has waited longest, of its own source when that source holds its share, else of
/// any source. A flood must therefore open `total` connections faster than a computer proves its
/// own to push it out. Whether a source
/// proved a connection earlier changes nothing here: its silent connections count like anyone's.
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

    /// Enters `newcomer` and hands back the connection it displaced (taken out of the table), if any.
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
};

} // namespace ov
