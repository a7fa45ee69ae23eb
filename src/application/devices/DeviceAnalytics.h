#pragma once

#include "core/common/EnumTokens.h"
#include "core/input/KeyboardMouseRouter.h"

#include <functional>
#include <variant>

namespace ov {

/// How a computer's request to sleep this display was decided.
enum class DisplayPowerRequestOutcome { screensSlept, otherComputerShowing, personActive, failed };

template <>
struct EnumTokens<DisplayPowerRequestOutcome> {
    static constexpr std::array<std::string_view, 4> tokens{"screensSlept", "otherComputerShowing", "personActive",
                                                            "failed"};
};

/// How a call to wake a computer ended.
enum class ComputerWakeOutcome { connected, noAnswer };

template <>
struct EnumTokens<ComputerWakeOutcome> {
    static constexpr std::array<std::string_view, 2> tokens{"connected", "noAnswer"};
};

/// Why IPv6 link-local addresses went missing.
enum class LinkLocalReason { cgaBroken, ipv6Off, unknown };

template <>
struct EnumTokens<LinkLocalReason> {
    static constexpr std::array<std::string_view, 3> tokens{"cgaBroken", "ipv6Off", "unknown"};
};

/// How forwarding began for a computer the first time local input passed over it.
enum class DisplayKeyboardMouseOutcome { forwarded, needsPermission, turnedOff };

template <>
struct EnumTokens<DisplayKeyboardMouseOutcome> {
    static constexpr std::array<std::string_view, 3> tokens{"forwarded", "needsPermission", "turnedOff"};
};

/// The product-analytics events the display-wide device services record. The composition root maps
/// each onto the analytics vocabulary; recording returns at once and never fails toward the caller.
struct DeviceAnalyticsEvent {
    struct DisplayPowerRequestHandled {
        DisplayPowerRequestOutcome outcome;
        bool operator==(const DisplayPowerRequestHandled&) const = default;
    };

    struct ComputerWakeFinished {
        ComputerWakeOutcome outcome;
        bool operator==(const ComputerWakeFinished&) const = default;
    };

    /// The answer to the system's microphone prompt.
    struct MicrophonePermissionAnswered {
        bool granted = false;
        bool operator==(const MicrophonePermissionAnswered&) const = default;
    };

    /// The answer to the system's camera prompt.
    struct CameraPermissionAnswered {
        bool granted = false;
        bool operator==(const CameraPermissionAnswered&) const = default;
    };
    struct DisplayKeyboardMouseStarted {
        DisplayKeyboardMouseOutcome outcome;
        bool operator==(const DisplayKeyboardMouseStarted&) const = default;
    };
    struct DisplayKeyboardMouseSwitched {
        bool on = false;  ///< the input went to a computer
        KeyboardMouseSwitchSource source = KeyboardMouseSwitchSource::shortcut;
        bool operator==(const DisplayKeyboardMouseSwitched&) const = default;
    };
    struct LinkLocalMissing {
        LinkLocalReason reason;
        bool operator==(const LinkLocalMissing&) const = default;
    };
    struct LinkLocalRestored {
        bool operator==(const LinkLocalRestored&) const = default;
    };

    std::variant<DisplayPowerRequestHandled, ComputerWakeFinished, MicrophonePermissionAnswered,
                 CameraPermissionAnswered, DisplayKeyboardMouseStarted, DisplayKeyboardMouseSwitched, LinkLocalMissing,
                 LinkLocalRestored>
        value;
    bool operator==(const DeviceAnalyticsEvent&) const = default;
};

/// Where the device services hand their analytics events; empty records nothing.
using DeviceAnalytics = std::function<void(const DeviceAnalyticsEvent&)>;

} // namespace ov
