#pragma once

#include "computer/touch/PenSample.h"

#include <optional>

namespace ov {

/// How pencil input is posted on the computer's desktop.
enum class PenPosting { full };

/// Keeps one posting mode for the whole of a pencil stroke, from pen down to its end.
class PencilModeLatch {
public:
    PenPosting posting(PenPhase phase) noexcept {
        const PenPosting current = stroke_.value_or(PenPosting::full);
        switch (phase) {
        case PenPhase::down:
            stroke_ = current;
            break;
        case PenPhase::up:
        case PenPhase::hover:
        case PenPhase::cancel:
        case PenPhase::leave:
            stroke_.reset();
            break;
        case PenPhase::move:
        case PenPhase::enter:
            break;
        }
        return current;
    }

    const std::optional<PenPosting>& stroke() const noexcept { return stroke_; }

    friend bool operator==(const PencilModeLatch&, const PencilModeLatch&) = default;

private:
    std::optional<PenPosting> stroke_;
};

} // namespace ov
