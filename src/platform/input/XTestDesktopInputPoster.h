#pragma once

#include "core/input/DesktopInputEvent.h"
#include "ports/input/DesktopInputPoster.h"
#include "ports/input/InputPostingPermission.h"

#include <asio/any_io_executor.hpp>
#include <asio/strand.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

class QueueExecutor;

/// Posts a controlling computer's input on this machine's X desktop through the XTest extension,
/// as if it came from a keyboard and mouse of this machine.
///
/// Keys are posted by position, not by character: a key's USB usage becomes the X key code of the
/// same physical key (evdev numbering, as the X servers of today use), so the computer's layout
/// and this machine's agree as they would for a keyboard plugged in here. A key goes down with the
/// modifiers its event names in force: a modifier (shift, control, option as Alt, command as
/// Super) that no key holds down is pressed with its left key just before the key and let go just
/// after it; one already held, by this machine's keyboard or by an earlier event, is left alone.
/// Caps Lock is a state and is never pressed. Pointer moves are
/// relative, in points taken as pixels; scroll steps become wheel clicks (a line a click, a click
/// every `pixelsPerWheelClick` pixels, at most `maximumClicksPerStep` a step); fractions carry over to the next event.
/// The X server does key repeat and the desktop's programs count clicks, as they do for real devices.
///
/// Promises: callable from any thread, and never waits on the X server: every call into it (the
/// round trip that makes sure input has arrived, the read of the keys held) runs on the poster's
/// queue, a thread of its own, on one private connection, taking what was handed over in the order
/// handed. At most `maximumWaitingEvents` wait for the server; beyond that a press, a wheel step or
/// a motion (unless it joins a motion waiting last) is refused, while the release of a key or
/// button that will be held is always taken, so a burst however large leaves nothing held. `post`
/// says how many it took, and exactly those reach the server. Every key and button it pressed is
/// known, and `releaseHeldInput` lets them all go, after what was handed over before it and ahead
/// of anything later, as does the poster's end, so no key stays down on this machine once control
/// ends. A key or button without a counterpart on this X server is refused, never posted (the X
/// error would end the program).
/// Under Wayland only the programs of XWayland see the input.
class XTestDesktopInputPoster final : public DesktopInputPoster {
public:
    static constexpr std::int32_t pixelsPerWheelClick = 20;
    /// The most wheel clicks one scroll step posts, however far it asks to scroll.
    static constexpr std::int64_t maximumClicksPerStep = 50;
    /// The most events handed over and not yet posted: while the X server does not take them, later
    /// presses and motions are refused rather than kept without end (a release is never refused).
    static constexpr std::size_t maximumWaitingEvents = 4096;

    /// Opens the X display named (none: the one `DISPLAY` names); none when there is no display or
    /// it has no XTest extension. The X work runs on `queue` (one job at a time on it), by default
    /// on a thread the poster starts and joins.
    static std::unique_ptr<XTestDesktopInputPoster> open(const std::optional<std::string>& display = std::nullopt,
                                                         std::optional<asio::any_io_executor> queue = std::nullopt);
    ~XTestDesktopInputPoster() override;
    XTestDesktopInputPoster(const XTestDesktopInputPoster&) = delete;
    XTestDesktopInputPoster& operator=(const XTestDesktopInputPoster&) = delete;

    std::size_t post(std::vector<DesktopInputEvent> events) override;
    void releaseHeldInput() override;

    /// Whether the desktop is a Wayland session, as its environment tells: "XDG_SESSION_TYPE" is
    /// "wayland", or, where no session type is set, "WAYLAND_DISPLAY" names a display. There XTest
    /// reaches only the programs of XWayland, never the desktop itself, so no input is posted.
    static bool isWaylandSession(std::string_view sessionType, std::string_view waylandDisplay) noexcept;
    /// The same for this process's environment.
    static bool isWaylandSession() noexcept;

    /// The X key code of a key's USB usage (evdev code + 8); none for a usage with no key here.
    static std::optional<std::uint8_t> keyCode(KeyUsage key) noexcept;
    /// The X button of a pointer button: left 1, middle 2, right 3, back 8, forward 9.
    static unsigned int buttonNumber(DesktopPointerButton button) noexcept;

private:
    /// The X connection and what the poster holds down there; only the queue's jobs use it, and
    /// the last of them lets go of what is held.
    struct Desktop;
    XTestDesktopInputPoster(std::shared_ptr<Desktop> desktop, std::optional<asio::any_io_executor> queue);

    std::shared_ptr<Desktop> desktop_;
    std::unique_ptr<QueueExecutor> ownQueue_;
    asio::strand<asio::any_io_executor> queue_;
};

/// Posting input on an X desktop needs no grant beyond reaching the X server: held while the
/// poster has its display. The user's approval of each computer is asked for by the desktop
/// control itself.
class XTestInputPostingPermission final : public InputPostingPermission {
public:
    explicit XTestInputPostingPermission(bool posterReady) : ready_(posterReady) {}
    asio::awaitable<AccessibilityPermission> permission() override;
    asio::awaitable<void> requestPermission() override;

private:
    bool ready_;
};

} // namespace ov
