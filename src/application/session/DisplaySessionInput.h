#pragma once

#include "application/handshake/BurstArrivalRecorder.h"
#include "application/session/PicturePipeline.h"
#include "application/session/SessionHandshake.h"
#include "application/session/SoundPipeline.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/LockedValue.h"
#include "core/display/DisplayPanel.h"
#include "core/identity/Identifier.h"
#include "core/input/DesktopInputEvent.h"
#include "core/link/CableState.h"
#include "core/peer/ComputerStanding.h"
#include "core/session/DisplaySessionEvent.h"
#include "core/session/EffectTag.h"
#include "core/sound/DisplayMicrophoneAvailability.h"
#include "core/sound/DisplayVolumeKeeper.h"
#include "core/sound/SoundOutput.h"
#include "core/sound/SoundVolume.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"
#include "core/updates/PanelBrightness.h"
#include "core/wake/HardwareAddress.h"
#include "ports/connection/ConnectionClosureCause.h"
#include "ports/listener/DisplayPeerConnection.h"
#include "wire/control/ControlMessage.h"
#include "wire/control/SessionNotices.h"

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <variant>

namespace ov {

class FrameReceiver;
class MicrophoneSender;
class SoundReceiver;
class CameraSender;
class FilesConnection;
class ClipboardChannel;

/// A connection whose computer has greeted, as the registry hands it to the computer's session.
struct GreetedConnection {
    ConnectionID id;
    std::shared_ptr<DisplayPeerConnection> connection;
    /// This connection's handshake as built at admission; the greeting is read through it.
    std::shared_ptr<session::SessionHandshake> handshake;
    wire::ControlMessage greeting;
    /// Stamped by the registry's reader whenever the computer is heard on the connection.
    std::shared_ptr<LockedValue<MonotonicInstant>> lastHeard;
    MonotonicInstant arrival;
};

/// Resumes whoever waits in `DisplaySession::quit` once the session has handled its quit; also
/// when the input is dropped unhandled (the mailbox finished first), so no quit waits forever.
class QuitCompletion {
public:
    explicit QuitCompletion(AsyncQueue<bool>::Feeder feeder) : feeder_(std::move(feeder)) {}
    QuitCompletion(const QuitCompletion&) = delete;
    QuitCompletion& operator=(const QuitCompletion&) = delete;
    ~QuitCompletion() { feeder_.close(); }
    void resume() const { feeder_.close(); }

private:
    AsyncQueue<bool>::Feeder feeder_;
};

/// Everything that reaches a display session, one value per mailbox input.
namespace SessionInputs {
struct Adopt { GreetedConnection greeted; };
struct Message { ConnectionID connection; wire::ControlMessage message; MonotonicInstant arrivedAt; };
struct Closed { ConnectionID connection; ConnectionClosureCause cause; };
struct VideoStream { ConnectionID connection; std::shared_ptr<FrameReceiver> receiver; };
struct Pipeline { ConnectionID connection; int pipeline = 0; session::PictureReport report; };
struct PictureMissed { ConnectionID connection; };
struct TimerFired { DisplaySessionTimer timer = DisplaySessionTimer::livenessCheck; EffectTag tag; };
struct PanelChanged { std::optional<DisplayPanel> panel; };
struct GreetingStated { ConnectionID connection; };
struct CableChanged { CableState cable; };
struct LockChanged { bool locked = false; };
struct BrightnessChanged { std::optional<PanelBrightness> brightness; };
struct MicrophoneConnection { ConnectionID connection; std::shared_ptr<MicrophoneSender> sender; };
struct SoundConnection { ConnectionID connection; std::shared_ptr<SoundReceiver> receiver; };
struct SoundPipeline { ConnectionID connection; int stream = 0; session::SoundReport report; };
struct Camera { ConnectionID connection; std::shared_ptr<CameraSender> sender; };
struct Files { ConnectionID connection; std::shared_ptr<FilesConnection> files; };
struct ClipboardChannel { ConnectionID connection; std::shared_ptr<ov::ClipboardChannel> channel; };
struct MicrophoneChanged { DisplayMicrophoneAvailability availability = DisplayMicrophoneAvailability::ready; };
struct Away { bool away = false; };
struct DisplayWillSleep { std::optional<wire::WireSleepReason> reason; };
struct DesktopControl { ConnectionID connection; DesktopControlStatus status; };
struct LinkJitterChanged { std::optional<TimeSpan> jitter; };
struct Quit { std::shared_ptr<QuitCompletion> completion; PeerFarewell farewell = PeerFarewell::quitting; };
struct StandAlonePictureWanted {};
struct FirstFrameShownOnStage {};
struct Reconnect {};
struct WakeComputer {};
/// The computer's connection sent more than the mailbox keeps for it: it is closed.
struct Flooded { ConnectionID connection; };
/// A speed test's burst recorder reports; at most one event per whole percent and one end a test.
struct Bursts { ConnectionID connection; BurstArrivalEvent event; };
/// The stream a speed test's bursts were to use did not arrive in time.
struct BurstStreamOverdue { ConnectionID connection; std::uint32_t test = 0; };
/// This machine's sound output changed (or was first learnt).
struct SoundOutputChanged { SoundOutput output; };
/// What this display offers of block video changed: its facts are stated again where they differ.
struct BC7Changed {};
/// The display's volume changed: what computers are told, and what the players apply.
struct SoundVolumeChanged { DisplayVolumeReport report; SoundVolume player; };
/// Whether this machine shares files changed: each computer is told where it differs.
struct FilesSharingChanged {};
/// The camera's availability or its permission prompt changed: read again from the camera hub.
struct CameraAvailabilityChanged {};
/// A computer's picture moved between full screen and picture in picture on the stage.
struct PlacementChanged {};
/// The device-wide sound switch changed: read again from the consent source.
struct SoundConsentChanged {};
/// The hardware addresses under which this machine can be woken, as they are now.
struct WakeAddressesChanged { std::vector<HardwareAddress> addresses; };
/// The computer's standing with this display changed (the person's computer from now on, say).
struct StandingChanged { ComputerStanding standing = ComputerStanding::stranger; };
} // namespace SessionInputs

namespace session {
/// An already finished step: what the session and its parts return for an input or reading
/// handled without a wait.
inline asio::awaitable<void> done() {
    co_return;
}
} // namespace session

using DisplaySessionInput =
    std::variant<SessionInputs::Adopt, SessionInputs::Message, SessionInputs::Closed, SessionInputs::VideoStream,
                 SessionInputs::Pipeline,
                 SessionInputs::PictureMissed, SessionInputs::TimerFired, SessionInputs::PanelChanged,
                 SessionInputs::GreetingStated, SessionInputs::CableChanged, SessionInputs::LockChanged,
                 SessionInputs::BrightnessChanged, SessionInputs::MicrophoneConnection,
                 SessionInputs::SoundConnection, SessionInputs::SoundPipeline, SessionInputs::Camera,
                 SessionInputs::Files, SessionInputs::ClipboardChannel,
                 SessionInputs::MicrophoneChanged, SessionInputs::Away, SessionInputs::DisplayWillSleep,
                 SessionInputs::DesktopControl, SessionInputs::LinkJitterChanged, SessionInputs::Quit,
                 SessionInputs::StandAlonePictureWanted, SessionInputs::FirstFrameShownOnStage,
                 SessionInputs::Reconnect, SessionInputs::WakeComputer, SessionInputs::Flooded,
                 SessionInputs::Bursts, SessionInputs::BurstStreamOverdue, SessionInputs::SoundOutputChanged,
                 SessionInputs::BC7Changed, SessionInputs::SoundVolumeChanged, SessionInputs::FilesSharingChanged,
                 SessionInputs::CameraAvailabilityChanged, SessionInputs::PlacementChanged,
                 SessionInputs::SoundConsentChanged, SessionInputs::WakeAddressesChanged,
                 SessionInputs::StandingChanged>;

/// The connection whose computer produced the input, for the inputs a computer can send at its
/// own pace (messages, media connections, picture reports); none for the display's own inputs.
std::optional<ConnectionID> computerConnectionOf(const DisplaySessionInput& input) noexcept;

} // namespace ov
