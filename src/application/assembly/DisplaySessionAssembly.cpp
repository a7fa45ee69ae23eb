/*
 * Builds the function that makes a routed display session for each computer. Once, up front, the
 * assembly is checked and the gaps in its environment are filled with adapters over the shared
 * services. Then, for each seed, the returned function copies that environment, fits it to the one
 * computer and wraps the session in a routed one. Block video is on only when both the coordinator
 * and a tile assembler maker are given, and that one decision is passed to the helpers that depend
 * on it.
 */
#include "application/assembly/DisplaySessionAssembly.h"

#include "application/assembly/DisplayPicturePipelines.h"
#include "application/assembly/DisplaySoundPipelines.h"
#include "application/assembly/RoutedDisplaySession.h"
#include "application/assembly/SessionHubAdapters.h"
#include "application/devices/ComputerWake.h"
#include "application/devices/DesktopControlHub.h"
#include "application/devices/DisplayBC7OfferCoordinator.h"
#include "application/devices/DisplayMicrophoneHub.h"
#include "application/devices/DisplayPowerActivities.h"
#include "application/handshake/FrameAssemblerFactory.h"
#include "application/session/DisplaySession.h"
#include "application/stage/SessionStageBoardAdapter.h"
#include "application/stage/StageBoard.h"
#include "core/session/ConnectionSecurityPolicy.h"

#include <stdexcept>

namespace ov {

namespace {
/// The stage board adapter together with the board it refers to.
std::shared_ptr<SessionStageBoard> sessionBoard(std::shared_ptr<StageBoard> stage) {
    // The adapter refers to the board, so one allocation owns both. The returned pointer addresses
    // the adapter but shares ownership of the whole; `stage` is declared first and so is destroyed
    // after the adapter.
    struct Owned {
        std::shared_ptr<StageBoard> stage;
        SessionStageBoardAdapter adapter;
    };
    auto owned = std::make_shared<Owned>(Owned{stage, SessionStageBoardAdapter(*stage)});
    return std::shared_ptr<SessionStageBoard>(owned, &owned->adapter);
}

/// The stage board and power activities every session needs, adapted from the stage and power
/// services when the assembly names only those.
void requireBoardAndActivities(DisplaySessionAssembly& assembly) {
    if (!assembly.environment.clock || !assembly.environment.log) {
        throw std::invalid_argument("display sessions need a clock and a log");
    }
    // A board the caller names wins over `stage`; with neither, the check below throws. The power
    // activities follow the same rule.
    if (!assembly.board && assembly.stage) {
        assembly.board = sessionBoard(assembly.stage);
    }
    if (!assembly.activities && assembly.power) {
        assembly.activities = std::make_shared<SessionPowerActivitiesAdapter>(assembly.power);
    }
    if (!assembly.board || !assembly.activities) {
        throw std::invalid_argument("display sessions need a stage board and the power activities");
    }
}

/// The sessions' pipeline makers and hub adapters the environment does not name already.
void adaptHubs(DisplaySessionAssembly& assembly, bool blockVideo) {
    auto& environment = assembly.environment;
    // The blocks here share one rule: what the environment already names stays, and an absent
    // service leaves its entry empty. With block video off the picture maker gets no tile
    // assembler function, so it never numbers a stream as one with tiles, even if the assembly
    // could make them.
    if (!environment.pictures && assembly.assemblers) {
        environment.pictures = std::make_shared<DisplayPicturePipelineMaker>(
            assembly.assemblers, environment.clock, environment.log, nullptr,
            blockVideo ? assembly.makeTileAssembler : nullptr);
    }
    if (!environment.sounds && assembly.soundPlayers) {
        environment.sounds =
            std::make_shared<DisplaySoundPipelineMaker>(assembly.soundPlayers, environment.clock, environment.log);
    }
    if (!environment.microphone && assembly.microphone) {
        environment.microphone = std::make_shared<SessionMicrophoneHubAdapter>(assembly.microphone);
    }
    if (!environment.camera && assembly.camera) {
        environment.camera = std::make_shared<SessionCameraHubAdapter>(assembly.camera);
    }
    if (!environment.desktopControl && assembly.desktopControl) {
        environment.desktopControl = std::make_shared<SessionDesktopControlAdapter>(assembly.desktopControl);
    }
    if (!environment.soundVolume && assembly.soundVolume) {
        environment.soundVolume = std::make_shared<SessionSoundVolumeAdapter>(assembly.soundVolume);
    }
    if (!environment.computerWake && assembly.computerWake) {
        environment.computerWake = std::make_shared<SessionComputerWakeAdapter>(assembly.computerWake);
    }
}

/// How a session tells the block-video coordinator of its tile stream, and waits for the offers
/// (the assemblers' and the coordinator's) to settle before it answers a greeting.
void addOfferSettling(DisplaySessionAssembly& assembly, bool blockVideo) {
    auto& environment = assembly.environment;
    // `blockVideo` is true only with a coordinator, so the stored functions call it without a null
    // test.
    if (!environment.tileStreams && blockVideo) {
        environment.tileStreams = [coordinator = assembly.bc7](InstallationID computer, bool carriesTiles,
                                                               bool runsFull) {
            coordinator->tileStreamChanged(computer, carriesTiles, runsFull);
        };
    }
    if (!environment.bc7FailureCause && blockVideo) {
        environment.bc7FailureCause = [coordinator = assembly.bc7] { return coordinator->failureCause(); };
    }
    if (!environment.settleOffers && (assembly.assemblers || blockVideo)) {
        // The coordinator is null here when block video is off, even if the assembly has one. The
        // coroutine reads its captures from the stored function object, so that object must stay
        // alive until the wait ends.
        environment.settleOffers = [assemblers = assembly.assemblers,
                                    coordinator = blockVideo ? assembly.bc7 : nullptr]() -> asio::awaitable<void> {
            if (assemblers) {
                // The assemblers are waited for one at a time, and the coordinator after them; a
                // maker without `stating` is passed over.
                for (const auto& maker : assemblers->makers()) {
                    if (maker.stating) {
                        co_await maker.stating->settle();
                    }
                }
            }
            if (coordinator) {
                co_await coordinator->settledState();
            }
        };
    }
}

// With block video off the result keeps its defaults. Otherwise the functions ask the coordinator
// when they are called, so a share follows its state at that moment and the panel's surface size.
RoutedDisplaySession::BlockVideo blockVideoChanges(const DisplaySessionAssembly& assembly, bool blockVideo) {
    RoutedDisplaySession::BlockVideo bc7;
    if (blockVideo) {
        bc7.share = [coordinator = assembly.bc7](const InstallationID& computer, const DisplayPanel& panel) {
            return coordinator->state().share(computer, panel.surfacePixelSize);
        };
        bc7.changes = [coordinator = assembly.bc7] { return coordinator->updates(); };
        bc7.executor = assembly.executor;
    }
    return bc7;
}

RoutedDisplaySession::MicrophoneChanges microphoneChanges(const DisplaySessionAssembly& assembly) {
    RoutedDisplaySession::MicrophoneChanges microphone;
    // Without a hub the fields keep their defaults; with one, each function holds its own share of
    // it.
    if (assembly.microphone) {
        microphone.availability = [hub = assembly.microphone] { return hub->availabilityUpdates(); };
        microphone.prompt = [hub = assembly.microphone] { return hub->promptUpdates(); };
        microphone.executor = assembly.executor;
    }
    return microphone;
}
} // namespace

RoutedSessionMaker makeDisplaySessionMaker(DisplaySessionAssembly assembly) {
    // The order matters: the makers built next take the clock and log checked here, and the
    // environment must be complete before it is moved into the returned function.
    requireBoardAndActivities(assembly);
    const bool blockVideo = assembly.bc7 && assembly.makeTileAssembler;
    adaptHubs(assembly, blockVideo);
    addOfferSettling(assembly, blockVideo);
    RoutedDisplaySession::FormatOffers formatOffers;
    if (assembly.assemblers) {
        // Reads the offers at each call and not once here, so a later change in them is seen.
        formatOffers = [assemblers = assembly.assemblers] { return assemblers->offers(); };
    }
    auto bc7 = blockVideoChanges(assembly, blockVideo);
    auto microphone = microphoneChanges(assembly);
    return [executor = assembly.executor, environment = std::move(assembly.environment),
            board = std::move(assembly.board), activities = std::move(assembly.activities),
            formatOffers = std::move(formatOffers), bc7 = std::move(bc7), microphone = std::move(microphone),
            desktopControl = assembly.desktopControl, power = assembly.power,
            computerWake = assembly.computerWake](RoutedSessionSeed seed) -> std::shared_ptr<RoutedSession> {
        // Copied out because `seed` is moved away at the end, while the closures below still need
        // the computer.
        const InstallationID computer = seed.computer;
        DisplaySessionFacts facts{seed.cable, seed.brightness, seed.soundOutput, seed.soundVolume.report,
                                  seed.soundVolume.player, seed.standing};
        // Each session gets its own copy, so the log, callback and protocol range set below don't
        // reach the next computer's session.
        DisplaySessionEnvironment sessionEnvironment = environment;
        // Without a log in the seed the session keeps the environment's log, and the shared
        // services get no entry for this computer.
        if (seed.log) {
            sessionEnvironment.log = seed.log;
            // What the computer's messages make the shared services write goes through its own
            // log, as what its session writes does: its limit and its source's share hold for it.
            if (desktopControl) {
                desktopControl->computerLogs().enter(computer, seed.log);
            }
            if (power) {
                power->computerLogs().enter(computer, seed.log);
            }
            if (computerWake) {
                computerWake->computerLogs().enter(computer, seed.log);
            }
        }
        if (seed.pictureLasted) {
            sessionEnvironment.pictureLasted = [told = seed.pictureLasted, computer] { told(computer); };
        }
        // Depends on whether this seed requires encryption, so it is worked out for each session
        // from the environment's unchanged range.
        sessionEnvironment.build.protocols = ConnectionSecurityPolicy::effectiveRange(
            environment.build.protocols, seed.requiresEncryption);
        return RoutedDisplaySession::make(
            [&](DisplaySession::BecameDormant becameDormant) {
                // The captures are references to locals, so this factory must run before `make`
                // returns, and only once, as it moves the environment and facts out. It doesn't
                // read `seed`, which is moved in the same call.
                return std::make_shared<DisplaySession>(executor, computer, std::move(sessionEnvironment), board,
                                                        activities, std::move(facts), std::move(becameDormant));
            },
            formatOffers, std::move(seed), bc7, microphone);
    };
}

} // namespace ov
