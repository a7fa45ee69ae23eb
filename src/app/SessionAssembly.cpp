#include "app/SessionAssembly.h"

#include "application/assembly/DisplaySessionAssembly.h"
#include "application/devices/DisplayPowerActivities.h"
#include "application/handshake/FrameAssemblerFactory.h"
#include "application/stage/StageBoard.h"
#include "core/debug/ExperimentSwitches.h"
#include "video/compressed/CompressedDecoderAnswer.h"
#include "video/compressed/CompressedFrameAssembler.h"
#include "video/compressed/H264DecoderProbe.h"
#include "video/raw/RawFrameAssembler.h"

namespace ov::app {

asio::awaitable<std::shared_ptr<const FrameAssemblerFactory>>
SessionAssembly::frameAssemblers(asio::any_io_executor executor, std::optional<PixelSize> mainScreen,
                                 std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log) {
    // The compressed decoders are measured once, for the main screen; the H.264 probe may still
    // find the hardware decoder later and raise its flag.
    const auto measured =
        co_await video::CompressedDecoderAnswer::measure(mainScreen, ExperimentSwitches::none, clock, log);
    auto probe = std::make_shared<video::H264DecoderProbe>(clock, executor, video::H264DecoderProbe::standardDeadline,
                                                           &video::H264DecoderProbe::openHardwareSession);
    auto capability = video::makeCapability(measured.offers, probe, log);
    auto budget = std::make_shared<video::DisplaySurfaceBudget>();
    co_return std::make_shared<const FrameAssemblerFactory>(std::vector<FrameAssemblerFactory::Make>{
        [clock, log, budget]() -> std::shared_ptr<FrameAssembler> {
            return std::make_shared<video::RawFrameAssembler>(clock, log, ColourTagOverride::automatic, budget);
        },
        [clock, log, capability]() -> std::shared_ptr<FrameAssembler> {
            return std::make_shared<video::CompressedFrameAssembler>(log, clock, capability, true);
        }});
}

RoutedSessionMaker SessionAssembly::maker(Inputs inputs) {
    DisplaySessionAssembly assembly;
    assembly.executor = inputs.executor;
    assembly.environment.build = inputs.build;
    assembly.environment.device = DeviceKind::mac;
    assembly.environment.clock = inputs.clock;
    assembly.environment.log = inputs.log;
    assembly.environment.power = inputs.power;
    assembly.environment.peerRecords = inputs.peers;
    assembly.environment.surfaces = inputs.surfaces;
    assembly.stage = inputs.board;
    // No screen-sleep control, no local-input reading and no computer wake here: a computer's
    // request to sleep the screens is refused, and nobody is being called awake.
    assembly.power = DisplayPowerActivities::make(
        inputs.executor, inputs.power, nullptr, inputs.clock, inputs.analytics, inputs.log,
        [](InstallationID) -> std::optional<MonotonicInstant> { return std::nullopt; },
        [](InstallationID) { return false; });
    assembly.assemblers = inputs.assemblers;
    assembly.soundPlayers = inputs.soundPlayers;
    return makeDisplaySessionMaker(std::move(assembly));
}

DisplayFeatureOffers SessionAssembly::offers(bool playsSound) {
    DisplayFeatureOffers offers;
    // Opus packets are decoded by the sound pipeline itself, so every player takes both codings.
    offers.sound = playsSound;
    offers.opusSound = playsSound;
    return offers;
}

} // namespace ov::app
