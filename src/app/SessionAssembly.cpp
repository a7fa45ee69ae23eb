#include "app/SessionAssembly.h"
#include "app/CatalogueCountedWords.h"

#include "app/StageWakeBoard.h"
#include "platform/network/RouteTables.h"
#include "platform/network/UDPWakePacketSender.h"
#include "application/devices/ComputerWake.h"
#include "application/devices/DisplayCameraHub.h"
#include "application/files/DisplayFileSharing.h"
#include "application/devices/LiveCameraPipeline.h"
#include "camera/capture/CaptureDeviceCameraSource.h"
#include "camera/capture/DeviceNodeCameraPermission.h"
#include "video/encoder/X264FrameEncoder.h"

#include "application/assembly/DisplaySessionAssembly.h"
#include "application/assembly/StageDesktopControlBoard.h"
#include "application/devices/DesktopControlHub.h"
#include "application/devices/DisplayBC7OfferCoordinator.h"
#include "application/devices/DisplayMicrophoneHub.h"
#include "application/devices/DisplayPowerActivities.h"
#include "application/devices/KeyboardMouseChannels.h"
#include "application/devices/RemoteScreenChannels.h"
#include "application/devices/TouchChannels.h"
#include "application/devices/LiveMicrophonePipeline.h"
#include "application/devices/WatchedDesktopControlApprovalStore.h"
#include "application/handshake/FrameAssemblerFactory.h"
#include "application/stage/StageBoard.h"
#include "blockvideo/TileComposer.h"
#include "blockvideo/probe/BlockDecodeProbeRun.h"
#include "core/analytics/AnalyticsEvent.h"
#include "core/analytics/BlockVideoAnalytics.h"
#include "core/debug/ExperimentSwitches.h"
#include "video/compressed/CompressedDecoderAnswer.h"
#include "video/compressed/CompressedFrameAssembler.h"
#include "video/compressed/H264DecoderProbe.h"
#include "platform/input/XTestDesktopInputPoster.h"
#include "ports/system/PermissionPorts.h"
#include "sound/PulseMicrophoneSource.h"
#include "transport/identity/EdwardsIdentitySignatures.h"
#include "video/raw/RawFrameAssembler.h"

namespace ov::app {

namespace {

/// Linux asks nobody before a program records the microphone: access is the sound server's and
/// the user's session's business, so the permission is always there.
class UnrestrictedMicrophonePermission final : public MicrophonePermissionService {
public:
    MicrophonePermission microphone() override { return MicrophonePermission::granted; }
    asio::awaitable<MicrophonePermission> requestMicrophone() override { co_return MicrophonePermission::granted; }
};

/// This machine's default microphone, lent to the computers that ask, through the desktop's sound
/// server; each capture opens a fresh source, so a microphone plugged in later is found.
std::shared_ptr<DisplayMicrophoneHub> lentMicrophone(const SessionAssembly::Inputs& inputs) {
    auto makeSource = [log = inputs.environment.log]() -> std::unique_ptr<MicrophoneSource> {
        return std::make_unique<sound::PulseMicrophoneSource>(sound::PulseSoundSettings{std::nullopt, "Orvane", log});
    };
    return DisplayMicrophoneHub::make(inputs.executor, std::make_shared<UnrestrictedMicrophonePermission>(),
                                      LiveMicrophonePipeline::maker(inputs.executor, std::move(makeSource),
                                                                    inputs.environment.clock, inputs.environment.log),
                                      inputs.environment.clock, inputs.environment.analytics, inputs.environment.log);
}

/// This machine's camera, lent to the computers that ask: one V4L2 capture source for the
/// program's life, followed by the hub and captured by each pipeline the hub makes, whose frames
/// libx264 encodes. Without a camera the source says so and the hub tells every computer none is
/// available.
std::shared_ptr<DisplayCameraHub> lentCamera(const SessionAssembly::Inputs& inputs) {
    std::shared_ptr<CameraSource> source =
        camera::CaptureDeviceCameraSource::make(inputs.executor, inputs.environment.log, inputs.environment.clock);
    auto makeEncoder = [clock = inputs.environment.clock, log = inputs.environment.log,
                        executor = inputs.executor]() -> std::shared_ptr<FrameEncoder> {
        return video::X264FrameEncoder::make(clock, log, executor);
    };
    auto makePipeline = LiveCameraPipeline::maker(
        inputs.executor, [source] { return source; }, std::move(makeEncoder), inputs.environment.clock,
        inputs.environment.log);
    auto hub = DisplayCameraHub::make(inputs.executor, source, camera::DeviceNodeCameraPermission::live(), std::nullopt,
                                      std::move(makePipeline), inputs.environment.clock, inputs.environment.analytics,
                                      inputs.environment.log);
    // Whether there is a camera is known from the start, not from when the display first listens.
    hub->followCamera();
    return hub;
}

/// Block video composed on the processor: the probe measures it at start and whenever the stage's
/// display configuration changes, and the coordinator offers what it keeps up with. Each tile stream
/// gets its own composer. The overlay layer can always be shown, so the layer mode is offered.
void assembleBlockVideo(SessionAssembly::Shared& shared, const SessionAssembly::Inputs& inputs) {
    auto probe = std::make_shared<blockvideo::ProcessorBlockDecodeProbe>(
        blockvideo::ProcessorBlockDecodeProbe::Environment::live());
    BC7Analytics analytics;
    if (const auto& record = inputs.environment.analytics) {
        analytics = [record](const BC7AnalyticsEvent& event) {
            if (const auto* probed = std::get_if<BC7AnalyticsEvent::ProbeFinished>(&event.value)) {
                record(AnalyticsEvent::bc7ProbeFinished(BC7ProbeSummary::make(probed->answer, probed->duration)));
            } else if (const auto* tripped = std::get_if<BC7AnalyticsEvent::GuardTripped>(&event.value)) {
                record(AnalyticsEvent::bc7GuardTripped(tripped->withdrawal, tripped->cause));
            }
        };
    }
    shared.bc7 = DisplayBC7OfferCoordinator::make(inputs.executor, std::move(probe), true, ExperimentSwitches::none,
                                                  inputs.environment.clock, std::move(analytics),
                                                  inputs.environment.log);
    // A composer takes no stream larger than what was offered: every computer's share is shaped
    // within the offer's longer side, so a square of that side bounds them all.
    shared.makeTileAssembler = [coordinator = shared.bc7] {
        blockvideo::TileComposer::Options options;
        if (const auto offer = coordinator->state().offer; offer && !DisplayBC7State::isPending(*offer)) {
            const std::int64_t side = std::max(offer->largestRaster.width, offer->largestRaster.height);
            options.largestRaster = PixelSize{side, side};
        }
        return std::static_pointer_cast<TileAssembler>(blockvideo::TileComposer::make(std::move(options)));
    };
}

} // namespace

asio::awaitable<std::shared_ptr<const FrameAssemblerFactory>>
SessionAssembly::frameAssemblers(asio::any_io_executor executor, std::optional<PixelSize> mainScreen,
                                 std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log) {
    // The compressed decoders are measured once, for the main screen, while the display already
    // listens: the first greeting waits for the measurement. The H.264 probe may still find the
    // hardware decoder later and raise its flag.
    auto measuring =
        video::MeasuringDecoderAnswer::start(executor, mainScreen, ExperimentSwitches::none, clock, log);
    auto probe = std::make_shared<video::H264DecoderProbe>(clock, executor, video::H264DecoderProbe::standardDeadline,
                                                           &video::H264DecoderProbe::openHardwareSession);
    auto capability = video::makeCapability(std::move(measuring), probe, log);
    auto budget = std::make_shared<video::DisplaySurfaceBudget>();
    co_return std::make_shared<const FrameAssemblerFactory>(std::vector<FrameAssemblerFactory::Make>{
        [clock, log, budget]() -> std::shared_ptr<FrameAssembler> {
            return std::make_shared<video::RawFrameAssembler>(clock, log, ColourTagOverride::automatic, budget);
        },
        [clock, log, capability]() -> std::shared_ptr<FrameAssembler> {
            return std::make_shared<video::CompressedFrameAssembler>(log, clock, capability, true);
        }});
}

std::shared_ptr<DesktopControlHub> SessionAssembly::desktopControl(asio::any_io_executor executor,
                                                                   std::shared_ptr<StageBoard> board,
                                                                   std::shared_ptr<DesktopControlApprovalStore> approvals,
                                                                   std::shared_ptr<ClockService> clock,
                                                                   std::shared_ptr<LogSink> log) {
    if (XTestDesktopInputPoster::isWaylandSession()) {
        log->info(LogCategory::app, "computers cannot control this desktop: it is a Wayland session, where XTest "
                                    "reaches only the windows of XWayland");
        return nullptr;
    }
    std::shared_ptr<DesktopInputPoster> poster = XTestDesktopInputPoster::open();
    if (!poster) {
        log->info(LogCategory::app, "computers cannot control this desktop: no X display with the XTest extension");
        return nullptr;
    }
    auto hub = DesktopControlHub::make(
        executor, std::move(poster), std::make_shared<XTestInputPostingPermission>(true),
        std::move(approvals),
        std::make_shared<StageDesktopControlBoard>(std::move(board)), std::move(clock), log);
    hub->start();
    return hub;
}

SessionAssembly::Shared SessionAssembly::shared(const Inputs& inputs) {
    Shared shared;
    assembleBlockVideo(shared, inputs);
    shared.touch = std::make_shared<TouchChannels>();
    if (inputs.environment.offersRemote) {
        shared.remoteScreens = std::make_shared<RemoteScreenChannels>();
    }
    // Wake-on-LAN packets and signed wake calls go out over UDP (IPv4 broadcast and IPv6 all-nodes
    // on each wake-able link), on the networks the kernel's route and neighbour tables describe
    // (read over rtnetlink, IPv6 neighbours too); the calls are signed with this display's identity.
    // The program's log goes in whole: the service writes what it says of one computer through that
    // computer's log, and only its rounds' own lines through this one.
    if (inputs.wakeTargets && inputs.board) {
        ComputerWakePorts ports{std::make_shared<UDPWakePacketSender>(), inputs.wakeTargets,
                                std::make_shared<NetlinkNetworkMarkReader>(), std::make_shared<NetlinkNeighbourAddressReader>(),
                                std::make_shared<EdwardsIdentitySignatures>(), std::make_shared<CatalogueCountedWords>()};
        shared.computerWake =
            ComputerWake::make(inputs.executor, std::move(ports), std::make_shared<StageWakeBoard>(inputs.board),
                               inputs.environment.clock, inputs.environment.analytics, inputs.environment.log);
    }
    // Without a sleep control a computer's request to sleep the screens is refused. Local input
    // counts as forwarded when a computer's keyboard-and-mouse channel took some.
    std::weak_ptr<ComputerWake> wake = shared.computerWake;
    shared.activities = DisplayPowerActivities::make(
        inputs.executor, inputs.environment.power, inputs.sleepControl, inputs.environment.clock, inputs.environment.analytics,
        inputs.environment.log,
        [channels = inputs.environment.keyboardMouse](InstallationID computer) -> std::optional<MonotonicInstant> {
            return channels ? channels->lastForward(computer) : std::nullopt;
        },
        [wake](InstallationID computer) {
            const auto calling = wake.lock();
            return calling && calling->isCalling(computer);
        });
    // The microphone goes through the sound server the players found; without one there is none.
    if (inputs.soundPlayers) {
        shared.microphone = lentMicrophone(inputs);
    }
    shared.camera = lentCamera(inputs);
    return shared;
}

void SessionAssembly::handOver(const Shared& shared, const Inputs& inputs, DisplayPorts& ports) {
    auto& registry = ports.registry;
    registry.bc7 = RegistryBlockVideo{shared.bc7, inputs.environment.surfaces};
    registry.surfaces = inputs.environment.surfaces;
    registry.activities = shared.activities;
    registry.analytics = inputs.environment.analytics;
    registry.microphoneHub = shared.microphone;
    registry.cameraHub = shared.camera;
    registry.camera = RegistryCameraFacts{[camera = shared.camera] { return camera->promptUpdates(); },
                                          [camera = shared.camera] { return camera->availabilityUpdates(); }};
    registry.computerWake = shared.computerWake;
    registry.sleepControl = inputs.sleepControl;
    if (inputs.brightness) {
        registry.brightness = inputs.brightness;
    }
    if (inputs.desktopControl) {
        registry.personApprovals.emplace_back([hub = inputs.desktopControl] { return hub->personApprovals(); });
    }
    if (inputs.desktopControlApprovals) {
        registry.desktopControlApprovals = [approvals = inputs.desktopControlApprovals] {
            return approvals->approvedComputers().stream();
        };
    }
    if (inputs.files) {
        registry.filesSharing = [files = inputs.files] { return files->sharingState().stream(); };
        registry.personApprovals.emplace_back([files = inputs.files] { return files->personApprovals(); });
        registry.provenKeys = [files = inputs.files] { return files->provenKeys(); };
        registry.filesApprovals = [files = inputs.files] { return files->approvedComputers().stream(); };
    }
    registry.offers = offers(shared, inputs);
}

RoutedSessionMaker SessionAssembly::maker(Inputs inputs, Shared shared) {
    return makeDisplaySessionMaker(sessionAssembly(std::move(inputs), std::move(shared)));
}

DisplaySessionAssembly SessionAssembly::sessionAssembly(Inputs inputs, Shared shared) {
    DisplaySessionAssembly assembly;
    assembly.executor = inputs.executor;
    // Made before the environment moves into the assembly: the answer records through its analytics.
    auto close = closeApp(inputs);
    assembly.environment = std::move(inputs.environment);
    assembly.environment.device = DeviceKind::computer;
    assembly.environment.files = inputs.files;
    assembly.environment.wakeReception = inputs.sleepControl;
    assembly.environment.brightness = inputs.brightness;
    assembly.environment.touch = shared.touch;
    assembly.environment.remoteScreens = shared.remoteScreens;
    assembly.stage = inputs.board;
    assembly.power = shared.activities;
    assembly.assemblers = inputs.assemblers;
    assembly.soundPlayers = inputs.soundPlayers;
    assembly.soundVolume = inputs.soundVolume;
    assembly.desktopControl = inputs.desktopControl;
    assembly.microphone = shared.microphone;
    assembly.camera = shared.camera;
    assembly.bc7 = shared.bc7;
    assembly.makeTileAssembler = shared.makeTileAssembler;
    assembly.computerWake = shared.computerWake;
    assembly.environment.closeApp = std::move(close);
    return assembly;
}

DisplayFeatureOffers SessionAssembly::offers(const Shared& shared, const Inputs& inputs) {
    DisplayFeatureOffers offers;
    // Opus packets are decoded by the sound pipeline itself, so every player takes both codings.
    offers.sound = inputs.soundPlayers != nullptr;
    offers.opusSound = offers.sound;
    offers.microphone = shared.microphone != nullptr;
    // Every computer that asks hears of this machine's camera, a missing one too.
    offers.camera = shared.camera != nullptr;
    // Where the X server cannot put the screens to sleep, a computer's request is answered as
    // failed; the control still hears wake calls and names the wake addresses.
    offers.power = inputs.sleepControl != nullptr;
    // The stage shows a computer's picture in picture, so computers may ask for it; desktop
    // control puts the controlling computer's picture in picture and is offered only with it.
    offers.pictureInPicture = true;
    offers.desktopControl = offers.pictureInPicture && inputs.desktopControl != nullptr;
    offers.keyboardMouse = inputs.environment.keyboardMouse != nullptr;
    offers.files = inputs.files != nullptr;
    offers.remote = inputs.environment.offersRemote;
    offers.clipboard = offers.remote && inputs.environment.clipboard != nullptr;
    offers.computerWake = shared.computerWake != nullptr;
    offers.closeApp = static_cast<bool>(inputs.quitWithoutAsking);
    return offers;
}

std::function<asio::awaitable<void>()> SessionAssembly::closeApp(const Inputs& inputs) {
    if (!inputs.quitWithoutAsking) {
        return {};
    }
    // The quit runs on the main thread and ends every session, the asking one too: it must not be
    // waited for here, where that session waits for this to return.
    return [quit = inputs.quitWithoutAsking, analytics = inputs.environment.analytics]() -> asio::awaitable<void> {
        if (analytics) {
            analytics(AnalyticsEvent::displayAppCloseAnswered(DisplayAppCloseOutcome::closed));
        }
        quit();
        co_return;
    };
}

} // namespace ov::app
