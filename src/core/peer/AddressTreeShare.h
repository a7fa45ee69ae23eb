#pragma once

#include "core/peer/ConnectionSource.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ov {

/// One thing a stranger holds of a room shared along the address tree (a place, a waiting
/// connection, a bound key, a share of lines): where it comes from, and when it came.
struct AddressTreeHolder {
    ConnectionSource source;
    /// Smaller: held longer (a time, or a running count).
    std::uint64_t order = 0;
};

/// The fair-share choice of a full room among strangers: when a newcomer needs room that is
/// taken, whose room goes. Starting at the widest level of the address tree, it compares the
/// newcomer's own branch with the busiest other branch under the same parent; at the first level
/// where the newcomer's branch holds less (by more than the one thing that would move: branches
/// one apart would only swap), room is taken from that busiest branch, from its busiest branch
/// below, down to its busiest address, whose oldest holder goes. When the newcomer's branch holds
/// as much at every level, down to its own address, it is at its fair share and nothing is taken.
///
/// So a host on one address leaves every other address of its network its share, and a host on
/// many addresses of one branch holds that branch's share, however many addresses it takes.
///
/// The floor: every address keeps what one computer needs. A branch that holds no more than
/// `keptPerAddress` is never taken from; an address is cut below it only when the branch the
/// choice was made at holds more (many addresses of one crowding network). With one thing a
/// computer needs, the rule alone already keeps it: a newcomer holding nothing never takes the
/// one place of a branch holding one.
///
/// Ties between branches go to the one holding the oldest holder. Keeps a scratch list between
/// calls, so a room that asks often does not allocate; not thread-safe.
///
/// It reads every holder at each choice, which is the cheaper way for a room of a few dozen
/// places; a room of thousands that chooses on every line keeps `AddressTreeCounts`, which makes
/// the same choice by counts kept as holders come and go.
class AddressTreeShare {
public:
    /// The index in `holders` of the holder that gives way to a newcomer from `newcomer`; none
    /// when the newcomer is at its fair share (or `holders` is empty).
    std::optional<std::size_t> displacedBy(std::span<const AddressTreeHolder> holders, const ConnectionSource& newcomer,
                                           std::size_t keptPerAddress = 1);

    /// One member of a branch being sorted: its branch at the level sorted on, worked out once.
    struct Keyed {
        ConnectionSource branch;
        std::uint64_t order = 0;
        std::size_t member = 0;
    };

private:
    std::vector<std::size_t> scratch_;
    std::vector<Keyed> keys_;
};

} // namespace ov
