#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ov::wire {

struct ClipboardItemHeader;
struct ClipboardDataHeader;

/// The receiver's check that clipboard items begin in rising id order and that an item's
/// chunks arrive in order, without gaps or overlaps, and never past its announced length.
/// A fault leaves the state as it was.
class ClipboardItemOrder {
public:
    /// The item being received.
    struct Current {
        std::uint32_t id = 0;
        std::uint64_t length = 0;
        std::uint64_t received = 0;
        friend bool operator==(const Current&, const Current&) = default;
    };

    /// Starts an item; an unfinished current item is dropped. Throws
    /// `invalidClipboardData(itemOrder)` unless the id is above every id begun so far.
    void begin(const ClipboardItemHeader& header);
    /// Takes a chunk of `count` content bytes; true when it completes the current item.
    /// Throws `invalidClipboardData` with `item`, `offset` or `pastLength`.
    bool accept(const ClipboardDataHeader& header, std::size_t count);

    std::uint32_t lastItem() const noexcept { return lastItem_; }
    const std::optional<Current>& current() const noexcept { return current_; }

    friend bool operator==(const ClipboardItemOrder&, const ClipboardItemOrder&) = default;

private:
    std::uint32_t lastItem_ = 0;
    std::optional<Current> current_;
};

}  // namespace ov::wire
