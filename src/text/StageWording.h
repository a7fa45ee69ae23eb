#pragma once

#include "core/input/KeyboardMouseWindowFacts.h"
#include "core/link/LinkKind.h"
#include "core/session/Permissions.h"
#include "core/session/SessionEndCause.h"
#include "core/session/StagePhase.h"
#include "core/session/WaitingScreenNotice.h"
#include "core/updates/ComputerRoleAvailability.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ov {

/// Everything written in or about a stage window: titles and detail lines, the pill of a lost
/// picture, toasts, the waiting screen's notices and buttons, permission and desktop-control
/// questions, the keyboard-and-mouse hint, the window title and the quit and log-out questions.
namespace StageWording {

using Name = std::optional<std::string>;

std::string chooseAllow();
std::string desktopControlBody();
std::string desktopControlNotNow();
/// The question's yes: on X the answer is the whole grant, as no system setting needs opening.
std::string desktopControlAllow();
std::string quitTitle();
std::string quitButtonTitle();
std::string quitDisplayAccountMessage();
std::string logOutAction();
std::string logOutQuestion();
std::string logOutMessage();
std::string logOutButtonTitle();
std::string logOutFailed();
std::string cancelButtonTitle();
std::string settingsButtonLabel();

std::optional<std::string> title(const StagePhase& phase, const Name& computerName);
std::string waitingTitle(const Name& computerName);
std::string lockedTitle(const Name& computerName);
std::string wakingTitle(const std::string& computerName);
std::string finishSetup(const std::string& computerName);
/// The waiting screen while this display's own first run is unfinished and no computer can find it.
std::string setUpUnfinishedTitle();
std::string setUpUnfinishedDetail();
std::string continueSetUpTitle();
std::string allow(PermissionPrompt prompt);
/// The desktop-control question, the name shortened as notices shorten it.
std::string desktopControlTitle(const std::string& computerName);
/// The question's line about the asking computer's key: its fingerprint, and a warning when the
/// computer only named the key without proving it.
std::string desktopControlKey(const std::string& fingerprint, bool isProven);
/// A notice's line that names a computer, and where the name stands in it (in bytes of `text`), so
/// that a line too long for its place shortens the name further, never the notice's own words.
struct NamingLine {
    std::string text;
    std::size_t nameStart = 0;
    std::size_t nameLength = 0;
    friend bool operator==(const NamingLine&, const NamingLine&) = default;
};

// Every notice that names a computer (the toasts and their hints) names it as a shown name: at most
// 32 characters, a longer one cut with an ellipsis.
std::string separateHint(const std::vector<std::string>& otherNames);
/// How this machine's keyboard and mouse reach the computer: at once, or, while they were switched
/// to this computer (`isKeptOnThisComputer`, the switch shortcut), by a click on its picture.
std::optional<std::string> keyboardMouseHint(KeyboardMouseStatus status, const std::string& computerName,
                                             bool canCloseApp, bool isKeptOnThisComputer = false);
/// The way back from a computer's keyboard and mouse to this machine's (the switch shortcut), where
/// the computer takes them: the keyboard-shortcut row beneath the hint. None while they are kept on
/// this computer: there is nothing to come back from.
std::optional<std::string> keyboardMouseSwitchBack(KeyboardMouseStatus status, bool isKeptOnThisComputer = false);
std::optional<std::string> detail(const StagePhase& phase, std::optional<LinkKind> listeningOn);
std::string pill(LossCause cause, const Name& computerName);
std::string wake(const Name& computerName);
std::string toast(const StageToast& toast);
/// The toast's line; for a computer that joined, with where its name stands.
NamingLine toastLine(const StageToast& toast);
std::string joined(const std::string& name);
/// Beneath the joined notice on the window in use, when the computer's own window came behind it:
/// where that window is, and, where a window manager minimises windows, how to see it.
std::string joinedBehind(bool canMinimise);
/// The desktop's notification of a computer whose window came beneath another program's window
/// the person works in: the joined notice's line as its title, the name as notices show it ("Your
/// computer" for none)...
std::string joinedElsewhereTitle(const std::string& computerName);
/// ...and its text: where that window is, and, where a window manager switches windows, how to
/// bring it forward.
std::string joinedElsewhere(bool switchesWindows);
std::string notice(const WaitingScreenNotice& notice, SettingsAppStyle settingsApp);
std::optional<std::string> noticeActionTitle(const WaitingScreenNotice& notice, SettingsAppStyle settingsApp);
std::optional<std::string> noticeSecondaryActionTitle(const WaitingScreenNotice& notice);
/// Said beneath a notice whose button was to open that pane of the desktop's settings, when no
/// settings program opened it.
std::string settingsNotOpened(SystemSettingsPane pane);
std::string windowTitle(const Name& computerName);
/// The title of a computer's stage window as this desktop names a document's window: the
/// computer's name, a dash and the program's name ("Studio – Orvane").
std::string computerWindowTitle(const std::string& computerName);
std::string quitMessage(const std::vector<std::string>& computerNames);

/// The notice for network services with IPv6 turned off, shared with the settings' permission texts.
std::string ipv6Off(const std::vector<std::string>& services, SettingsAppStyle settingsApp);
/// "quality.named" filled with the level's name.
std::string qualityNamed(QualityLevel level);

std::vector<std::string_view> keys();

} // namespace StageWording

} // namespace ov
