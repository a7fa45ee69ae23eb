#pragma once

#include "core/common/HashCombine.h"
#include "core/input/CursorPresence.h"
#include "core/input/PointerEcho.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <optional>

namespace ov {

/// How a computer wants this Mac's pointer (read by the keyboard and mouse router).
enum class PointerMotion {
    pointsOnly, ///< absolute points only; the layer does not draw the computer's cursor
    points,     ///< absolute points (cursor visible, or this Mac's pointer still moving)
    away,       ///< cursor hidden and pointer still: one absolute point, then relative motion
    moves,      ///< relative motion only
};

/// The local echo of this Mac's pointer over a computer's picture. The echo stands in for the
/// computer's cursor while the user moves the pointer and for 0.15 s after, hiding the network
/// round trip; after that the computer's own cursor is drawn and, when the two disagree by more
/// than 2 points, this Mac's pointer is moved onto it.
class LocalPointerEcho {
public:
    static constexpr TimeSpan stillness = TimeSpan(150'000'000);
    static constexpr double reconcileDistance = 2.0;

    LocalPointerEcho() = default;

    std::optional<NormalizedPoint> local() const noexcept { return pointer_ ? pointer_->local() : std::nullopt; }
    bool isFollowingMotion() const noexcept { return pointer_ && pointer_->isMotion(); }

    void moved(const PointerEcho& echo, MonotonicInstant at) noexcept {
        pointer_ = echo;
        movedAt_ = at;
    }
    /// After this Mac's pointer was moved onto the computer's cursor; the stillness time runs on.
    void warped(NormalizedPoint to) noexcept { pointer_ = PointerEcho::at(to); }
    void end() noexcept {
        pointer_.reset();
        movedAt_.reset();
    }

    bool isMoving(MonotonicInstant now) const noexcept;
    std::optional<MonotonicInstant> settlesAt() const noexcept;
    PointerMotion motion(const CursorPresence& computer, bool drawsCursor, MonotonicInstant now) const noexcept;
    CursorPresence shown(const CursorPresence& computer, MonotonicInstant now) const noexcept;
    std::optional<NormalizedPoint> reconciliation(const CursorPresence& computer, double pictureWidth,
                                                  double pictureHeight, MonotonicInstant now) const noexcept;
    static double depth(NormalizedPoint point, double pictureWidth, double pictureHeight) noexcept;

    const std::optional<PointerEcho>& pointer() const noexcept { return pointer_; }
    const std::optional<MonotonicInstant>& movedAt() const noexcept { return movedAt_; }

    bool operator==(const LocalPointerEcho&) const = default;

private:
    std::optional<PointerEcho> pointer_;
    std::optional<MonotonicInstant> movedAt_;
};

} // namespace ov

template <>
struct std::hash<ov::LocalPointerEcho> {
    std::size_t operator()(const ov::LocalPointerEcho& e) const noexcept {
        return ov::hashValues(e.pointer(), e.movedAt());
    }
};
