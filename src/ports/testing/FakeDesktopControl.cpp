/*
 * Stands in for desktop control in tests: an input poster with a settable limit, a permission the
 * test sets, and an approval list in memory. Each class guards its own state with its own mutex
 * and hands out copies. The coroutines hold the lock but never await under it, so none is
 * suspended while owning the mutex.
 */
#include "ports/testing/FakeDesktopControl.h"

#include <algorithm>

namespace ov::testing {

std::size_t FakeDesktopInputPoster::post(std::vector<DesktopInputEvent> events) {
    const std::lock_guard lock(mutex_);
    // room_ is a total over all posts, and the subtraction relies on it never being below
    // posted_.size(). With 3 events posted, takesAtMost(2) sets room_ to 5; a post of 4 then takes
    // its first 2, and the next post takes 0.
    const std::size_t taken = std::min(events.size(), room_ - posted_.size());
    posted_.insert(posted_.end(), events.begin(), events.begin() + static_cast<std::ptrdiff_t>(taken));
    return taken;
}

void FakeDesktopInputPoster::takesAtMost(std::size_t events) {
    const std::lock_guard lock(mutex_);
    room_ = posted_.size() + events;
}

void FakeDesktopInputPoster::releaseHeldInput() {
    const std::lock_guard lock(mutex_);
    ++releases_;
}

std::vector<DesktopInputEvent> FakeDesktopInputPoster::posted() const {
    const std::lock_guard lock(mutex_);
    return posted_;
}

int FakeDesktopInputPoster::releases() const {
    const std::lock_guard lock(mutex_);
    return releases_;
}

asio::awaitable<AccessibilityPermission> FakeInputPostingPermission::permission() {
    const std::lock_guard lock(mutex_);
    co_return permission_;
}

// Counts the request when it is awaited, as an asio awaitable does not start before that. The
// permission itself changes through set alone.
asio::awaitable<void> FakeInputPostingPermission::requestPermission() {
    const std::lock_guard lock(mutex_);
    ++requests_;
    co_return;
}

void FakeInputPostingPermission::set(AccessibilityPermission permission) {
    const std::lock_guard lock(mutex_);
    permission_ = permission;
}

int FakeInputPostingPermission::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

asio::awaitable<std::vector<DesktopControlApproval>> FakeDesktopControlApprovalStore::approvals() {
    const std::lock_guard lock(mutex_);
    co_return approvals_;
}

// Replaces the whole list; nothing is merged with the earlier approvals.
asio::awaitable<void> FakeDesktopControlApprovalStore::setApprovals(std::vector<DesktopControlApproval> approvals) {
    const std::lock_guard lock(mutex_);
    approvals_ = std::move(approvals);
    co_return;
}

std::vector<DesktopControlApproval> FakeDesktopControlApprovalStore::stored() const {
    const std::lock_guard lock(mutex_);
    return approvals_;
}

} // namespace ov::testing
