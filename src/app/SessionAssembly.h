#pragma once

#include "app/RoleApplication.h"
#include "application/devices/DeviceAnalytics.h"
#include "core/display/PixelSize.h"
#include "ports/stage/StageSurface.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <memory>
#include <optional>

namespace ov {
class FrameAssemblerFactory;
class SoundPlayerFactory;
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
    std::shared_ptr<ClockService> clock;
    std::shared_ptr<LogSink> log;
    std::shared_ptr<PowerService> power;
    std::shared_ptr<PeerRecordStore> peers;
    std::shared_ptr<StageSurfaceProvider> surfaces;
    std::shared_ptr<StageBoard> board;
    std::shared_ptr<const FrameAssemblerFactory> assemblers;
    BuildVersions build;
    /// Where the display-wide services report analytics events.
    DeviceAnalytics analytics;
    /// Players for computers' sound; none: sessions play no sound.
    std::shared_ptr<SoundPlayerFactory> soundPlayers;
    /// The display's playback volume, which computers' volume requests go to; none without sound.
    std::shared_ptr<DisplaySoundVolume> soundVolume;
};

/// Real display sessions over the stage surfaces, with pictures from the assemblers and sound from
/// the players; the microphone, the camera, desktop control and computer wake are not assembled here.
RoutedSessionMaker maker(Inputs inputs);
/// The features this display offers besides pictures: sound (16-bit and Opus) when it has players.
DisplayFeatureOffers offers(bool playsSound);

} // namespace SessionAssembly

} // namespace ov::app
