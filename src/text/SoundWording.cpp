/*
 * Turns the state of sound and microphone into the words for the settings and the menu. A fact's
 * kind is looked at first, and its reason is read only when the kind is unavailable. An empty
 * optional means that there is nothing to say, not that a text was not found. The microphone half
 * reuses the sound half's line type and some of its keys, so a change to those reaches both.
 * Questions about installing, updating or removing the sound device choose their key through one
 * shared helper.
 */
#include "text/SoundWording.h"

#include "text/CommonWording.h"
#include "text/TextCatalog.h"
#include "text/ValueFormat.h"

namespace ov {

// Similar names mark different uses: the rows starting with "reason" are short reasons for an
// option that cannot be chosen, while rows such as displayNeedsUpdate and cannotPlay are whole
// menu lines that take the display's name.
#define OV_SOUND_WORDING_KEYS(X)                                                                             \
    X(switchTitle, "sound.switchTitle")                                                                      \
    X(outputTitle, "sound.outputTitle")                                                                      \
    X(outputCaption, "sound.outputCaption")                                                                  \
    X(reasonNotConnected, "sound.reasonNotConnected")                                                        \
    X(reasonDisplayNeedsUpdate, "sound.reasonDisplayNeedsUpdate")                                            \
    X(reasonCannotPlay, "sound.reasonCannotPlay")                                                            \
    X(reasonDeviceNeedsUpdate, "sound.reasonDeviceNeedsUpdate")                                              \
    X(playsWhenConnected, "sound.playsWhenConnected")                                                        \
    X(updateDeviceLine, "sound.updateDeviceLine")                                                            \
    X(updateAction, "sound.updateAction")                                                                    \
    X(installFailedLine, "sound.installFailedLine")                                                          \
    X(muted, "sound.muted")                                                                                  \
    X(displayNeedsUpdate, "sound.displayNeedsUpdate")                                                        \
    X(cannotPlay, "sound.cannotPlay")                                                                        \
    X(installQuestion, "sound.installQuestion")                                                              \
    X(installMessage, "sound.installMessage")                                                                \
    X(installButton, "sound.installButton")                                                                  \
    X(updateQuestion, "sound.updateQuestion")                                                                \
    X(updateMessage, "sound.updateMessage")                                                                  \
    X(updateButton, "sound.updateButton")                                                                    \
    X(deviceTitle, "sound.deviceTitle")                                                                      \
    X(deviceNeedsUpdate, "sound.deviceNeedsUpdate")                                                          \
    X(removeQuestion, "sound.removeQuestion")                                                                \
    X(removeMessage, "sound.removeMessage")                                                                  \
    X(footer, "sound.footer")                                                                                \
    X(installPrompt, "sound.installPrompt")                                                                  \
    X(updatePrompt, "sound.updatePrompt")                                                                    \
    X(removePrompt, "sound.removePrompt")
// Both key types are made at namespace ov level, outside SoundWording and MicrophoneWording, which
// is why the microphone functions can ask for a SoundWordingKey directly.
OV_TEXT_KEYS(SoundWordingKey, OV_SOUND_WORDING_KEYS)
#undef OV_SOUND_WORDING_KEYS

#define OV_MICROPHONE_WORDING_KEYS(X)                                                                        \
    X(inputTitle, "microphone.inputTitle")                                                                   \
    X(inputCaption, "microphone.inputCaption")                                                               \
    X(reasonNoInput, "microphone.reasonNoInput")                                                             \
    X(reasonUnavailable, "microphone.reasonUnavailable")                                                     \
    X(listensWhenConnected, "microphone.listensWhenConnected")                                                \
    X(notAllowed, "microphone.notAllowed")                                                                   \
    X(allowWhenAsked, "microphone.allowWhenAsked")                                                           \
    X(noInput, "microphone.noInput")                                                                         \
    X(unavailable, "microphone.unavailable")                                                                 \
    X(displayNeedsUpdate, "microphone.displayNeedsUpdate")                                                   \
    X(updateFailedLine, "microphone.updateFailedLine")
OV_TEXT_KEYS(MicrophoneWordingKey, OV_MICROPHONE_WORDING_KEYS)
#undef OV_MICROPHONE_WORDING_KEYS

namespace SoundWording {

namespace {
using Key = SoundWordingKey;
std::string text(Key key) { return TextCatalog::own().string(key); }
// For texts with exactly one name in them. It returns a bare string, so menuLine adds the action
// itself.
std::string named(Key key, const std::string& name) { return TextCatalog::own().format(key, name); }
// Chooses among three keys of the same type, so the compiler cannot notice swapped arguments: the
// order is install, update, remove. A value outside the enumeration gets the install key.
Key pick(SoundDeviceChange change, Key install, Key update, Key remove) {
    switch (change) {
    case SoundDeviceChange::install: return install;
    case SoundDeviceChange::update: return update;
    case SoundDeviceChange::remove: return remove;
    }
    return install;
}
} // namespace

std::string switchTitle() { return text(Key::switchTitle); }
std::string outputTitle() { return text(Key::outputTitle); }
std::string outputCaption() { return text(Key::outputCaption); }
std::string outputOffTitle() { return CommonWording::offTitle(); }
std::string deviceTitle() { return text(Key::deviceTitle); }
std::string footer() { return text(Key::footer); }
std::string tryAgainTitle() { return CommonWording::tryAgainTitle(); }
std::string installFailedLine() { return text(Key::installFailedLine); }

// Without a reason the option is just the display's name. With one, name and reason are joined by
// ValueFormat::dashed. The reason is read only after the optional is known to hold a value.
std::string outputOption(const std::string& displayName, const std::optional<std::string>& unavailableBecause) {
    return unavailableBecause ? ValueFormat::dashed(displayName, *unavailableBecause) : displayName;
}

// Gives the short reason that outputOption can add to a display's name. Not being connected is a
// kind of its own and is answered before the reason is looked at; starting, on and off give no
// reason.
std::optional<std::string> outputUnavailableReason(const SoundFact& fact) {
    if (fact.kind == SoundFact::Kind::notConnected) {
        return text(Key::reasonNotConnected);
    }
    if (fact.kind != SoundFact::Kind::unavailable) {
        return std::nullopt;
    }
    switch (fact.reason) {
    case SoundUnavailableReason::displayNeedsUpdate: return text(Key::reasonDisplayNeedsUpdate);
    case SoundUnavailableReason::displayCannotPlay: return text(Key::reasonCannotPlay);
    case SoundUnavailableReason::deviceNeedsUpdate: return text(Key::reasonDeviceNeedsUpdate);
    // Failures get no short reason here, although menuLine has a line for both. The option then
    // appears without an added reason.
    case SoundUnavailableReason::installFailed:
    case SoundUnavailableReason::failed: return std::nullopt;
    }
    return std::nullopt;
}

// Only updateDevice has its own button text. Any other action, including one added later, would
// read as trying again.
std::string actionTitle(LineAction action) {
    return action == LineAction::updateDevice ? text(Key::updateAction) : CommonWording::tryAgainTitle();
}

std::optional<std::string> status(SoundDeviceStatus status) {
    switch (status) {
    case SoundDeviceStatus::notInstalled: return CommonWording::notInstalledStatus();
    case SoundDeviceStatus::installed: return CommonWording::installedStatus();
    case SoundDeviceStatus::needsUpdate: return text(Key::deviceNeedsUpdate);
    // While the device is being changed there is no status text, so the caller has to handle an
    // empty result.
    case SoundDeviceStatus::changing: return std::nullopt;
    }
    return std::nullopt;
}

std::string question(SoundDeviceChange change) {
    return text(pick(change, Key::installQuestion, Key::updateQuestion, Key::removeQuestion));
}
std::string message(SoundDeviceChange change) {
    return text(pick(change, Key::installMessage, Key::updateMessage, Key::removeMessage));
}
std::string confirmTitle(SoundDeviceChange change) {
    // Removal is answered before pick is called, so the third key only fills the parameter and is
    // never chosen. The same holds in changeTitle below.
    return change == SoundDeviceChange::remove ? CommonWording::removeTitle()
                                               : text(pick(change, Key::installButton, Key::updateButton, Key::updateButton));
}
// Names the action that starts a change, whereas confirmTitle names the button that confirms it.
// Installing uses installButton for both, but updating uses updateAction here and updateButton
// there, and removal likewise takes two different common titles.
std::string changeTitle(SoundDeviceChange change) {
    return change == SoundDeviceChange::remove ? CommonWording::removeActionTitle()
                                               : text(pick(change, Key::installButton, Key::updateAction, Key::updateAction));
}
std::string promptText(SoundDeviceChange change) {
    return text(pick(change, Key::installPrompt, Key::updatePrompt, Key::removePrompt));
}

// Returns a line only when there is something to tell. The second part of a Line is the action
// offered with it, and an empty one means text alone.
std::optional<Line> menuLine(const SoundFact& fact, bool isMuted, const std::string& displayName) {
    switch (fact.kind) {
    case SoundFact::Kind::notConnected:
        // A display that is not connected is mentioned only while sound is switched on, as the
        // line says what will happen once it connects.
        if (!fact.switchedOn) {
            return std::nullopt;
        }
        return Line{named(Key::playsWhenConnected, displayName), std::nullopt};
    case SoundFact::Kind::starting: return std::nullopt;
    case SoundFact::Kind::unavailable:
        switch (fact.reason) {
        case SoundUnavailableReason::displayNeedsUpdate:
            return Line{named(Key::displayNeedsUpdate, displayName), std::nullopt};
        case SoundUnavailableReason::displayCannotPlay:
        case SoundUnavailableReason::failed: return Line{named(Key::cannotPlay, displayName), std::nullopt};
        // This reason and installFailed are the two cases that offer an action. Their texts
        // concern the sound device, so the display's name is not put in.
        case SoundUnavailableReason::deviceNeedsUpdate:
            return Line{text(Key::updateDeviceLine), LineAction::updateDevice};
        case SoundUnavailableReason::installFailed: return Line{text(Key::installFailedLine), LineAction::tryAgain};
        }
        return std::nullopt;
    case SoundFact::Kind::on:
        // Muting matters only while sound is on. In the other states isMuted is ignored, so a
        // muted display that is still starting shows no line.
        if (isMuted) {
            return Line{named(Key::muted, displayName), std::nullopt};
        }
        return std::nullopt;
    case SoundFact::Kind::off: return std::nullopt;
    }
    return std::nullopt;
}

std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace SoundWording

namespace MicrophoneWording {

namespace {
using Key = MicrophoneWordingKey;
using SoundWording::Line;
// Key means MicrophoneWordingKey in this namespace. Some names exist in both tables with different
// texts, such as displayNeedsUpdate, so code moved between the two halves can compile and still
// show the wrong words.
std::string text(Key key) { return TextCatalog::own().string(key); }
// Unlike its namesake in the sound half, this returns a finished Line without an action. Lines
// that offer one are built by hand in menuLine.
Line named(Key key, const std::string& name) { return Line{TextCatalog::own().format(key, name), std::nullopt}; }
} // namespace

std::string inputTitle() { return text(Key::inputTitle); }
std::string inputCaption() { return text(Key::inputCaption); }

// Follows the same order as the sound output's reasons. Not connected and a display needing an
// update borrow the sound keys, so input and output give identical words for them; the other
// reasons have microphone texts.
std::optional<std::string> inputUnavailableReason(const MicrophoneFact& fact) {
    if (fact.kind == MicrophoneFact::Kind::notConnected) {
        return TextCatalog::own().string(SoundWordingKey::reasonNotConnected);
    }
    if (fact.kind != MicrophoneFact::Kind::unavailable) {
        return std::nullopt;
    }
    switch (fact.reason) {
    case MicrophoneUnavailableReason::displayNeedsUpdate:
        return TextCatalog::own().string(SoundWordingKey::reasonDisplayNeedsUpdate);
    case MicrophoneUnavailableReason::displayCannotPlay: return text(Key::reasonUnavailable);
    case MicrophoneUnavailableReason::noInput: return text(Key::reasonNoInput);
    // These three failures have no short reason, but each of them has a line in menuLine.
    case MicrophoneUnavailableReason::installFailed:
    case MicrophoneUnavailableReason::updateFailed:
    case MicrophoneUnavailableReason::failed: return std::nullopt;
    }
    return std::nullopt;
}

// The availability counts only while the microphone is starting, on or off. It may be empty, and
// an empty optional equals neither value tested below, so an availability that is not known yields
// no line.
std::optional<Line> menuLine(const MicrophoneFact& fact, std::optional<DisplayMicrophoneAvailability> availability,
                             const std::string& displayName) {
    switch (fact.kind) {
    case MicrophoneFact::Kind::notConnected:
        if (!fact.switchedOn) {
            return std::nullopt;
        }
        return named(Key::listensWhenConnected, displayName);
    case MicrophoneFact::Kind::starting:
    case MicrophoneFact::Kind::on:
    case MicrophoneFact::Kind::off:
        // A refusal is shown even with the microphone off, so it comes before the test that looks
        // at the kind.
        if (availability == DisplayMicrophoneAvailability::denied) {
            return named(Key::notAllowed, displayName);
        }
        // A permission still undecided is mentioned only when the microphone is starting or on.
        // With notDetermined, the kind starting gives the allowWhenAsked line, while off gives
        // none.
        if (availability == DisplayMicrophoneAvailability::notDetermined && fact.kind != MicrophoneFact::Kind::off) {
            return named(Key::allowWhenAsked, displayName);
        }
        return std::nullopt;
    case MicrophoneFact::Kind::unavailable:
        switch (fact.reason) {
        case MicrophoneUnavailableReason::displayNeedsUpdate: return named(Key::displayNeedsUpdate, displayName);
        case MicrophoneUnavailableReason::displayCannotPlay:
        case MicrophoneUnavailableReason::failed: return named(Key::unavailable, displayName);
        case MicrophoneUnavailableReason::noInput: return named(Key::noInput, displayName);
        // A failed install shows the sound half's line, while a failed update has a text of its
        // own. Both offer to try again, and neither names the display.
        case MicrophoneUnavailableReason::installFailed:
            return Line{TextCatalog::own().string(SoundWordingKey::installFailedLine), SoundWording::LineAction::tryAgain};
        case MicrophoneUnavailableReason::updateFailed:
            return Line{text(Key::updateFailedLine), SoundWording::LineAction::tryAgain};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Lists by the microphone's Key type only. The sound keys borrowed above belong to
// SoundWording::keys.
std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace MicrophoneWording

} // namespace ov
