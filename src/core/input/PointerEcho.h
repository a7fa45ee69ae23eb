#pragma once

#include "core/common/HashCombine.h"
#include "core/input/NormalizedPoint.h"
#include "core/input/StageVector.h"

#include <optional>
#include <variant>

namespace ov {

/// Where this Mac's pointer is over one computer's picture: at a picture point (the echo is drawn
/// there), or driving the computer's cursor by relative motion, with the stage point where this
/// Mac's own pointer is held meanwhile (none when it is not held).
class PointerEcho {
public:
    struct At {
        NormalizedPoint point;
        bool operator==(const At&) const = default;
    };
    struct Motion {
        std::optional<StageVector> heldAt;
        bool operator==(const Motion&) const = default;
    };

    static PointerEcho at(NormalizedPoint point) noexcept { return PointerEcho(At{point}); }
    static PointerEcho motion(std::optional<StageVector> heldAt) noexcept { return PointerEcho(Motion{heldAt}); }

    /// The picture point of an `at` echo.
    std::optional<NormalizedPoint> local() const noexcept {
        if (const auto* a = std::get_if<At>(&value_)) {
            return a->point;
        }
        return std::nullopt;
    }
    bool isMotion() const noexcept { return std::holds_alternative<Motion>(value_); }
    const std::variant<At, Motion>& value() const noexcept { return value_; }

    bool operator==(const PointerEcho&) const = default;

private:
    explicit PointerEcho(std::variant<At, Motion> value) noexcept : value_(value) {}
    std::variant<At, Motion> value_;
};

} // namespace ov

template <>
struct std::hash<ov::PointerEcho> {
    std::size_t operator()(const ov::PointerEcho& e) const noexcept {
        if (const auto* a = std::get_if<ov::PointerEcho::At>(&e.value())) {
            return ov::hashValues(std::size_t{0}, a->point);
        }
        return ov::hashValues(std::size_t{1}, std::get<ov::PointerEcho::Motion>(e.value()).heldAt);
    }
};
