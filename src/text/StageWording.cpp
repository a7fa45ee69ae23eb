/*
 * Supplies the words of the stage: titles and details per phase, the pill after a lost connection,
 * toasts, waiting-screen notices with their button titles, and the quit and log-out questions.
 * Callers pass in a phase, cause, toast or notice, and a switch or variant visit picks the catalog
 * key for it. Texts come from this section's own keys, from BorrowedKey entries, from
 * CommonWording and its sibling sections, or from raw "status." strings. Computer names are
 * prepared before they are formatted in, through noticeName() or a CommonWording helper where the
 * text calls for it. The functions keep no state of their own, so they can be called in any order.
 */
#include "text/StageWording.h"

#include "core/common/Overloaded.h"
#include "core/peer/PeerNameCleaning.h"

#include "text/BorrowedKeys.h"
#include "text/CommonWording.h"
#include "text/IcuText.h"
#include "text/LinkWording.h"
#include "text/StatusWording.h"
#include "text/TextCatalog.h"
#include "text/ValueFormat.h"

namespace ov {

// Holds only the keys this section owns. Texts shared with other sections are reached through
// BorrowedKey or raw() and have no row here, so keys() does not report them.
#define OV_STAGE_WORDING_KEYS(X)                                                                             \
    X(waitingFor, "stage.waitingFor")                                                                        \
    X(wakingComputer, "stage.wakingComputer")                                                                \
    X(isAsleep, "stage.isAsleep")                                                                            \
    X(unlockToContinue, "stage.unlockToContinue")                                                            \
    X(connectionLost, "stage.connectionLost")                                                                \
    X(joined, "stage.joined")                                                                                \
    X(scaledMode, "stage.scaledMode")                                                                        \
    X(hiddenLocalNetwork, "stage.hiddenLocalNetwork")                                                        \
    X(hiddenRefused, "stage.hiddenRefused")                                                                  \
    X(hiddenListener, "stage.hiddenListener")                                                                \
    X(quitTitle, "stage.quitTitle")                                                                          \
    X(quitDisplayAccount, "stage.quitDisplayAccount")                                                        \
    X(logOut, "stage.logOut")                                                                                \
    X(logOutTitle, "stage.logOutTitle")                                                                      \
    X(logOutMessage, "stage.logOutMessage")                                                                  \
    X(logOutButton, "stage.logOutButton")                                                                    \
    X(logOutFailed, "stage.logOutFailed")                                                                    \
    X(quitOne, "stage.quitOne")                                                                              \
    X(quitTwo, "stage.quitTwo")                                                                              \
    X(quitMany, "stage.quitMany")                                                                            \
    X(safeStart, "stage.safeStart")                                                                          \
    X(linkLocalMissing, "stage.linkLocalMissing")                                                            \
    X(networkSettingsNotOpened, "stage.networkSettingsNotOpened")                                            \
    X(settingsNotOpened, "stage.settingsNotOpened")                                                          \
    X(finishSetup, "stage.finishSetup")                                                                      \
    X(setUpUnfinished, "stage.setUpUnfinished")                                                              \
    X(setUpUnfinishedDetail, "stage.setUpUnfinishedDetail")                                                  \
    X(continueSetUp, "stage.continueSetUp")                                                                  \
    X(allowCamera, "stage.allowCamera")                                                                      \
    X(allowMicrophone, "stage.allowMicrophone")                                                              \
    X(chooseAllow, "stage.chooseAllow")                                                                      \
    X(desktopControlTitle, "stage.desktopControlTitle")                                                      \
    X(desktopControlBody, "stage.desktopControlBody")                                                        \
    X(desktopControlAllow, "stage.desktopControlAllow")                                                      \
    X(desktopControlFingerprint, "stage.desktopControlFingerprint")                                          \
    X(desktopControlUnproven, "stage.desktopControlUnproven")                                                \
    X(separateHint, "stage.separateHint")                                                                    \
    X(separateHintOne, "stage.separateHintOne")                                                              \
    X(keyboardMouseReady, "stage.keyboardMouseReady")                                                        \
    X(keyboardMouseReadyClosesApp, "stage.keyboardMouseReadyClosesApp")                                      \
    X(keyboardMouseNeedsPermission, "stage.keyboardMouseNeedsPermission")                                    \
    X(keyboardMouseClickToUse, "stage.keyboardMouseClickToUse")                                              \
    X(keyboardMouseClickToUseClosesApp, "stage.keyboardMouseClickToUseClosesApp")                            \
    X(keyboardMouseSwitchBack, "stage.keyboardMouseSwitchBack")                                              \
    X(signingIn, "stage.signingIn")                                                                          \
    X(signingOut, "stage.signingOut")                                                                        \
    X(restarting, "stage.restarting")                                                                        \
    X(wake, "stage.wake")                                                                                    \
    X(joinedBehind, "stage.joinedBehind")                                                                    \
    X(joinedBehindMinimise, "stage.joinedBehindMinimise")                                                    \
    X(joinedElsewhere, "stage.joinedElsewhere")                                                              \
    X(joinedElsewhereSwitch, "stage.joinedElsewhereSwitch")
OV_TEXT_KEYS(StageWordingKey, OV_STAGE_WORDING_KEYS)
#undef OV_STAGE_WORDING_KEYS

namespace StageWording {

namespace {

using Key = StageWordingKey;

const TextCatalog& catalog() { return TextCatalog::own(); }
std::string text(Key key) { return catalog().string(key); }
std::string named(Key key, const std::string& name) { return catalog().format(key, name); }
/// A computer's name as a notice names it.
std::string noticeName(const std::string& name) {
    // Computer names can be long, so notices, questions and the window title pass them through
    // this one helper and cut them alike. Going round it would let the same computer appear under
    // two spellings.
    return PeerNameCleaning::shown(name);
}
/// The notice of `key` naming `name`, with where the name stands: the words are formatted around a
/// mark no name holds (a control character), which the name then takes the place of.
NamingLine namingLine(Key key, const std::string& name) {
    // Formatting around a mark, instead of searching for the name in the finished text, keeps the
    // position right when the name also occurs in the words. A computer called "a" would otherwise
    // be found at the first letter a of the sentence.
    const std::string marked = catalog().format(key, std::string(1, '\x01'));
    const auto at = marked.find('\x01');
    // Words without a place for the name come back unchanged with an empty range at 0, so a caller
    // that styles the range styles nothing.
    if (at == std::string::npos) {
        return {marked, 0, 0};
    }
    // Position and length count bytes of the std::string, not characters, so a name with accents
    // is longer than it looks. For example, "Hello \x01!" with the name "Ann" has the mark at 6
    // and gives "Hello Ann!", 6 and 3. The name is put in after formatting, so braces or quotes in
    // it are not read as part of the pattern.
    return {marked.substr(0, at) + name + marked.substr(at + 1), at, name.size()};
}
// Takes the key as plain text, outside the enum. A misspelled key still compiles, so a rename of a
// "status." entry has to be carried over by hand to the calls below.
std::string raw(std::string_view key) { return catalog().string(key); }
std::string rawNamed(std::string_view key, const std::string& name) {
    // fill() takes its arguments as a sequence, so the single name is wrapped in an array of one
    // that lives until the call returns.
    const std::string arguments[] = {name};
    return catalog().fill(key, arguments);
}

} // namespace

std::string chooseAllow() { return text(Key::chooseAllow); }
std::string desktopControlBody() { return text(Key::desktopControlBody); }
// Several button titles here forward to CommonWording instead of having a stage key, so the same
// button reads alike wherever that helper is used. Changing such a word changes it for the other
// users too.
std::string desktopControlNotNow() { return CommonWording::notNowTitle(); }
std::string desktopControlAllow() { return text(Key::desktopControlAllow); }
std::string quitTitle() { return text(Key::quitTitle); }
std::string quitButtonTitle() { return CommonWording::quitTitle(); }
std::string quitDisplayAccountMessage() { return text(Key::quitDisplayAccount); }
std::string logOutAction() { return text(Key::logOut); }
std::string logOutQuestion() { return text(Key::logOutTitle); }
std::string logOutMessage() { return text(Key::logOutMessage); }
std::string logOutButtonTitle() { return text(Key::logOutButton); }
std::string logOutFailed() { return text(Key::logOutFailed); }
std::string cancelButtonTitle() { return CommonWording::cancelTitle(); }
std::string settingsButtonLabel() { return CommonWording::settingsTitle(); }

// An empty result means the phase has no title at all, which callers must tell apart from an empty
// string.
std::optional<std::string> title(const StagePhase& phase, const Name& computerName) {
    switch (phase.kind) {
    case StagePhase::Kind::waiting: return waitingTitle(computerName);
    case StagePhase::Kind::connecting: return StatusWording::connecting();
    case StagePhase::Kind::computerAsleep:
        // The asleep texts here and in pill() use yourComputerStart(), while the locked and wake
        // texts use yourComputer(). The helper belongs to the sentence of its key, so the two
        // should be changed together.
        return named(Key::isAsleep, CommonWording::yourComputerStart(computerName));
    case StagePhase::Kind::computerLocked: return lockedTitle(computerName);
    case StagePhase::Kind::connected:
    // Neither phase is titled. What caused a loss is worded by pill() instead, from the LossCause.
    case StagePhase::Kind::lost: return std::nullopt;
    }
    return std::nullopt;
}

std::string waitingTitle(const Name& computerName) {
    return computerName ? named(Key::waitingFor, *computerName) : catalog().string(BorrowedKey::onboardingWaitingTitle);
}

std::string lockedTitle(const Name& computerName) {
    // The optional name goes to yourComputer() as it is, which means the fallback for an unnamed
    // computer is decided there and no check is needed here.
    return named(Key::unlockToContinue, CommonWording::yourComputer(computerName));
}

// This title and finishSetup() take a plain string, not an optional Name, so the caller must
// already have a name to show.
std::string wakingTitle(const std::string& computerName) { return named(Key::wakingComputer, computerName); }
std::string finishSetup(const std::string& computerName) { return named(Key::finishSetup, computerName); }
std::string setUpUnfinishedTitle() { return text(Key::setUpUnfinished); }
std::string setUpUnfinishedDetail() { return text(Key::setUpUnfinishedDetail); }
std::string continueSetUpTitle() { return text(Key::continueSetUp); }

std::string allow(PermissionPrompt prompt) {
    // Only the camera is tested for; every other prompt gets the microphone text. A further kind
    // of prompt would need its own branch here, as the compiler gives no hint.
    return prompt == PermissionPrompt::camera ? text(Key::allowCamera) : text(Key::allowMicrophone);
}

std::string desktopControlTitle(const std::string& computerName) {
    return named(Key::desktopControlTitle, noticeName(computerName));
}

std::string desktopControlKey(const std::string& fingerprint, bool isProven) {
    // The fingerprint is shown in both cases; isProven changes only the words around it. Swapping
    // the two keys would present an unproven computer as a proven one.
    return named(isProven ? Key::desktopControlFingerprint : Key::desktopControlUnproven, fingerprint);
}

std::string separateHint(const std::vector<std::string>& otherNames) {
    // One name takes the verb in the singular; the list style of the language joins two or more.
    std::vector<std::string> shown;
    shown.reserve(otherNames.size());
    for (const auto& name : otherNames) {
        // Names are cleaned one by one before they are joined. Cleaning the finished list instead
        // could cut it in the middle and lose whole names.
        shown.push_back(noticeName(name));
    }
    // The count is taken from the names passed in, and the quoted list is filled in as a single
    // argument. With two names, both are shortened, quoted and joined, and separateHint is used;
    // only a count of exactly one picks separateHintOne.
    return named(otherNames.size() == 1 ? Key::separateHintOne : Key::separateHint, CommonWording::quotedList(shown));
}

std::optional<std::string> keyboardMouseHint(KeyboardMouseStatus status, const std::string& computerName,
                                             bool canCloseApp, bool isKeptOnThisComputer) {
    switch (status) {
    case KeyboardMouseStatus::ready:
        // Ready has four texts, from two independent flags. When input is kept on this computer
        // the text is about clicking to use the other one, otherwise about being ready. In either
        // case canCloseApp picks the ClosesApp variant: kept and closable gives
        // keyboardMouseClickToUseClosesApp.
        if (isKeptOnThisComputer) {
            return named(canCloseApp ? Key::keyboardMouseClickToUseClosesApp : Key::keyboardMouseClickToUse,
                         noticeName(computerName));
        }
        return named(canCloseApp ? Key::keyboardMouseReadyClosesApp : Key::keyboardMouseReady,
                     noticeName(computerName));
    case KeyboardMouseStatus::needsPermission:
        // Both flags are ignored while permission is missing, since it has to be granted before
        // either of them matters.
        return named(Key::keyboardMouseNeedsPermission, noticeName(computerName));
    case KeyboardMouseStatus::unavailable:
    case KeyboardMouseStatus::waiting:
    // These states show no hint, so the caller gets an empty optional instead of a text.
    case KeyboardMouseStatus::turnedOff: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> keyboardMouseSwitchBack(KeyboardMouseStatus status, bool isKeptOnThisComputer) {
    // Offered only in the ready state while input is not kept here, so it can accompany the ready
    // hint but never the click-to-use hint of keyboardMouseHint().
    if (status != KeyboardMouseStatus::ready || isKeptOnThisComputer) {
        return std::nullopt;
    }
    return text(Key::keyboardMouseSwitchBack);
}

std::optional<std::string> detail(const StagePhase& phase, std::optional<LinkKind> listeningOn) {
    // The asleep phase is handled first and ignores listeningOn, so a link passed along with it
    // does not replace the reconnect text.
    if (phase.kind == StagePhase::Kind::computerAsleep) {
        return StatusWording::reconnectsOnWake();
    }
    // While waiting, the detail is the name of the link being listened on. Without a link there is
    // nothing to say, and the other phases have no detail either.
    if (phase.kind == StagePhase::Kind::waiting && listeningOn) {
        return LinkWording::name(*listeningOn);
    }
    return std::nullopt;
}

std::string pill(LossCause cause, const Name& computerName) {
    // The texts come from two places: stage keys, and "status." entries read by raw key for an
    // unplugged cable, a computer that quit and one that went to sleep. The signing-in and
    // signing-out texts take no name, so computerName is not used for them.
    switch (cause) {
    case LossCause::linkLost: return text(Key::connectionLost);
    case LossCause::cableUnplugged: return raw("status.cableUnplugged");
    case LossCause::computerQuit: return rawNamed("status.quitOn", CommonWording::yourComputer(computerName));
    case LossCause::computerAsleep:
        return rawNamed("status.wentToSleep", CommonWording::yourComputerStart(computerName));
    case LossCause::computerSigningIn: return text(Key::signingIn);
    case LossCause::computerSigningOut: return text(Key::signingOut);
    case LossCause::computerRestarting: return named(Key::restarting, CommonWording::yourComputerStart(computerName));
    }
    // A value outside the enumerators reads as a plain lost connection, the same text as linkLost.
    return text(Key::connectionLost);
}

std::string wake(const Name& computerName) { return named(Key::wake, CommonWording::yourComputer(computerName)); }

std::string qualityNamed(QualityLevel level) {
    // Starts at the lowest level so that the key is set even if no case matches; an unexpected
    // value then claims the least quality, not the best.
    BorrowedKey key = BorrowedKey::qualityLow;
    switch (level) {
    case QualityLevel::low: key = BorrowedKey::qualityLow; break;
    case QualityLevel::medium: key = BorrowedKey::qualityMedium; break;
    case QualityLevel::high: key = BorrowedKey::qualityHigh; break;
    case QualityLevel::highest: key = BorrowedKey::qualityHighest; break;
    }
    // Takes two lookups: the level's own word is fetched first and then placed into the
    // qualityNamed sentence. For high, the text of qualityHigh becomes the argument of
    // qualityNamed.
    return catalog().format(BorrowedKey::qualityNamed, catalog().string(key));
}

std::string toast(const StageToast& toast) {
    // Drops the name's position and keeps the text. Taking it from toastLine() ensures that the
    // plain and the styled toast can't drift apart.
    return toastLine(toast).text;
}

NamingLine toastLine(const StageToast& toast) {
    return std::visit(Overloaded{
                          [](const StageToast::ComputerJoined& joinedToast) {
                              // The toast uses the short form of the computer's name, unlike
                              // joined(), which uses the notice form with the same sentence. The
                              // returned range covers the short form as inserted.
                              return namingLine(Key::joined, CommonWording::shortComputerName(joinedToast.name));
                          },
                          [](const StageToast::Connected& connected) {
                              // Only the text is given, because this line names a link and a
                              // quality but no computer, so there is no name to point at.
                              return NamingLine{ValueFormat::pair(LinkWording::connectedVia(connected.link),
                                                                  qualityNamed(connected.quality))};
                          },
                      },
                      toast.value);
}

std::string joined(const std::string& name) {
    return namingLine(Key::joined, noticeName(name)).text;
}

std::string joinedBehind(bool canMinimise) { return text(canMinimise ? Key::joinedBehindMinimise : Key::joinedBehind); }

std::string joinedElsewhereTitle(const std::string& computerName) {
    // Builds the same text as the ComputerJoined toast, short name included, so the title and the
    // toast match for one computer.
    return namingLine(Key::joined, CommonWording::shortComputerName(computerName)).text;
}

std::string joinedElsewhere(bool switchesWindows) {
    return text(switchesWindows ? Key::joinedElsewhereSwitch : Key::joinedElsewhere);
}

std::string ipv6Off(const std::vector<std::string>& services, SettingsAppStyle settingsApp) {
    // An empty list counts as not several and would be worded like a single service with nothing
    // in its place, so callers should pass at least one name.
    const bool several = services.size() >= 2;
    const bool settings = settingsApp == SettingsAppStyle::systemSettings;
    // Two choices give four keys: one service or several, and System Settings or the other
    // settings app. Two services under System Settings give ipv6OffSeveral; one service under the
    // other style gives ipv6OffPreferences.
    const BorrowedKey key = settings ? (several ? BorrowedKey::ipv6OffSeveral : BorrowedKey::ipv6Off)
                                     : (several ? BorrowedKey::ipv6OffSeveralPreferences
                                                : BorrowedKey::ipv6OffPreferences);
    // Joining the services by the catalog's presentation locale gives the list the commas and the
    // "and" of that language instead of a fixed separator.
    return catalog().format(key, icutext::list(services, catalog().presentationLocale()));
}

std::string notice(const WaitingScreenNotice& notice, SettingsAppStyle settingsApp) {
    return std::visit(
        Overloaded{
            [](const WaitingScreenNotice::NotVisible& hidden) {
                // Each reason has its own text, and an unknown value falls back to the listener
                // text after the switch. Only localNetworkDenied also gets a button, from
                // noticeActionTitle().
                switch (hidden.reason) {
                case DisplayHiddenReason::localNetworkDenied: return text(Key::hiddenLocalNetwork);
                case DisplayHiddenReason::registrationRefused: return text(Key::hiddenRefused);
                case DisplayHiddenReason::listenerUnavailable: return text(Key::hiddenListener);
                }
                return text(Key::hiddenListener);
            },
            [settingsApp](const WaitingScreenNotice::LinkLocalMissing& missing) {
                // get_if returns null for any other cause, so the services are read only when IPv6
                // is known to be off. Every other cause shares the general text.
                if (const auto* off = std::get_if<LinkLocalCause::IPv6Off>(&missing.cause.value)) {
                    return ipv6Off(off->services, settingsApp);
                }
                return text(Key::linkLocalMissing);
            },
            [](const WaitingScreenNotice::Incompatible& incompatible) {
                // The requirement says which side has to update. Anything but peer is worded as an
                // update of this computer.
                return incompatible.requirement == UpdateRequirement::peer ? raw("status.otherMacUpdate")
                                                                           : raw("status.thisMacUpdate");
            },
            [](const WaitingScreenNotice::SpeedTest&) {
                return catalog().string(BorrowedKey::onboardingTestingTitle);
            },
            [](const WaitingScreenNotice::SafeStart&) { return text(Key::safeStart); },
            [](const WaitingScreenNotice::ScaledDisplayMode&) { return text(Key::scaledMode); },
        },
        notice.value);
}

std::optional<std::string> noticeActionTitle(const WaitingScreenNotice& notice, SettingsAppStyle) {
    using Result = std::optional<std::string>;
    // The arms must stay in step with notice(): the button has to fit what that text asks for. An
    // empty result means the notice is shown without a button, as for an incompatible version, a
    // running speed test or a scaled mode.
    return std::visit(
        Overloaded{
            [](const WaitingScreenNotice::NotVisible& hidden) -> Result {
                // Of the reasons for being hidden, only a denied local network permission is
                // something the user can change in System Settings, so only that one gets a
                // button.
                if (hidden.reason == DisplayHiddenReason::localNetworkDenied) {
                    return CommonWording::openSystemSettingsTitle();
                }
                return std::nullopt;
            },
            [](const WaitingScreenNotice::LinkLocalMissing& missing) -> Result {
                // Named after what the notice asks for: IPv6 is turned on in the network settings.
                if (std::holds_alternative<LinkLocalCause::IPv6Off>(missing.cause.value)) {
                    return CommonWording::openNetworkSettingsTitle();
                }
                // Without a known IPv6 cause there is no single network setting to point to, so
                // the button carries the general settings title.
                return CommonWording::settingsMenuTitle();
            },
            [](const WaitingScreenNotice::Incompatible&) -> Result { return std::nullopt; },
            [](const WaitingScreenNotice::SpeedTest&) -> Result { return std::nullopt; },
            [](const WaitingScreenNotice::SafeStart&) -> Result { return CommonWording::tryAgainTitle(); },
            [](const WaitingScreenNotice::ScaledDisplayMode&) -> Result { return std::nullopt; },
        },
        notice.value);
}

std::string settingsNotOpened(SystemSettingsPane pane) {
    // Only the network pane has a text of its own; a failure to open any other pane gets the
    // general one.
    return text(pane == SystemSettingsPane::network ? Key::networkSettingsNotOpened : Key::settingsNotOpened);
}

std::optional<std::string> noticeSecondaryActionTitle(const WaitingScreenNotice& notice) {
    // Safe start is the one notice with two buttons: trying again comes from noticeActionTitle()
    // and settings from here.
    if (std::holds_alternative<WaitingScreenNotice::SafeStart>(notice.value)) {
        return CommonWording::settingsMenuTitle();
    }
    return std::nullopt;
}

// Without a computer the window is titled with the app's name. The name is used as it stands here,
// while computerWindowTitle() shortens it and adds the app's name.
std::string windowTitle(const Name& computerName) { return computerName ? *computerName : CommonWording::appName(); }

// A long name is cut where notices cut it (at a word, with an ellipsis) in the title and in the
// quit question alike: a name arrives cut only to what is kept (64 characters, mid-word).
std::string computerWindowTitle(const std::string& computerName) {
    // The arguments are filled in by position, the computer first and the app second, and the
    // borrowed pattern relies on that order.
    return catalog().format(BorrowedKey::settingsWindowTitle, noticeName(computerName), CommonWording::appName());
}

std::string quitMessage(const std::vector<std::string>& computerNames) {
    // Up to two computers are named; from three on only the number is given, so the question stays
    // short. Three names give the quitMany text with the count 3 and no names in it.
    switch (computerNames.size()) {
    // With no names the question still reads as one about a single computer, using the unnamed
    // form from CommonWording, and computerNames[0] is not touched.
    case 0: return named(Key::quitOne, CommonWording::yourComputerStart());
    case 1: return named(Key::quitOne, noticeName(computerNames[0]));
    case 2: return catalog().format(Key::quitTwo, noticeName(computerNames[0]), noticeName(computerNames[1]));
    // The size is unsigned, so it is cast to the signed 64-bit type for the count, which selects
    // the plural form.
    default: return catalog().count(Key::quitMany, static_cast<std::int64_t>(computerNames.size()));
    }
}

// Covers the keys in this section's own list only; borrowed and raw "status." keys have to be
// accounted for by the sections that own them.
std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace StageWording

} // namespace ov
