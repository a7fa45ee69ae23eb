#pragma once

#include "core/peer/PeerDescription.h"
#include "core/peer/RememberedPeer.h"
#include "core/quality/QualityLevel.h"
#include "core/session/WaitingScreenNotice.h"
#include "core/settings/ListeningPort.h"
#include "core/statistics/LatencySummary.h"
#include "core/statistics/RemotePictureFigures.h"
#include "core/time/ProgressFraction.h"
#include "ports/identity/ConnectionIdentity.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// The values the stage board derives for its other readers: onboarding's waiting step, the
// Advanced settings' list of running sessions, and the figures of a remote picture.
namespace ov {

/// What the onboarding waiting step shows.
struct OnboardingWaitingProgress {
    std::optional<RememberedPeer> computer;
    std::optional<ProgressFraction> computerSpeedTest;
    DisplayVisibility visibility = DisplayVisibility::announcing();
    bool isShowingPicture = false;

    friend bool operator==(const OnboardingWaitingProgress&, const OnboardingWaitingProgress&) = default;
};

/// The computers whose picture runs now, and the port the display listens on.
struct RunningSessionsOverview {
    std::vector<PeerDescription> peers;
    std::vector<ListeningPort> listeningPorts;
    /// The fixed port another program holds, so that the display does not listen.
    std::optional<ListeningPort> takenPort;
    /// The identity key each of the computers named, where it named one.
    std::map<InstallationID, PeerIdentityKey> statedKeys;

    friend bool operator==(const RunningSessionsOverview&, const RunningSessionsOverview&) = default;
};

} // namespace ov
