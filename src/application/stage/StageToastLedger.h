#pragma once

#include "application/stage/StageSnapshot.h"
#include "core/identity/Identifier.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace ov {

/// Tells the stage presentation when a window's toast is new, so a toast's timer restarts only for
/// a fresh toast and a repeated snapshot leaves a running toast alone. Each computer's sequence
/// number rises exactly when its window shows a toast afresh: a toast that was not there, a
/// different toast, or the same toast on a return to `connected`. A computer is never forgotten.
class StageToastLedger {
public:
    /// Notes the windows of one snapshot.
    void record(const std::vector<StageWindow>& windows);
    /// 0 for a computer never recorded.
    std::int64_t sequence(InstallationID computer) const;
    /// Records the windows and returns, in window order, the toasts that are fresh in them.
    std::vector<StageToast> freshToasts(const std::vector<StageWindow>& windows);

    friend bool operator==(const StageToastLedger&, const StageToastLedger&) = default;

private:
    struct Entry {
        std::optional<StageToast> toast;
        std::optional<StagePhase> phase;
        std::int64_t sequence = 0;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    std::map<InstallationID, Entry> entries_;
};

} // namespace ov
