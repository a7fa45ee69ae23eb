#pragma once

#include "ports/input/DesktopControlApprovalStore.h"
#include "ports/input/DesktopInputPoster.h"
#include "ports/input/InputPostingPermission.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ov::testing {

/// Records posted events and releases; the test reads them back. Takes every event unless told
/// to take at most so many in all.
class FakeDesktopInputPoster final : public DesktopInputPoster {
public:
    std::size_t post(std::vector<DesktopInputEvent> events) override;
    void releaseHeldInput() override;
    void takesAtMost(std::size_t events);

    std::vector<DesktopInputEvent> posted() const;
    int releases() const;

private:
    mutable std::mutex mutex_;
    std::vector<DesktopInputEvent> posted_;
    std::size_t room_ = SIZE_MAX;
    int releases_ = 0;
};

/// The Accessibility permission as the test sets it; counts the requests.
class FakeInputPostingPermission final : public InputPostingPermission {
public:
    asio::awaitable<AccessibilityPermission> permission() override;
    asio::awaitable<void> requestPermission() override;

    void set(AccessibilityPermission permission);
    int requests() const;

private:
    mutable std::mutex mutex_;
    AccessibilityPermission permission_ = AccessibilityPermission::notGranted;
    int requests_ = 0;
};

/// Desktop-control approvals in memory.
class FakeDesktopControlApprovalStore final : public DesktopControlApprovalStore {
public:
    asio::awaitable<std::vector<DesktopControlApproval>> approvals() override;
    asio::awaitable<void> setApprovals(std::vector<DesktopControlApproval> approvals) override;

    std::vector<DesktopControlApproval> stored() const;

private:
    mutable std::mutex mutex_;
    std::vector<DesktopControlApproval> approvals_;
};

} // namespace ov::testing
