#pragma once

#include "application/handshake/SessionSummaryFacts.h"
#include "application/services/StatisticsLine.h"
#include "application/session/DisplaySessionEnvironment.h"
#include "application/session/DisplaySessionInput.h"
#include "application/session/DisplaySessionMailbox.h"
#include "application/session/DisplaySessionTimers.h"
#include "application/session/PicturePipeline.h"
#include "application/session/SessionConnections.h"
#include "application/session/SessionDesktop.h"
#include "application/session/SessionDevices.h"
#include "application/session/SessionFilesAndClipboard.h"
#include "application/session/SessionHandshake.h"
#include "application/session/SessionMachineFacts.h"
#include "application/session/SessionPictures.h"
#include "application/session/SessionSettle.h"
#include "application/session/SessionSpeedTest.h"
#include "application/session/SessionStatus.h"
#include "application/session/SessionTouchAndRemote.h"
#include "core/concurrency/Actor.h"
#include "core/concurrency/Task.h"
#include "core/session/ClockOffsetEstimator.h"
#include "core/session/DisplaySessionState.h"
#include "core/session/ReconnectPolicy.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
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
    /// The computer's standing as the session is made; later changes come as `StandingChanged`.
    ComputerStanding standing = ComputerStanding::stranger;
};

/// The actor that serves one computer installation on this display. Everything that can change it
/// arrives as one input in its mailbox; one consumer takes the inputs in order and handles each
/// completely, every wait included, and then settles the display around the computer (panel hold,
/// surface, devices, stage status) before it takes the next. The course of the session is the
/// core reducer's; the session performs what the reducer decides, in the order decided.
///
/// It is composed of parts, each owning its own state and reached only on the session's strand:
/// the connections and what they bring in (`SessionConnections`), the computer's sound and this
/// machine's microphone and camera (`SessionDevices`), this machine's desktop, keyboard and pointer
/// (`SessionDesktop`), files and clipboard (`SessionFilesAndClipboard`), what this machine tells the
/// computer of itself (`SessionMachineFacts`), touch and remote screens (`SessionTouchAndRemote`),
/// the speed test (`SessionSpeedTest`), the settle pass with the status it publishes
/// (`SessionSettle`) and the pictures with their video streams (`SessionPictures`). The session
/// keeps the state, its reduction and the stage; `handle` hands each input to the part it belongs
/// to.
/// The parts are members, built after and destroyed before what they refer to.
///
/// Promises: inputs never overlap; every input, whatever it is, is followed by exactly one settle
/// pass; a farewell is written before its connection closes, or the connection closes 1 s after
/// the close at the latest; `quit` returns only after the quit was reduced and its farewells
/// delivered. The session lives while its consumer runs: until its mailbox is finished.
class DisplaySession final : public Actor,
                             public std::enable_shared_from_this<DisplaySession>,
                             private SessionConnectionsHost,
                             private SessionDevicesHost,
                             private SessionDesktopHost,
                             private SessionFilesAndClipboardHost,
                             private SessionMachineFactsHost,
                             private SessionSpeedTestHost,
                             private SessionTouchAndRemoteHost,
                             private SessionSettleHost,
                             private SessionPicturesHost {
public:
    using BecameDormant = std::function<asio::awaitable<void>(InstallationID, std::shared_ptr<DisplaySessionMailbox>)>;

    DisplaySession(const asio::any_io_executor& executor, InstallationID computer,
                   DisplaySessionEnvironment environment, std::shared_ptr<SessionStageBoard> board,
                   std::shared_ptr<SessionPowerActivities> activities, DisplaySessionFacts facts,
                   BecameDormant becameDormant);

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
    bool hasSurface() const noexcept override { return surface_ != nullptr; }
    bool holdsPanelAwake() const noexcept { return settle_.holdsPanelAwake(); }
    bool playsSound() const noexcept { return devices_.playsSound(); }
    /// What the session keeps for its end-of-session record.
    const SessionSummaryFacts& summary() const noexcept { return summary_; }
    std::uint64_t settlePasses() const noexcept { return settle_.passes(); }

    using SpeedTestRun = SessionSpeedTest::Run;
    static constexpr TimeSpan burstStreamWait = SessionSpeedTest::burstStreamWait;
    const std::optional<SpeedTestRun>& speedTest() const noexcept { return speedTest_.run(); }

private:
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
    /// Awaits what `request` asks of another party (the stage, which serves every computer in turn;
    /// the power activities, which wait on the desktop's services; the power service and the wake
    /// reception, which read the system's facts), any of which may keep a session
    /// waiting long; a connection that ends meanwhile is ended at once rather than when its input's
    /// turn comes, so a computer that left is gone from the session whatever it still waits for.
    /// None when the request failed (logged): the session goes on without its answer.
    template <class T>
    asio::awaitable<std::optional<T>> fromOutside(std::function<asio::awaitable<T>()> request);
    /// Ends every adopted connection whose end waits in the mailbox.
    asio::awaitable<void> actOnWaitingEnds();
    void close(const ConnectionID& connection, ConnectionCloseReason reason) { connections_.close(connection, reason); }
    /// Logs the end and records the session's summary for analytics.
    void recordEnd(DisplaySessionEndCause cause);

    // Messages from the computer and what the session says.
    asio::awaitable<void> receive(const wire::ControlMessage& message, const ConnectionID& connection,
                                  MonotonicInstant arrivedAt);
    asio::awaitable<void> respond(const session::MessageFromComputer& reading, const ConnectionID& connection,
                                  MonotonicInstant arrivedAt);
    /// Sends the handshake's refusal; records and logs why the computer was refused.
    void refuse(const ConnectionID& connection);
    bool send(const wire::ControlMessage& message, const ConnectionID& connection) override {
        return connections_.send(message, connection);
    }
    bool sendStatement(const wire::ControlMessage& message, const ConnectionID& connection) override {
        return connections_.sendStatement(message, connection);
    }
    void stateFacts(const ConnectionID& connection);
    /// States this machine's facts again on every connection.
    asio::awaitable<void> restateFacts();
    asio::awaitable<void> greetingStated(const ConnectionID& connection);
    void panelChanged(const std::optional<DisplayPanel>& panel);
    asio::awaitable<void> followComputerWake(ComputerWakeCue cue);

    // What the computer asks of this display beyond its picture and sound.
    /// Keeps the computer's wake statement of a sealed connection; a computer whose picture has
    /// lasted becomes a wake target at once, the others are only reached until theirs lasts.
    asio::awaitable<void> computerWakeAddressesArrived(std::optional<ComputerWakeStatement> statement,
                                                       const ConnectionID& connection);
    void placementRequested(StagePlacement placement, const ConnectionID& connection);

    // Pictures (the rest is `pictures_`'s own).
    void confirmFrameAccepted(const ConnectionID& connection, CaptureGeneration generation);
    /// Forgets what was learnt of the computer's clock; pictures and sound stop correcting for it.
    void resetClockOffset();

    /// Asks the computer to wake its screens, on the live connection when it agreed to be woken so.
    void requestComputerWake();

    void adoptClockSample(const ClockSample& sample);

    // The stage, as the settle pass has it followed.
    bool isPictureShown(const ConnectionID& connection) const override;
    bool showsComputer(const ConnectionID& connection) const override;
    bool hasConfiguredStream() const override;
    asio::awaitable<void> showSurface(bool wanted) override;
    asio::awaitable<void> awaitOutside(std::function<asio::awaitable<void>()> request) override;
    asio::awaitable<void> openSurface();
    asio::awaitable<void> closeSurface();
    asio::awaitable<void> followStage() override;
    asio::awaitable<void> planPanel();
    asio::awaitable<void> releaseDesktopControlOffStage();
    void routeLiveConnection() override;
    void completeStatus(DisplaySessionStatus& status) const override;
    asio::awaitable<void> settleEnded() override;
    asio::awaitable<void> goDormant();
    void publish() { settle_.publish(); }

    // What the parts ask of the session.
    void connectionForgotten(const ConnectionID& connection, DisplaySessionConnection& removed) override;
    session::SessionHandshake* handshake(const ConnectionID& connection) const override;
    DisplayPeerConnection* peer(const ConnectionID& connection) const override;
    bool acceptsComputerOn(const ConnectionID& connection) const override;
    session::VideoStreamRouter* videoStream(const ConnectionID& connection, std::uint8_t index) override;
    std::optional<ClockOffsetEstimate> clockOffset() const override { return clockOffsets_.estimate(); }
    bool isSteppedAway() const override { return facts_.isSteppedAway(); }
    bool hasPicture(const ConnectionID& connection) const override;
    std::vector<ConnectionID> connectionIDs() const override { return connections_.ids(); }
    void startDetached(std::function<asio::awaitable<void>()> work) override;
    DisplaySessionConnection* pictureConnection(const ConnectionID& connection) override { return find(connection); }
    const std::shared_ptr<StageSurface>& pictureSurface() const override { return surface_; }
    const std::optional<DisplayPanel>& picturePanel() const override { return panel_; }
    std::optional<ClockOffsetEstimate> pictureClockOffset() const override { return clockOffsets_.estimate(); }
    void sendForPicture(const wire::ControlMessage& message, const ConnectionID& connection) override {
        send(message, connection);
    }
    asio::awaitable<void> firstFrameShown(const ConnectionID& connection, CaptureGeneration generation) override;
    asio::awaitable<void> pictureFailed(const ConnectionID& connection) override;
    void videoStreamReplaced(const ConnectionID& connection, std::uint8_t index) override {
        speedTest_.streamReplaced(connection, index);
    }
    void videoStreamRouted(const ConnectionID& connection, std::uint8_t index) override {
        speedTest_.streamArrived(connection, index);
    }
    DisplaySessionConnection* adoptedConnection(const ConnectionID& connection) override { return find(connection); }
    std::optional<ConnectionID> liveConnection() const override { return state_.liveConnection(); }
    std::optional<std::string> computerName() const override;
    bool isScreenLocked() const override { return facts_.isScreenLocked(); }
    std::optional<PeerIdentityKey> provenKey(const ConnectionID& connection) const override {
        return files_.provenKey(connection);
    }
    CursorPresenter* cursorPresenter() override;
    void cursorPlayed(const ConnectionID& connection, const CursorSample& sample) override {
        pictures_.recordCursor(connection, sample);
    }
    void statusChanged() override { publish(); }
    bool holdsInput() const override;
    asio::awaitable<void> sessionSettingsReceived(const ConnectionID& connection,
                                                  const TouchSessionSettings& settings) override;

    DisplaySessionConnection* find(const ConnectionID& connection) { return connections_.find(connection); }
    LogSink& log() const { return *environment_.log; }
    ClockService& clock() const { return *environment_.clock; }

    const InstallationID computer_;
    /// Shared: the registry's routing and its watch tasks feed it, and the parts' tasks and the
    /// pipelines' reports keep it.
    const std::shared_ptr<DisplaySessionMailbox> mailbox_;
    const DisplaySessionEnvironment environment_;
    /// Shared with the registry and every other session; the consumer may outlive the registry's
    /// hold on this session while it unwinds.
    const std::shared_ptr<SessionStageBoard> board_;
    const std::shared_ptr<SessionPowerActivities> activities_;
    const BecameDormant becameDormant_;

    // The parts stand where the state they took over stood, each after what it refers to.
    DisplaySessionState state_;
    CableState cable_;
    ComputerStanding standing_ = ComputerStanding::stranger;
    int lifetime_ = 0;
    bool isDormant_ = false;
    SessionConnections connections_;
    DisplaySessionTimers timers_;
    /// Shared: each picture pipeline may keep it (its presenters) for as long as it runs.
    std::shared_ptr<StageSurface> surface_;
    Task<void> panelWatch_;
    std::optional<DisplayPanel> panel_;
    std::optional<DisplayPanel> statedPanel_;
    bool awaitsFirstFrame_ = false;
    /// Ends are being acted on ahead of their turn: an outside request made meanwhile just waits.
    bool actsOnWaitingEnds_ = false;
    SessionSettle settle_;
    SessionMachineFacts facts_;
    ClockOffsetEstimator clockOffsets_{Role::display};
    std::uint32_t nextProbe_ = 0;
    std::optional<wire::WireSleepReason> sleepReason_;
    /// What this display said when it ended the session itself, for the end's line.
    std::optional<PeerFarewell> quitFarewell_;
    SessionDevices devices_;
    SessionDesktop desktop_;
    SessionSpeedTest speedTest_;
    SessionFilesAndClipboard files_;
    SessionTouchAndRemote touch_;
    SessionSummaryFacts summary_;
    std::vector<Task<void>> detached_;
    SessionPictures pictures_;
    Task<void> consumer_;
};

} // namespace ov
