#pragma once

// The computer role's input contracts: a display's touches, pen, pointer, scroll, magnify, keys and
// typed text posted on the computer's desktop, the computer's own keyboard and mouse captured for a
// display, and the pointer, modifier, text-focus, console-lock and keyboard-sharing state.

#include "computer/core/arrangement/SystemDisplayID.h"
#include "computer/core/input/DesktopGestureForwarder.h"
#include "computer/core/input/PencilModeLatch.h"
#include "computer/touch/PenSample.h"
#include "computer/touch/PointerSample.h"
#include "computer/touch/ScrollSample.h"
#include "core/desktop/DesktopGeometry.h"
#include "core/display/PointSize.h"
#include "core/input/DesktopInputEvent.h"
#include "core/input/KeyModifiers.h"
#include "core/input/KeyboardMouseSample.h"
#include "core/time/TimeSpan.h"
#include "ports/common/PortError.h"
#include "ports/input/InputPostingPermission.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace ov {

/// One key as the computer's system knows it: its virtual key code, the traits the input layer
/// keeps for it, and the modifier it is, when it is one.
struct ComputerKey {
    std::uint16_t code = 0;
    std::uint32_t traits = 0;
    std::optional<KeyModifiers> modifier;

    friend bool operator==(const ComputerKey&, const ComputerKey&) = default;
};

/// When a held key starts repeating and how often it repeats.
struct KeyRepeatSchedule {
    TimeSpan delay;
    TimeSpan interval;

    friend bool operator==(const KeyRepeatSchedule&, const KeyRepeatSchedule&) = default;
};

/// A captured input event for the display, a captured gesture as the action it stands for, an end
/// of the capture asked for, or the capture's event tap lost.
struct DesktopCaptureEvent {
    struct Input {
        DesktopInputEvent event;
        friend bool operator==(const Input&, const Input&) = default;
    };
    struct Gesture {
        DesktopGestureAction action;
        friend bool operator==(const Gesture&, const Gesture&) = default;
    };
    struct EndRequested {
        friend bool operator==(EndRequested, EndRequested) = default;
    };
    struct TapLost {
        friend bool operator==(TapLost, TapLost) = default;
    };
    std::variant<Input, Gesture, EndRequested, TapLost> value;

    friend bool operator==(const DesktopCaptureEvent&, const DesktopCaptureEvent&) = default;
};

/// The keyboard-and-mouse sharing switch's change was not written.
enum class UniversalControlSwitchFailureCase { notWritten };
template <>
struct EnumTokens<UniversalControlSwitchFailureCase> {
    static constexpr std::array<std::string_view, 1> tokens{"notWritten"};
};
using UniversalControlSwitchFailure = PortError<UniversalControlSwitchFailureCase>;

/// Posts one display's input on the computer's desktop. Each `post` answers whether it was posted.
class InputPoster {
public:
    virtual ~InputPoster() = default;
    virtual void showPicture(PointSize of) = 0;
    virtual bool post(const PointerSample& sample, double clickRadius) = 0;
    virtual bool post(const ScrollSample& sample) = 0;
    virtual bool post(const MagnifySample& sample) = 0;
    virtual bool post(const PenSample& sample, double clickRadius, PenPosting posting) = 0;
    virtual bool post(const KeyboardMouseSample& sample) = 0;
    virtual void beginMouseMessage() = 0;
    virtual void endPenHover() = 0;
    /// Releases every held button and key.
    virtual void releaseHeldInput() = 0;
};

class InputPosterFactory {
public:
    virtual ~InputPosterFactory() = default;
    virtual std::unique_ptr<InputPoster> makePoster(computer::SystemDisplayID display) const = 0;
};

/// Posts keys on the computer.
class KeyPoster {
public:
    virtual ~KeyPoster() = default;
    virtual KeyRepeatSchedule repeatSchedule() const = 0;
    virtual void press(const ComputerKey& key, KeyModifiers modifiers, bool isRepeat) = 0;
    virtual void release(const ComputerKey& key, KeyModifiers modifiers) = 0;
    /// Types the text; whether it was typed.
    virtual bool type(const std::string& text) = 0;
    virtual bool capsLock(bool isDown) = 0;
    virtual void releaseVirtualKeys() = 0;
    virtual bool isCapsLockOn() const = 0;
};

class LocalKeyReading {
public:
    virtual ~LocalKeyReading() = default;
    virtual asio::awaitable<void> willReadLocalKeys() = 0;
    virtual void stoppedReadingLocalKeys() = 0;
};

class PointerLocation {
public:
    virtual ~PointerLocation() = default;
    virtual std::optional<DesktopPoint> current() const = 0;
};

class ConsoleLock {
public:
    virtual ~ConsoleLock() = default;
    /// Locks the computer's screen.
    virtual void lock() = 0;
};

/// The permission to post input, as accessibility access.
class AccessibilityAccess : public InputPostingPermission {};

/// Captures the computer's keyboard and mouse for a display.
class DesktopInputCapture {
public:
    virtual ~DesktopInputCapture() = default;
    virtual asio::awaitable<bool> start() = 0;
    virtual asio::awaitable<DesktopCaptureEvent> nextEvent() = 0;
    virtual asio::awaitable<void> stop() = 0;
    virtual bool isCapturing() const = 0;
};

class ModifierKeyState {
public:
    virtual ~ModifierKeyState() = default;
    virtual KeyModifiers current() const = 0;
};

class PointerWarpObserver {
public:
    virtual ~PointerWarpObserver() = default;
    /// The pointer was moved by a program, not by the user.
    virtual void pointerWarped(DesktopPoint to) = 0;
};

class LocalInputClock {
public:
    virtual ~LocalInputClock() = default;
    /// Completes at the next local input event, with the time since the previous one.
    virtual asio::awaitable<TimeSpan> nextInput() = 0;
};

class TextFocusReader {
public:
    virtual ~TextFocusReader() = default;
    virtual asio::awaitable<std::optional<DesktopRect>> focusedField() = 0;
    virtual asio::awaitable<std::optional<DesktopRect>> caret() = 0;
    virtual asio::awaitable<bool> isSecureEntry() = 0;
};

/// The system's own keyboard-and-mouse sharing between computers. `setEnabled` fails with
/// `UniversalControlSwitchFailure`.
class UniversalControlSwitch {
public:
    virtual ~UniversalControlSwitch() = default;
    virtual bool isAvailable() const = 0;
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void restore() = 0;
};

} // namespace ov
