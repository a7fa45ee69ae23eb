#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "core/input/StageRect.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ov {

/// One of this machine's own windows that stands over the tiles and takes the pointer itself (a
/// small window): `window` names it for as long as it is shown, `frame` is where it is now, in
/// stage coordinates.
struct KeyboardMouseWindowOver {
    std::uint64_t window = 0;
    StageRect frame;
    bool operator==(const KeyboardMouseWindowOver&) const = default;
};

/// What the stage windows report about themselves; decides whether this Mac's keyboard and mouse
/// may be forwarded at all and whether control with an arrow key stays on this Mac.
struct KeyboardMouseWindowFacts {
    bool isAppActive = false;
    std::vector<InstallationID> computers;
    bool isFullScreen = false;
    bool isPictureInPicture = false;
    bool yieldsToPrompt = false;
    bool hasAppWindowInFront = false;
    bool isSeparate = false;
    std::int64_t computerWindowCount = 0;
    /// No stage window with a picture is both the program's active window and the X server's
    /// keyboard focus, yet one of them is either: the keyboard is passing between stage windows
    /// (a small window's click brings its stage in front).
    bool keyboardBetweenStages = false;
    /// The frames of the small windows (picture in picture) shown over the stage, in stage
    /// coordinates: each takes its own clicks and drags.
    std::vector<KeyboardMouseWindowOver> smallWindows;

    bool allowsForwarding(bool isScreenLocked) const noexcept {
        return isAppActive && !computers.empty() && isFullScreen && !isPictureInPicture && !yieldsToPrompt &&
               !hasAppWindowInFront && !isScreenLocked;
    }
    /// With separate full-screen windows, control with an arrow key moves between them on this Mac.
    bool keepsSpaceKeys() const noexcept { return isSeparate && computerWindowCount >= 2; }

    bool operator==(const KeyboardMouseWindowFacts&) const = default;
};

/// The state of one computer's keyboard-and-mouse channel; a tile takes input only when `ready`.
enum class KeyboardMouseStatus { unavailable, waiting, ready, needsPermission, turnedOff };

template <>
struct EnumTokens<KeyboardMouseStatus> {
    static constexpr std::array<std::string_view, 5> tokens{"unavailable", "waiting", "ready", "needsPermission", "turnedOff"};
};

} // namespace ov

template <>
struct std::hash<ov::KeyboardMouseWindowFacts> {
    std::size_t operator()(const ov::KeyboardMouseWindowFacts& f) const noexcept {
        std::size_t seed = ov::hashValues(f.isAppActive, f.computers.size());
        for (const auto& c : f.computers) {
            ov::hashInto(seed, c);
        }
        ov::hashInto(seed, f.isFullScreen);
        ov::hashInto(seed, f.isPictureInPicture);
        ov::hashInto(seed, f.yieldsToPrompt);
        ov::hashInto(seed, f.hasAppWindowInFront);
        ov::hashInto(seed, f.isSeparate);
        ov::hashInto(seed, f.computerWindowCount);
        ov::hashInto(seed, f.keyboardBetweenStages);
        for (const auto& w : f.smallWindows) {
            ov::hashInto(seed, w.window);
            ov::hashInto(seed, w.frame);
        }
        return seed;
    }
};
