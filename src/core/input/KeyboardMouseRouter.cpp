/*
 * Takes each local input event through a fixed chain of decisions and returns what to consume,
 * deliver or switch. route first lets refresh release what may no longer be held, then tries in
 * turn: forwarding not allowed, the switch shortcut, input staying on this machine, and last
 * forwarding to a computer. The lists of swallowed keys and buttons link these paths across
 * events, so a release can be treated like its press even if the mode changed in between. The
 * remaining helpers look up tiles, covering windows and held records.
 */
#include "core/input/KeyboardMouseRouter.h"

#include <algorithm>
#include <cmath>

namespace ov {

// Looks only at the last delivery, which keeps the samples in the order they were made: samples
// for A, A, B, A give three deliveries, not two.
void KeyboardMouseRouter::Outcome::append(const KeyboardMouseSample& sample, const Computer& computer) {
    if (!deliveries.empty() && deliveries.back().computer == computer) {
        deliveries.back().samples.push_back(sample);
        return;
    }
    Delivery delivery;
    delivery.computer = computer;
    delivery.samples.push_back(sample);
    deliveries.push_back(std::move(delivery));
}

const KeyboardMouseRouter::Held* KeyboardMouseRouter::held(const Computer& computer) const noexcept {
    for (const auto& [c, h] : held_) {
        if (c == computer) {
            return &h;
        }
    }
    return nullptr;
}

KeyboardMouseRouter::Held* KeyboardMouseRouter::findHeld(const Computer& computer) noexcept {
    for (auto& [c, h] : held_) {
        if (c == computer) {
            return &h;
        }
    }
    return nullptr;
}

// Creates an empty record on first use. The reference points into the held_ vector, so adding
// another computer may invalidate it, as well as pointers from held and findHeld.
KeyboardMouseRouter::Held& KeyboardMouseRouter::heldEntry(const Computer& computer) {
    if (Held* h = findHeld(computer)) {
        return *h;
    }
    held_.emplace_back(computer, Held{});
    return held_.back().second;
}

namespace {

// The far edges are excluded, so a point on the border shared by two adjoining frames belongs to
// just one: with maxX() at 100, x = 100 falls to the frame that starts there.
bool frameHolds(const StageRect& f, const LocalInput& input) noexcept {
    return input.x >= f.x && input.x < f.maxX() && input.y >= f.y && input.y < f.maxY();
}

} // namespace

const KeyboardMouseWindowOver* KeyboardMouseRouter::windowOver(const LocalInput& input, const Facts& facts) noexcept {
    for (const KeyboardMouseWindowOver& window : facts.windowsOver) {
        if (frameHolds(window.frame, input)) {
            return &window;
        }
    }
    return nullptr;
}

// With left and right both pressed on the window, lifting left leaves the hold in place and
// lifting right ends it.
void KeyboardMouseRouter::endHold(DesktopPointerButton button) noexcept {
    buttonsOnWindowOver_.removeAll(button);
    if (buttonsOnWindowOver_.empty()) {
        holdingWindow_.reset();
    }
}

void KeyboardMouseRouter::endHoldOfGoneWindow(const Facts& facts) noexcept {
    // The window is matched by its identifier and not its position, so one that was moved while
    // held keeps its hold.
    if (!holdingWindow_ || std::any_of(facts.windowsOver.begin(), facts.windowsOver.end(), [&](const auto& window) {
            return window.window == *holdingWindow_;
        })) {
        return;
    }
    // Its buttons may be lifted over another program's window now, which this machine's capture
    // never hears: the hold ends with the window, or the pointer would reach no computer again
    // until the same button came down once more.
    buttonsOnWindowOver_.clear();
    holdingWindow_.reset();
}

// The result points into facts.tiles and lives no longer than that list. Readiness is not checked
// here; a caller that needs it must test isReady.
const KeyboardMouseRouter::Tile* KeyboardMouseRouter::tile(const LocalInput& input, const Facts& facts) noexcept {
    if (windowOver(input, facts)) {
        return nullptr;
    }
    for (const Tile& t : facts.tiles) {
        if (frameHolds(t.geometry.frame, input)) {
            return &t;
        }
    }
    return nullptr;
}

// Accepts an optional so that an owner field can be passed as it is; no owner and an owner without
// a tile both give null.
const KeyboardMouseRouter::Tile* KeyboardMouseRouter::tile(const std::optional<Computer>& computer,
                                                           const Facts& facts) noexcept {
    if (!computer) {
        return nullptr;
    }
    for (const Tile& t : facts.tiles) {
        if (t.computer == *computer) {
            return &t;
        }
    }
    return nullptr;
}

KeyboardMouseRouter::Outcome KeyboardMouseRouter::route(const LocalInput& input, const Facts& facts,
                                                        MonotonicInstant now) {
    Outcome outcome;
    // Runs before any routing, so these releases stand ahead of whatever the event itself adds.
    outcome.deliveries = refresh(facts, now);
    if (const auto* up = std::get_if<LocalInput::ButtonUp>(&input.action)) {
        // Lifted wherever it is routed: a window over the tiles holds the pointer no longer.
        endHold(up->button);
    }

    if (!facts.allowsForwarding) {
        // Forgotten on each path of route that does not forward, so that a position from before
        // the break is not carried into later forwarding.
        lastPointer_.reset();
        passThrough(input, outcome);
        return outcome;
    }

    // switchModifiers is 14, that is control 2 + option 4 + command 8. Caps Lock is taken out
    // first, so 30 still matches, while added shift gives 15 and does not. Repeats are ruled out,
    // or holding the key would switch back and forth.
    if (const auto* down = std::get_if<LocalInput::KeyDown>(&input.action);
        down && down->key == switchKey && !down->isRepeat &&
        input.modifiers.subtracting(KeyModifiers::capsLock) == switchModifiers) {
        bool anyReady = false;
        for (const Tile& t : facts.tiles) {
            anyReady = anyReady || t.isReady;
        }
        // With no ready tile the shortcut is not taken in either direction, and the key is routed
        // like any other.
        if (anyReady) {
            lastPointer_.reset();
            // Remembered so that passThrough also consumes the repeats and the release of this
            // press; the test keeps the key from being listed twice.
            if (!swallowedKeys_.contains(switchKey)) {
                swallowedKeys_.push_back(switchKey);
            }
            outcome.consumes = true;
            if (isOnThisMachine_) {
                isOnThisMachine_ = false;
                outcome.switched = KeyboardMouseSwitch{true, KeyboardMouseSwitchSource::shortcut};
            } else {
                // The empty list exempts no computer: whatever is held on them is let go before
                // input stays here, as later releases would no longer be forwarded.
                for (Delivery& d : releaseAll({}, now)) {
                    outcome.deliveries.push_back(std::move(d));
                }
                isOnThisMachine_ = true;
                outcome.switched = KeyboardMouseSwitch{false, KeyboardMouseSwitchSource::shortcut};
            }
            return outcome;
        }
    }

    if (isOnThisMachine_) {
        lastPointer_.reset();
        clickBackRoute(input, facts, outcome);
        return outcome;
    }

    forward(input, facts, now, outcome);
    return outcome;
}

// Consumes a release only if its press was swallowed, and clears the mark with it. A fresh press
// also clears an old mark, so that its own release gets through; a repeat leaves the mark for the
// release to find. Other events pass unconsumed.
void KeyboardMouseRouter::passThrough(const LocalInput& input, Outcome& outcome) {
    std::visit(
        [&](const auto& action) {
            using A = std::decay_t<decltype(action)>;
            if constexpr (std::is_same_v<A, LocalInput::ButtonDown>) {
                swallowedButtons_.removeAll(action.button);
            } else if constexpr (std::is_same_v<A, LocalInput::ButtonUp>) {
                outcome.consumes = swallowedButtons_.removeAll(action.button);
            } else if constexpr (std::is_same_v<A, LocalInput::KeyDown>) {
                if (action.isRepeat) {
                    outcome.consumes = swallowedKeys_.contains(action.key);
                } else {
                    swallowedKeys_.removeAll(action.key);
                }
            } else if constexpr (std::is_same_v<A, LocalInput::KeyUp>) {
                outcome.consumes = swallowedKeys_.removeAll(action.key);
            }
        },
        input.action);
}

// A left press on a ready tile is consumed and its place kept; the matching release decides
// whether it was a click. Neither half is delivered to a computer.
void KeyboardMouseRouter::clickBackRoute(const LocalInput& input, const Facts& facts, Outcome& outcome) {
    if (const auto* down = std::get_if<LocalInput::ButtonDown>(&input.action);
        down && down->button == DesktopPointerButton::left) {
        if (const Tile* t = tile(input, facts); t && t->isReady) {
            clickBack_ = input.location();
            outcome.consumes = true;
            return;
        }
    } else if (const auto* up = std::get_if<LocalInput::ButtonUp>(&input.action);
               up && up->button == DesktopPointerButton::left && clickBack_) {
        // Pressed at (100, 100), a release at (103, 102) is about 3.6 away and switches; one at
        // (103, 103) is about 4.2 away and does not.
        if (std::hypot(input.x - clickBack_->x, input.y - clickBack_->y) <= clickBackDistance) {
            isOnThisMachine_ = false;
            outcome.switched = KeyboardMouseSwitch{true, KeyboardMouseSwitchSource::click};
            // The tile is looked up at the release position. If none lies there, the keyboard
            // owner stays as it was.
            if (!facts.isSeparate) {
                if (const Tile* t = tile(input, facts)) {
                    keyboardOwner_ = t->computer;
                }
            }
        }
        // Done for a drag as well: the press was consumed, so its release must be too, and one
        // press can switch at most once.
        clickBack_.reset();
        outcome.consumes = true;
        return;
    }
    passThrough(input, outcome);
}

void KeyboardMouseRouter::forward(const LocalInput& input, const Facts& facts, MonotonicInstant now,
                                  Outcome& outcome) {
    // The branches are chosen at compile time because each alternative has its own members; any
    // alternative not named here is treated as pointer movement. keyUp alone gets no facts, so a
    // key release does not depend on the current tiles.
    std::visit(
        [&](const auto& action) {
            using A = std::decay_t<decltype(action)>;
            if constexpr (std::is_same_v<A, LocalInput::ButtonDown>) {
                press(action.button, input, facts, now, outcome);
            } else if constexpr (std::is_same_v<A, LocalInput::ButtonUp>) {
                lift(action.button, input, facts, now, outcome);
            } else if constexpr (std::is_same_v<A, LocalInput::Scroll>) {
                scroll(action.scroll, input, facts, now, outcome);
            } else if constexpr (std::is_same_v<A, LocalInput::Magnify>) {
                magnify(action.phase, action.delta, input, facts, now, outcome);
            } else if constexpr (std::is_same_v<A, LocalInput::KeyDown>) {
                keyDown(action.key, action.isRepeat, input, facts, now, outcome);
            } else if constexpr (std::is_same_v<A, LocalInput::KeyUp>) {
                keyUp(action.key, input, now, outcome);
            } else {
                move(input, facts, now, outcome);
            }
        },
        input.action);
}

} // namespace ov
