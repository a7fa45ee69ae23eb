#include "platform/input/XTestDesktopInputPoster.h"
#include "platform/display/XlibConnectionLoss.h"
#include "platform/security/QueueExecutor.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <asio/post.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>
#include <variant>

namespace ov {

namespace {

// The evdev code of each USB keyboard usage from 0x00 to 0x91 (0: no key). The X servers of today
// number their keys as evdev does, plus 8.
constexpr std::array<std::uint8_t, 0x92> evdevOfUsage = [] {
    std::array<std::uint8_t, 0x92> table{};
    // a to z
    constexpr std::uint8_t letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    for (std::size_t i = 0; i < 26; ++i) {
        table[0x04 + i] = letters[i];
    }
    // 1 to 9, then 0
    for (std::size_t i = 0; i < 10; ++i) {
        table[0x1E + i] = static_cast<std::uint8_t>(2 + i);
    }
    constexpr std::pair<std::uint8_t, std::uint8_t> others[] = {
        {0x28, 28},  {0x29, 1},   {0x2A, 14},  {0x2B, 15},  {0x2C, 57},  {0x2D, 12},  {0x2E, 13},  {0x2F, 26},
        {0x30, 27},  {0x31, 43},  {0x32, 43},  {0x33, 39},  {0x34, 40},  {0x35, 41},  {0x36, 51},  {0x37, 52},
        {0x38, 53},  {0x39, 58},  {0x3A, 59},  {0x3B, 60},  {0x3C, 61},  {0x3D, 62},  {0x3E, 63},  {0x3F, 64},
        {0x40, 65},  {0x41, 66},  {0x42, 67},  {0x43, 68},  {0x44, 87},  {0x45, 88},  {0x46, 99},  {0x47, 70},
        {0x48, 119}, {0x49, 110}, {0x4A, 102}, {0x4B, 104}, {0x4C, 111}, {0x4D, 107}, {0x4E, 109}, {0x4F, 106},
        {0x50, 105}, {0x51, 108}, {0x52, 103}, {0x53, 69},  {0x54, 98},  {0x55, 55},  {0x56, 74},  {0x57, 78},
        {0x58, 96},  {0x59, 79},  {0x5A, 80},  {0x5B, 81},  {0x5C, 75},  {0x5D, 76},  {0x5E, 77},  {0x5F, 71},
        {0x60, 72},  {0x61, 73},  {0x62, 82},  {0x63, 83},  {0x64, 86},  {0x65, 127}, {0x66, 116}, {0x67, 117},
        {0x68, 183}, {0x69, 184}, {0x6A, 185}, {0x6B, 186}, {0x6C, 187}, {0x6D, 188}, {0x6E, 189}, {0x6F, 190},
        {0x70, 191}, {0x71, 192}, {0x72, 193}, {0x73, 194}, {0x7F, 113}, {0x80, 115}, {0x81, 114}, {0x85, 121},
        {0x87, 89},  {0x88, 93},  {0x89, 124}, {0x8A, 92},  {0x8B, 94},  {0x90, 122}, {0x91, 123},
    };
    for (const auto& [usage, code] : others) {
        table[usage] = code;
    }
    return table;
}();

// The modifier keys 0xE0 to 0xE7: control, shift, option (Alt), command (Super), left then right.
constexpr std::array<std::uint8_t, 8> evdevOfModifier = {29, 42, 56, 125, 97, 54, 100, 126};

// The modifiers a key's sample can name that are keys held down (Caps Lock is a state), each with
// the left key's usage; the right key's is 4 more.
constexpr std::pair<KeyModifiers, std::uint16_t> heldModifiers[] = {
    {KeyModifiers::control, 0xE0}, {KeyModifiers::shift, 0xE1}, {KeyModifiers::option, 0xE2}, {KeyModifiers::command, 0xE3}};

bool isDown(const char (&keys)[32], std::uint8_t code) { return (keys[code / 8] & (1 << (code % 8))) != 0; }

constexpr unsigned int wheelUp = 4;
constexpr unsigned int wheelDown = 5;
constexpr unsigned int wheelLeft = 6;
constexpr unsigned int wheelRight = 7;

// Whole units of `perUnit` thousandths in `carried` + `delta`; the rest stays carried. Wide
// arithmetic: a delta may reach ten million and the carry must not overflow.
std::int64_t takeWhole(std::int32_t& carried, std::int32_t delta, std::int64_t perUnit) {
    const std::int64_t total = static_cast<std::int64_t>(carried) + delta;
    const std::int64_t whole = total / perUnit;
    carried = static_cast<std::int32_t>(total - whole * perUnit);
    return whole;
}

} // namespace

struct XTestDesktopInputPoster::Desktop {
    ::Display* x = nullptr;
    int lowestKeyCode = 8;
    int highestKeyCode = 255;
    int buttons = 3;
    /// What the server holds down, as this poster pressed it: read and written by the queue's jobs.
    std::set<std::uint8_t> heldKeys;
    std::set<unsigned int> heldButtons;
    // Thousandths not yet moved or scrolled.
    std::int32_t carriedX = 0;
    std::int32_t carriedY = 0;
    std::int32_t carriedScrollX = 0;
    std::int32_t carriedScrollY = 0;
    /// Handed over and not yet posted, in order, under `mutex`: an event, or none to let go of
    /// everything held. `posting` is the batch the queue's job works through, swapped with it.
    std::mutex mutex;
    std::vector<std::optional<DesktopInputEvent>> waiting;
    std::vector<std::optional<DesktopInputEvent>> posting;
    /// A job to post what waits is on the queue.
    bool isPostingScheduled = false;
    /// What will be held once everything waiting is posted, under `mutex`: a release is taken
    /// only for these.
    std::set<std::uint8_t> keysToHold;
    std::set<unsigned int> buttonsToHold;

    Desktop() = default;
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    ~Desktop() {
        if (x != nullptr) {
            release();
            XCloseDisplay(x);
        }
    }

    /// Whether `event` joins what waits (under `mutex`).
    bool take(const DesktopInputEvent& event);
    /// Posts what waits, batch after batch, until nothing does; the queue's one job for it.
    void postWaiting() {
        for (;;) {
            {
                const std::lock_guard lock(mutex);
                if (waiting.empty()) {
                    isPostingScheduled = false;
                    return;
                }
                std::swap(waiting, posting);
            }
            for (const auto& item : posting) {
                if (item) {
                    postOne(*item);
                } else {
                    letGo();
                }
            }
            posting.clear();
            // A round trip: the input has reached the server when the batch is done, before any
            // later request of another connection.
            XSync(x, False);
        }
    }
    void letGo() {
        for (const auto code : heldKeys) {
            XTestFakeKeyEvent(x, code, False, CurrentTime);
        }
        for (const auto number : heldButtons) {
            XTestFakeButtonEvent(x, number, False, CurrentTime);
        }
        heldKeys.clear();
        heldButtons.clear();
        carriedX = carriedY = carriedScrollX = carriedScrollY = 0;
    }
    void release() {
        letGo();
        XSync(x, False);
    }
    void postOne(const DesktopInputEvent& event);
    void keyDown(std::uint8_t code, KeyUsage usage, KeyModifiers modifiers);
    void key(std::uint8_t code, bool down);
    void button(unsigned int number, bool down);
    void wheel(std::int32_t& carried, std::int32_t delta, std::int32_t perClick, unsigned int positive,
               unsigned int negative);
};

std::unique_ptr<XTestDesktopInputPoster> XTestDesktopInputPoster::open(const std::optional<std::string>& display,
                                                                       std::optional<asio::any_io_executor> queue) {
    auto desktop = std::make_shared<Desktop>();
    desktop->x = XlibConnectionLoss::openSurvivingLoss(display);
    if (desktop->x == nullptr) {
        return nullptr;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(desktop->x, &eventBase, &errorBase, &major, &minor)) {
        return nullptr;
    }
    XDisplayKeycodes(desktop->x, &desktop->lowestKeyCode, &desktop->highestKeyCode);
    // A key or button the server does not have is an X error, which ends the program: both are
    // checked against what the server has before anything is posted.
    unsigned char map[256];
    desktop->buttons = XGetPointerMapping(desktop->x, map, static_cast<int>(sizeof map));
    return std::unique_ptr<XTestDesktopInputPoster>(new XTestDesktopInputPoster(std::move(desktop), std::move(queue)));
}

bool XTestDesktopInputPoster::isWaylandSession(std::string_view sessionType, std::string_view waylandDisplay) noexcept {
    // The session type, where the login manager set it, says what the session is: a Wayland
    // display named in an X11 session's environment (left over from another session, or a nested
    // compositor) is not this desktop.
    if (!sessionType.empty()) {
        return sessionType == "wayland";
    }
    return !waylandDisplay.empty();
}

bool XTestDesktopInputPoster::isWaylandSession() noexcept {
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return isWaylandSession(session != nullptr ? session : "", wayland != nullptr ? wayland : "");
}

namespace {

asio::any_io_executor queueOf(std::unique_ptr<QueueExecutor>& own, std::optional<asio::any_io_executor> given) {
    if (given) {
        return std::move(*given);
    }
    own = std::make_unique<QueueExecutor>("ov-desktop-input");
    return own->executor();
}

} // namespace

XTestDesktopInputPoster::XTestDesktopInputPoster(std::shared_ptr<Desktop> desktop,
                                                 std::optional<asio::any_io_executor> queue)
    : desktop_(std::move(desktop)), queue_(asio::make_strand(queueOf(ownQueue_, std::move(queue)))) {}

// The own queue ends first (its thread joined, its jobs not yet run dropped); the last hold on the
// desktop then lets go of every key and button still held, before its connection closes.
XTestDesktopInputPoster::~XTestDesktopInputPoster() = default;

std::optional<std::uint8_t> XTestDesktopInputPoster::keyCode(KeyUsage key) noexcept {
    std::uint8_t evdev = 0;
    if (key.isModifierKey()) {
        evdev = evdevOfModifier[key.rawValue - 0xE0];
    } else if (key.rawValue < evdevOfUsage.size()) {
        evdev = evdevOfUsage[key.rawValue];
    }
    if (evdev == 0) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(evdev + 8);
}

unsigned int XTestDesktopInputPoster::buttonNumber(DesktopPointerButton button) noexcept {
    switch (button) {
    case DesktopPointerButton::left:
        return 1;
    case DesktopPointerButton::middle:
        return 2;
    case DesktopPointerButton::right:
        return 3;
    case DesktopPointerButton::back:
        return 8;
    case DesktopPointerButton::forward:
        return 9;
    }
    return 1;
}

std::size_t XTestDesktopInputPoster::post(std::vector<DesktopInputEvent> events) {
    std::size_t taken = 0;
    bool schedules = false;
    {
        const std::lock_guard lock(desktop_->mutex);
        for (const auto& event : events) {
            taken += desktop_->take(event) ? 1 : 0;
        }
        schedules = !desktop_->waiting.empty() && !std::exchange(desktop_->isPostingScheduled, true);
    }
    if (schedules) {
        asio::post(queue_, [desktop = desktop_] { desktop->postWaiting(); });
    }
    return taken;
}

void XTestDesktopInputPoster::releaseHeldInput() {
    bool schedules = false;
    {
        const std::lock_guard lock(desktop_->mutex);
        // One letting go stands for several in a row.
        if (desktop_->waiting.empty() || desktop_->waiting.back()) {
            desktop_->waiting.emplace_back(std::nullopt);
        }
        desktop_->keysToHold.clear();
        desktop_->buttonsToHold.clear();
        schedules = !std::exchange(desktop_->isPostingScheduled, true);
    }
    if (schedules) {
        asio::post(queue_, [desktop = desktop_] { desktop->postWaiting(); });
    }
}

bool XTestDesktopInputPoster::Desktop::take(const DesktopInputEvent& event) {
    using E = DesktopInputEvent;
    const bool isFull = waiting.size() >= maximumWaitingEvents;
    const auto validKey = [this](KeyUsage usage) -> std::optional<std::uint8_t> {
        const auto code = keyCode(usage);
        if (!code || *code < lowestKeyCode || *code > highestKeyCode) {
            return std::nullopt;
        }
        return code;
    };
    const auto validButton = [this](DesktopPointerButton button) -> std::optional<unsigned int> {
        const unsigned int number = buttonNumber(button);
        return number <= static_cast<unsigned int>(buttons) ? std::optional<unsigned int>(number) : std::nullopt;
    };
    // A press is taken while there is room; the release of a key or button that will be held is
    // taken whatever waits (at most one for each), any other release never.
    const auto press = [&](const auto& code, auto& toHold) {
        if (isFull || !code) {
            return false;
        }
        toHold.insert(*code);
        waiting.emplace_back(event);
        return true;
    };
    const auto releaseOf = [&](const auto& code, auto& toHold) {
        if (!code || toHold.erase(*code) == 0) {
            return false;
        }
        waiting.emplace_back(event);
        return true;
    };
    return std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, E::KeyDown>) {
                return press(validKey(c.key), keysToHold);
            } else if constexpr (std::is_same_v<C, E::ButtonDown>) {
                return press(validButton(c.button), buttonsToHold);
            } else if constexpr (std::is_same_v<C, E::KeyUp>) {
                return releaseOf(validKey(c.key), keysToHold);
            } else if constexpr (std::is_same_v<C, E::ButtonUp>) {
                return releaseOf(validButton(c.button), buttonsToHold);
            } else if constexpr (std::is_same_v<C, E::Move>) {
                if (isFull) {
                    // A motion joins one waiting last, so the pointer still gets there.
                    const auto* last = waiting.back() ? std::get_if<E::Move>(&waiting.back()->value()) : nullptr;
                    if (last == nullptr) {
                        return false;
                    }
                    const auto join = [](std::int32_t a, std::int32_t b) {
                        return static_cast<std::int32_t>(std::clamp<std::int64_t>(
                            std::int64_t{a} + b, E::deltaLowerBound, E::deltaUpperBound));
                    };
                    waiting.back() = DesktopInputEvent(E::Move{join(last->dx, c.dx), join(last->dy, c.dy)});
                    return true;
                }
                waiting.emplace_back(event);
                return true;
            } else {
                if (isFull) {
                    return false;
                }
                waiting.emplace_back(event);
                return true;
            }
        },
        event.value());
}

void XTestDesktopInputPoster::Desktop::postOne(const DesktopInputEvent& event) {
    using E = DesktopInputEvent;
    std::visit(
        [this](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, E::Move>) {
                const auto dx = takeWhole(carriedX, c.dx, E::unitsPerPoint);
                const auto dy = takeWhole(carriedY, c.dy, E::unitsPerPoint);
                if (dx != 0 || dy != 0) {
                    XTestFakeRelativeMotionEvent(x, static_cast<int>(dx), static_cast<int>(dy),
                                                 CurrentTime);
                }
            } else if constexpr (std::is_same_v<C, E::ButtonDown> || std::is_same_v<C, E::ButtonUp>) {
                button(buttonNumber(c.button), std::is_same_v<C, E::ButtonDown>);
            } else if constexpr (std::is_same_v<C, E::Scroll>) {
                const std::int32_t perClick = c.scroll.unit == DesktopScrollUnit::line
                                                  ? E::unitsPerPoint
                                                  : E::unitsPerPoint * pixelsPerWheelClick;
                // A positive step scrolls up or to the left, as the computer's own wheel does.
                wheel(carriedScrollY, c.scroll.dy, perClick, wheelUp, wheelDown);
                wheel(carriedScrollX, c.scroll.dx, perClick, wheelLeft, wheelRight);
            } else if constexpr (std::is_same_v<C, E::KeyDown>) {
                if (const auto code = keyCode(c.key)) {
                    keyDown(*code, c.key, c.modifiers);
                }
            } else {
                if (const auto code = keyCode(c.key)) {
                    key(*code, false);
                }
            }
        },
        event.value());
}

void XTestDesktopInputPoster::Desktop::keyDown(std::uint8_t code, KeyUsage usage, KeyModifiers modifiers) {
    // The modifiers the sample names that no key holds down (this machine's keyboard, or a
    // modifier key posted earlier) are pressed around the key, so that it goes down with them
    // in force, and let go right after it; those held already are left as they are.
    std::uint8_t pressed[std::size(heldModifiers)] = {};
    std::size_t added = 0;
    if (!modifiers.subtracting(KeyModifiers::capsLock).isEmpty() && code >= lowestKeyCode &&
        code <= highestKeyCode) {
        char keys[32] = {};
        XQueryKeymap(x, keys);
        for (const auto& [modifier, left] : heldModifiers) {
            const auto leftCode = keyCode(KeyUsage(left));
            const auto rightCode = keyCode(KeyUsage(static_cast<std::uint16_t>(left + 4)));
            if (!modifiers.contains(modifier) || usage.modifier() == modifier || !leftCode || !rightCode ||
                *leftCode < lowestKeyCode || *leftCode > highestKeyCode ||
                isDown(keys, *leftCode) || isDown(keys, *rightCode)) {
                continue;
            }
            XTestFakeKeyEvent(x, *leftCode, True, CurrentTime);
            pressed[added++] = *leftCode;
        }
    }
    key(code, true);
    while (added > 0) {
        XTestFakeKeyEvent(x, pressed[--added], False, CurrentTime);
    }
}

void XTestDesktopInputPoster::Desktop::key(std::uint8_t code, bool down) {
    if (code < lowestKeyCode || code > highestKeyCode) {
        return;
    }
    if (down) {
        heldKeys.insert(code);
    } else if (heldKeys.erase(code) == 0) {
        // Never pressed here: a release would reach a key this machine's own keyboard holds.
        return;
    }
    XTestFakeKeyEvent(x, code, down ? True : False, CurrentTime);
}

void XTestDesktopInputPoster::Desktop::button(unsigned int number, bool down) {
    if (number > static_cast<unsigned int>(buttons)) {
        return;
    }
    if (down) {
        heldButtons.insert(number);
    } else if (heldButtons.erase(number) == 0) {
        return;
    }
    XTestFakeButtonEvent(x, number, down ? True : False, CurrentTime);
}

void XTestDesktopInputPoster::Desktop::wheel(std::int32_t& carried, std::int32_t delta, std::int32_t perClick,
                                    unsigned int positive, unsigned int negative) {
    const auto clicks = takeWhole(carried, delta, perClick);
    const unsigned int number = clicks > 0 ? positive : negative;
    // No wheel turns that far in one step: a larger step is posted as the most one step can be,
    // so a computer cannot make this machine post thousands of clicks for one event.
    const std::int64_t posted = number <= static_cast<unsigned int>(buttons)
                                    ? std::min<std::int64_t>(std::abs(clicks), maximumClicksPerStep)
                                    : 0;
    for (std::int64_t i = 0; i < posted; ++i) {
        XTestFakeButtonEvent(x, number, True, CurrentTime);
        XTestFakeButtonEvent(x, number, False, CurrentTime);
    }
}

asio::awaitable<AccessibilityPermission> XTestInputPostingPermission::permission() {
    co_return ready_ ? AccessibilityPermission::granted : AccessibilityPermission::notGranted;
}

asio::awaitable<void> XTestInputPostingPermission::requestPermission() {
    co_return;
}

} // namespace ov
