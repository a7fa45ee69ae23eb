/*
 * Builds the list of messages that state this machine's condition to one computer. Facts come in
 * already read, and the handshake decides on and records the statements it makes itself. The order
 * of the blocks is the order of the returned list, so moving one changes what the computer hears
 * first.
 */
#include "application/handshake/StandingStatements.h"

#include "application/handshake/WireMapping.h"

namespace ov {

std::vector<wire::ControlMessage> standingStatements(DisplayHandshake& handshake, const StandingFacts& facts) {
    std::vector<wire::ControlMessage> statements;
    // The handshake may answer with no message, and such an answer leaves no gap in the list.
    const auto add = [&](std::optional<wire::ControlMessage> message) {
        if (message) {
            statements.push_back(std::move(*message));
        }
    };
    // Lock state, brightness and the away notice are built here without asking the handshake, so
    // the check for a stated greeting has to be made here as well.
    const bool greeted = handshake.hasStatedGreeting();
    if (greeted && facts.isScreenLocked) {
        statements.emplace_back(wire::LockState{true});
    }
    if (greeted && facts.brightness) {
        statements.emplace_back(mapping::brightnessState(facts.brightness));
    }
    add(handshake.soundStatement(facts.sound));
    add(handshake.volumeStatement(facts.volume));
    if (facts.microphone) {
        add(handshake.microphoneStatement(facts.microphone->availability, facts.microphone->holdsPicture));
    }
    if (facts.camera) {
        add(handshake.cameraStatement(facts.camera->availability, facts.camera->holdsPicture));
    }
    if (facts.filesSharing) {
        add(handshake.filesStatement(*facts.filesSharing));
    }
    if (greeted && facts.isSteppedAway) {
        statements.emplace_back(wire::SleepNotice{wire::WireSleepReason::away});
    }
    // Needs both the fact and the handshake's `sharesPower`; without either, the handshake is not
    // asked and records nothing.
    if (facts.wake && handshake.sharesPower) {
        add(handshake.wakeAddressesStatement(facts.wake->addresses, facts.wake->port));
    }
    add(handshake.placementStatement(facts.placement));
    return statements;
}

} // namespace ov
