#pragma once

#include "application/registry/AdmissionHandshake.h"
#include "application/registry/BlockVideoJudgment.h"
#include "application/registry/ComputerWakeRounds.h"
#include "application/registry/ConnectionIdentityVault.h"
#include "application/registry/ConnectionRouting.h"
#include "application/registry/DisplayReachability.h"
#include "application/registry/JoinQuestions.h"
#include "application/registry/PlatformFactFanOut.h"
#include "application/registry/PowerAndConsole.h"
#include "application/registry/RegistryBoard.h"
#include "application/registry/RoutedSession.h"
#include "application/registry/WaitingScreen.h"
#include "application/registry/RoutingInbox.h"
#include "application/devices/ComputerWake.h"
#include "application/devices/DeviceAnalytics.h"
#include "application/devices/DeviceConsents.h"
#include "core/blockvideo/DisplayTileGuard.h"
#include "core/camera/CameraAvailability.h"
#include "ports/stage/StageSurface.h"
#include "ports/system/CountedWords.h"
#include "application/registry/WakeCallGate.h"
#include "core/concurrency/Actor.h"
#include "core/concurrency/ClockService.h"
#include "core/concurrency/Task.h"
#include "core/link/CableState.h"
#include "core/link/LinkLocalTracker.h"
#include "core/logging/LogOnChangeFilter.h"
#include "core/logging/LogSink.h"
#include "core/peer/PeerDescription.h"
#include "core/peer/SystemVersion.h"
#include "core/session/MobileWaitingState.h"
#include "core/session/ReconnectPolicy.h"
#include "core/session/WaitingScreenNotice.h"
#include "core/wake/PeerIPAddress.h"
#include "ports/identity/ConnectionIdentity.h"
#include "ports/identity/PeerAdvertiser.h"
#include "ports/input/DesktopControlApprovalStore.h"
#include "ports/link/LinkPorts.h"
#include "ports/listener/ConnectionListener.h"
#include "ports/power/PanelBrightnessControl.h"
#include "ports/power/PowerService.h"
#include "ports/power/WakePorts.h"
#include "ports/sound/SoundPorts.h"
#include "ports/store/PeerRecordStore.h"
#include "ports/store/SettingsStore.h"
#include "ports/system/Diagnostics.h"
#include "ports/system/HeapReturn.h"
#include "wire/control/SessionNotices.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace ov {

class DisplayCameraHub;
class DisplayMicrophoneHub;
class DisplayPowerActivities;
class KeyboardMouseChannels;

/// The ports that make the display reachable. A member left as it is stands for a machine without
/// that port; a null one is taken for the same.
struct DisplayReachabilityServices {
    std::optional<LocalAdmission> local;
    std::shared_ptr<LinkInspector> linkInspector;
    /// Without a monitor the power source is never known.
    std::shared_ptr<PowerSourceMonitor> powerSource = std::make_shared<NoPowerSourceMonitor>();
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<SystemInformationProvider> systemInformation;
    /// Without a monitor there is no sound output.
    std::shared_ptr<SoundOutputMonitor> soundOutput = std::make_shared<NoSoundOutputMonitor>();
    std::optional<ConnectionIdentityVault> identity;
};

/// The camera hub's published facts, each stream starting with the value now.
struct RegistryCameraFacts {
    std::function<AsyncQueue<PermissionPromptState>()> prompt;
    std::function<AsyncQueue<std::optional<DisplayCameraAvailability>>()> availability;
};

/// What the registry is given besides its ports: the clock and log every task uses, the power
/// service, remembered computers, the stage facts it keeps, this build and what it offers, and the
/// way to make the session of a computer. A port with a default left as it is stands for a machine
/// without it; a null one is taken for the same.
struct RegistryEnvironment {
    std::shared_ptr<ClockService> clock;
    std::shared_ptr<LogSink> log;
    std::shared_ptr<PowerService> power;
    /// Where wake calls arrive; without it none is heard. Stays nullable: without it sessions state
    /// no wake addresses at all, where an empty reception would state an empty list.
    std::shared_ptr<WakeReception> sleepControl;  // optional
    /// Without an adjustable panel computers are told the brightness cannot be changed.
    std::shared_ptr<PanelBrightnessControl> brightness = std::make_shared<NoPanelBrightnessControl>();
    std::shared_ptr<PeerRecordStore> peers;
    std::shared_ptr<RegistryBoard> board;
    BuildVersions build;
    DisplayFeatureOffers offers;
    std::optional<wire::WireDisplayApp> app;
    DeviceKind device = DeviceKind::computer;
    RoutedSessionMaker makeSession;
    /// Calls remembered computers awake over the network; without it none is called. Stays
    /// nullable: computer wake is offered to computers only when it is there.
    std::shared_ptr<ComputerWake> computerWake;  // optional
    std::optional<RegistryBlockVideo> bc7;
    /// The stage's surfaces: whether the screen they are shown on runs scaled goes to the stage
    /// board. Without them the board keeps its screen unscaled.
    std::shared_ptr<StageSurfaceProvider> surfaces;  // optional
    std::optional<RegistryCameraFacts> camera;
    /// Whether files are shared, starting with the value now; absent without a files host.
    std::function<AsyncQueue<bool>()> filesSharing;
    /// The computers the person approves for something as it happens (files, desktop control),
    /// one stream a service: each is the person's computer from then on. None: only joins and
    /// lasting pictures make one.
    std::vector<std::function<AsyncQueue<InstallationID>()>> personApprovals;
    /// The keys files connections proved, each of its session's computer; absent without a files
    /// host. Only a proven key (or one the person approved) binds an installation beyond its session.
    std::function<AsyncQueue<ProvenComputerKey>()> provenKeys;
    /// The computers the person approved for file sharing, as the settings keep them, starting
    /// with the list now; absent without a files host. A greeting that states one of their keys
    /// stands approved from that greeting.
    std::function<AsyncQueue<std::vector<FilesApproval>>()> filesApprovals;
    /// The computers the person approved to control this desktop, as the settings keep them,
    /// starting with the list now (whether or not the desktop can be controlled in this run); as
    /// `filesApprovals`, a greeting that states one of their keys stands approved from it.
    std::function<AsyncQueue<std::vector<DesktopControlApproval>>()> desktopControlApprovals;
    /// The consent switches the hubs and the sound follow. Stays nullable: without a consent source
    /// nothing switches the hubs' features off and their permission prompts decide alone.
    std::shared_ptr<DeviceConsentState> consent;  // optional
    /// The display's playback volume: told of every output change, followed for every session.
    /// Stays nullable: absent when the display has no sound server, and sessions then keep the
    /// silent output's volume.
    std::shared_ptr<DisplaySoundVolume> soundVolume;  // optional
    /// The power activities every session holds the panel through; when absent the registry makes
    /// its own from the power service, the sleep control and computer wake.
    std::shared_ptr<DisplayPowerActivities> activities;
    /// Where the display-wide services the registry makes report analytics events.
    DeviceAnalytics analytics;
    /// The hubs that lend this machine's camera and microphone; the registry starts them, following
    /// `consent`, before it listens. Stay nullable: a computer is lent a camera or a microphone
    /// only when its hub is there.
    std::shared_ptr<DisplayCameraHub> cameraHub;          // optional
    std::shared_ptr<DisplayMicrophoneHub> microphoneHub;  // optional
    /// This machine's keyboard-and-mouse channels, told whether the screen is locked. Stays
    /// nullable: local input counts as forwarded to a computer only through them.
    std::shared_ptr<KeyboardMouseChannels> keyboardMouse;  // optional
    /// Gives the memory of ended sessions back to the system; by default the allocator keeps it.
    std::shared_ptr<HeapReturn> heap = std::make_shared<NoHeapReturn>();
    /// How the log counts computers; by default every count takes the plural.
    std::shared_ptr<const CountedWords> words = std::make_shared<NoCountedWords>();
};

/// The display's server: one actor for the life of the process that listens for computers,
/// advertises the display, admits every accepted connection with a provisional greeting, gives the
/// computer `ReconnectPolicy::greetingDeadline` to greet, and routes each greeted connection to the
/// one session of its computer's installation. It follows the platform's facts and tells every
/// session, holds for updates, steps away and says goodbye to every computer before quitting.
///
/// Promises: a connection is never routed while the registry is stopped, silent, off the console or
/// held for an update; at most `maximumUnrouted` admitted connections wait for their greeting or
/// routing at once (more are closed unread); goodbyes before quitting take at most
/// `FarewellTiming::sendLimit` however many sessions there are. Tasks it starts hold it weakly.
class DisplaySessionRegistry final : public Actor,
                                     public std::enable_shared_from_this<DisplaySessionRegistry>,
                                     private PowerAndConsoleHost,
                                     private ConnectionRoutingHost {
public:
    /// Admitted connections waiting for a greeting or a session, at most; the listener's own
    /// session table keeps far fewer live, so this only bounds what a fault could pile up.
    static constexpr std::size_t maximumUnrouted = ConnectionRouting::maximumUnrouted;
    /// A wake with local input this recent was made by a person at this machine.
    static constexpr double localWakeWindowSeconds = 5.0;
    /// Sessions kept at once; one whose connections all ended holds its place only while there is
    /// room. The listener's own table holds a few more, so a newcomer still reaches the registry
    /// when this is full and can take the place of a computer that left or of an idle one.
    static constexpr std::size_t maximumSessions = ConnectionRouting::maximumSessions;
    /// Strangers' computers from one address at once: one host cannot fill the table by itself.
    static constexpr std::size_t maximumSessionsPerAddress = ConnectionRouting::maximumSessionsPerAddress;
    /// Places an address of strangers keeps in a full table: a newcomer takes from a branch of the
    /// address tree only when it holds more.
    static constexpr std::size_t placesKeptPerAddress = ConnectionRouting::placesKeptPerAddress;
    /// A refusal of a newcomer is logged at most this often; the next line counts those left out.
    static constexpr TimeSpan refusalLogInterval = ConnectionRouting::refusalLogInterval;
    /// Sessions of computers that said they sleep and left, kept to be shown asleep and woken.
    static constexpr std::size_t maximumAsleepSessions = ConnectionRouting::maximumAsleepSessions;
    /// Installations bound to an identity key: strangers share all but the person's computers'
    /// room along the address tree, for the run only; the person's computers' keys are always bound.
    static constexpr std::size_t maximumBoundComputers = ConnectionRouting::maximumBoundComputers;
    /// A computer that greeted less than this ago is not yet idle for having announced no stream.
    static constexpr TimeSpan announcementGrace = ConnectionRouting::announcementGrace;
    /// Freed memory goes back to the system at most this often, a moment after sessions end.
    static constexpr TimeSpan heapReturnInterval = ConnectionRouting::heapReturnInterval;

    /// This display's description of itself.
    struct LocalDisplay {
        PeerDescription peer;
        SystemVersion systemVersion;
        friend bool operator==(const LocalDisplay&, const LocalDisplay&) = default;
    };

    /// Which computer was kept and which were told when the display stepped away.
    struct SteppedAway {
        std::optional<InstallationID> kept;
        std::set<InstallationID> told;
    };

    static std::shared_ptr<DisplaySessionRegistry> make(asio::any_io_executor executor, DisplayReachabilityServices services,
                                                        RegistryEnvironment environment);
    ~DisplaySessionRegistry();

    /// The start sequence, once; later calls return at once.
    asio::awaitable<void> start();
    /// Starts the registry and opens the advertising gate.
    asio::awaitable<void> allowAdvertising();
    asio::awaitable<void> withdrawAdvertising();
    /// Announces the display when every condition holds.
    asio::awaitable<void> advertise();

    /// Stops for good: ends every wake call, says goodbye to every computer with `reason` in
    /// parallel, for at most `FarewellTiming::sendLimit`, closes what is not routed, stops the
    /// block-video offer and withdraws the display.
    asio::awaitable<void> prepareToQuit(wire::WireGoodbyeReason reason = wire::WireGoodbyeReason::quit);
    /// While held, no computer is taken and the display is not advertised.
    asio::awaitable<void> holdForUpdate(bool hold);
    /// Tells every computer but the kept one that the display is away; the camera pauses while no
    /// computer is kept.
    asio::awaitable<void> stepAway(std::optional<InstallationID> keeping);
    /// The device is locked: the camera pauses and the display leaves the console.
    asio::awaitable<void> sleepUntilActive();
    /// The device is unlocked and active: the camera resumes and the computers told away hear otherwise.
    asio::awaitable<void> becomeActive();
    asio::awaitable<void> disconnect(InstallationID computer);
    asio::awaitable<void> reconnect(InstallationID computer);
    asio::awaitable<void> powerChanged(PowerEvent event);

    /// Starts a wake round for the remembered computers not shown on the stage (connected or at
    /// their lock screen); nothing while silent, off the console, held or stopped.
    asio::awaitable<void> wakeComputers();
    /// Asks every computer whose screens sleep and which agreed to be woken to wake them: with
    /// `only`, those this display called; without, those with a surface on the stage.
    asio::awaitable<void> askComputersToWake(std::optional<std::unordered_set<InstallationID>> only);
    /// Asks one computer's session to wake its computer (the stage's wake button).
    asio::awaitable<void> wakeComputer(InstallationID computer);

    /// A running change of whether new connections must be encrypted; applies to connections the
    /// listener accepts from now on.
    asio::awaitable<void> requireEncryption(bool required);
    /// Keeps the advertisement's IPv6 flag in step with the link-local verdicts (replacing the
    /// follower before).
    void followLinkLocal(AsyncQueue<LinkLocalVerdict> verdicts);

    /// Closes every session's statistics windows, in the order of their computers' identifiers:
    /// each computer is sent its report, and the period's lines come back; the block-video offer is
    /// judged on them. The statistics reporter's tick.
    asio::awaitable<StatisticsLines> closeStatisticsWindows(MonotonicInstant at, ProcessResources resources);
    /// Hands the block-video coordinator its judgement of one closed window; nothing without block
    /// video or when no picture line carried tiles.
    asio::awaitable<void> judgeBC7(StatisticsLines lines, ProcessResources resources);
    /// Withholds the block-video offer (true) or offers it again (false).
    asio::awaitable<void> withholdBlockVideo(bool withheld);
    /// The tile guard's window for the picture lines of one period (see `BlockVideoJudgment`).
    static std::optional<TileGuardWindow> tileGuardWindow(const StatisticsLines& lines, ProcessResources resources) {
        return BlockVideoJudgment::tileGuardWindow(lines, resources);
    }

    // Readouts, for the interface and tests.
    asio::awaitable<DisplayVisibility> visibility();
    asio::awaitable<std::optional<ListeningPort>> listeningPort();
    asio::awaitable<std::size_t> sessionCount();
    asio::awaitable<std::size_t> unroutedCount();
    asio::awaitable<ListenerSecurity> listenerSecurity();

    /// On a display of another device kind than this one's, a computer arriving while others have
    /// sessions waits for the user's answer: these are the computers waiting, in the order they
    /// asked, now and then each change. A display of this device kind admits every computer at once.
    AsyncQueue<std::vector<RememberedPeer>> joinRequests();
    /// The user's answer for one computer (true: it joins); nothing when it is not waiting.
    asio::awaitable<void> answerJoin(InstallationID computer, bool showing);
    /// Every waiting computer gets the same answer.
    asio::awaitable<void> answerAllJoins(bool showing);
    /// A touch display's waiting screen's "try again".
    asio::awaitable<void> findComputerAgain();

    /// The power activities the sessions hold the panel through (the environment's, or the
    /// registry's own).
    const std::shared_ptr<DisplayPowerActivities>& activities() const noexcept { return activities_; }

    /// The listening link: the kind of the first link a computer would use, from the live
    /// interfaces with a link-local address.
    static std::optional<LinkKind> listeningLink(const LinkFacts& facts);

    struct Private;
    DisplaySessionRegistry(Private, asio::any_io_executor executor, DisplayReachabilityServices services,
                           RegistryEnvironment environment);

    /// Reads one admitted connection until its greeting, then carries it to its session.
    using GreetingReader = ov::GreetingReader;

private:
    // Everything below runs on the strand.
    asio::awaitable<void> startSequence();
    /// Follows the platform's facts; `powerEvents` is the power service's stream, opened before the
    /// start read the console.
    void watch(std::shared_ptr<AsyncQueue<PowerEvent>> powerEvents);
    asio::awaitable<void> startHubs();
    asio::awaitable<void> startComputerWake();
    /// Runs `work` on the strand at `until` while the registry lives (the parts' own retries).
    Task<void> later(MonotonicInstant until, std::function<asio::awaitable<void>()> work);
    asio::awaitable<void> availabilityChanged() override;

    asio::awaitable<void> handleListenerEvent(ListenerEvent event);
    asio::awaitable<void> linkFactsChanged(LinkFacts facts);

    RegistryHop hop() override;
    /// Stepped away with no computer kept.
    bool isOutOfSight() const override;
    void sessionRetired(const InstallationID& computer) override;
    void sessionsChanged(bool any) override { waiting_.sessionsChanged(any); }
    /// Shows a touch display's waiting screen once advertising is allowed; nothing on this display.
    asio::awaitable<void> beginWaitingScreen();
    void tellEverySession(const RoutedSessionInput& input) override;
    std::set<InstallationID> sessionComputers() const override;
    bool stageKeepsPanelAwake() const override;
    void askStagedComputersToWake() override;
    asio::awaitable<void> wakeRememberedComputers() override;
    void declineJoins() override;
    // One watching task per stream: each value, once `before` (the task's own filter) lets it
    // through, is handled on the strand while the registry lives.
    template <class MakeQueue, class Handle, class Before>
    void follow(MakeQueue makeQueue, Handle handle, Before before);
    template <class MakeQueue, class Handle>
    void follow(MakeQueue makeQueue, Handle handle);
    static auto tellingEverySession(RoutedSessionInput input);
    /// A watching task that only writes the stage board: `write` takes every value, whether or not
    /// the registry is still there.
    template <class MakeQueue, class Write>
    void writeOnBoard(MakeQueue makeQueue, Write write);
    void bc7Watches();
    void cameraWatches();
    void placementWatches();
    void tellAwayAtStart(const InstallationID& computer) override;
    asio::awaitable<void> endEverySession(std::optional<wire::WireSleepReason> reason) override;

    asio::any_io_executor pool() const { return strand().get_inner_executor(); }

    DisplayReachabilityServices services_;
    RegistryEnvironment environment_;
    const std::shared_ptr<DisplayPowerActivities> activities_;
    /// Whether the registry may take computers and be announced; its parts read it.
    RegistryStanding standing_;
    /// Listening, advertising and retrying.
    DisplayReachability reachability_;
    /// Sleep, wake, wake calls, the screen lock and the console.
    PowerAndConsole power_;
    /// The platform facts every session is told and starts from.
    PlatformFactFanOut facts_;
    /// The display-wide block-video offer.
    BlockVideoJudgment blockVideo_;
    /// Calling remembered computers awake and asking sleeping ones to wake.
    ComputerWakeRounds wakeRounds_;

    /// A touch display's waiting screen.
    WaitingScreen waiting_;
    /// Admitting connections and routing them to the sessions, which it keeps.
    ConnectionRouting routing_;

    std::optional<LocalDisplay> local_;
    std::vector<Task<void>> watches_;
    Task<void> linkLocalWatch_;
    std::optional<SteppedAway> steppedAway_;
};

} // namespace ov
