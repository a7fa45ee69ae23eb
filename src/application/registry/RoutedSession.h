#pragma once

#include "application/devices/DisplayBC7OfferCoordinator.h"
#include "application/services/StatisticsLine.h"
#include "core/statistics/ProcessResources.h"
#include "application/devices/DisplaySoundVolume.h"
#include "application/registry/AdmissionHandshake.h"
#include "core/concurrency/LockedValue.h"
#include "core/identity/Identifier.h"
#include "core/link/CableState.h"
#include "core/peer/ComputerStanding.h"
#include "core/sound/SoundOutput.h"
#include "core/updates/PanelBrightness.h"
#include "core/wake/HardwareAddress.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"
#include "ports/connection/ConnectionClosureCause.h"
#include "ports/listener/DisplayPeerConnection.h"
#include "wire/control/ControlMessage.h"
#include "wire/control/SessionNotices.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace ov {

class LogSink;

/// A greeted connection as the registry hands it to the session of its computer installation: the
/// connection, the display's side of its handshake, the greeting that named the computer and when
/// the computer was last heard on it.
struct RoutedConnection {
    ConnectionID id;
    std::shared_ptr<DisplayPeerConnection> connection;
    AdmissionHandshake handshake;
    /// The whole `computerGreeting` control message.
    wire::ControlMessage greeting;
    /// Raised by the connection's reader with every later message.
    std::shared_ptr<LockedValue<MonotonicInstant>> lastHeard;
    MonotonicInstant arrival;
    /// The log of the computer the greeting named, charged to the connection's address; none: the
    /// registry's own.
    std::shared_ptr<LogSink> log;
};

/// What the registry puts into a session's mailbox besides the adoption of a connection: the
/// messages and end of each routed connection, and the display-wide facts it fans out.
struct RoutedSessionInput {
    struct Message {
        ConnectionID connection;
        wire::ControlMessage message;
        MonotonicInstant arrivedAt;
    };
    struct Closed {
        ConnectionID connection;
        ConnectionClosureCause cause;
    };
    struct CableChanged {
        CableState cable;
    };
    struct LinkJitterChanged {
        std::optional<TimeSpan> jitter;
    };
    struct DisplayWillSleep {
        std::optional<wire::WireSleepReason> reason;
    };
    struct Away {
        bool isAway = false;
    };
    struct LockChanged {
        bool isLocked = false;
    };
    struct BrightnessChanged {
        std::optional<PanelBrightness> brightness;
    };
    struct SoundOutputChanged {
        SoundOutput output;
    };
    /// The display's volume: what computers are told and what the players apply.
    struct SoundVolumeChanged {
        DisplaySoundVolumeState state;
    };
    struct Reconnect {};
    /// Ask the computer to wake its sleeping screens.
    struct WakeComputer {};
    /// The display-wide block-video offer, tile streams or layer holder changed.
    struct BC7Changed {
        DisplayBC7State state;
    };
    // The inputs below carry no value: the session reads the new state from the holder it knows.
    /// Whether files are shared changed (or was first learnt).
    struct FilesSharingChanged {};
    /// The device-wide sound switch was first learnt or flipped.
    struct SoundConsentChanged {};
    /// Another computer's first picture was shown on the stage.
    struct FirstFrameShownOnStage {};
    /// The camera's availability or its permission prompt changed.
    struct CameraAvailabilityChanged {};
    /// A computer's window moved between full screen and picture in picture.
    struct PlacementChanged {};
    /// The hardware addresses under which this machine can be woken, as they are now.
    struct WakeAddressesChanged {
        std::vector<HardwareAddress> addresses;
    };
    /// The computer's standing with this display changed (see `ComputerStanding`).
    struct StandingChanged {
        ComputerStanding standing = ComputerStanding::stranger;
    };

    std::variant<Message, Closed, CableChanged, LinkJitterChanged, DisplayWillSleep, Away, LockChanged, BrightnessChanged,
                 SoundOutputChanged, SoundVolumeChanged, Reconnect, WakeComputer, BC7Changed, FilesSharingChanged,
                 SoundConsentChanged, FirstFrameShownOnStage, CameraAvailabilityChanged, PlacementChanged,
                 WakeAddressesChanged, StandingChanged>
        value;
};

/// What the registry asks of the one session of a computer installation. Every call may be made
/// from any task; inputs are taken in the order they were posted, and none of them blocks.
class RoutedSession {
public:
    virtual ~RoutedSession() = default;

    /// Starts consuming the mailbox.
    virtual asio::awaitable<void> start() = 0;
    /// Counts the connection and posts its adoption ahead of every later input; false once the
    /// mailbox is retired (the connection is then not the session's).
    virtual bool bind(RoutedConnection connection) = 0;
    /// Posts one input; an input to a mailbox that takes no more is dropped.
    virtual void post(RoutedSessionInput input) = 0;
    /// Retires the mailbox when the session is dormant and holds no connection; true when this
    /// call retired it. A retired mailbox never binds again.
    virtual bool retireIfIdle() = 0;
    /// Ends the session's input stream after the inputs already in it.
    virtual void finishInputs() = 0;
    /// Says goodbye with `reason` on every connection and returns once the session has handled
    /// it (its farewells written or given their time); at once when the session has ended.
    virtual asio::awaitable<void> quit(wire::WireGoodbyeReason reason) = 0;
    /// Closes the session's statistics windows: the computer is sent its report and the lines of
    /// the period come back. None from a session that keeps no statistics.
    virtual asio::awaitable<StatisticsLines> closeStatisticsWindows(ProcessResources) { co_return StatisticsLines{}; }
};

/// What a new session starts from.
struct RoutedSessionSeed {
    InstallationID computer;
    CableState cable;
    std::optional<PanelBrightness> brightness;
    SoundOutput soundOutput = SoundOutput::none();
    /// Called (from any task) with the session itself when it went dormant, so the registry can
    /// retire it unless a newer session of the installation has taken its place.
    std::function<void(InstallationID, std::shared_ptr<RoutedSession>)> becameDormant;
    /// Called (from any task) with the computer when its picture lasted on the stage: it is the
    /// person's computer from then on. Empty: nobody is told.
    std::function<void(InstallationID)> pictureLasted;
    /// The computer's standing when its session is made; later changes come as `StandingChanged`.
    ComputerStanding standing = ComputerStanding::stranger;
    /// The first connection came while encryption was required: the session serves this display's
    /// range as narrowed to the sealing versions, so a computer older than sealing is refused.
    bool requiresEncryption = false;
    /// The display's volume as the registry last followed it.
    DisplaySoundVolumeState soundVolume = DisplaySoundVolumeState::silentOutput();
    /// The log of the computer, charged to the address its first connection came from, which the
    /// session and the registry write about it through; none: the session's environment's.
    std::shared_ptr<LogSink> log;
};

/// Makes the session of one computer installation.
using RoutedSessionMaker = std::function<std::shared_ptr<RoutedSession>(RoutedSessionSeed)>;

} // namespace ov
