/*
 * Ends what computers still hold when they lose the keyboard and mouse. refresh() and releaseAll()
 * supply a test for who may keep its state; releaseAllInto() gathers the others, sorts them and
 * has release() turn their held entries into closing samples. releaseKeys() is the narrower path
 * for a click that moves the keyboard: it ends keys and leaves buttons, gestures and owners as
 * they are. Neither release() nor releaseKeys() touches `swallowedKeys_` or `swallowedButtons_`,
 * so the physical releases that follow are still consumed.
 */
#include "core/input/KeyboardMouseRouter.h"

#include <algorithm>

namespace ov {
namespace {

constexpr std::size_t inlineCandidates = 8;

} // namespace

KeyboardMouseRouter::Deliveries KeyboardMouseRouter::refresh(const Facts& facts, MonotonicInstant now) {
    endHoldOfGoneWindow(facts);
    Deliveries deliveries;
    // When this is false no computer is kept, however ready its tile is.
    const bool keepsReady = facts.allowsForwarding && !isOnThisMachine_;
    releaseAllInto(
        [&](const Computer& c) {
            if (!keepsReady) {
                return false;
            }
            return std::any_of(facts.tiles.begin(), facts.tiles.end(),
                               [&](const Tile& t) { return t.isReady && t.computer == c; });
        },
        now, deliveries);
    return deliveries;
}

KeyboardMouseRouter::Deliveries KeyboardMouseRouter::releaseAll(std::span<const Computer> except,
                                                                MonotonicInstant now) {
    Deliveries deliveries;
    releaseAllInto([&](const Computer& c) { return std::find(except.begin(), except.end(), c) != except.end(); },
                   now, deliveries);
    return deliveries;
}

template <typename Keeps>
void KeyboardMouseRouter::releaseAllInto(const Keeps& keeps, MonotonicInstant now, Deliveries& into) {
    // Collected first, because release() erases from `held_` and must not do so while that table
    // is being walked.
    inputdetail::InlineList<Computer, inlineCandidates> candidates;
    for (const auto& [c, h] : held_) {
        if (!keeps(c)) {
            candidates.push_back(c);
        }
    }
    // The keyboard's owner may have no held entry. It still has to pass through release() to lose
    // the keyboard, though no delivery comes of it.
    if (keyboardOwner_ && !keeps(*keyboardOwner_) && !candidates.contains(*keyboardOwner_)) {
        candidates.push_back(*keyboardOwner_);
    }
    // Identifiers order by their bytes, which is the order of their upper-case text.
    std::sort(candidates.begin(), candidates.end());
    for (const Computer& c : candidates) {
        if (auto delivery = release(c, now)) {
            into.push_back(std::move(*delivery));
        }
    }
}

// Ownership is cleared even when the result is empty, which means there was no entry or it held
// nothing.
std::optional<KeyboardMouseRouter::Delivery> KeyboardMouseRouter::release(const Computer& computer,
                                                                          MonotonicInstant now) {
    for (auto* owner : {&pressOwner_, &keyboardOwner_, &scrollOwner_, &magnifyOwner_}) {
        if (*owner == computer) {
            owner->reset();
        }
    }
    const auto entry = std::find_if(held_.begin(), held_.end(), [&](const auto& e) { return e.first == computer; });
    if (entry == held_.end()) {
        return std::nullopt;
    }
    Held h = std::move(entry->second);
    held_.erase(entry);
    if (h.holdsNothing()) {
        return std::nullopt;
    }

    Delivery delivery;
    delivery.computer = computer;
    const auto add = [&](KeyboardMouseEvent event) {
        delivery.samples.push_back(KeyboardMouseSample{event, KeyModifiers{}, now});
    };
    forEachInReleaseOrder(h.keys.view(), [&](KeyUsage key) { add(KeyboardMouseEvent::KeyUp{key}); });
    // A button pressed twice without a lift is listed twice but is down only once on the
    // computer: one button-up each, as the lift route sends.
    for (std::size_t i = 0; i < h.buttons.size(); ++i) {
        const DesktopPointerButton b = h.buttons[i];
        // True at a button's first place in the list. For left, right, left, the search at index 2
        // stops at index 0, so left gets no second button-up.
        if (std::find(h.buttons.begin(), h.buttons.begin() + i, b) == h.buttons.begin() + i) {
            add(KeyboardMouseEvent::ButtonUp{b});
        }
    }
    if (h.isScrolling) {
        // A scroll of zero distance moves nothing and just carries the ending. Coasting gets a
        // separate one, with no phase and its momentum ended.
        add(KeyboardMouseEvent::Scroll{DesktopScroll{DesktopScrollUnit::pixel, 0, 0, GesturePhase::ended, MomentumPhase::none}});
    }
    if (h.isCoasting) {
        add(KeyboardMouseEvent::Scroll{DesktopScroll{DesktopScrollUnit::pixel, 0, 0, std::nullopt, MomentumPhase::ended}});
    }
    if (h.isMagnifying) {
        add(KeyboardMouseEvent::Magnify{GesturePhase::ended, 0.0});
    }
    return delivery;
}

void KeyboardMouseRouter::releaseKeys(const Computer& besides, MonotonicInstant now, Outcome& outcome) {
    inputdetail::InlineList<Computer, inlineCandidates> holders;
    for (const auto& [c, h] : held_) {
        if (c != besides && !h.keys.empty()) {
            holders.push_back(c);
        }
    }
    std::sort(holders.begin(), holders.end());
    for (const Computer& c : holders) {
        // The pointer is not null: the holders were just read from `held_`, and nothing is erased
        // in between.
        Held& h = *findHeld(c);
        const auto keys = h.keys;
        h.keys.clear();
        // Last key recorded goes up first: three keys give indexes 2, 1, 0. Testing before the
        // decrement keeps the unsigned index from wrapping in the body, also for an empty list.
        for (std::size_t i = keys.size(); i-- > 0;) {
            outcome.append(KeyboardMouseSample{KeyboardMouseEvent::KeyUp{keys[i]}, KeyModifiers{}, now}, c);
        }
    }
}

} // namespace ov
