#pragma once

// The stage phase's header uses std::variant without including it.
#include <variant>

#include "application/stage/PermissionPromptState.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/identity/Identifier.h"
#include "core/input/StageRect.h"
#include "core/link/LinkKind.h"
#include "core/peer/RememberedPeer.h"
#include "core/session/MobileStatus.h"
#include "core/session/StagePhase.h"
#include "core/session/WaitingScreenNotice.h"
#include "core/settings/ListeningPort.h"
#include "core/settings/SettingValueTypes.h"
#include "core/updates/ComputerRoleAvailability.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace ov {

/// One computer on the stage as the registry reads it to decide whom to wake.
struct RegistryBoardComputer {
    InstallationID computer;
    std::optional<StagePhase> phase;
    bool hasSurface = false;
    /// The computer agreed to be woken by this display and said its screens sleep.
    bool canWakeComputer = false;
    /// The computer's session keeps the panel awake (it is greeted, streaming or lingering; one
    /// asleep does not).
    bool keepsPanelAwake = false;
};

/// The facts of the stage model the registry keeps current for the interface: how reachable the
/// display is, on which port and link it listens, and what it found at start. Each call is one
/// atomic change of the model; callable from any task.
class RegistryBoard {
public:
    virtual ~RegistryBoard() = default;

    virtual void publishReachability(DisplayVisibility visibility, std::optional<ListeningPort> port) = 0;
    /// The fixed port the listener cannot have because another program holds it; none once it
    /// listens (or fails for another reason).
    virtual void publishTakenPort(std::optional<ListeningPort>) {}
    virtual void setListeningLink(std::optional<LinkKind> link) = 0;
    virtual void setSettingsApp(SettingsAppStyle style) = 0;
    /// The stored layout: when it differs from the board's, every computer's window goes full
    /// screen and the placement for desktop control is cleared before the layout changes.
    virtual void setStartFacts(bool showsStatistics, StageLayout layout, std::optional<RememberedPeer> expectedComputer,
                               std::optional<LinkKind> listeningLink) = 0;
    /// The computer leaves the stage.
    virtual void remove(InstallationID computer) = 0;
    /// Whether a held update may go on: no computer is on the stage.
    virtual bool hasComputers() const = 0;
    /// The computers on the stage now, in board order, read as one consistent copy.
    virtual std::vector<RegistryBoardComputer> computers() const { return {}; }
    /// What the waiting screen of a touch display shows.
    virtual void setWaitingStatuses(std::vector<MobileStatus>) {}
    /// The camera's permission prompt as the stage shows it.
    virtual void setCameraPrompt(PermissionPromptState) {}
    /// The microphone's permission prompt as the stage shows it.
    virtual void setMicrophonePrompt(PermissionPromptState) {}
    /// Whether the screen the stage is shown on runs a scaled mode that costs pictures their
    /// sharpness: the waiting screen says so.
    virtual void setStageScreenScaled(bool) {}
    /// How many first pictures the stage has shown: the count now, then each change. A board that
    /// counts none gives a stream that has ended.
    virtual AsyncQueue<std::int64_t> firstFramesShownUpdates() { return endedStream<std::int64_t>(); }
    /// Where each computer's window is placed: the map now, then each change; an ended stream from a
    /// board that places none.
    virtual AsyncQueue<std::map<InstallationID, StagePlacement>> placementUpdates() {
        return endedStream<std::map<InstallationID, StagePlacement>>();
    }

protected:
    template <class T>
    static AsyncQueue<T> endedStream() {
        AsyncQueue<T> stream;
        stream.close();
        return stream;
    }
};

} // namespace ov
