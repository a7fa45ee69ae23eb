/*
 * Sends a key-down to one computer or leaves it to this Mac, and lets the key-up follow the same
 * way. A claimed key-down is recorded twice: in the computer's held entry, which says who is owed
 * the key-up, and in `swallowedKeys_`, which makes this Mac swallow that key-up. keyUp() works
 * from those two records, not from the tile under the pointer.
 */
#include "core/input/KeyboardMouseRouter.h"

#include <algorithm>

namespace ov {

void KeyboardMouseRouter::keyDown(KeyUsage key, bool isRepeat, const LocalInput& input, const Facts& facts,
                                  MonotonicInstant now, Outcome& outcome) {
    if (isRepeat) {
        // A repeat shares the fate of its first key-down; no tile is chosen again.
        outcome.consumes = swallowedKeys_.contains(key);
        return;
    }
    const Tile* t = nullptr;
    if (facts.isSeparate) {
        t = facts.tiles.empty() ? nullptr : &facts.tiles.front();
    } else {
        t = tile(keyboardOwner_, facts);
        if (!t) {
            t = tile(input, facts);
        }
    }
    if (key == KeyUsage::capsLock && (!t || !t->takesCapsLockKey)) {
        return; // Caps Lock keeps working on this Mac
    }
    if (facts.keepsSpaceKeys && input.modifiers.contains(KeyModifiers::control) &&
        std::find(spaceKeys.begin(), spaceKeys.end(), key) != spaceKeys.end()) {
        passThrough(input, outcome);
        return;
    }
    if (!claims(t, outcome)) {
        passThrough(input, outcome);
        return;
    }
    Held& h = heldEntry(t->computer);
    if (!h.keys.contains(key)) {
        h.keys.push_back(key);
    }
    if (!swallowedKeys_.contains(key)) {
        swallowedKeys_.push_back(key);
    }
    outcome.append(KeyboardMouseSample{KeyboardMouseEvent::KeyDown{key}, input.modifiers, now}, t->computer);
}

void KeyboardMouseRouter::keyUp(KeyUsage key, const LocalInput& input, MonotonicInstant now, Outcome& outcome) {
    if (!swallowedKeys_.removeAll(key)) {
        return; // its key-down reached this Mac
    }
    // Consumed even when no entry holds the key any more, as after releaseKeys() has already sent
    // its key-up.
    outcome.consumes = true;
    // Should two computers ever hold the same key, the first entry in the table takes the key-up.
    for (auto& [c, h] : held_) {
        if (h.keys.removeAll(key)) {
            outcome.append(KeyboardMouseSample{KeyboardMouseEvent::KeyUp{key}, input.modifiers, now}, c);
            return;
        }
    }
}

} // namespace ov
