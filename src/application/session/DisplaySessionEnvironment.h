#pragma once

#include "application/devices/DeviceAnalytics.h"
#include "application/session/PicturePipeline.h"
#include "application/session/SessionNeighbours.h"
#include "application/session/SoundPipeline.h"
#include "core/analytics/BlockVideoAnalytics.h"
#include "core/concurrency/ClockService.h"
#include "core/link/LinkKind.h"
#include "core/logging/LogSink.h"
#include "core/input/KeyboardEvent.h"
#include "core/session/ReconnectPolicy.h"
#include "core/session/TouchSessionSettings.h"
#include "ports/power/PowerService.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>

namespace ov {

class DeviceConsentState;
class PeerRecordStore;
class WakeReception;
class StageSurfaceProvider;
class PanelBrightnessControl;
class KeyboardMouseChannels;
class RemoteScreenChannels;
class TouchChannels;

/// The ports, hubs and options every display session is given; made once by the role assembly and
/// copied into each session. Absent services are features this display does not have. The
/// session fills an empty `brightness`, `soundVolume` or `peerRecords` with its absent
/// implementation (nothing is set, heard or remembered); every other empty seam decides what the
/// computers are offered or told, and is looked at where it is used. The services are shared by
/// every session and the registry, and the sessions' spawned tasks keep what they call.
struct DisplaySessionEnvironment {
    BuildVersions build;
    DeviceKind device = DeviceKind::computer;
    std::shared_ptr<ClockService> clock;
    std::shared_ptr<LogSink> log;
    std::shared_ptr<PowerService> power;
    std::shared_ptr<PeerRecordStore> peerRecords;
    std::shared_ptr<StageSurfaceProvider> surfaces;
    std::shared_ptr<session::PicturePipelineMaker> pictures;
    std::shared_ptr<PanelBrightnessControl> brightness;
    std::shared_ptr<SessionMicrophoneHub> microphone;
    std::shared_ptr<SessionCameraHub> camera;
    std::shared_ptr<session::SoundPipelineMaker> sounds;
    std::shared_ptr<SessionFilesHost> files;
    std::shared_ptr<SessionClipboardHost> clipboard;
    /// Settles this display's picture format and block-video offers (each stating assembler, then
    /// the block-video probe), so that a greeting is answered and stated with settled offers. Empty:
    /// there is nothing to settle.
    std::function<asio::awaitable<void>()> settleOffers;
    /// Closes this application when a computer that agreed to it asks.
    std::function<asio::awaitable<void>()> closeApp;
    std::shared_ptr<SessionDesktopControl> desktopControl;
    std::shared_ptr<SessionComputerWake> computerWake;
    /// Told when its computer's picture lasted (`lastingPicture`) on a connection; empty tells nobody.
    std::function<void()> pictureLasted;
    /// Where a session's summary goes when it ends; empty records nothing.
    DeviceAnalytics analytics;
    /// This display is also watched remotely: its sessions' ends are not recorded for analytics.
    bool offersRemote = false;
    /// Takes the computer's volume requests; without it (`NoSessionSoundVolume`) they are not heard.
    std::shared_ptr<SessionSoundVolume> soundVolume;
    /// Told, for the session's computer, whether its pictures carry tiles and whether they run in the
    /// full tile mode, each time that changes; empty where the display composes no block video.
    std::function<void(InstallationID computer, bool carriesTiles, bool runsFull)> tileStreams;
    /// Why a tile overlay had to be reset, as the block-video coordinator judges it now; empty where
    /// the display composes no block video (then no overlay failure is recorded).
    std::function<asio::awaitable<BC7FailureCause>()> bc7FailureCause;
    /// The display-wide book through which this machine's keyboard and mouse reach computers;
    /// without it keyboard and mouse are not offered.
    std::shared_ptr<KeyboardMouseChannels> keyboardMouse;
    /// How computers wake this machine; without it they are never told its wake addresses.
    std::shared_ptr<WakeReception> wakeReception;
    /// The device-wide switches; while one turns sound off the computers' sound is not played.
    /// Without it sound is always allowed.
    std::shared_ptr<DeviceConsentState> consent;
    /// Told a touch display's session settings and text focus of each computer (none when its
    /// session ends). This display is no touch display: its assembly sets neither.
    std::function<void(InstallationID computer, std::optional<TouchSessionSettings> settings)> sessionSettings;
    std::function<void(InstallationID computer, std::optional<TextFocusReport> report)> textFocus;
    /// The display-wide book of touch channels; a touch display's sessions route their live
    /// connection into it. Without it (or on a display that is no touch display) touch is not routed.
    std::shared_ptr<TouchChannels> touch;
    /// The display-wide book of computers' screen lists; only a display that offers remote screens has one.
    std::shared_ptr<RemoteScreenChannels> remoteScreens;
};

} // namespace ov
