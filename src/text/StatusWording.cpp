/*
 * Picks the status text that says why a display is not connected, along with a few fixed lines for
 * other moments. line() is the main way in: it switches on the kind of idle reason and hands the
 * details to endedLine, failedLine or updateLine, which choose a catalog key. Some texts carry the
 * display's name and are filled through named(); the others are fetched as they stand through
 * text(). Details missing from a reason are replaced by defaults, so a line always comes back. No
 * state is held here.
 */
#include "text/StatusWording.h"

#include "text/TextCatalog.h"

namespace ov {

// The string, not the enumerator, is what the catalog is asked for, and the two may differ:
// thisMachineSlept looks up "status.thisMacSlept". Renaming an enumerator therefore leaves the
// text alone, while changing a string needs the same change in the catalog.
#define OV_STATUS_WORDING_KEYS(X)                                                                            \
    X(notConnected, "status.notConnected")                                                                   \
    X(disconnected, "status.disconnected")                                                                   \
    X(stoppedFromMenu, "status.stoppedFromMenu")                                                             \
    X(cableUnplugged, "status.cableUnplugged")                                                               \
    X(connectionLost, "status.connectionLost")                                                               \
    X(quitOn, "status.quitOn")                                                                               \
    X(wentToSleep, "status.wentToSleep")                                                                     \
    X(asleep, "status.asleep")                                                                               \
    X(cannotShowScreen, "status.cannotShowScreen")                                                           \
    X(screenStopped, "status.screenStopped")                                                                 \
    X(pictureStopped, "status.pictureStopped")                                                               \
    X(accountStopped, "status.accountStopped")                                                               \
    X(connectionTurnedOff, "status.connectionTurnedOff")                                                     \
    X(thisMachineSlept, "status.thisMacSlept")                                                               \
    X(notFound, "status.notFound")                                                                           \
    X(couldNotStart, "status.couldNotStart")                                                                 \
    X(couldNotReach, "status.couldNotReach")                                                                 \
    X(localNetworkOff, "status.localNetworkOff")                                                             \
    X(locked, "status.locked")                                                                               \
    X(restartIfRepeats, "status.restartIfRepeats")                                                           \
    X(previousClosing, "status.previousClosing")                                                             \
    X(otherComputerUpdate, "status.otherMacUpdate")                                                          \
    X(thisMachineUpdate, "status.thisMacUpdate")                                                             \
    X(connecting, "status.connecting")                                                                       \
    X(reconnectsOnWake, "status.reconnectsOnWake")                                                           \
    X(cannotVerify, "status.cannotVerify")                                                                   \
    X(encryptionFailed, "status.encryptionFailed")                                                           \
    X(keychainUnreadable, "status.keychainUnreadable")                                                       \
    X(notAnswering, "status.notAnswering")                                                                   \
    X(notAnsweringShort, "status.notAnsweringShort")                                                         \
    X(notAnsweringHint, "status.notAnsweringHint")                                                           \
    X(notAnsweringBlockedHint, "status.notAnsweringBlockedHint")
// Builds the enumeration from the list above, which is why the list is undefined only afterwards.
OV_TEXT_KEYS(StatusWordingKey, OV_STATUS_WORDING_KEYS)
#undef OV_STATUS_WORDING_KEYS

namespace StatusWording {

namespace {

using Key = StatusWordingKey;

// For texts without a place for a name. A key whose text names the display has to go through
// named() instead, which fills the name in.
std::string text(Key key) { return TextCatalog::own().string(key); }
// The name goes in as given; an empty one is not replaced here.
std::string named(Key key, const std::string& name) { return TextCatalog::own().format(key, name); }

// Words for a session that ran and then ended. Only displayAsleep looks at isCompact: when compact
// it gives the short asleep text without a name, otherwise wentToSleep with the name. The other
// causes read the same in both forms.
std::string endedLine(SessionEndCause cause, const std::string& name, bool isCompact) {
    switch (cause) {
    case SessionEndCause::disconnectedByUser: return text(Key::disconnected);
    case SessionEndCause::stoppedFromRecordingIndicator: return text(Key::stoppedFromMenu);
    case SessionEndCause::cableUnplugged: return text(Key::cableUnplugged);
    case SessionEndCause::connectionLost: return text(Key::connectionLost);
    case SessionEndCause::displayQuit: return named(Key::quitOn, name);
    case SessionEndCause::displayAsleep: return isCompact ? text(Key::asleep) : named(Key::wentToSleep, name);
    // Both causes give the same line, so the text alone does not tell them apart.
    case SessionEndCause::captureFailed:
    case SessionEndCause::displayRemovedRepeatedly: return text(Key::screenStopped);
    case SessionEndCause::encoderFailed: return text(Key::pictureStopped);
    case SessionEndCause::screenRecordingRevoked: return text(Key::cannotShowScreen);
    case SessionEndCause::linkNoLongerAllowed: return text(Key::connectionTurnedOff);
    case SessionEndCause::computerAsleep: return text(Key::thisMachineSlept);
    // These causes read as a plain disconnection, the same line as when the user disconnects.
    case SessionEndCause::appQuit:
    case SessionEndCause::appUpdating:
    case SessionEndCause::signingIn:
    case SessionEndCause::signingOut:
    case SessionEndCause::restarting: return text(Key::disconnected);
    }
    // Reached only by a value outside the enumeration. With no default label in the switch, a
    // compiler can still point out a cause that was added but not handled.
    return text(Key::disconnected);
}

// Words for a session that never got going. Several failures share a line, so a new one can join
// an existing group or bring its own key. Only displayUnreachable, displayIdentityChanged and
// encryptionFailed mention the name.
std::string failedLine(SessionFailure failure, const std::string& name) {
    switch (failure) {
    case SessionFailure::displayUnreachable: return named(Key::couldNotReach, name);
    case SessionFailure::localNetworkDenied: return text(Key::localNetworkOff);
    case SessionFailure::invalidDisplayPanel:
    case SessionFailure::noUsableStreamFormat:
    case SessionFailure::encoderUnavailable: return text(Key::couldNotStart);
    // Both virtual display failures give the restartIfRepeats text instead of the general
    // couldNotStart.
    case SessionFailure::virtualDisplayCreationFailed:
    case SessionFailure::virtualDisplayNeverAppeared: return text(Key::restartIfRepeats);
    case SessionFailure::previousSessionStillClosing: return text(Key::previousClosing);
    // Having no display to capture is told as the locked text, not as a general failure to start.
    case SessionFailure::noCapturableDisplays: return text(Key::locked);
    // The same text as endedLine gives for screenRecordingRevoked, so a missing permission reads
    // alike before and during a session.
    case SessionFailure::captureNotPermitted: return text(Key::cannotShowScreen);
    case SessionFailure::displayIdentityChanged: return named(Key::cannotVerify, name);
    case SessionFailure::encryptionFailed: return named(Key::encryptionFailed, name);
    case SessionFailure::secureStorageUnavailable: return text(Key::keychainUnreadable);
    }
    return text(Key::couldNotStart);
}

// Only peer points at the other computer; any other requirement asks for the update on this
// machine.
std::string updateLine(UpdateRequirement requirement) {
    return requirement == UpdateRequirement::peer ? text(Key::otherComputerUpdate) : text(Key::thisMachineUpdate);
}

} // namespace

std::string notConnected() { return text(Key::notConnected); }
std::string connecting() { return text(Key::connecting); }
std::string reconnectsOnWake() { return text(Key::reconnectsOnWake); }
std::string cannotShowScreen() { return text(Key::cannotShowScreen); }
// The same text that line() gives for the failure previousSessionStillClosing, for callers that
// have no idle reason at hand.
std::string previousSessionClosing() { return text(Key::previousClosing); }
std::string asleep() { return text(Key::asleep); }
std::string notAnsweringShort() { return text(Key::notAnsweringShort); }
std::string notAnswering(const std::string& displayName) { return named(Key::notAnswering, displayName); }

// A neighbor that answers gets the blocked hint, which names the display. Every other reply gets
// the general hint, and displayName is then unused.
std::string notAnsweringHint(NeighborReply reply, const std::string& displayName) {
    if (reply == NeighborReply::answering) {
        return named(Key::notAnsweringBlockedHint, displayName);
    }
    return text(Key::notAnsweringHint);
}

// The kind decides which optional field is read: requirement for incompatible, cause for ended,
// failure for startFailed. The fields belonging to other kinds are ignored.
std::string line(const IdleReason& reason, const std::string& displayName, bool isCompact) {
    switch (reason.kind) {
    case IdleReason::Kind::notStarted: return text(Key::notConnected);
    case IdleReason::Kind::notFound: return named(Key::notFound, displayName);
    // A missing requirement counts as peer, so the line asks for the other computer's update.
    case IdleReason::Kind::incompatible: return updateLine(reason.requirement.value_or(UpdateRequirement::peer));
    case IdleReason::Kind::ended:
        // A missing cause counts as disconnectedByUser and gives the plain disconnected text.
        return endedLine(reason.cause.value_or(SessionEndCause::disconnectedByUser), displayName, isCompact);
    case IdleReason::Kind::startFailed:
        // A missing failure counts as invalidDisplayPanel, which failedLine turns into the general
        // couldNotStart text.
        return failedLine(reason.failure.value_or(SessionFailure::invalidDisplayPanel), displayName);
    }
    return text(Key::notConnected);
}

// Gives the catalog keys of the enumeration, so a key added to the list above is included without
// a change here.
std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace StatusWording

} // namespace ov
