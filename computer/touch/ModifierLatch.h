#pragma once

#include "core/common/HashCombine.h"
#include "core/input/KeyModifiers.h"
#include "core/input/KeyUsage.h"
#include "core/input/KeyboardEvent.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <functional>
#include <map>
#include <string_view>
#include <vector>

namespace ov {

/// Sticky modifier keys for keyboards that cannot hold a modifier while another key goes down
/// (on-screen modifier keys). A tap latches a modifier for the next key press, a second tap locks it
/// until a third, and holding one alone for half a second sends it as a key press of its own.
class ModifierLatch {
public:
    enum class Hold { latched, locked };

    /// A modifier held alone at least this long is a key press of its own, not a tap.
    static constexpr TimeSpan aloneAfter = TimeSpan::milliseconds(500L);

    bool isEmpty() const noexcept { return holds_.empty(); }
    /// Every latched and locked modifier.
    KeyModifiers modifiers() const noexcept;
    const std::map<KeyUsage, Hold>& holds() const noexcept { return holds_; }

    void modifierDown(KeyUsage key, MonotonicInstant at);
    std::vector<KeyboardEvent> modifierUp(KeyUsage key, MonotonicInstant now);
    /// The modifier took part in something else: its coming up does nothing.
    void modifierCancelled(KeyUsage key) { pressed_.erase(key); }

    /// One key press with the held modifiers; latched ones then drop.
    std::vector<KeyboardEvent> press(KeyUsage key);
    /// Text typed as-is while nothing is held; as key presses while a modifier is.
    std::vector<KeyboardEvent> type(std::string_view text);
    /// Lets every locked key up; latched ones drop without events.
    std::vector<KeyboardEvent> releaseAll();

    friend bool operator==(const ModifierLatch&, const ModifierLatch&) = default;
    friend struct std::hash<ModifierLatch>;

private:
    KeyModifiers lockedModifiers(std::optional<KeyUsage> except = std::nullopt) const noexcept;
    void pressInto(std::vector<KeyboardEvent>& events, KeyUsage key, bool shifted);

    // Ordered by usage: presses and releases walk the keys in ascending order.
    std::map<KeyUsage, Hold> holds_;
    std::map<KeyUsage, MonotonicInstant> pressed_;
};

} // namespace ov

template <>
struct std::hash<ov::ModifierLatch> {
    std::size_t operator()(const ov::ModifierLatch& latch) const noexcept {
        std::size_t seed = 0;
        ov::hashCombine(seed, latch.holds_.size());
        for (const auto& [key, hold] : latch.holds_) {
            ov::hashInto(seed, key);
            ov::hashInto(seed, hold);
        }
        ov::hashCombine(seed, latch.pressed_.size());
        for (const auto& [key, at] : latch.pressed_) {
            ov::hashInto(seed, key);
            ov::hashInto(seed, at);
        }
        return seed;
    }
};
