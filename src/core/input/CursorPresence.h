#pragma once

#include "core/common/HashCombine.h"
#include "core/input/NormalizedPoint.h"

#include <optional>

namespace ov {

/// A computer's cursor: visible with its hot spot at a picture point, or hidden.
class CursorPresence {
public:
    constexpr CursorPresence() noexcept = default;

    static constexpr CursorPresence visible(NormalizedPoint point) noexcept { return CursorPresence(point); }
    static constexpr CursorPresence hidden() noexcept { return CursorPresence(); }

    constexpr bool isVisible() const noexcept { return point_.has_value(); }
    /// The hot spot when visible.
    constexpr const std::optional<NormalizedPoint>& point() const noexcept { return point_; }

    bool operator==(const CursorPresence&) const = default;

private:
    constexpr explicit CursorPresence(NormalizedPoint point) noexcept : point_(point) {}
    std::optional<NormalizedPoint> point_;
};

} // namespace ov

template <>
struct std::hash<ov::CursorPresence> {
    std::size_t operator()(const ov::CursorPresence& p) const noexcept { return std::hash<std::optional<ov::NormalizedPoint>>{}(p.point()); }
};
