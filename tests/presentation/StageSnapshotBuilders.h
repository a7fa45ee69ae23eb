/*
 * Builders of stage test data: a number becomes a fixed computer identity, and the peer and window
 * builders put it into values that are otherwise default, so a test can find the same computer
 * again by its number.
 */
#pragma once

#include "application/stage/StageSnapshot.h"

#include <string>

namespace ov::presentation::testing {

inline InstallationID computerID(int n) {
    char text[40];
    // Pads n to twelve digits: 3 ends in 000000000003.
    std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012d", n);
    return *InstallationID::fromString(text);
}

inline RememberedPeer computerPeer(int n, std::string name, ComputerModelFamily family = ComputerModelFamily::macBookPro) {
    return RememberedPeer{computerID(n), std::move(name), family, ComputerPlatform::mac};
}

inline StageWindow stageWindow(int n, std::string name, StagePhase phase) {
    StageWindow window;
    window.computer = computerPeer(n, std::move(name));
    window.phase = phase;
    return window;
}

inline StageToast connectedToast(LinkKind link = LinkKind::wifi, QualityLevel quality = QualityLevel::high) {
    return StageToast{StageToast::Connected{link, quality}};
}

} // namespace ov::presentation::testing
