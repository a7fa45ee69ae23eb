#pragma once

#include "application/handshake/ConnectionFrameLimit.h"
#include "application/handshake/SessionSummaryFacts.h"
#include "application/services/StatisticsLine.h"
#include "application/session/DisplaySessionEnvironment.h"
#include "application/session/DisplaySessionInput.h"
#include "application/session/DisplaySessionMailbox.h"
#include "application/session/DisplaySessionTimers.h"
#include "application/session/FarewellDelivery.h"
#include "application/session/PicturePipeline.h"
#include "application/session/SessionHandshake.h"
#include "application/session/SessionPictures.h"
#include "application/session/SoundPipeline.h"
#include "application/session/SessionStatus.h"
#include "core/concurrency/Actor.h"
#include "core/concurrency/Task.h"
#include "core/input/CursorClockMapping.h"
#include "core/session/ClockOffsetEstimator.h"
#include "core/session/DisplaySessionState.h"
#include "core/session/ReconnectPolicy.h"
#include "wire/control/SpeedTestMessages.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ov {

class StageSurface;

/// The display-wide facts a session starts from; the registry fans their changes out as inputs.
struct DisplaySessionFacts {
    CableState cable;
    std::optional<PanelBrightness> brightness;
    SoundOutput soundOutput = SoundOutput::none();
    /// The display's volume as computers are told it, and as the players apply it.
    DisplayVolumeReport volumeReport = DisplayVolumeReport::noOutput();
    SoundVolume playerVolume = SoundVolume::full;
};

/// One adopted connection of the computer and what the session keeps for it.
struct DisplaySessionConnection {
    std::shared_ptr<DisplayPeerConnection> connection;
    std::shared_ptr<session::SessionHandshake> handshake;
    std::shared_ptr<LockedValue<MonotonicInstant>> lastHeard;
    std::optional<session::AnnouncedStream> announced;
    std::optional<session::AnnouncedStream> configured;
    std::optional<std::uint64_t> cursorSequence;
    /// How the computer said it is woken, as stated on this connection (sealed ones only).
    std::optional<ComputerWakeStatement> computerWakeStatement;
    /// The frame length limit of every stream of the connection.
    ConnectionFrameLimit frameLimit;
    std::shared_ptr<MicrophoneSender> microphone;
    bool admitsCamera = false;
    bool admitsFiles = false;
    bool hasLastingPicture = false;
    Task<void> intake;
    Task<void> soundIntake;
    Task<void> microphoneIntake;
    Task<void> cameraIntake;
    Task<void> filesIntake;
    Task<void> clipboardIntake;

    void cancelIntakes();
};

/// The actor that serves one computer installation on this display. Everything that can change it
/// arrives as one input in its mailbox; one consumer takes the inputs in order and handles each
/// completely, every wait included, and then settles the display around the computer (panel hold,
/// surface, devices, stage status) before it takes the next. The course of the session is the
/// core reducer's; the session performs what the reducer decides, in the order decided.
///
/// Promises: inputs never overlap; every input, whatever it is, is followed by exactly one settle
/// pass; a farewell is written before its connection closes, or the connection closes 1 s after
/// the close at the latest; `quit` returns only after the quit was reduced and its farewells
/// delivered. The session lives while its consumer runs: until its mailbox is finished.
class DisplaySession final : public Actor,
                             public std::enable_shared_from_this<DisplaySession>,
                             private SessionPicturesHost {
public:
    using BecameDormant = std::function<asio::awaitable<void>(InstallationID, std::shared_ptr<DisplaySessionMailbox>)>;

    DisplaySession(const asio::any_io_executor& executor, InstallationID computer, DisplaySessionEnvironment environment,
                   std::shared_ptr<SessionStageBoard> board, std::shared_ptr<SessionPowerActivities> activities,
                   DisplaySessionFacts facts, BecameDormant becameDormant);

    const std::shared_ptr<DisplaySessionMailbox>& mailbox() const noexcept { return mailbox_; }
    InstallationID computer() const noexcept { return computer_; }

    /// Starts the consumer; later calls do nothing.
    void start();
    /// Asks the session to end and returns once it has: its goodbyes said and written (each given
    /// at most 1 s), each with `reason`. Returns at once when the mailbox takes no more inputs.
    asio::awaitable<void> quit(wire::WireGoodbyeReason reason = wire::WireGoodbyeReason::quit);
    /// Closes the period's statistics windows: the sound's (added to the session's sound totals)
    /// and the live picture's, whose report goes to the computer on the live connection with the
    /// sound figures when the sound rides that connection. Returns the picture's line, then the
    /// sound's; either is missing without its stream.
    asio::awaitable<StatisticsLines> closeStatisticsWindows(ProcessResources resources);
    /// The owner stopping the session: every task it started (consumer, timers, intakes, panel
    /// watch, closings, hub calls) is cancelled and ends on the session's executor. Call on that
    /// executor, or while it is idle.
    void stop();

    // Read on the session's executor, or while it is idle.
    const DisplaySessionState& state() const noexcept { return state_; }
    int lifetime() const noexcept { return lifetime_; }
    bool isDormant() const noexcept { return isDormant_; }
    bool isAdopted(const ConnectionID& connection) const { return connections_.contains(connection); }
    std::size_t connectionCount() const noexcept { return connections_.size(); }
    bool hasSurface() const noexcept { return surface_ != nullptr; }
    bool holdsPanelAwake() const noexcept { return holdsPanelAwake_; }
    bool playsSound() const noexcept { return sound_.has_value(); }
    /// What the session keeps for its end-of-session record.
    const SessionSummaryFacts& summary() const noexcept { return summary_; }
    std::uint64_t settlePasses() const noexcept { return settlePasses_; }

    /// The computer's running speed test: where it runs, what it asked for, its burst recorder
    /// once the bursts' stream is known, and the bursts timed so far.
    struct SpeedTestRun {
        ConnectionID connection;
        wire::SpeedTestStart start;
        std::shared_ptr<BurstArrivalRecorder> recorder;
        std::int64_t received = 0;
        Task<void> overdue;
    };
    /// How long a started test waits for the video stream its bursts use.
    static constexpr TimeSpan burstStreamWait = ReconnectPolicy::dialDeadline;
    const std::optional<SpeedTestRun>& speedTest() const noexcept { return speedTest_; }

private:
    using Connections = std::map<ConnectionID, DisplaySessionConnection>;

    asio::awaitable<void> consume();
    asio::awaitable<void> handle(DisplaySessionInput& input);

    // Reduction and effects.
    asio::awaitable<void> reduce(const DisplaySessionEvent& event);
    asio::awaitable<void> perform(const DisplaySessionEffect& effect, ConnectionCloseReason closing);
    asio::awaitable<void> timerFired(DisplaySessionTimer timer, EffectTag tag);

    // Connections.
    asio::awaitable<void> adopt(GreetedConnection& greeted);
    void beginLifetime();
    asio::awaitable<void> connectionClosed(const ConnectionID& connection, const ConnectionClosureCause& cause);
    void close(const ConnectionID& connection, ConnectionCloseReason reason);
    void forget(const ConnectionID& connection);
    asio::awaitable<void> closeAfterFarewell(std::shared_ptr<DisplayPeerConnection> peer, ConnectionID connection,
                                             ConnectionCloseReason reason, FarewellDelivery farewell,
                                             MonotonicInstant deadline);
    asio::awaitable<void> farewellsDelivered();
    /// Logs the end and records the session's summary for analytics.
    void recordEnd(DisplaySessionEndCause cause);

    // Messages from the computer and what the session says.
    asio::awaitable<void> receive(const wire::ControlMessage& message, const ConnectionID& connection,
                                  MonotonicInstant arrivedAt);
    asio::awaitable<void> respond(const session::MessageFromComputer& reading, const ConnectionID& connection,
                                  MonotonicInstant arrivedAt);
    void withdrawPermission(PermissionPrompt prompt);
    /// Sends the handshake's refusal; records and logs why the computer was refused.
    void refuse(const ConnectionID& connection);
    /// False (and a warning logged) when the message could not be sent.
    bool send(const wire::ControlMessage& message, const ConnectionID& connection);
    /// Sends a statement the handshake recorded as stated; one that cannot be sent is taken back,
    /// so that it is stated again at the next occasion.
    bool sendStatement(const wire::ControlMessage& message, const ConnectionID& connection);
    void deliverFarewell(const wire::ControlMessage& message, const ConnectionID& connection);
    void stateFacts(const ConnectionID& connection);
    asio::awaitable<void> greetingStated(const ConnectionID& connection);
    void panelChanged(const std::optional<DisplayPanel>& panel);
    asio::awaitable<void> followComputerWake(ComputerWakeCue cue);

    // What the computer asks of this display beyond its picture and sound.
    /// Keeps the computer's wake statement of a sealed connection; a computer whose picture has
    /// lasted becomes a wake target at once, the others are only reached until theirs lasts.
    asio::awaitable<void> computerWakeAddressesArrived(std::optional<ComputerWakeStatement> statement,
                                                       const ConnectionID& connection);
    /// Where the computer is reached: the addresses and interfaces of the session's connections,
    /// `first` in front, the others in the table's order; a connection missing either adds nothing.
    std::vector<ComputerLink> links(const ConnectionID& first) const;
    void placementRequested(StagePlacement placement, const ConnectionID& connection);
    asio::awaitable<void> sessionSettingsArrived(const TouchSessionSettings& settings, const ConnectionID& connection);
    void textFocusArrived(const std::optional<TextFocusReport>& report, const ConnectionID& connection);
    void remoteScreensArrived(const RemoteScreenList& list, const ConnectionID& connection);
    /// Routes the live connection into the touch book (a touch display only) when it accepted the
    /// computer and agreed touch, with the clock estimate and whether input is held.
    void routeTouch();
    /// The session ended: its computer leaves the touch book and the touch handlers.
    void forgetTouch();
    /// Routes the live connection into the remote-screen book when it agreed remote screens.
    void routeRemoteScreens();
    /// The live connection's peer when its handshake accepted the computer and agreed `feature`.
    std::shared_ptr<DisplayPeerConnection> livePeerAgreeing(bool session::SharedFeatures::*feature);

    // Pictures (the rest is `pictures_`'s own).
    void confirmFrameAccepted(const ConnectionID& connection, CaptureGeneration generation);
    /// Forgets what was learnt of the computer's clock; pictures and sound stop correcting for it.
    void resetClockOffset();
    // SessionPicturesHost.
    DisplaySessionConnection* pictureConnection(const ConnectionID& connection) override { return find(connection); }
    const std::shared_ptr<StageSurface>& pictureSurface() const override { return surface_; }
    const std::optional<DisplayPanel>& picturePanel() const override { return panel_; }
    std::optional<ClockOffsetEstimate> pictureClockOffset() const override;
    void sendForPicture(const wire::ControlMessage& message, const ConnectionID& connection) override;
    asio::awaitable<void> firstFrameShown(const ConnectionID& connection, CaptureGeneration generation) override;
    asio::awaitable<void> pictureFailed(const ConnectionID& connection) override;
    void videoStreamReplaced(const ConnectionID& connection, std::uint8_t index) override;
    void videoStreamRouted(const ConnectionID& connection, std::uint8_t index) override;

    // This machine's facts told to the computer.
    void lockChanged(bool locked);
    void brightnessChanged(std::optional<PanelBrightness> brightness);
    asio::awaitable<void> stepAway(bool away);
    void requestComputerWake();
    asio::awaitable<void> tellLock(const ConnectionID& connection);
    void tellBrightness(const ConnectionID& connection);
    void tellAway(const ConnectionID& connection);
    /// Tells the computer whether this machine shares files, when that differs from what it was told.
    void tellFiles(const ConnectionID& connection);
    /// Tells the computer this machine's microphone and camera, where they differ from what it was told.
    void tellMicrophone(const ConnectionID& connection);
    void tellCamera(const ConnectionID& connection);
    /// Asks the wake reception for this machine's wake addresses (with power agreed) and tells them.
    asio::awaitable<void> tellWakeAddresses(const ConnectionID& connection);
    void tellWakeAddresses(const std::vector<HardwareAddress>& addresses, const ConnectionID& connection);
    /// Tells the computer where its picture is placed on the stage, when that changed.
    void tellPlacement(const ConnectionID& connection);
    /// The device-wide sound switch changed: sound it turns off ends; every computer is told.
    void soundConsentChanged();
    /// Whether the device-wide switches let computers' sound play.
    bool soundConsented() const;
    void tellSound(const ConnectionID& connection);
    void soundOutputChanged(const SoundOutput& output);
    void soundVolumeChanged(const DisplayVolumeReport& report, const SoundVolume& player);
    /// What this display tells the computer of its sound: the output and whether playing failed.
    DisplaySoundState soundState() const noexcept;

    // Devices.
    asio::awaitable<void> microphoneConnectionArrived(std::shared_ptr<MicrophoneSender> sender,
                                                      const ConnectionID& connection);
    bool mayHearTheRoom(const ConnectionID& connection) const;
    bool maySeeTheRoom(const ConnectionID& connection) const;
    bool isPictureShown(const ConnectionID& connection) const;
    bool showsComputer(const ConnectionID& connection) const;
    void soundConnectionArrived(std::shared_ptr<SoundReceiver> receiver, const ConnectionID& connection);
    void soundPipelineReported(const session::SoundReport& report, int number, const ConnectionID& connection);
    void endSound();
    /// Closes the sound's statistics window into the session's sound totals; none without sound.
    std::optional<DisplaySoundStatistics> closeSoundStatisticsWindow();
    asio::awaitable<void> cameraConnectionArrived(std::shared_ptr<CameraSender> sender, const ConnectionID& connection);
    asio::awaitable<void> filesConnectionArrived(std::shared_ptr<FilesConnection> files, const ConnectionID& connection);
    asio::awaitable<void> clipboardChannelArrived(std::shared_ptr<ClipboardChannel> channel,
                                                  const ConnectionID& connection);
    asio::awaitable<void> desktopControlRequested(bool active, const ConnectionID& connection);
    asio::awaitable<void> appCloseRequested(const ConnectionID& connection);
    /// Declares, refreshes or withdraws the computer's keyboard-and-mouse channel: only the live
    /// connection, accepted, with keyboard and mouse agreed and a sealed control channel, gets one.
    void routeKeyboardMouse();
    void keyboardMouseStated(KeyboardMouseStatus status, const ConnectionID& connection);
    void adoptClockSample(const ClockSample& sample);
    void movePointer(const session::Reading::CursorMoved& cursor, const ConnectionID& connection,
                     MonotonicInstant arrivedAt);

    // Speed test.
    void startSpeedTest(const wire::SpeedTestStart& start, const ConnectionID& connection);
    void beginBursts();
    void cancelSpeedTest(std::uint32_t test, const ConnectionID& connection);
    void burstsReported(const ConnectionID& connection, const BurstArrivalEvent& event);
    void burstStreamOverdue(const ConnectionID& connection, std::uint32_t test);
    void finishSpeedTest(wire::WireSpeedTestOutcome outcome, std::vector<wire::SpeedTestArrival> arrivals);
    /// The run's connection is forgotten: the run ends without a report.
    void dropSpeedTest(const ConnectionID& connection);
    std::optional<ProgressFraction> speedTestProgress() const;

    // Settling.
    asio::awaitable<void> settle();
    asio::awaitable<void> keepPanelAwake(bool wanted);
    bool wantsSurface() const;
    bool newcomerWantsSurface() const;
    asio::awaitable<void> openSurface();
    asio::awaitable<void> closeSurface();
    asio::awaitable<void> planPanel();
    void closeMicrophonesOffStage();
    void admitCamerasOnStage();
    void admitFilesOnStage();
    asio::awaitable<void> releaseDesktopControlOffStage();
    asio::awaitable<void> goDormant();
    void publish();

    DisplaySessionConnection* find(const ConnectionID& connection);
    std::vector<ConnectionID> connectionIDs() const;
    void startDetached(std::function<asio::awaitable<void>()> work);
    LogSink& log() const { return *environment_.log; }
    ClockService& clock() const { return *environment_.clock; }

    const InstallationID computer_;
    const std::shared_ptr<DisplaySessionMailbox> mailbox_;
    const DisplaySessionEnvironment environment_;
    const std::shared_ptr<SessionStageBoard> board_;
    const std::shared_ptr<SessionPowerActivities> activities_;
    const BecameDormant becameDormant_;

    DisplaySessionState state_;
    CableState cable_;
    int lifetime_ = 0;
    bool isDormant_ = false;
    Connections connections_;
    DisplaySessionTimers timers_;
    std::shared_ptr<StageSurface> surface_;
    Task<void> panelWatch_;
    std::optional<DisplayPanel> panel_;
    std::optional<DisplayPanel> statedPanel_;
    bool awaitsFirstFrame_ = false;
    bool holdsPanelAwake_ = false;
    bool isScreenLocked_ = false;
    std::optional<PanelBrightness> brightness_;
    ClockOffsetEstimator clockOffsets_{Role::display};
    CursorClockMapping cursorClock_;
    std::uint32_t nextProbe_ = 0;
    std::map<ConnectionID, FarewellDelivery> farewells_;
    std::map<ConnectionID, Task<void>> farewellClosures_;
    std::optional<wire::WireSleepReason> sleepReason_;
    struct SoundStream {
        std::shared_ptr<session::SoundPipeline> pipeline;
        ConnectionID connection;
        int number = 0;
    };
    std::optional<SoundStream> sound_;
    /// The margin of the last sound stream that ended, for the next one of this lifetime.
    std::optional<SoundPlayoutMargin> soundMargin_;
    int nextSoundStream_ = 0;
    bool soundPlayerFailed_ = false;
    SoundOutput soundOutput_ = SoundOutput::none();
    DisplayVolumeReport volumeReport_ = DisplayVolumeReport::noOutput();
    SoundVolume playerVolume_ = SoundVolume::full;
    std::optional<TimeSpan> linkJitter_;
    bool isSteppedAway_ = false;
    bool asksDesktopControl_ = false;
    std::optional<SpeedTestRun> speedTest_;
    std::optional<DisplaySessionStatus> published_;
    SessionSummaryFacts summary_;
    /// The picture's latency of the last statistics period, handed to every new sound pipeline.
    std::optional<TimeSpan> pictureLatency_;
    std::uint64_t settlePasses_ = 0;
    std::vector<Task<void>> detached_;
    SessionPictures pictures_;
    Task<void> consumer_;
};

} // namespace ov
