#pragma once

#include "core/common/HashCombine.h"
#include "core/desktop/DesktopGeometry.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <optional>

namespace ov::computer {

/// Tells when a window's frame has stopped changing after a move: the same frame, to the point,
/// observed for `settleTime`. An absent frame forgets what was seen.
class SettlingFrame {
public:
    static constexpr TimeSpan settleTime{300'000'000};

    SettlingFrame() = default;

    bool isSettled(const std::optional<DesktopRect>& frame, MonotonicInstant now);

    friend bool operator==(const SettlingFrame&, const SettlingFrame&) = default;

private:
    std::optional<DesktopRect> frame_;
    std::optional<MonotonicInstant> since_;

    friend struct std::hash<SettlingFrame>;
};

} // namespace ov::computer

template <> struct std::hash<ov::computer::SettlingFrame> {
    std::size_t operator()(const ov::computer::SettlingFrame& s) const noexcept {
        return ov::hashValues(s.frame_.has_value(), s.frame_.value_or(ov::DesktopRect{}), s.since_.has_value(),
                              s.since_.value_or(ov::MonotonicInstant{}));
    }
};
