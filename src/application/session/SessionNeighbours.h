#pragma once

#include "core/logging/LogSink.h"
#include "core/camera/CameraAvailability.h"
#include "core/identity/Identifier.h"
#include "core/input/StageRect.h"
#include "core/peer/RememberedPeer.h"
#include "core/session/DisplaySessionAction.h"
#include "core/session/DisplaySessionEvent.h"
#include "core/sound/DisplayMicrophoneAvailability.h"
#include "core/sound/SoundVolume.h"
#include "application/devices/ComputerLink.h"
#include "application/session/SessionStatus.h"
#include "core/wake/WakeTarget.h"

#include <asio/awaitable.hpp>

#include "core/input/DesktopInputEvent.h"
#include "core/peer/PeerDescription.h"
#include "ports/identity/ConnectionIdentity.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov {

class CameraSender;
class ClipboardChannel;
class LogSink;
class FilesConnection;
class MicrophoneSender;

/// The display's power activities as one session uses them: the panel-awake hold, the computer's
/// request to sleep the display, and relighting the panel.
class SessionPowerActivities {
public:
    virtual ~SessionPowerActivities() = default;
    virtual asio::awaitable<void> keepPanelAwake(bool wanted, InstallationID computer,
                                                 std::optional<DisplaySleepCause> request, bool wentSilent,
                                                 bool computerAsleep) = 0;
    /// Drops the computer's held sleep request.
    virtual asio::awaitable<void> forget(InstallationID computer) = 0;
    /// Lights the panel; asks that come faster than the panel needs lighting are taken in by one.
    virtual asio::awaitable<void> lightPanel() = 0;
};

/// The display's stage model as one session uses it: what the other computers show, and where a
/// session publishes its own status.
class SessionStageBoard {
public:
    virtual ~SessionStageBoard() = default;
    virtual void publish(InstallationID computer, const DisplaySessionStatus& status) = 0;
    virtual void rememberComputer(const RememberedPeer& peer) = 0;
    /// Whether a computer other than `self` has a surface on the stage.
    virtual bool otherComputerHasSurface(InstallationID self) const = 0;
    /// Whether a computer other than `self` on the stage still waits for its first frame.
    virtual bool otherComputerAwaitsFirstFrame(InstallationID self) const = 0;
    /// How many computers on the stage show a picture (connected, or lost with the picture kept).
    virtual std::int64_t computersShowingPicture() const = 0;
    /// Where the computer's picture is placed; full screen while the board has no placement for it.
    virtual StagePlacement placement(InstallationID computer) const = 0;
    /// The computer asks for its picture's placement; the board decides what the stage does with it.
    virtual void requestPlacement(StagePlacement placement, InstallationID computer) = 0;
    /// The computer's own choice whether the statistics overlay shows on its picture.
    virtual void setShowsStatistics(bool shows, InstallationID computer) = 0;
};

/// Computer wake as one session uses it.
class SessionComputerWake {
public:
    virtual ~SessionComputerWake() = default;
    /// This display stops waking the computer (it left for good).
    virtual asio::awaitable<void> forget(InstallationID computer) = 0;
    /// Whether a wake call to the computer is under way.
    virtual bool isCalling(InstallationID computer) const = 0;
    /// The called computer connected: its call is admitted.
    virtual asio::awaitable<void> connected(InstallationID computer) = 0;
    /// The called computer is on the stage: its call ends as answered.
    virtual asio::awaitable<void> finish(InstallationID computer) = 0;
    /// One empty datagram to each host, so that this machine's neighbour table learns the computer.
    virtual asio::awaitable<void> reach(std::vector<PeerIPAddress> hosts) = 0;
    /// Keeps or renews the computer as a wake target, woken by the statement's addresses on the
    /// networks of `seenAt`; returns once the target was saved.
    virtual asio::awaitable<void> keep(InstallationID computer, ComputerWakeStatement statement,
                                       std::vector<ComputerLink> seenAt) = 0;
};

/// The desktop-control hub as one session uses it: one computer at a time controls this machine.
class SessionDesktopControl {
public:
    virtual ~SessionDesktopControl() = default;
    /// Ends the computer's claim (on one connection, or on any with none).
    virtual asio::awaitable<void> release(InstallationID computer, std::optional<ConnectionID> connection) = 0;
    /// This machine's screen locked while the computer may hold control.
    virtual asio::awaitable<void> locked(InstallationID computer) = 0;
    /// Asks to start (`active`) or stop control; `statedKey` is the computer's key as named over a
    /// sealed control connection (none over a plain one), `provenKey` the key a files connection of
    /// the session proved (none when none did); `tell` gets every status the hub reports, now or
    /// later, from any thread.
    virtual asio::awaitable<void> request(bool active, InstallationID computer, std::string name,
                                          ConnectionID connection, std::optional<PeerIdentityKey> statedKey,
                                          std::optional<PeerIdentityKey> provenKey, bool isLocked,
                                          std::function<void(DesktopControlStatus)> tell) = 0;
    /// The computer's input for this machine's desktop, posted only while it holds control on that
    /// connection.
    virtual void post(std::vector<DesktopInputEvent> events, InstallationID computer, ConnectionID connection) = 0;
};

/// The display-wide playback volume, to which a session passes its computer's requests.
class SessionSoundVolume {
public:
    virtual ~SessionSoundVolume() = default;
    virtual void request(const SoundVolume& volume) = 0;
};

/// A display whose volume computers cannot change: their requests are not heard.
class NoSessionSoundVolume final : public SessionSoundVolume {
public:
    void request(const SoundVolume&) override {}
};

/// A device hub (microphone or camera) as one session uses it for permissions.
class SessionDeviceHub {
public:
    virtual ~SessionDeviceHub() = default;
    /// Removes the computer from the askers of the permission prompt.
    virtual asio::awaitable<void> withdraw(InstallationID computer) = 0;
    /// Prompts for the permission on the computer's behalf.
    virtual asio::awaitable<void> ask(InstallationID computer) = 0;
};

/// The microphone hub: lends this machine's microphone to computers.
class SessionMicrophoneHub : public SessionDeviceHub {
public:
    /// Lends the microphone over the computer's connection; the hub closes it when done with it.
    virtual asio::awaitable<void> listen(std::shared_ptr<MicrophoneSender> sender, InstallationID computer,
                                         bool away) = 0;
    virtual asio::awaitable<void> setAway(std::shared_ptr<MicrophoneSender> sender, bool away) = 0;
    /// What the microphone is now, as computers are told it; read from any task.
    virtual DisplayMicrophoneAvailability microphoneAvailability() const = 0;
    /// The microphone's permission prompt holds the computers' pictures.
    virtual bool microphoneHoldsPictures() const = 0;
};

/// The camera hub: lends this machine's camera to computers.
class SessionCameraHub : public SessionDeviceHub {
public:
    /// Streams the camera over the computer's camera connection; what the connection makes the hub
    /// write goes through `log`, the computer's.
    virtual asio::awaitable<void> listen(std::shared_ptr<CameraSender> sender, InstallationID computer,
                                         std::shared_ptr<LogSink> log) = 0;
    /// What the camera is now, as computers are told it; none until it is known. Read from any task.
    virtual std::optional<DisplayCameraAvailability> cameraAvailability() const = 0;
    /// The camera's permission prompt holds the computers' pictures.
    virtual bool cameraHoldsPictures() const = 0;
    /// Records the format the computer asked the camera for; returns once the hub has it.
    virtual asio::awaitable<void> request(CameraFormat format, InstallationID computer) {
        static_cast<void>(format);
        static_cast<void>(computer);
        co_return;
    }
    /// Asks the running capture for a stand-alone picture for the computer.
    virtual asio::awaitable<void> requestPicture(InstallationID computer) {
        static_cast<void>(computer);
        co_return;
    }
};

/// Serves this machine's shared files to approved computers.
class SessionFilesHost {
public:
    virtual ~SessionFilesHost() = default;
    /// Whether this machine shares files with computers now.
    virtual bool sharing() const = 0;
    /// `log` is the computer's own: what its files connection makes this display write goes
    /// through it (none: this machine's log).
    virtual asio::awaitable<void> serve(std::shared_ptr<FilesConnection> connection, PeerDescription computer,
                                        std::shared_ptr<LogSink> log) = 0;
};

/// Serves one clipboard channel of one computer.
class SessionClipboardHost {
public:
    virtual ~SessionClipboardHost() = default;
    virtual asio::awaitable<void> serve(std::shared_ptr<ClipboardChannel> channel, PeerDescription computer) = 0;
};

} // namespace ov
