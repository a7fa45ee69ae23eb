/*
 * Gives modifier keys a tap cycle of latched, locked and off, and turns key presses and typed text
 * into keyboard events. modifierDown notes the time, and modifierUp decides from the elapsed time
 * between a tap and a longer hold, keeping the outcome in holds_ for press and type to read. A
 * latched key sends nothing until the next key press, which wraps itself in it and uses it up. A
 * locked key is sent down once and stays down until a further tap, a long hold or releaseAll.
 */
#include "computer/touch/ModifierLatch.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

namespace ov {

namespace {

KeyModifiers modifierOf(KeyUsage key) noexcept { return key.modifier().value_or(KeyModifiers()); }

/// Calls `visit` with each user-perceived character (grapheme cluster) of UTF-8 `text`.
template <class Visit>
void forEachCharacter(std::string_view text, Visit&& visit) {
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    // Declared before the iterator, so the iterator reading this text is destroyed before the text
    // is closed.
    std::unique_ptr<UText, decltype(&utext_close)> utextOwner(utext, &utext_close);
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status) && characters) {
        characters->setText(utext, status);
    }
    // Tested afresh instead of with an else, because setText can fail too.
    if (U_FAILURE(status) || !characters) {
        // Without the break rules, fall back to one character per code point's bytes.
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = start + 1;
            // UTF-8 continuation bytes have the form 10xxxxxx, so C3 A9 is visited as one
            // character. Starting at start + 1 ensures progress even on a stray continuation byte.
            while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
                ++end;
            }
            visit(text.substr(start, end - start));
            start = end;
        }
        return;
    }
    // With UTF-8 UText, break positions are byte offsets.
    std::size_t start = 0;
    for (int32_t boundary = characters->next(); boundary != icu::BreakIterator::DONE; boundary = characters->next()) {
        const auto end = static_cast<std::size_t>(boundary);
        visit(text.substr(start, end - start));
        start = end;
    }
}

} // namespace

KeyModifiers ModifierLatch::modifiers() const noexcept {
    KeyModifiers bits;
    for (const auto& [key, hold] : holds_) {
        bits.insert(modifierOf(key));
    }
    return bits;
}

// Without an exception given, the comparison with the empty optional is true for every key, so all
// locked keys count.
KeyModifiers ModifierLatch::lockedModifiers(std::optional<KeyUsage> except) const noexcept {
    KeyModifiers bits;
    for (const auto& [key, hold] : holds_) {
        if (hold == Hold::locked && key != except) {
            bits.insert(modifierOf(key));
        }
    }
    return bits;
}

void ModifierLatch::modifierDown(KeyUsage key, MonotonicInstant at) {
    if (key.isModifierKey()) {
        // A second down without an up restarts the timing.
        pressed_.insert_or_assign(key, at);
    }
}

std::vector<KeyboardEvent> ModifierLatch::modifierUp(KeyUsage key, MonotonicInstant now) {
    std::vector<KeyboardEvent> events;
    if (!key.isModifierKey()) {
        return events;
    }
    const auto pressedEntry = pressed_.find(key);
    // An up without a recorded down does nothing, as when releaseAll ran while the key was
    // pressed.
    if (pressedEntry == pressed_.end()) {
        return events;
    }
    const MonotonicInstant pressedAt = pressedEntry->second;
    pressed_.erase(pressedEntry);

    const KeyModifiers others = lockedModifiers(key);
    const KeyModifiers withKey = others | modifierOf(key);
    const auto held = holds_.find(key);
    // A clock that seems to run backwards counts as a tap.
    const bool tap = now < pressedAt || now - pressedAt < aloneAfter;
    if (tap) {
        if (held == holds_.end()) {
            // The first tap only latches; no event goes out until a key is pressed.
            holds_.emplace(key, Hold::latched);
        } else if (held->second == Hold::latched) {
            held->second = Hold::locked;
            events.push_back(KeyboardEvent::down(key, withKey));
        } else {
            holds_.erase(held);
            events.push_back(KeyboardEvent::up(key, others));
        }
        return events;
    }
    // A long hold acts as a press of the modifier alone and ends its latch or lock. A locked key
    // was already sent down, so it gets only the up.
    const bool wasLocked = held != holds_.end() && held->second == Hold::locked;
    if (held != holds_.end()) {
        holds_.erase(held);
    }
    if (!wasLocked) {
        events.push_back(KeyboardEvent::down(key, withKey));
    }
    events.push_back(KeyboardEvent::up(key, others));
    return events;
}

// Sends latched modifiers down, then the key down and up, then the modifiers up in reverse. With
// control latched and a shifted key, the order is control down, shift down, key down, key up,
// shift up, control up.
void ModifierLatch::pressInto(std::vector<KeyboardEvent>& events, KeyUsage key, bool shifted) {
    std::vector<KeyUsage> around;
    for (const auto& [held, hold] : holds_) {
        if (hold == Hold::latched) {
            around.push_back(held);
        }
    }
    // Taken before the temporary shift is added, so the final loop covers only keys that came from
    // holds_.
    const std::size_t latchedCount = around.size();
    if (shifted && !modifiers().contains(KeyModifiers::shift)) {
        around.push_back(KeyUsage::leftShift);
    }
    KeyModifiers bits = lockedModifiers();
    for (const KeyUsage down : around) {
        bits.insert(modifierOf(down));
        events.push_back(KeyboardEvent::down(down, bits));
    }
    events.push_back(KeyboardEvent::down(key, bits));
    events.push_back(KeyboardEvent::up(key, bits));
    for (auto up = around.rbegin(); up != around.rend(); ++up) {
        bits.remove(modifierOf(*up));
        events.push_back(KeyboardEvent::up(*up, bits));
    }
    for (std::size_t index = 0; index < latchedCount; ++index) {
        holds_.erase(around[index]);
    }
}

std::vector<KeyboardEvent> ModifierLatch::press(KeyUsage key) {
    std::vector<KeyboardEvent> events;
    pressInto(events, key, false);
    return events;
}

std::vector<KeyboardEvent> ModifierLatch::type(std::string_view text) {
    std::vector<KeyboardEvent> events;
    forEachCharacter(text, [&](std::string_view character) {
        // Checked for each character, because the first may use up the latches: with control
        // latched, "ab" sends a as a key press and b as text.
        if (holds_.empty()) {
            events.push_back(KeyboardEvent::text(std::string(character)));
        } else if (const auto typing = KeyUsage::typing(character)) {
            pressInto(events, typing->usage, typing->shifted);
        }
    });
    return events;
}

std::vector<KeyboardEvent> ModifierLatch::releaseAll() {
    std::vector<KeyboardEvent> events;
    std::vector<KeyUsage> locked;
    for (const auto& [key, hold] : holds_) {
        if (hold == Hold::locked) {
            locked.push_back(key);
        }
    }
    // Read before holds_ is cleared, since it is computed from it. Latched keys were never sent
    // down, so they are forgotten without an up event.
    KeyModifiers bits = lockedModifiers();
    holds_.clear();
    pressed_.clear();
    for (const KeyUsage key : locked) {
        bits.remove(modifierOf(key));
        events.push_back(KeyboardEvent::up(key, bits));
    }
    return events;
}

} // namespace ov
