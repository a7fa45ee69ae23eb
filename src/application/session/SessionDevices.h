#pragma once

#include "application/session/DisplaySessionEnvironment.h"
#include "application/session/DisplaySessionInput.h"
#include "application/session/DisplaySessionMailbox.h"
#include "application/session/SessionHandshake.h"
#include "application/session/SoundPipeline.h"
#include "core/camera/CameraFormats.h"
#include "core/identity/Identifier.h"
#include "core/session/ClockOffsetEstimate.h"
#include "core/session/Permissions.h"
#include "core/sound/DisplaySoundState.h"
#include "core/sound/DisplayVolumeKeeper.h"
#include "core/sound/SoundOutput.h"
#include "core/sound/SoundVolume.h"
#include "wire/control/ControlMessage.h"

#include <asio/awaitable.hpp>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <optional>
#include <set>
#include <vector>

namespace ov {

class CameraSender;
class DisplayPeerConnection;
class MicrophoneSender;
class SoundReceiver;

/// What the room's devices ask of the session they serve.
class SessionDevicesHost {
public:
    /// The connection's handshake and peer; null when the connection is not adopted.
    virtual session::SessionHandshake* handshake(const ConnectionID& connection) const = 0;
    virtual DisplayPeerConnection* peer(const ConnectionID& connection) const = 0;
    /// The adopted connections, in the table's order.
    virtual std::vector<ConnectionID> connectionIDs() const = 0;
    /// Sends a statement the handshake recorded as stated, taking it back when it cannot be sent.
    virtual bool sendStatement(const wire::ControlMessage& message, const ConnectionID& connection) = 0;
    /// Whether the computer's picture is on the stage from this connection: accepted, live, on a
    /// surface, connected or behind its lock screen.
    virtual bool isPictureShown(const ConnectionID& connection) const = 0;
    /// What is known of the computer's clock.
    virtual std::optional<ClockOffsetEstimate> clockOffset() const = 0;
    /// Whether this machine is stepped away: new sound starts paused, a new microphone away.
    virtual bool isSteppedAway() const = 0;
    /// Work for other actors the session does not wait for; cancelled with the session.
    virtual void startDetached(std::function<asio::awaitable<void>()> work) = 0;

protected:
    ~SessionDevicesHost() = default;
};

/// The computer's sound played here, and this machine's microphone and camera lent to it: one
/// sound stream at a time (a newer one ends the older), a microphone per connection while the
/// picture is shown there, cameras admitted only while it is shown.
///
/// Promises: sound the device-wide switch turns off is never played, and ends when the switch
/// turns; each computer is told the sound, microphone and camera state only where it differs from
/// what it was told; a microphone, a camera or a file handed over when the stage does not allow it
/// is closed at once. Not thread-safe: the session calls it on its strand. `environment`, `log` and
/// `host` are the session's and outlive this; the mailbox is shared with the sound pipeline's reports.
class SessionDevices {
public:
    SessionDevices(const DisplaySessionEnvironment& environment, InstallationID computer,
                   std::shared_ptr<DisplaySessionMailbox> mailbox, SessionDevicesHost& host, SoundOutput output,
                   DisplayVolumeReport volumeReport, SoundVolume playerVolume);

    /// Why a computer's sound connection is not played, as its closing line says; none: it is.
    static std::optional<std::string> soundRefusal(bool consented, bool playsSound, bool accepted, bool shared);

    bool playsSound() const noexcept { return sound_.has_value(); }
    /// Whether the sound plays from `connection`.
    bool playsSoundFrom(const ConnectionID& connection) const noexcept;

    /// The inputs that are the devices' own, one overload per kind, each returning the step the
    /// session awaits: a sound stream played when the switch, the connection and the display allow
    /// it (closed otherwise), the sound pipeline's reports, this machine's sound output, volume,
    /// switch and link jitter, a microphone or camera connection, and the hubs' availability told
    /// to every computer.
    asio::awaitable<void> handle(SessionInputs::SoundConnection& input);
    asio::awaitable<void> handle(const SessionInputs::SoundPipeline& input);
    asio::awaitable<void> handle(const SessionInputs::SoundOutputChanged& input);
    asio::awaitable<void> handle(const SessionInputs::SoundVolumeChanged& input);
    asio::awaitable<void> handle(const SessionInputs::SoundConsentChanged& input);
    asio::awaitable<void> handle(const SessionInputs::LinkJitterChanged& input);
    asio::awaitable<void> handle(SessionInputs::MicrophoneConnection& input);
    asio::awaitable<void> handle(SessionInputs::Camera& input);
    asio::awaitable<void> handle(const SessionInputs::MicrophoneChanged& input);
    asio::awaitable<void> handle(const SessionInputs::CameraAvailabilityChanged& input);
    /// The computer's asks of the room's devices, heard only from a connection whose handshake
    /// `accepted` the computer.
    asio::awaitable<void> respond(const session::Reading::SoundVolumeRequested& reading, bool accepted);
    asio::awaitable<void> respond(const session::Reading::PermissionWithdrawn& reading, bool accepted);
    asio::awaitable<void> respond(const session::Reading::MicrophonePermissionRequested& reading, bool accepted);
    asio::awaitable<void> respond(const session::Reading::CameraPermissionRequested& reading, bool accepted);
    asio::awaitable<void> respond(const session::Reading::CameraFormatRequested& reading, bool accepted);
    asio::awaitable<void> respond(const session::Reading::CameraPictureRequested& reading, bool accepted);

    void endSound();
    /// Closes the sound's statistics window; none without sound.
    std::optional<DisplaySoundStatistics> closeSoundStatisticsWindow();
    /// The picture's latency of the last statistics period; the sound keeps in step with it.
    void pictureLatencyMeasured(std::optional<TimeSpan> latency);
    void clockOffsetChanged(const std::optional<ClockOffsetEstimate>& estimate);
    /// Tells the computer this machine's sound, microphone and camera, where they differ from what it was told.
    void tellSound(const ConnectionID& connection);
    void tellMicrophone(const ConnectionID& connection);
    void tellCamera(const ConnectionID& connection);
    void withdrawPermission(PermissionPrompt prompt);
    /// The sound pauses and the microphones are told while this machine is stepped away.
    asio::awaitable<void> stepAway(bool away);

    /// A new lifetime of the session: the last sound's margin is not carried into it.
    void beginLifetime() { soundMargin_.reset(); }
    /// Steps of a settle pass: microphones off the stage close; cameras are admitted on the
    /// connections whose picture is shown, and refused on the others.
    void closeMicrophonesOffStage();
    void admitCamerasOnStage();
    /// The connection is forgotten: its microphone closes.
    void connectionForgotten(const ConnectionID& connection);

private:
    void askPermission(PermissionPrompt prompt);
    bool soundConsented() const;
    DisplaySoundState soundState() const noexcept;
    bool mayHearTheRoom(const ConnectionID& connection) const;
    bool maySeeTheRoom(const ConnectionID& connection) const;
    void tellEverySound();
    LogSink& log() const { return *environment_.log; }

    struct SoundStream {
        std::shared_ptr<session::SoundPipeline> pipeline;
        ConnectionID connection;
        int number = 0;
    };

    const DisplaySessionEnvironment& environment_;
    const InstallationID computer_;
    /// Shared: the sound pipeline's reports, made on the pipeline's own thread, keep it.
    const std::shared_ptr<DisplaySessionMailbox> mailbox_;
    SessionDevicesHost& host_;
    std::optional<SoundStream> sound_;
    /// The margin of the last sound stream that ended, for the next one of this lifetime.
    std::optional<SoundPlayoutMargin> soundMargin_;
    int nextSoundStream_ = 0;
    bool soundPlayerFailed_ = false;
    SoundOutput soundOutput_;
    DisplayVolumeReport volumeReport_;
    SoundVolume playerVolume_;
    std::optional<TimeSpan> linkJitter_;
    std::optional<TimeSpan> pictureLatency_;
    std::map<ConnectionID, std::shared_ptr<MicrophoneSender>> microphones_;
    /// The connections told to take camera connections.
    std::set<ConnectionID> admitsCamera_;
};

} // namespace ov
