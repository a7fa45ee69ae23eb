#pragma once

// Everything the composition root needs to give the session registry real display sessions.

#include "application/registry/RoutedSession.h"
#include "application/session/DisplaySessionEnvironment.h"

#include <asio/any_io_executor.hpp>

#include <functional>
#include <memory>

namespace ov {

class ComputerWake;
class DisplayBC7OfferCoordinator;
class TileAssembler;
class DesktopControlHub;
class DisplayCameraHub;
class DisplayMicrophoneHub;
class DisplaySoundVolume;
class DisplayPowerActivities;
class FrameAssemblerFactory;
class SoundPlayerFactory;
class StageBoard;

/// What every display session is made from. Set what the display has and leave the rest empty:
/// an absent hub or port is a feature this display does not have.
struct DisplaySessionAssembly {
    /// Each session runs on a strand of this executor (the runtime's pool).
    asio::any_io_executor executor;
    /// Shared by every session. `clock` and `log` are required. A seam left empty here
    /// (`pictures`, `sounds`, `microphone`, `camera`, `desktopControl`, `computerWake`,
    /// `soundVolume`) is filled
    /// from the matching part below when that part is given.
    DisplaySessionEnvironment environment;

    /// Where sessions publish their status and read the other computers' (required, unless
    /// `board` is given).
    std::shared_ptr<StageBoard> stage;
    /// The display's power activities (required, unless `activities` is given).
    std::shared_ptr<DisplayPowerActivities> power;

    /// The frame assembler makers: the picture format offers stated to computers, and the
    /// assembler of each announced stream. None: no pictures.
    std::shared_ptr<const FrameAssemblerFactory> assemblers;
    /// Players for computers' sound. None: the display plays no sound.
    std::shared_ptr<SoundPlayerFactory> soundPlayers;
    /// The display-wide hubs. Each stays nullable: none is a hub this display does not have, and what
    /// the computers are offered or told follows its presence.
    std::shared_ptr<DisplayMicrophoneHub> microphone;
    std::shared_ptr<DisplayCameraHub> camera;
    std::shared_ptr<DesktopControlHub> desktopControl;
    std::shared_ptr<ComputerWake> computerWake;
    /// Block video: the display-wide offer, stated to every computer with its panel, and a new tile
    /// assembler for each picture stream that announces tiles. Either absent: no block video.
    std::shared_ptr<DisplayBC7OfferCoordinator> bc7;
    std::function<std::shared_ptr<TileAssembler>()> makeTileAssembler;
    /// The display's playback volume, which the computers' volume requests go to.
    std::shared_ptr<DisplaySoundVolume> soundVolume;

    /// In place of `stage` and `power`, for tests and other stage models.
    std::shared_ptr<SessionStageBoard> board;
    std::shared_ptr<SessionPowerActivities> activities;
};

/// The registry's `makeSession`: each call makes one `DisplaySession` for the seed's computer,
/// behind the registry's `RoutedSession` seam. Throws `std::invalid_argument` at once when a
/// required part is missing.
RoutedSessionMaker makeDisplaySessionMaker(DisplaySessionAssembly assembly);

} // namespace ov
