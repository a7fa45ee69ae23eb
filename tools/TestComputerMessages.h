#pragma once

#include "wire/control/DesktopMessages.h"
#include "wire/control/KeyboardMessages.h"
#include "wire/control/StagePresentation.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov::testcomputer {

class ControlTalk;

/// The computer's own messages about its picture and itself: its pointer, the placement it asks
/// for, the statistics overlay, the addresses at which it can be woken and its control of the
/// display's desktop.
struct ComputerMessagesPlan {
    /// The pointer: its shape with the first frame, then a position after every frame.
    struct Pointer {
        /// Where the hot spot stays, in millionths of the picture's width and height; none: it
        /// travels the path of `pathPosition`.
        std::optional<std::pair<std::uint32_t, std::uint32_t>> at;
        /// With this many frames out the pointer is said hidden instead of placed again, and stays
        /// so; none: with the last frame.
        std::optional<int> hideAfter;
    };
    std::optional<Pointer> pointer;
    std::optional<wire::WireStagePresentation> placement;
    bool showsOverlay = false;
    /// Hardware addresses as the wire writes them (six lower-case pairs of hexadecimal digits).
    std::vector<std::string> wakeAddresses;
    std::optional<std::uint16_t> wakePort;
    /// One key the computer types on the display's desktop: its USB usage and the modifiers its
    /// samples name (no modifier key is sent for them).
    struct DesktopKey {
        std::uint16_t usage = 0;
        wire::WireKeyModifiers modifiers;
    };
    /// Ask to control the display's desktop (at `placementFrame`), then type `desktopKeys` once
    /// control is active.
    bool controlsDesktop = false;
    std::vector<DesktopKey> desktopKeys;
    /// With `desktopKeys`: keep typing them every 250 ms for up to this many seconds while control
    /// stays active (and wait as long for the first settled state), printing every state the
    /// display sends meanwhile, and for a second after control ends; none: type them once.
    std::optional<int> desktopRepeatSeconds;
    /// Wait this many milliseconds more before asking for control (two computers ask in turn).
    int desktopAskDelayMilliseconds = 0;
    /// Ask to stop this many milliseconds after asking, whatever the display answered meanwhile.
    std::optional<int> desktopWithdrawMilliseconds;
    /// Instead of asking once: ask and ask to stop back to back for this many seconds.
    std::optional<int> desktopFloodSeconds;
    /// Once control is active: send this many presses and releases back to back, each pair in a
    /// desktop input message of its own, letters and mouse buttons in turn, then keep control for
    /// five seconds.
    std::optional<int> desktopBurstPairs;

    /// How many frames the pictures go on before the placement is asked for: two seconds' worth
    /// (a display places only a computer whose picture it shows), or the last frame of fewer.
    static int placementFrame(int rate, int frames) noexcept;
};

/// The pointer's image: 32 x 32 pixels of opaque magenta (255, 0, 255) inside a black border 2
/// pixels wide, as a PNG file (stored, uncompressed blocks).
std::vector<std::uint8_t> pointerPNG();
inline constexpr std::uint32_t pointerPixels = 32;
/// The pointer is drawn 5 % of the picture's width wide, and square.
inline constexpr std::uint32_t pointerWidthMillionths = 50'000;

/// Where the travelling pointer's hot spot is after frame `index` (from 0), in millionths: along
/// the middle row, from the left edge one hundredth of the width a frame, back at the left after
/// 100 frames.
std::pair<std::uint32_t, std::uint32_t> pathPosition(int index) noexcept;

/// Sends the plan's messages at their moments: `afterGreeting` once the display greeted (overlay,
/// wake addresses, and the placement when no pictures follow), `afterFrame` once each frame of
/// `frames` went out (the pointer's shape with the first, a position with each until the one it
/// hides after, the placement at `placementFrame`). Each kind it sends is printed once.
class ComputerMessages {
public:
    ComputerMessages(const ComputerMessagesPlan& plan, ControlTalk& control, std::uint32_t pictureWidth,
                     std::uint32_t pictureHeight, int rate)
        : plan_(plan), control_(control), width_(pictureWidth), height_(pictureHeight), rate_(rate) {}

    void afterGreeting(bool picturesFollow);
    void afterFrame(int index, int frames);

private:
    void hidePointer(int frames);
    /// Asks for desktop control and prints each state the display answers with, and how long it
    /// took, until it is settled (anything but `needsPermission`) or 5 s pass; types the keys once
    /// it is active. Other messages read meanwhile are passed over.
    void controlDesktop();
    /// Sends `input` again every 250 ms while control stays active, for up to `seconds`.
    void keepTyping(const wire::DesktopInput& input, int seconds);
    /// Prints each desktop control state the display sends until `until`.
    void printStates(std::chrono::steady_clock::time_point asked, std::chrono::steady_clock::time_point until,
                     const char* what);
    void floodAsks(int seconds);
    void sendBurst(int pairs);

    const ComputerMessagesPlan& plan_;
    ControlTalk& control_;
    std::uint32_t width_;
    std::uint32_t height_;
    int rate_;
    std::uint64_t pointerSequence_ = 0;
    bool pointerHidden_ = false;
};

} // namespace ov::testcomputer
