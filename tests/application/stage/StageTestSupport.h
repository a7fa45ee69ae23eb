#pragma once

#include "application/stage/DisplaySessionStatus.h"
#include "core/identity/Uuid.h"

#include <cstdint>
#include <string>

namespace ov::stagetest {

/// A computer with a fixed identifier made from `n`, so tests read alike run after run.
inline PeerDescription computerNumbered(int n, std::string name) {
    PeerDescription peer;
    peer.installationID = InstallationID::fromString("00000000-0000-0000-0000-00000000000" + std::to_string(n)).value();
    peer.name = std::move(name);
    peer.modelFamily = ComputerModelFamily::macBookPro;
    return peer;
}

/// The two computers most stage tests show.
inline const PeerDescription studio = computerNumbered(1, "Studio");
inline const PeerDescription laptop = computerNumbered(2, "Laptop");

inline ConnectionID connectionNumbered(int n) {
    return ConnectionID::fromString("10000000-0000-0000-0000-00000000000" + std::to_string(n)).value();
}

/// A session status with a surface in the given phase.
inline DisplaySessionStatus statusOf(const PeerDescription& peer, std::optional<StagePhase> phase,
                                     std::int64_t lifetime = 1) {
    DisplaySessionStatus status;
    status.peer = peer;
    status.lifetime = lifetime;
    status.phase = phase;
    status.hasSurface = true;
    return status;
}

/// A connected status over Wi-Fi at high quality showing the given connection.
inline DisplaySessionStatus connectedStatus(const PeerDescription& peer, std::int64_t lifetime = 1, int connection = 1) {
    DisplaySessionStatus status = statusOf(peer, StagePhase::connected(), lifetime);
    status.link = LinkKind::wifi;
    status.quality = QualityLevel::high;
    status.shownConnection = connectionNumbered(connection);
    return status;
}

inline StageToast connectedToast(LinkKind link = LinkKind::wifi, QualityLevel quality = QualityLevel::high) {
    return StageToast{StageToast::Connected{link, quality}};
}

inline StageToast joinedToast(const PeerDescription& peer) {
    return StageToast{StageToast::ComputerJoined{peer.name, peer.modelFamily}};
}

} // namespace ov::stagetest
