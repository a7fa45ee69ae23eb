#pragma once

#include "app/RoleApplication.h"
#include "application/devices/DeviceAnalytics.h"
#include "application/session/DisplaySessionEnvironment.h"
#include "core/display/PixelSize.h"
#include "ports/power/PanelBrightnessControl.h"
#include "ports/power/WakePorts.h"
#include "ports/stage/StageSurface.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace ov {
class ComputerWake;
class DisplayBC7OfferCoordinator;
class DisplayFileSharing;
class DisplayCameraHub;
class DisplayMicrophoneHub;
class DisplayPowerActivities;
struct DisplaySessionAssembly;
class DesktopControlApprovalStore;
class DesktopControlHub;
class FrameAssemblerFactory;
class WatchedDesktopControlApprovalStore;
struct PreferencesSuite;
class SoundPlayerFactory;
class StageBoard;
class TileAssembler;
class WakeTargetStore;
}

namespace ov::app {

/// How this program makes the session of each greeted computer, and what the display offers
/// computers in its greeting.
namespace SessionAssembly {

/// The frame assemblers every session chooses from: raw pictures first, then the compressed
/// formats the decoders were measured to take for the main screen.
asio::awaitable<std::shared_ptr<const FrameAssemblerFactory>> frameAssemblers(asio::any_io_executor executor,
                                                                            std::optional<PixelSize> mainScreen,
                                                                            std::shared_ptr<ClockService> clock,
                                                                            std::shared_ptr<LogSink> log);

struct Inputs {
    asio::any_io_executor executor;
    /// What every session is given as it stands, and what the shared services are made from: the
    /// build, the clock and log, the power service, the peer records, the stage's surfaces, where
    /// the display-wide services report analytics events and this machine's keyboard-and-mouse
    /// channels (none: not offered). The maker adds the device kind, the files host and the hubs.
    DisplaySessionEnvironment environment;
    std::shared_ptr<StageBoard> board;
    std::shared_ptr<const FrameAssemblerFactory> assemblers;
    /// Players for computers' sound; none: sessions play no sound.
    std::shared_ptr<SoundPlayerFactory> soundPlayers;
    /// The display's playback volume, which computers' volume requests go to; none without sound.
    std::shared_ptr<DisplaySoundVolume> soundVolume;
    /// Where the computers to wake are kept; none: no computer is ever called awake.
    std::shared_ptr<WakeTargetStore> wakeTargets;
    /// Lets one approved computer at a time control this machine's desktop; none: nobody may.
    std::shared_ptr<DesktopControlHub> desktopControl;
    /// The approvals of desktop control as they are stored, with or without the hub; none: no
    /// computer stands approved for it before it connects.
    std::shared_ptr<WatchedDesktopControlApprovalStore> desktopControlApprovals;
    /// Serves computers' files connections; none: every files connection is closed.
    std::shared_ptr<DisplayFileSharing> files;
    /// Puts the screens to sleep when a computer asks, and hears wake calls; none: such requests
    /// are refused and computers are not told how to wake this machine.
    std::shared_ptr<DisplaySleepControl> sleepControl;
    /// The built-in panel's brightness; none: computers are told it cannot be changed.
    std::shared_ptr<PanelBrightnessControl> brightness;
    /// Quits the program as its Quit does, without asking (every computer told goodbye), from any
    /// thread; none: computers cannot close the program.
    std::function<void()> quitWithoutAsking;
};

/// Desktop control of this machine's X desktop through XTest, by computers the user approved
/// (remembered in `approvals`, the settings suite's store), started; none when there is no X
/// display with XTest (the reason is logged), and then no computer may control the desktop.
std::shared_ptr<DesktopControlHub> desktopControl(asio::any_io_executor executor, std::shared_ptr<StageBoard> board,
                                                  std::shared_ptr<DesktopControlApprovalStore> approvals,
                                                  std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log);

/// What every session shares with the others and with the registry, made once for the display: one
/// block-video offer (one BC7 budget) and its tile composers, the power activities that hold the
/// panel awake, the microphone hub (with sound) and the camera hub.
struct Shared {
    std::shared_ptr<DisplayBC7OfferCoordinator> bc7;
    std::function<std::shared_ptr<TileAssembler>()> makeTileAssembler;
    std::shared_ptr<DisplayPowerActivities> activities;
    std::shared_ptr<DisplayMicrophoneHub> microphone;  // none without sound
    std::shared_ptr<DisplayCameraHub> camera;
    /// Calls remembered computers awake; none without a store for them.
    std::shared_ptr<ComputerWake> computerWake;
    /// The display-wide books of touch channels and, only where remote screens are offered, of
    /// computers' screen lists.
    std::shared_ptr<TouchChannels> touch;
    std::shared_ptr<RemoteScreenChannels> remoteScreens;
};
/// Makes the shared services. Nothing is started: the registry starts the hubs and follows the
/// stage's panels for the block-video offer.
Shared shared(const Inputs& inputs);
/// Hands the registry the shared services: the stage's surfaces and block video with their panel
/// changes, the power activities, the hubs, the camera's facts, computer wake and the sleep
/// control, and the offers that follow from them (`offers`).
void handOver(const Shared& shared, const Inputs& inputs, DisplayPorts& ports);

/// Real display sessions over the stage surfaces, with pictures from the assemblers, sound from the
/// players, the shared services and desktop control through the inputs' hub.
RoutedSessionMaker maker(Inputs inputs, Shared shared);
/// What `maker` makes every session from.
DisplaySessionAssembly sessionAssembly(Inputs inputs, Shared shared);
/// The features this display offers besides pictures, each following from the service that serves
/// it: sound (16-bit and Opus, the sound pipeline decoding both) and the microphone with players;
/// the camera with its hub; power with a sleep control; picture in picture always (the stage shows
/// it), desktop control with it and a desktop-control hub; keyboard and mouse with their channels;
/// files with a files host; computer wake with its service; closing the program with a quit.
/// Remote screens and the clipboard are never offered here: this display is not watched remotely.
DisplayFeatureOffers offers(const Shared& shared, const Inputs& inputs);
/// What a computer's request to close the program does: records it for analytics and quits
/// without asking, returning at once (the quit then ends the asking session with every other);
/// none without a quit.
std::function<asio::awaitable<void>()> closeApp(const Inputs& inputs);

} // namespace SessionAssembly

} // namespace ov::app
