#pragma once

#include "core/common/HashCombine.h"
#include "core/time/WallClockDate.h"

#include <optional>

namespace ov::computer {

/// Whether a person is at the computer's desktop: when one was last seen using it, and since when
/// it has been visible without a break. Input from before the desktop became visible does not
/// count as a person seen, except on the very first reading; the moment never moves backwards.
class DesktopPresence {
public:
    DesktopPresence() = default;

    void read(bool isVisible, std::optional<WallClockDate> lastInput, WallClockDate now);

    const std::optional<WallClockDate>& personSeenAt() const noexcept { return personSeenAt_; }
    const std::optional<WallClockDate>& visibleSince() const noexcept { return visibleSince_; }

    friend bool operator==(const DesktopPresence&, const DesktopPresence&) = default;

private:
    std::optional<WallClockDate> personSeenAt_;
    std::optional<WallClockDate> visibleSince_;
};

} // namespace ov::computer

template <> struct std::hash<ov::computer::DesktopPresence> {
    std::size_t operator()(const ov::computer::DesktopPresence& p) const noexcept {
        return ov::hashValues(p.personSeenAt(), p.visibleSince());
    }
};
