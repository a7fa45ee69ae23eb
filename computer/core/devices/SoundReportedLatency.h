#pragma once

#include "core/common/HashCombine.h"
#include "core/link/LinkKind.h"
#include "core/time/TimeSpan.h"

#include <optional>

namespace ov {

/// The latency the computer reports to the system for a display's output device: it starts by
/// link class, then follows how far the sound trails the picture, and changes only by at least
/// `minimumChange` and never while the device's I/O runs.
class SoundReportedLatency {
public:
    static constexpr TimeSpan minimumChange = TimeSpan::milliseconds(5);
    static constexpr TimeSpan cableStart = TimeSpan::milliseconds(25);
    static constexpr TimeSpan ethernetStart = TimeSpan::milliseconds(35);
    static constexpr TimeSpan wirelessStart = TimeSpan::milliseconds(80);

    explicit SoundReportedLatency(LinkKind link) noexcept;

    static TimeSpan startValue(LinkKind link) noexcept;

    void linkChanged(LinkKind link) noexcept { measured_ = startValue(link); }
    void observe(TimeSpan soundMedian, TimeSpan pictureMedian) noexcept;
    /// The new figure to report, or none.
    std::optional<TimeSpan> change(bool isDeviceIORunning) noexcept;

    TimeSpan reported() const noexcept { return reported_; }
    TimeSpan measured() const noexcept { return measured_; }

    friend bool operator==(const SoundReportedLatency&, const SoundReportedLatency&) = default;

private:
    TimeSpan reported_;
    TimeSpan measured_;
};

} // namespace ov

template <>
struct std::hash<ov::SoundReportedLatency> {
    std::size_t operator()(const ov::SoundReportedLatency& l) const noexcept {
        return ov::hashValues(l.reported(), l.measured());
    }
};
