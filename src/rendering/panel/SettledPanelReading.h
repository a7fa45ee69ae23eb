#pragma once

#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <optional>

namespace ov::rendering {

/// When a surface's panel may be read after a change of its environment: only once the surface has
/// settled, so that a drag, a resize or a full-screen animation gives one read at its end. A plain
/// value kept by the surface controller.
class SettledPanelReading {
public:
    static constexpr TimeSpan transitionSettle = TimeSpan::seconds(std::int64_t{2});
    static constexpr TimeSpan changeSettle = TimeSpan::milliseconds(std::int64_t{300});

    void transitionStarted(MonotonicInstant at) noexcept;
    void transitionEnded(MonotonicInstant at) noexcept;
    /// Records the change; answers when to read: none during a live resize, the transition's start
    /// + 2 s during a full-screen transition, 300 ms later once facts exist, at once otherwise.
    std::optional<MonotonicInstant> changed(MonotonicInstant at, bool isLiveResizing, bool hasFacts) noexcept;
    /// Asked when a scheduled read comes due: a later instant when it must wait, none to read now.
    std::optional<MonotonicInstant> postponement(MonotonicInstant at, bool hasFacts) const noexcept;

    const std::optional<MonotonicInstant>& lastChange() const noexcept { return lastChange_; }
    const std::optional<MonotonicInstant>& transitionStart() const noexcept { return transitionStart_; }

private:
    std::optional<MonotonicInstant> lastChange_;
    std::optional<MonotonicInstant> transitionStart_;
};

} // namespace ov::rendering
