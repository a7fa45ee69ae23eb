#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "core/input/KeyboardMouseSample.h"
#include "core/input/KeyboardMouseWindowFacts.h"
#include "core/input/LocalInput.h"
#include "core/input/LocalPointerEcho.h"
#include "core/input/PointerEcho.h"
#include "core/input/StageRect.h"
#include "core/input/detail/BoundedList.h"
#include "core/time/MonotonicInstant.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace ov {

/// A computer's tile on the stage: its whole frame and the picture inside it, in stage points.
struct KeyboardMouseTileGeometry {
    StageRect frame;
    StageRect picture;
    bool operator==(const KeyboardMouseTileGeometry&) const = default;
};

enum class KeyboardMouseSwitchSource { shortcut, click };
template <>
struct EnumTokens<KeyboardMouseSwitchSource> {
    static constexpr std::array<std::string_view, 2> tokens{"shortcut", "click"};
};

/// A switch of the keyboard and mouse between this Mac and the computers.
struct KeyboardMouseSwitch {
    /// True when the keyboard and mouse went to the computers, false when they came back here.
    bool toComputer = false;
    KeyboardMouseSwitchSource source = KeyboardMouseSwitchSource::shortcut;
    bool operator==(const KeyboardMouseSwitch&) const = default;
};

/// Decides, for every keyboard and mouse event made on this Mac, whether it stays here or goes to
/// one of the computers on the stage, and remembers what it pressed on each computer's behalf so
/// that every forwarded press gets exactly one release. Pointer events go to the tile under the
/// pointer (to the press owner while a button is down), gestures to the computer where they began,
/// keys to the keyboard owner. A plain value without clock or I/O; the owner serialises calls.
///
/// Per event, routing does not touch the heap once the router has seen its computers: outputs
/// and held-input records keep their first few elements inline.
class KeyboardMouseRouter {
public:
    using Computer = InstallationID;

    static constexpr KeyUsage switchKey{0x0E};
    static constexpr KeyModifiers switchModifiers{14};
    static constexpr std::array<KeyUsage, 4> spaceKeys{KeyUsage::rightArrow, KeyUsage::leftArrow,
                                                       KeyUsage::downArrow, KeyUsage::upArrow};
    static constexpr double clickBackDistance = 4.0;
    static constexpr double edgePushSlack = 0.25;

    /// What has been pressed on one computer and not released yet.
    struct Held {
        inputdetail::InlineList<KeyUsage, 8> keys;
        inputdetail::InlineList<DesktopPointerButton, 5> buttons;
        bool isScrolling = false;
        bool isCoasting = false;
        bool isMagnifying = false;
        /// The last absolute point sent, so an unchanged point is not sent again.
        std::optional<NormalizedPoint> point;

        bool holdsNothing() const noexcept {
            return keys.empty() && buttons.empty() && !isScrolling && !isCoasting && !isMagnifying;
        }
        bool operator==(const Held&) const = default;
    };

    struct Tile {
        Computer computer;
        KeyboardMouseTileGeometry geometry;
        bool isReady = false;
        PointerMotion pointerMotion = PointerMotion::points;
        bool takesCapsLockKey = false;
        bool operator==(const Tile&) const = default;
    };

    /// The stage at this moment.
    struct Facts {
        bool allowsForwarding = false;
        std::vector<Tile> tiles;
        bool isSeparate = false;
        bool keepsSpaceKeys = false;
        /// This machine's own windows that stand over the tiles and take the pointer themselves
        /// (the small windows): a position inside one belongs to no tile.
        std::vector<KeyboardMouseWindowOver> windowsOver;
        bool operator==(const Facts&) const = default;
    };

    using Samples = inputdetail::InlineList<KeyboardMouseSample, 4>;
    struct Delivery {
        Computer computer;
        Samples samples;
        bool operator==(const Delivery&) const = default;
    };
    using Deliveries = inputdetail::InlineList<Delivery, 2>;

    struct Echo {
        Computer computer;
        PointerEcho pointer;
        bool operator==(const Echo&) const = default;
    };

    struct Outcome {
        bool consumes = false;
        Deliveries deliveries;
        std::optional<Echo> echo;
        std::optional<KeyboardMouseSwitch> switched;
        /// The computer whose tile the event was aimed at, ready or not.
        std::optional<Computer> over;

        /// Adds to the last delivery when it is for the same computer, else opens a new one.
        void append(const KeyboardMouseSample& sample, const Computer& computer);
        bool operator==(const Outcome&) const = default;
    };

    KeyboardMouseRouter() = default;

    Outcome route(const LocalInput& input, const Facts& facts, MonotonicInstant now);
    /// Releases what is held for computers that may no longer take input.
    Deliveries refresh(const Facts& facts, MonotonicInstant now);
    /// Releases every computer but those kept, in ascending order of their identifiers' text.
    Deliveries releaseAll(std::span<const Computer> except, MonotonicInstant now);
    std::optional<Delivery> release(const Computer& computer, MonotonicInstant now);

    /// The first tile whose frame (half-open) contains the event's position; none where one of
    /// the windows over the tiles (`Facts::windowsOver`, half-open too) holds it.
    static const Tile* tile(const LocalInput& input, const Facts& facts) noexcept;
    static const Tile* tile(const std::optional<Computer>& computer, const Facts& facts) noexcept;

    bool isOnThisMachine() const noexcept { return isOnThisMachine_; }
    /// The held record of a computer, none when it has no entry.
    const Held* held(const Computer& computer) const noexcept;
    std::span<const std::pair<Computer, Held>> heldEntries() const noexcept { return held_; }
    std::span<const KeyUsage> swallowedKeys() const noexcept { return swallowedKeys_.view(); }
    std::span<const DesktopPointerButton> swallowedButtons() const noexcept { return swallowedButtons_.view(); }
    const std::optional<Computer>& pressOwner() const noexcept { return pressOwner_; }
    const std::optional<Computer>& keyboardOwner() const noexcept { return keyboardOwner_; }
    const std::optional<Computer>& scrollOwner() const noexcept { return scrollOwner_; }
    const std::optional<Computer>& magnifyOwner() const noexcept { return magnifyOwner_; }
    const std::optional<StageVector>& clickBack() const noexcept { return clickBack_; }
    const std::optional<StageVector>& lastPointer() const noexcept { return lastPointer_; }
    const std::optional<Computer>& lastTile() const noexcept { return lastTile_; }
    /// The buttons pressed over one of the windows over the tiles and not lifted yet: while one is
    /// down the pointer is that window's, and reaches no computer. The hold ends when they are
    /// lifted or when that window is no longer over the tiles (it went away: its button may then
    /// be lifted over another program's window, where this machine's capture never hears it).
    std::span<const DesktopPointerButton> buttonsOnWindowOver() const noexcept { return buttonsOnWindowOver_.view(); }
    /// The window over the tiles that holds the pointer, while a button pressed on it is down.
    const std::optional<std::uint64_t>& holdingWindow() const noexcept { return holdingWindow_; }

    bool operator==(const KeyboardMouseRouter&) const = default;

private:
    template <typename Keeps>
    void releaseAllInto(const Keeps& keeps, MonotonicInstant now, Deliveries& into);
    void releaseKeys(const Computer& besides, MonotonicInstant now, Outcome& outcome);

    Held& heldEntry(const Computer& computer);
    Held* findHeld(const Computer& computer) noexcept;

    void passThrough(const LocalInput& input, Outcome& outcome);
    void clickBackRoute(const LocalInput& input, const Facts& facts, Outcome& outcome);
    void forward(const LocalInput& input, const Facts& facts, MonotonicInstant now, Outcome& outcome);

    const Tile* pointerTile(const LocalInput& input, const Facts& facts) const noexcept;
    /// The window over the tiles that the event's position lies in, none outside them all.
    static const KeyboardMouseWindowOver* windowOver(const LocalInput& input, const Facts& facts) noexcept;
    /// Ends a hold on a window over the tiles that has gone from them.
    void endHoldOfGoneWindow(const Facts& facts) noexcept;
    void endHold(DesktopPointerButton button) noexcept;
    /// Aims the event at `tile`'s computer; true, with the event consumed, when that tile takes input.
    static bool claims(const Tile* tile, Outcome& outcome) noexcept;
    bool movesByMotion(const Tile& tile) const noexcept;
    bool edgePush(const Tile& tile, const std::optional<StageVector>& previous, const LocalInput& input,
                  StageVector motion) const noexcept;
    void place(const LocalInput& input, const Tile& tile, MonotonicInstant now, Outcome& outcome);

    void move(const LocalInput& input, const Facts& facts, MonotonicInstant now, Outcome& outcome);
    void press(DesktopPointerButton button, const LocalInput& input, const Facts& facts, MonotonicInstant now,
               Outcome& outcome);
    void lift(DesktopPointerButton button, const LocalInput& input, const Facts& facts, MonotonicInstant now,
              Outcome& outcome);
    void scroll(const DesktopScroll& scroll, const LocalInput& input, const Facts& facts, MonotonicInstant now,
                Outcome& outcome);
    void magnify(GesturePhase phase, double delta, const LocalInput& input, const Facts& facts,
                 MonotonicInstant now, Outcome& outcome);
    void keyDown(KeyUsage key, bool isRepeat, const LocalInput& input, const Facts& facts, MonotonicInstant now,
                 Outcome& outcome);
    void keyUp(KeyUsage key, const LocalInput& input, MonotonicInstant now, Outcome& outcome);

    bool isOnThisMachine_ = false;
    std::vector<std::pair<Computer, Held>> held_;
    inputdetail::InlineList<KeyUsage, 16> swallowedKeys_;
    inputdetail::InlineList<DesktopPointerButton, 5> swallowedButtons_;
    std::optional<Computer> pressOwner_;
    std::optional<Computer> keyboardOwner_;
    std::optional<Computer> scrollOwner_;
    std::optional<Computer> magnifyOwner_;
    std::optional<StageVector> clickBack_;
    std::optional<StageVector> lastPointer_;
    std::optional<Computer> lastTile_;
    inputdetail::InlineList<DesktopPointerButton, 5> buttonsOnWindowOver_;
    std::optional<std::uint64_t> holdingWindow_;
};

} // namespace ov

template <>
struct std::hash<ov::KeyboardMouseTileGeometry> {
    std::size_t operator()(const ov::KeyboardMouseTileGeometry& g) const noexcept {
        return ov::hashValues(g.frame, g.picture);
    }
};
template <>
struct std::hash<ov::KeyboardMouseSwitch> {
    std::size_t operator()(const ov::KeyboardMouseSwitch& s) const noexcept {
        return ov::hashValues(s.toComputer, s.source);
    }
};
template <>
struct std::hash<ov::KeyboardMouseRouter::Tile> {
    std::size_t operator()(const ov::KeyboardMouseRouter::Tile& t) const noexcept {
        return ov::hashValues(t.computer, t.geometry, t.isReady, t.pointerMotion, t.takesCapsLockKey);
    }
};
template <>
struct std::hash<ov::KeyboardMouseRouter::Delivery> {
    std::size_t operator()(const ov::KeyboardMouseRouter::Delivery& d) const noexcept {
        std::size_t seed = ov::hashValues(d.computer, d.samples.size());
        for (const auto& s : d.samples) {
            ov::hashInto(seed, s);
        }
        return seed;
    }
};
template <>
struct std::hash<ov::KeyboardMouseRouter::Echo> {
    std::size_t operator()(const ov::KeyboardMouseRouter::Echo& e) const noexcept {
        return ov::hashValues(e.computer, e.pointer);
    }
};
