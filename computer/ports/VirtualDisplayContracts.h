#pragma once

// The computer role's virtual display and layout contracts: each connected display is a virtual
// display of the system, arranged among the computer's real displays.

#include "computer/core/arrangement/ModeEnforcement.h"
#include "computer/core/arrangement/SystemDisplayID.h"
#include "computer/core/placement/BrightnessStep.h"
#include "core/common/EnumTokens.h"
#include "core/format/ColourTags.h"
#include "core/identity/Uuid.h"

#include <asio/awaitable.hpp>

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <variant>
#include <vector>

namespace ov {

/// One created virtual display: the identifier of this creation, the system's number for it and
/// the colour space it was created with.
struct VirtualDisplayHandle {
    Uuid instance;
    computer::SystemDisplayID display;
    DesktopColourSpace colourSpace = DesktopColourSpace::standard;

    friend bool operator==(const VirtualDisplayHandle&, const VirtualDisplayHandle&) = default;
};

enum class VirtualDisplayPresence { present, asleep, absent };
template <>
struct EnumTokens<VirtualDisplayPresence> {
    static constexpr std::array<std::string_view, 3> tokens{"present", "asleep", "absent"};
};

/// What the system reports for a virtual display.
struct VirtualDisplayModeReading {
    /// None when the display has no current mode.
    std::optional<computer::ObservedDisplayMode> current;
    /// Whether the mode the computer intends is among the listed modes.
    bool listsIntendedMode = false;
    bool isInMirrorSet = false;
    bool mirrorsAnotherDisplay = false;
    VirtualDisplayPresence presence = VirtualDisplayPresence::present;

    friend bool operator==(const VirtualDisplayModeReading&, const VirtualDisplayModeReading&) = default;
};

/// The system refused the mode (with its status), it was already in use, it was selected, or the
/// display does not list it.
struct ModeSelectionOutcome {
    enum class Kind { refused, alreadySelected, selected, notListed };
    Kind kind = Kind::selected;
    /// The system's status of `refused`; 0 otherwise.
    std::int32_t status = 0;

    friend bool operator==(const ModeSelectionOutcome&, const ModeSelectionOutcome&) = default;
};

struct VirtualDisplayEvent {
    struct ModeReported {
        VirtualDisplayModeReading reading;
        friend bool operator==(const ModeReported&, const ModeReported&) = default;
    };
    struct EnteredMirrorSet {
        friend bool operator==(EnteredMirrorSet, EnteredMirrorSet) = default;
    };
    struct Removed {
        friend bool operator==(Removed, Removed) = default;
    };
    std::variant<ModeReported, EnteredMirrorSet, Removed> value;

    friend bool operator==(const VirtualDisplayEvent&, const VirtualDisplayEvent&) = default;
};

/// How long a mirroring set by the computer lasts.
enum class MirrorLifetime { loginSession, appRun };
template <>
struct EnumTokens<MirrorLifetime> {
    static constexpr std::array<std::string_view, 2> tokens{"loginSession", "appRun"};
};

enum class DisplayLayoutChangeKind {
    moved,
    modeChanged,
    added,
    removed,
    becameMain,
    enabled,
    disabled,
    mirrored,
    unmirrored,
    desktopShapeChanged,
};
template <>
struct EnumTokens<DisplayLayoutChangeKind> {
    static constexpr std::array<std::string_view, 10> tokens{"moved",   "modeChanged", "added",    "removed",
                                                             "becameMain", "enabled", "disabled", "mirrored",
                                                             "unmirrored", "desktopShapeChanged"};
};

/// One display's part of a change of the arrangement.
struct DisplayLayoutChange {
    computer::SystemDisplayID display;
    std::set<DisplayLayoutChangeKind> kinds;

    friend bool operator==(const DisplayLayoutChange&, const DisplayLayoutChange&) = default;
};

/// The system rejected an arrangement change (with its status), or the display was not found.
class DisplayLayoutFailure : public std::exception {
public:
    enum class Case { rejected, displayNotFound };
    explicit DisplayLayoutFailure(Case which, std::int32_t status = 0) noexcept : which_(which), status_(status) {}
    Case which() const noexcept { return which_; }
    std::int32_t status() const noexcept { return status_; }
    const char* what() const noexcept override { return which_ == Case::rejected ? "rejected" : "displayNotFound"; }
    friend bool operator==(const DisplayLayoutFailure& a, const DisplayLayoutFailure& b) noexcept {
        return a.which_ == b.which_ && a.status_ == b.status_;
    }

private:
    Case which_;
    std::int32_t status_;
};

/// One brightness key press for a screen.
struct BrightnessKeyPress {
    computer::BrightnessStep step;
    computer::SystemDisplayID screen;

    friend bool operator==(const BrightnessKeyPress&, const BrightnessKeyPress&) = default;
};

/// Creates and follows the virtual display of one connected display.
class VirtualDisplayService {
public:
    virtual ~VirtualDisplayService() = default;
    virtual std::optional<VirtualDisplayHandle> handle() const = 0;
    virtual asio::awaitable<VirtualDisplayHandle> create(computer::ObservedDisplayMode mode,
                                                         DesktopColourSpace colourSpace) = 0;
    virtual asio::awaitable<ModeSelectionOutcome> select(computer::ObservedDisplayMode mode) = 0;
    virtual asio::awaitable<VirtualDisplayModeReading> read() = 0;
    virtual asio::awaitable<void> mirror(computer::SystemDisplayID source, MirrorLifetime lifetime) = 0;
    virtual asio::awaitable<void> stopMirroring() = 0;
    virtual asio::awaitable<void> sleep() = 0;
    virtual asio::awaitable<void> wake() = 0;
    virtual void destroy() = 0;
    virtual asio::awaitable<VirtualDisplayEvent> nextEvent() = 0;
};

/// Follows and changes the arrangement of all displays. Fails with `DisplayLayoutFailure`.
class DisplayLayoutService {
public:
    virtual ~DisplayLayoutService() = default;
    virtual asio::awaitable<std::vector<DisplayLayoutChange>> nextChanges() = 0;
    virtual asio::awaitable<void> move(computer::SystemDisplayID display, std::int32_t x, std::int32_t y) = 0;
    virtual asio::awaitable<void> makeMain(computer::SystemDisplayID display) = 0;
    virtual asio::awaitable<void> mirror(computer::SystemDisplayID display, std::optional<computer::SystemDisplayID> of) = 0;
    virtual std::vector<computer::SystemDisplayID> onlineDisplays() const = 0;
};

/// The displays another program has captured.
class CapturedDisplays {
public:
    virtual ~CapturedDisplays() = default;
    virtual bool isCaptured(computer::SystemDisplayID display) const = 0;
};

/// The computer's lid.
class LidControl {
public:
    virtual ~LidControl() = default;
    virtual bool isClosed() const = 0;
    virtual bool hasLid() const = 0;
    virtual void keepAwakeWithLidClosed(bool keep) = 0;
};

/// The brightness keys, taken while a display's brightness is adjusted from the computer.
class BrightnessKeyTap {
public:
    virtual ~BrightnessKeyTap() = default;
    virtual asio::awaitable<bool> start() = 0;
    virtual asio::awaitable<BrightnessKeyPress> nextPress() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

} // namespace ov

template <>
struct std::hash<ov::VirtualDisplayPresence> : ov::TokenHash<ov::VirtualDisplayPresence> {};
template <>
struct std::hash<ov::MirrorLifetime> : ov::TokenHash<ov::MirrorLifetime> {};
template <>
struct std::hash<ov::DisplayLayoutChangeKind> : ov::TokenHash<ov::DisplayLayoutChangeKind> {};
