/*
 * Turns pointer moves, button presses, scrolls and magnify gestures into samples for one computer,
 * and decides whether this Mac still gets the event. A tile is chosen, claims() accepts or refuses
 * it, and the computer's held entry is updated along with the sample. `pressOwner_`,
 * `scrollOwner_` and `magnifyOwner_` keep a drag or gesture with the computer where it began while
 * the pointer crosses other tiles. Buttons and gestures call place() before their own sample, so
 * that a changed absolute position arrives ahead of them.
 */
#include "core/input/KeyboardMouseRouter.h"

namespace ov {

// The order is the rule: a computer with a button down comes first, then a press held by a window
// over the tiles, then the first tile whose motion is `moves`, wherever the pointer is. The tile
// found from the input's position comes last.
const KeyboardMouseRouter::Tile* KeyboardMouseRouter::pointerTile(const LocalInput& input,
                                                                  const Facts& facts) const noexcept {
    if (const Tile* owner = tile(pressOwner_, facts)) {
        return owner;
    }
    if (!buttonsOnWindowOver_.empty()) {
        // A button went down over a window over the tiles (a small window being dragged): the
        // pointer is that window's until it is lifted.
        return nullptr;
    }
    for (const Tile& t : facts.tiles) {
        if (t.pointerMotion == PointerMotion::moves) {
            return &t;
        }
    }
    return tile(input, facts);
}

// `over` is set even for a tile that is not ready, `consumes` just for one that is. On false,
// `consumes` stays as the caller left it.
bool KeyboardMouseRouter::claims(const Tile* t, Outcome& outcome) noexcept {
    if (t) {
        outcome.over = t->computer;
    }
    if (!t || !t->isReady) {
        return false;
    }
    outcome.consumes = true;
    return true;
}

bool KeyboardMouseRouter::movesByMotion(const Tile& t) const noexcept {
    switch (t.pointerMotion) {
    case PointerMotion::moves:
        return true;
    case PointerMotion::away:
        // The first move onto an `away` tile therefore goes out as a point. move() then sets
        // `lastTile_`, and the moves after it go out as relative motion.
        return lastTile_ == t.computer;
    case PointerMotion::pointsOnly:
    case PointerMotion::points:
        return false;
    }
    return false;
}

// Detects a pointer stopped at the picture's edge while the device still moves outward. With a
// picture at x = 100 and 800 wide, the last column is 899: a motion with m.x > 0 counts when x is
// at least 899 less the slack and has not grown since `previous`. Without a previous position
// there is nothing to compare, so the answer is false.
bool KeyboardMouseRouter::edgePush(const Tile& t, const std::optional<StageVector>& previous, const LocalInput& input,
                                   StageVector m) const noexcept {
    if (t.pointerMotion != PointerMotion::points || !previous) {
        return false;
    }
    const StageRect& p = t.geometry.picture;
    const double x = input.x;
    const double y = input.y;
    return (m.x > 0 && x >= p.x + p.width - 1 - edgePushSlack && x <= previous->x) ||
           (m.x < 0 && x <= p.x + edgePushSlack && x >= previous->x) ||
           (m.y > 0 && y >= p.y + p.height - 1 - edgePushSlack && y <= previous->y) ||
           (m.y < 0 && y <= p.y + edgePushSlack && y >= previous->y);
}

// On a tile moved by motion this sets the echo and sends nothing. Otherwise it sends a point,
// unless the computer's held entry already has that same point.
void KeyboardMouseRouter::place(const LocalInput& input, const Tile& t, MonotonicInstant now, Outcome& outcome) {
    if (movesByMotion(t)) {
        outcome.echo = Echo{t.computer, PointerEcho::motion(input.location())};
        return;
    }
    const NormalizedPoint p = t.geometry.picture.normalized(input.x, input.y);
    outcome.echo = Echo{t.computer, PointerEcho::at(p)};
    if (const Held* h = held(t.computer); h && h->point == p) {
        return;
    }
    heldEntry(t.computer).point = p;
    outcome.append(KeyboardMouseSample{KeyboardMouseEvent::Point{p}, input.modifiers, now}, t.computer);
}

void KeyboardMouseRouter::move(const LocalInput& input, const Facts& facts, MonotonicInstant now, Outcome& outcome) {
    // Read before `lastPointer_` is overwritten, because edgePush() compares the two positions.
    const std::optional<StageVector> previous = lastPointer_;
    lastPointer_ = input.location();
    const Tile* t = pointerTile(input, facts);
    if (!claims(t, outcome)) {
        outcome.consumes = false;
        // Coming back to an `away` tile then starts with a point again.
        lastTile_.reset();
        return;
    }
    if (input.motion && (movesByMotion(*t) || edgePush(*t, previous, input, *input.motion))) {
        outcome.echo = Echo{t->computer, PointerEcho::motion(input.location())};
        // After relative motion the last sent point no longer says where the computer's pointer
        // is. Clearing it makes the next absolute position go out even if it equals the old one.
        if (Held* h = findHeld(t->computer)) {
            h->point.reset();
        }
        outcome.append(
            KeyboardMouseSample{KeyboardMouseEvent::Move{t->geometry.picture.fraction(*input.motion)}, input.modifiers, now},
            t->computer);
    } else {
        place(input, *t, now, outcome);
    }
    lastTile_ = t->computer;
}

void KeyboardMouseRouter::press(DesktopPointerButton button, const LocalInput& input, const Facts& facts,
                                MonotonicInstant now, Outcome& outcome) {
    // Down again: whatever hold it had ended unheard.
    endHold(button);
    // While a computer has a button down no window is looked up, so a second button pressed over a
    // small window still joins that computer's drag.
    if (const KeyboardMouseWindowOver* over = pressOwner_ ? nullptr : windowOver(input, facts);
        over || holdingWindow_) {
        // The window's own press (a small window's click or drag), never a tile's beneath it; while
        // one of its buttons is down, every other press is the window's too, wherever the pointer
        // is (the X server gives them to the window that has the pointer's grab).
        if (!holdingWindow_) {
            // `over` is not null here: with `holdingWindow_` empty, nothing else leads into this
            // branch.
            holdingWindow_ = over->window;
        }
        buttonsOnWindowOver_.push_back(button);
        passThrough(input, outcome);
        return;
    }
    const Tile* t = pointerTile(input, facts);
    if (!claims(t, outcome)) {
        passThrough(input, outcome);
        return;
    }
    if (!facts.isSeparate) {
        // A click in a shared window moves the keyboard to the clicked computer.
        keyboardOwner_ = t->computer;
        releaseKeys(t->computer, now, outcome);
    }
    place(input, *t, now, outcome);
    heldEntry(t->computer).buttons.push_back(button);
    if (!swallowedButtons_.contains(button)) {
        swallowedButtons_.push_back(button);
    }
    pressOwner_ = t->computer;
    outcome.append(KeyboardMouseSample{KeyboardMouseEvent::ButtonDown{button}, input.modifiers, now}, t->computer);
}

void KeyboardMouseRouter::lift(DesktopPointerButton button, const LocalInput& input, const Facts& facts,
                               MonotonicInstant now, Outcome& outcome) {
    if (!swallowedButtons_.removeAll(button)) {
        return; // its press reached this Mac
    }
    outcome.consumes = true;
    std::optional<Computer> holder;
    for (const auto& [c, h] : held_) {
        if (h.buttons.contains(button)) {
            holder = c;
            break;
        }
    }
    // The entry may have been taken out by release(), which sent the button-up itself; this lift
    // is consumed and nothing more is sent.
    if (!holder) {
        return;
    }
    // A holder without a tile gets no new point, but its button-up still goes out below.
    if (const Tile* t = tile(holder, facts)) {
        // The release point is taken on the owner's picture, clamped to its edges, even when the
        // pointer has moved onto another tile.
        place(input, *t, now, outcome);
    }
    Held& h = heldEntry(*holder);
    h.buttons.removeAll(button);
    // With two buttons down, lifting the first keeps the drag with this computer; lifting the
    // second ends it.
    if (h.buttons.empty()) {
        pressOwner_.reset();
    }
    outcome.append(KeyboardMouseSample{KeyboardMouseEvent::ButtonUp{button}, input.modifiers, now}, *holder);
}

void KeyboardMouseRouter::scroll(const DesktopScroll& s, const LocalInput& input, const Facts& facts,
                                 MonotonicInstant now, Outcome& outcome) {
    // A wheel step without phase or momentum, or a gesture's `began`, chooses its tile anew. Later
    // phases and momentum stay with `scrollOwner_`, so coasting goes on where the fingers
    // scrolled, even if the pointer has since left that tile.
    const bool fresh = (!s.phase && s.momentum == MomentumPhase::none) || s.phase == GesturePhase::began;
    const Tile* t = fresh ? nullptr : tile(scrollOwner_, facts);
    if (!t) {
        t = pointerTile(input, facts);
    }
    if (!claims(t, outcome)) {
        return;
    }
    place(input, *t, now, outcome);
    Held& h = heldEntry(t->computer);
    // Finger phase and momentum are tracked apart, and an event lacking one leaves that flag
    // alone. release() needs both to know which endings the computer is still owed.
    if (s.phase) {
        h.isScrolling = *s.phase == GesturePhase::began || *s.phase == GesturePhase::changed;
    }
    if (s.momentum != MomentumPhase::none) {
        h.isCoasting = s.momentum == MomentumPhase::began || s.momentum == MomentumPhase::changed;
    }
    scrollOwner_ = t->computer;
    outcome.append(KeyboardMouseSample{KeyboardMouseEvent::Scroll{s}, input.modifiers, now}, t->computer);
}

void KeyboardMouseRouter::magnify(GesturePhase phase, double delta, const LocalInput& input, const Facts& facts,
                                  MonotonicInstant now, Outcome& outcome) {
    // The owner is cleared below as soon as a phase other than `began` or `changed` arrives, so
    // the next gesture picks its tile from the pointer.
    const Tile* t = tile(magnifyOwner_, facts);
    if (!t) {
        t = pointerTile(input, facts);
    }
    if (!claims(t, outcome)) {
        return;
    }
    place(input, *t, now, outcome);
    const bool continues = phase == GesturePhase::began || phase == GesturePhase::changed;
    heldEntry(t->computer).isMagnifying = continues;
    if (continues) {
        magnifyOwner_ = t->computer;
    } else {
        magnifyOwner_.reset();
    }
    outcome.append(KeyboardMouseSample{KeyboardMouseEvent::Magnify{phase, delta}, input.modifiers, now}, t->computer);
}

} // namespace ov
