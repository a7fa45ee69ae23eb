/*
 * Answers whether a connection's computer is on the stage, and passes accepted clock samples on to
 * pictures and devices. Both stage questions are computed afresh from the handshake, the reducer's
 * phase, the live connection and the surface, so there is no stored answer to keep in step.
 */
#include "application/session/DisplaySession.h"
#include "ports/stage/StageSurface.h"

#include <optional>
#include <string>

namespace ov {

namespace {
using PhaseKind = StagePhase::Kind;
} // namespace

bool DisplaySession::isPictureShown(const ConnectionID& connection) const {
    if (!acceptsComputerOn(connection)) {
        return false;
    }
    const auto phase = state_.stagePhase();
    return phase && (phase->kind == PhaseKind::connected || phase->kind == PhaseKind::computerLocked) &&
           state_.liveConnection() == connection && surface_ != nullptr;
}

bool DisplaySession::showsComputer(const ConnectionID& connection) const {
    if (isPictureShown(connection)) {
        return true;
    }
    const auto* found = connections_.find(connection);
    if (!found) {
        return false;
    }
    const auto& handshake = *found->handshake;
    const auto phase = state_.stagePhase();
    // During setup the computer counts as shown while still connecting, before any picture; no
    // surface is required for that.
    return handshake.isComputerAccepted() && handshake.isComputerInSetup() && state_.liveConnection() == connection &&
           phase && phase->kind == PhaseKind::connecting;
}

std::optional<std::string> DisplaySession::computerName() const {
    return state_.computer ? std::optional(state_.computer->name) : std::nullopt;
}

CursorPresenter* DisplaySession::cursorPresenter() { return surface_ ? &surface_->cursorPresenter() : nullptr; }

void DisplaySession::adoptClockSample(const ClockSample& sample) {
    // A sample the estimator does not take leaves the estimate as it was, so nothing is passed on.
    if (!clockOffsets_.add(sample)) {
        return;
    }
    const auto estimate = clockOffsets_.estimate();
    pictures_.updateClockOffset(estimate);
    devices_.clockOffsetChanged(estimate);
}

} // namespace ov
