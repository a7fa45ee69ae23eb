/*
 * Turns pencil contacts, hovers and gestures into output lists for the computer the pencil is
 * near. Contact and hover first go through open, which announces the pencil and records a
 * proximity; send then reports readings to that computer, and close withdraws it. The tool travels
 * with the enter sample alone, so a tool change reaches the computer through a new leave and
 * enter. Each public call builds its own list, while the proximity, the tools and the last
 * computer carry over to the next call.
 */
#include "computer/touch/PencilPolicy.h"

namespace ov {

// Falls back to the restricted action when pencil control is off or the pencil is plain: a
// configured showControls survives, anything else becomes off. With squeeze set to rightClick and
// a plain pencil, the result is off.
PencilAction pencilGestureAction(PencilGesture gesture, const DeviceSettings& settings, bool plainPencil) noexcept {
    const PencilAction configured = gesture == PencilGesture::doubleTap ? settings.doubleTap : settings.squeeze;
    const PencilAction restricted = configured == PencilAction::showControls ? PencilAction::showControls
                                                                             : PencilAction::off;
    return !settings.pencilControlsMac || plainPencil ? restricted : configured;
}

std::optional<InstallationID> PencilPolicy::computer() const noexcept {
    if (proximity_) {
        return proximity_->computer;
    }
    return std::nullopt;
}

// Merges by looking at the last output alone, so an output of another kind or for another computer
// in between starts a new batch and the overall order holds.
void PencilPolicy::pen(Outputs& outputs, const PenSample& sample, InstallationID to) const {
    // Consecutive samples to one computer travel together, in order.
    if (!outputs.empty()) {
        if (auto* last = std::get_if<PencilOutput::Input>(&outputs.back().value); last != nullptr && last->to == to) {
            if (auto* samples = std::get_if<TouchInput::Pen>(&last->input.value)) {
                samples->samples.push_back(sample);
                return;
            }
        }
    }
    outputs.push_back(PencilOutput::input(TouchInput::pen({sample}), to));
}

// Does nothing when the pencil is already near this computer, so repeated hovers send a single
// enter. Coming from another computer, that one gets its leave before the new one gets its enter.
void PencilPolicy::open(Outputs& outputs, InstallationID computer, NormalizedPoint point, MonotonicInstant at) {
    if (proximity_ && proximity_->computer != computer) {
        close(outputs, at);
    }
    if (proximity_) {
        return;
    }
    // Read once, so the sample and the stored proximity agree; reopenWithTool later compares
    // against this announced tool.
    const PenTool announced = tool();
    pen(outputs, PenSample(PenPhase::enter, point, at, std::nullopt, announced), computer);
    proximity_ = Proximity{computer, announced, point, false};
    lastComputer_ = computer;
}

// The leave reuses the last stored point because callers such as hoverEnded have no reading to
// give. The last computer is kept for later right clicks.
void PencilPolicy::close(Outputs& outputs, MonotonicInstant at) {
    if (!proximity_) {
        return;
    }
    pen(outputs, PenSample(PenPhase::leave, proximity_->point, at, std::nullopt, std::nullopt), proximity_->computer);
    proximity_.reset();
}

// A stroke in progress keeps its announced tool; the new one is picked up by the next enter, since
// ending a stroke closes the proximity.
void PencilPolicy::reopenWithTool(Outputs& outputs, MonotonicInstant at) {
    if (!proximity_ || proximity_->touching || proximity_->tool == tool()) {
        return;
    }
    // Copied because close resets the proximity that open needs the computer and point from.
    const Proximity was = *proximity_;
    close(outputs, at);
    open(outputs, was.computer, was.point, at);
}

bool PencilPolicy::isStroke(InstallationID computer) const noexcept {
    return proximity_ && proximity_->computer == computer && proximity_->touching;
}

// Remembers the point so that a later leave, cancel or right click without a reading lands where
// the pencil was last reported.
void PencilPolicy::send(Outputs& outputs, PenPhase phase, const PenReading& reading, const StageRect& picture) {
    if (!proximity_) {
        return;
    }
    const NormalizedPoint point = picture.normalized(reading.pose.x, reading.pose.y);
    pen(outputs, PenSample(phase, point, reading.time, reading.pose.stylus(), std::nullopt), proximity_->computer);
    proximity_->point = point;
}

PencilPolicy::Outputs PencilPolicy::contact(TouchStage stage, const PenContact& contact, InstallationID computer,
                                            const StageRect& picture) {
    Outputs outputs;
    switch (stage) {
    case TouchStage::began: {
        // Earlier readings precede the current one, so the stroke goes down at the oldest. With
        // earlier a, b and current c the samples are down a, move b, move c; with none, just down
        // c.
        const PenReading& first = contact.earlier.empty() ? contact.current : contact.earlier.front();
        open(outputs, computer, picture.normalized(first.pose.x, first.pose.y), first.time);
        // Must follow open, which reads the flag through tool(). The stroke keeps the announced
        // eraser, and the next enter goes back to the latched tool.
        eraserForNextStroke_ = false;
        if (proximity_) {
            proximity_->touching = true;
        }
        send(outputs, PenPhase::down, first, picture);
        for (std::size_t index = 1; index < contact.earlier.size(); ++index) {
            send(outputs, PenPhase::move, contact.earlier[index], picture);
        }
        if (!contact.earlier.empty()) {
            send(outputs, PenPhase::move, contact.current, picture);
        }
        break;
    }
    case TouchStage::moved:
        // Contacts for a computer other than the one the stroke began on are dropped, as are moves
        // with no stroke open.
        if (isStroke(computer)) {
            for (const PenReading& reading : contact.earlier) {
                send(outputs, PenPhase::move, reading, picture);
            }
            send(outputs, PenPhase::move, contact.current, picture);
        }
        break;
    case TouchStage::ended:
        if (isStroke(computer)) {
            for (const PenReading& reading : contact.earlier) {
                send(outputs, PenPhase::move, reading, picture);
            }
            send(outputs, PenPhase::up, contact.current, picture);
            // Lifting also withdraws the pencil, so a hover right afterwards announces itself
            // again with the tool then in force.
            close(outputs, contact.current.time);
        }
        break;
    case TouchStage::cancelled:
        if (isStroke(computer)) {
            const NormalizedPoint point = picture.normalized(contact.current.pose.x, contact.current.pose.y);
            pen(outputs, PenSample(PenPhase::cancel, point, contact.current.time, std::nullopt, std::nullopt),
                proximity_->computer);
            // Stored before close so that the leave carries the same point as the cancel.
            proximity_->point = point;
            close(outputs, contact.current.time);
        }
        break;
    }
    return outputs;
}

PencilPolicy::Outputs PencilPolicy::hover(const PenReading& reading, InstallationID computer,
                                          const StageRect& picture) {
    Outputs outputs;
    // A hover during a stroke is ignored; otherwise open could withdraw the pencil from the
    // computer being drawn on.
    if (isTouching()) {
        return outputs;
    }
    open(outputs, computer, picture.normalized(reading.pose.x, reading.pose.y), reading.time);
    send(outputs, PenPhase::hover, reading, picture);
    return outputs;
}

PencilPolicy::Outputs PencilPolicy::hoverEnded(MonotonicInstant at) {
    Outputs outputs;
    if (proximity_ && !proximity_->touching) {
        close(outputs, at);
    }
    return outputs;
}

PencilPolicy::Outputs PencilPolicy::release(MonotonicInstant at) {
    Outputs outputs;
    if (!proximity_) {
        return outputs;
    }
    // A stroke is cancelled before the leave, so the computer doesn't see the pencil go while
    // still down.
    if (proximity_->touching) {
        pen(outputs, PenSample(PenPhase::cancel, proximity_->point, at, std::nullopt, std::nullopt),
            proximity_->computer);
    }
    close(outputs, at);
    return outputs;
}

PencilPolicy::Outputs PencilPolicy::perform(PencilAction action, MonotonicInstant at, const PointerPosition& pointer) {
    Outputs outputs;
    // Press and release share one instant and point and travel in one input, forming a complete
    // click.
    const auto rightClick = [&outputs, at](NormalizedPoint point, InstallationID to) {
        outputs.push_back(PencilOutput::input(
            TouchInput::pointer({PointerSample(PointerPhase::press, PointerButton::secondary, point, at),
                                 PointerSample(PointerPhase::release, PointerButton::secondary, point, at)}),
            to));
    };
    switch (action) {
    case PencilAction::switchTool:
        // Toggles from the effective tool, not the latched one. With pen latched and the eraser
        // pending, tool() is eraser, so the result is pen with the pending eraser dropped.
        latchedTool_ = tool() == PenTool::pen ? PenTool::eraser : PenTool::pen;
        eraserForNextStroke_ = false;
        reopenWithTool(outputs, at);
        break;
    case PencilAction::eraser:
        // Set before reopening so that open announces the eraser. During a stroke nothing is sent
        // and the flag waits for the next one.
        eraserForNextStroke_ = true;
        if (proximity_ && !proximity_->touching && proximity_->tool != PenTool::eraser) {
            const Proximity was = *proximity_;
            close(outputs, at);
            open(outputs, was.computer, was.point, at);
        }
        break;
    case PencilAction::rightClick: {
        std::optional<InstallationID> over;
        std::optional<NormalizedPoint> point;
        // A hovering pencil clicks at its own point. While touching or away, the pointer callback
        // supplies the point over the near or last computer; without a computer, a callback or a
        // point, nothing is sent.
        if (proximity_ && !proximity_->touching) {
            over = proximity_->computer;
            point = proximity_->point;
        } else {
            over = proximity_ ? std::optional(proximity_->computer) : lastComputer_;
            if (over && pointer) {
                point = pointer(*over);
            }
        }
        if (over && point) {
            rightClick(*point, *over);
        }
        break;
    }
    case PencilAction::showControls:
        outputs.push_back(PencilOutput::openControls());
        break;
    case PencilAction::off:
        break;
    }
    return outputs;
}

} // namespace ov
