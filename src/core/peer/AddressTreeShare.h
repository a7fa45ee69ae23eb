#pragma once

#include "core/peer/AddressTreeCounts.h"
#include "core/peer/ConnectionSource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace ov {

/// One thing a stranger holds of a room shared along the address tree (a place, a waiting
/// connection, a bound key, a share of lines): where it comes from, and when it came.
struct AddressTreeHolder {
    ConnectionSource source;
    /// Smaller: held longer (a time, or a running count).
    std::uint64_t order = 0;
};

/// The fair-share choice of a full room among strangers, for a room small enough to be looked
/// over whole at each choice (a few dozen places): when a newcomer needs room that is taken, whose
/// room goes, by the rule `AddressTreeCounts` keeps (the busiest branch at the first level where
/// the newcomer's own branch holds less gives way; the floor of `keptPerAddress`). A room that
/// asks often and holds thousands keeps an `AddressTreeCounts` of its own instead.
///
/// Ties between holders of one address go to the one with the smaller order. Keeps its counts
/// between calls, so a room that asks often does not allocate; not thread-safe. A copy starts
/// with counts of its own.
class AddressTreeShare {
public:
    AddressTreeShare() = default;
    AddressTreeShare(const AddressTreeShare&) {}
    AddressTreeShare& operator=(const AddressTreeShare&) { return *this; }
    AddressTreeShare(AddressTreeShare&&) noexcept = default;
    AddressTreeShare& operator=(AddressTreeShare&&) noexcept = default;

    /// The index in `holders` of the holder that gives way to a newcomer from `newcomer`; none
    /// when the newcomer is at its fair share (or `holders` is empty).
    std::optional<std::size_t> displacedBy(std::span<const AddressTreeHolder> holders, const ConnectionSource& newcomer,
                                           std::size_t keptPerAddress = 1);

private:
    std::unique_ptr<AddressTreeCounts> counts_;
};

} // namespace ov
