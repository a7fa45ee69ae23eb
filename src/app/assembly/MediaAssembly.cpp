#include "app/assembly/MediaAssembly.h"

#include "app/SessionAssembly.h"
#include "application/devices/DesktopControlHub.h"
#include "application/devices/DisplaySoundVolume.h"
#include "application/devices/KeyboardMouseChannels.h"
#include "application/files/DisplayFileSharing.h"
#include "application/services/ProductAnalytics.h"
#include "platform/account/HomeFolder.h"
#include "platform/clock/UptimeClock.h"
#include "platform/files/IdleDiskPool.h"
#include "platform/files/PosixFileTree.h"
#include "platform/logging/SystemLogSink.h"
#include "platform/memory/AllocatorHeapReturn.h"
#include "platform/network/InterfaceListWatch.h"
#include "platform/network/WakeCallListener.h"
#include "platform/power/BacklightBrightnessRoute.h"
#include "platform/power/BuiltInPanelBrightness.h"
#include "platform/power/LinuxDisplaySleepControl.h"
#include "platform/store/JsonDocumentFilesApprovalStore.h"
#include "platform/store/JsonDocumentSettingsStore.h"
#include "platform/store/JsonDocumentWakeTargetStore.h"
#include "platform/store/PreferencesDomain.h"
#include "rendering/surface/VideoStageSurfaceProvider.h"
#include "sound/PulseSoundServices.h"

#include <filesystem>

namespace ov::app::assembly {

namespace {

/// Computers' sound plays through the desktop's sound server: its output is followed, its volume
/// is the display's, and the players are returned (sound is offered with them). None when no sound server is
/// reachable (the reason is logged): the display then runs silent.
std::shared_ptr<SoundPlayerFactory> withSound(DisplayPorts& ports, const std::string& name,
                                              std::shared_ptr<LogSink> log) {
    auto services = sound::makePulseSoundServices(sound::PulseSoundSettings{std::nullopt, name, std::move(log)});
    if (services) {
        ports.reachability.soundOutput = services->outputMonitor;
        ports.microphonePresence = services->microphonePresence;
    }
    ports.registry.soundVolume = services ? std::make_shared<DisplaySoundVolume>(services->outputVolume) : nullptr;
    return services ? services->players : nullptr;
}

} // namespace

MediaParts::MediaParts() = default;
MediaParts::MediaParts(MediaParts&&) noexcept = default;
MediaParts& MediaParts::operator=(MediaParts&&) noexcept = default;
MediaParts::~MediaParts() = default;

asio::awaitable<MediaParts> buildMedia(const ServiceParts& services, LinkParts link, MediaInputs inputs) {
    const auto& log = inputs.log;
    const ApplicationServices& role = services.services;
    MediaParts media;
    media.interfaceList = std::move(link.interfaceList);
    media.ports = std::move(link.ports);
    DisplayPorts& ports = media.ports;
    auto assemblers = co_await SessionAssembly::frameAssemblers(inputs.pool, inputs.mainScreen, inputs.clock, log);
    auto players = withSound(ports, inputs.environment.name, log);
    ports.registry.keyboardMouse = inputs.interface.keyboardMouse;
    ports.registry.heap = std::make_shared<AllocatorHeapReturn>();
    SessionAssembly::Inputs sessionInputs;
    sessionInputs.executor = inputs.pool;
    sessionInputs.environment.build = role.build;
    sessionInputs.environment.clock = role.clock;
    sessionInputs.environment.log = role.log;
    sessionInputs.environment.power = role.power;
    sessionInputs.environment.peerRecords = role.peers;
    sessionInputs.environment.surfaces = inputs.interface.surfaces;
    sessionInputs.environment.analytics = inputs.stage.analytics->deviceAnalytics();
    sessionInputs.environment.keyboardMouse = inputs.interface.keyboardMouse;
    sessionInputs.board = inputs.board;
    sessionInputs.assemblers = assemblers;
    sessionInputs.soundPlayers = players;
    sessionInputs.soundVolume = ports.registry.soundVolume;
    sessionInputs.wakeTargets = std::make_shared<JsonDocumentWakeTargetStore>(services.suite, *log);
    sessionInputs.desktopControl = inputs.stage.desktopControl;
    sessionInputs.desktopControlApprovals = inputs.stage.desktopControlApprovalStore;
    sessionInputs.quitWithoutAsking = inputs.quitWithoutAsking;
    // Wake calls are heard on a UDP port kept in the suite's defaults, from senders on this
    // machine's local links; the screens sleep through the X server's power management.
    const PreferencesDomain defaults(services.suite);
    sessionInputs.sleepControl = std::make_shared<LinuxDisplaySleepControl>(
        std::make_unique<WakeCallListener>(inputs.pool, defaults.defaults, std::make_shared<WakeCallSources>(), *log),
        *log);
    // The panel is read on the pool; its writes, logind calls, run on the control's own thread.
    sessionInputs.brightness = BuiltInPanelBrightness::make(inputs.pool, inputs.clock, log,
                                                            BacklightBrightnessRoute::open(), role.power->events(),
                                                            defaults.defaults);
    // Each files connection does its disk work on a pool of its own, and so does the sharing. The
    // program's own folders are where its stores found them: the log's is the one in use.
    PosixFileTree::Options files;
    files.programFolders = PosixFileTree::programFolders(log->folder());
    media.fileSharing = DisplayFileSharing::make(
        inputs.pool, std::make_shared<PosixFileTree>(*log, homeFolder(), std::move(files)),
        std::make_unique<JsonDocumentFilesApprovalStore>(services.suite, *log), services.settings, inputs.clock,
        [] { return std::make_shared<IdleDiskPool>(); },
        [analytics = &inputs.stage.analytics->front()](const AnalyticsEvent& event) { analytics->record(event); }, log);
    co_await media.fileSharing->start();
    sessionInputs.files = media.fileSharing;
    auto shared = SessionAssembly::shared(sessionInputs);
    SessionAssembly::handOver(shared, sessionInputs, ports);
    ports.sessions = [sessionInputs, shared](std::shared_ptr<StageBoard> board) mutable {
        sessionInputs.board = std::move(board);
        return SessionAssembly::maker(std::move(sessionInputs), std::move(shared));
    };
    ports.board = inputs.board;
    co_return media;
}

} // namespace ov::app::assembly
