#pragma once

#include "core/input/DesktopInputEvent.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace ov {

/// Desktop input events waiting to be posted on the computer, handed out at most 64 at a time.
/// Consecutive pointer moves merge into one. The events wait in a ring, so handing out the
/// oldest costs nothing per waiting event, and once the ring has grown to the burst size
/// appending and taking allocate nothing.
class DesktopInputBatch {
public:
    static constexpr std::size_t portion = DesktopInputEvent::maximumPerMessage;

    void append(const DesktopInputEvent& event);
    /// The oldest waiting events, at most 64, in order.
    std::vector<DesktopInputEvent> take();
    /// The same into a caller's list (emptied first), so that a reused list allocates nothing.
    void take(std::vector<DesktopInputEvent>& into);
    void clear() noexcept;

    std::size_t count() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    /// The waiting events in order.
    std::vector<DesktopInputEvent> waiting() const;

    friend bool operator==(const DesktopInputBatch& a, const DesktopInputBatch& b);

private:
    DesktopInputEvent& slot(std::size_t index) noexcept { return *ring_[(head_ + index) % ring_.size()]; }
    const DesktopInputEvent& slot(std::size_t index) const noexcept { return *ring_[(head_ + index) % ring_.size()]; }
    void grow();

    std::vector<std::optional<DesktopInputEvent>> ring_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

} // namespace ov
