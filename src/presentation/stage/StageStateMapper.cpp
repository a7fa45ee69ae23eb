/*
 * Turns a stage snapshot into the view state that the windows draw: screens, pictures, toasts,
 * pills, buttons and prompts. The static state call creates a mapper for one pass, fills the
 * waiting screen through waitingScreen and gives each window its content through content. Those
 * two lean on notice, toast and action for their parts, and action marks a button busy when its
 * request is already in flight. Buttons carry their requests as data, so mapping performs none of
 * them. Afterwards the lookups of StageViewState read the finished state, and
 * tellSettingsNotOpened can add a problem to its waiting notice.
 */
#include "presentation/stage/StageStateMapper.h"

#include "core/common/Overloaded.h"
#include "presentation/files/FilesApprovalPrompt.h"
#include "text/CommonWording.h"
#include "text/MenuWording.h"
#include "text/OnboardingWording.h"
#include "text/StageWording.h"
#include "text/StatisticsWording.h"
#include "text/TextCatalog.h"

namespace ov::presentation {

namespace {

/// The name a computer stated; none when it stated no name a person could read.
std::optional<std::string> statedName(const std::string& name) {
    return name.empty() ? std::nullopt : std::optional<std::string>(name);
}

std::optional<std::string> nameOf(const std::optional<RememberedPeer>& peer) {
    return peer ? statedName(peer->name) : std::nullopt;
}

/// The request of a notice's main button, where the notice has one.
std::optional<StageRequest> noticeRequest(const WaitingScreenNotice& notice) {
    using Result = std::optional<StageRequest>;
    // The generic lambda at the end takes the notices that have no lambda of their own, since
    // overload resolution prefers an exact non-template match. A newly added kind of notice
    // therefore compiles without a button until it gets a case here.
    return std::visit(Overloaded{
                          [](const WaitingScreenNotice::NotVisible& hidden) -> Result {
                              if (hidden.reason == DisplayHiddenReason::localNetworkDenied) {
                                  return StageRequest::openSystemSettings(SystemSettingsPane::localNetworkPrivacy);
                              }
                              return std::nullopt;
                          },
                          [](const WaitingScreenNotice::LinkLocalMissing& missing) -> Result {
                              // Only this cause is settled in the system's network pane; the other
                              // causes lead to the program's own settings request.
                              if (std::holds_alternative<LinkLocalCause::IPv6Off>(missing.cause.value)) {
                                  return StageRequest::openSystemSettings(SystemSettingsPane::network);
                              }
                              return StageRequest::showSettings();
                          },
                          [](const WaitingScreenNotice::SafeStart&) -> Result { return StageRequest::retryAfterSafeStart(); },
                          [](const auto&) -> Result { return std::nullopt; },
                      },
                      notice.value);
}

} // namespace

// Both waking and behind may be null. Without waking no computer counts as being woken, and
// without behind a separate layout shows no toast for a joined computer.
StageStateMapper::StageStateMapper(const StageToastLedger& toasts, const StageToastHints& hints,
                                   const StageRequests& inFlight, std::optional<PermissionPrompt> hold,
                                   SettingsAppStyle settingsApp, bool isSeparate,
                                   const std::set<InstallationID>* waking, const StageArrivalsBehind* behind)
    : toasts_(toasts), hints_(hints), inFlight_(inFlight), hold_(hold), settingsApp_(settingsApp),
      isSeparate_(isSeparate), waking_(waking), behind_(behind) {}

// Gives the symbol name for a link, or none for a missing, unknown or remote link. Callers pass
// the result on beside the text, so a link without a symbol still shows its wording.
std::optional<std::string> StageStateMapper::linkSymbol(std::optional<LinkKind> link) {
    if (!link) {
        return std::nullopt;
    }
    switch (*link) {
    case LinkKind::deviceCable:
    case LinkKind::usbNetwork: return "cable.connector";
    case LinkKind::wifi: return "wifi";
    case LinkKind::ethernet: return "network";
    case LinkKind::thunderbolt: return "bolt.fill";
    case LinkKind::unknown:
    case LinkKind::remote: return std::nullopt;
    }
    // Reached only by a value outside the listed kinds. The switch has no default, so a compiler
    // can warn when a new kind is not handled.
    return std::nullopt;
}

std::string StageStateMapper::modelSymbol(ComputerModelFamily family) {
    switch (family) {
    case ComputerModelFamily::iMac: return "desktopcomputer";
    case ComputerModelFamily::macBookPro:
    case ComputerModelFamily::macBookAir:
    case ComputerModelFamily::macBook: return "laptopcomputer";
    default: return "display";
    }
}

// A button needs both a title and a request; if either is none there is no button. Callers can
// therefore pass optional wording and requests straight through without checking them first.
std::optional<StageActionState> StageStateMapper::action(std::optional<std::string> title,
                                                         std::optional<StageRequest> request) const {
    if (!title || !request) {
        return std::nullopt;
    }
    // This lookup must come before the next line, which moves the request away.
    const bool busy = inFlight_.contains(*request);
    return StageActionState{std::move(*title), std::move(*request), busy};
}

// Shared by the waiting screen and by the window of a single computer, so a speed test looks the
// same in both. The title comes from a temporary speed test notice, which reuses the notice
// wording.
StageScreenState StageStateMapper::speedTestScreen(double fraction, const std::optional<std::string>& name) const {
    StageScreenState screen;
    screen.title = StageWording::notice({WaitingScreenNotice::SpeedTest{ProgressFraction(fraction)}}, settingsApp_);
    screen.speedTest = StageSpeedTestState{fraction, OnboardingWording::testingMessage(name),
                                           AccessibilityWording::speedTestProgressLabel()};
    return screen;
}

StageScreenState StageStateMapper::waitingScreen(const StageWaitingScreen& ws) const {
    const auto name = nameOf(ws.expectedComputer);
    const auto prominent = WaitingScreenNotice::prominent(ws.notices);
    if (prominent) {
        // A prominent speed test takes over the whole screen, so the waking title, the link detail
        // and the notice are all skipped. Any other prominent notice is added below the normal
        // waiting content.
        if (const auto* test = std::get_if<WaitingScreenNotice::SpeedTest>(&prominent->value)) {
            return speedTestScreen(test->progress.value(), name);
        }
    }
    StageScreenState screen;
    // Waking is shown only when the expected computer has a readable name; otherwise the screen
    // falls back to the ordinary waiting title and link.
    if (ws.isWakingExpectedComputer && name) {
        screen.title = StageWording::wakingTitle(*name);
        screen.detail = StageScreenState::Detail::progress();
    } else {
        screen.title = StageWording::title(StagePhase::waiting(), name).value_or(OnboardingWording::waitingTitle());
        if (const auto text = StageWording::detail(StagePhase::waiting(), ws.listeningLink)) {
            screen.detail = StageScreenState::Detail::link(linkSymbol(ws.listeningLink), *text);
        }
    }
    if (prominent) {
        screen.notice = notice(*prominent);
    }
    return screen;
}

// The button is built directly and not through action, so it is not checked against the requests
// in flight.
StageScreenState StageStateMapper::setUpUnfinishedScreen() {
    StageScreenState screen;
    screen.title = StageWording::setUpUnfinishedTitle();
    StageNoticeState notice;
    notice.message = StageWording::setUpUnfinishedDetail();
    notice.action = StageActionState{StageWording::continueSetUpTitle(), StageRequest::continueSetUp()};
    screen.notice = std::move(notice);
    return screen;
}

// Works on a state that is already built. The problem is added only if the waiting notice still
// offers this very pane on its main or secondary button; otherwise the state stays as it was and
// the result is false. That keeps a late failure from appearing under an unrelated notice.
bool StageStateMapper::tellSettingsNotOpened(StageViewState& state, SystemSettingsPane pane) {
    auto& notice = state.waiting.notice;
    const auto request = StageRequest::openSystemSettings(pane);
    if (!notice || !((notice->action && notice->action->request == request) ||
                     (notice->secondaryAction && notice->secondaryAction->request == request))) {
        return false;
    }
    notice->problem = StageWording::settingsNotOpened(pane);
    return true;
}

StageNoticeState StageStateMapper::notice(const WaitingScreenNotice& n) const {
    StageNoticeState state;
    state.message = StageWording::notice(n, settingsApp_);
    // There is no main button when either the wording has no title or noticeRequest has no request
    // for this notice.
    state.action = action(StageWording::noticeActionTitle(n, settingsApp_), noticeRequest(n));
    if (std::holds_alternative<WaitingScreenNotice::SafeStart>(n.value)) {
        state.secondaryAction = action(StageWording::noticeSecondaryActionTitle(n), StageRequest::showSettings());
    }
    return state;
}

// Builds the toast for a connected window. The ledger's sequence number identifies the current
// toast, and entries in the hint tables count only when they carry the same number, so details
// kept from an earlier arrival are not shown with a newer toast.
std::optional<StageToastItem> StageStateMapper::toast(const StageWindow& w) const {
    if (!w.toast) {
        return std::nullopt;
    }
    const InstallationID id = w.computer.installationID;
    const std::int64_t sequence = toasts_.sequence(id);
    if (const auto* joined = std::get_if<StageToast::ComputerJoined>(&w.toast->value)) {
        (void)joined;
        // In the separate layout the new computer has a window of its own, which says who it is;
        // only a window it came behind tells of it, and where it is.
        std::optional<std::string> hint;
        if (isSeparate_) {
            // The value-initialised iterator stands in when behind_ is null. It must not be
            // compared or dereferenced, which is why the next condition tests behind_ first.
            const auto told = behind_ != nullptr ? behind_->told.find(id) : decltype(behind_->told.end()){};
            // With ledger sequence 4 and an entry told at sequence 3, the entry is stale and no
            // toast is shown.
            if (behind_ == nullptr || told == behind_->told.end() || told->second.sequence != sequence) {
                return std::nullopt;
            }
            hint = StageWording::joinedBehind(told->second.canMinimise);
        }
        auto line = StageWording::toastLine(*w.toast);
        return StageToastItem{std::move(line.text), modelSymbol(w.computer.modelFamily), sequence, std::move(hint),
                              StageToastItem::NameSpan{line.nameStart, line.nameLength}};
    }
    // Expects a toast that is not ComputerJoined to be Connected; std::get throws
    // std::bad_variant_access for another alternative.
    const auto& connected = std::get<StageToast::Connected>(w.toast->value);
    const auto found = hints_.fixed.find(id);
    // The whole toast waits for its fixed hints, not just the hint text: without a matching entry
    // nothing is shown.
    if (found == hints_.fixed.end() || found->second.sequence != sequence) {
        return std::nullopt;
    }
    const auto& fixed = found->second;
    std::vector<std::string> lines;
    if (!fixed.otherNames.empty()) {
        lines.push_back(StageWording::separateHint(fixed.otherNames));
    }
    if (auto line = StageWording::keyboardMouseHint(fixed.keyboardMouse, CommonWording::computerName(w.computer.name),
                                                    fixed.canCloseApp, fixed.isKeyboardMouseKeptHere)) {
        lines.push_back(std::move(*line));
    }
    std::optional<std::string> hint;
    // Newlines go only between lines: no lines leave the hint none, one line stands alone, and two
    // give the first, a newline and the second.
    for (const auto& line : lines) {
        hint = hint ? *hint + "\n" + line : line;
    }
    StageToastItem item{StageWording::toast(*w.toast), linkSymbol(connected.link), sequence, std::move(hint)};
    // The way back to this machine's keyboard and mouse, where the person is as the keys go over.
    item.shortcut = StageWording::keyboardMouseSwitchBack(fixed.keyboardMouse, fixed.isKeyboardMouseKeptHere);
    return item;
}

// Chooses between a text screen and a picture for one window. Only connected and lost windows get
// a picture; the phases before that share one screen layout with different titles and details.
StageContentState StageStateMapper::content(const StageWindow& w) const {
    const auto stated = statedName(w.computer.name);
    const std::string name = CommonWording::yourComputer(stated);
    const InstallationID id = w.computer.installationID;
    // A permission hold comes before the phase, so even a connected window shows the request to
    // allow instead of its picture.
    if (hold_) {
        StageScreenState screen;
        screen.title = StageWording::allow(*hold_);
        screen.detail = StageScreenState::Detail::caption(StageWording::chooseAllow());
        return {screen};
    }
    switch (w.phase.kind) {
    case StagePhase::Kind::waiting:
    case StagePhase::Kind::connecting:
    case StagePhase::Kind::computerAsleep:
    case StagePhase::Kind::computerLocked: {
        // A running speed test replaces the screen in all four of these phases, including its wake
        // button.
        if (w.speedTestProgress) {
            return {speedTestScreen(w.speedTestProgress->value(), stated)};
        }
        StageScreenState screen;
        // While setup awaits the person, the screen has a title only: returning here leaves out
        // the progress detail and the wake button.
        if (w.phase.kind == StagePhase::Kind::connecting && w.awaitsSetup) {
            screen.title = StageWording::finishSetup(name);
            return {screen};
        }
        screen.title = StageWording::title(w.phase, stated).value_or(StageWording::windowTitle(stated));
        if (w.phase.kind == StagePhase::Kind::connecting) {
            screen.detail = StageScreenState::Detail::progress();
        } else if (const auto text = StageWording::detail(w.phase, w.link)) {
            screen.detail = StageScreenState::Detail::link(linkSymbol(w.link), *text);
        }
        if (w.canWakeComputer) {
            // Being woken counts only while the computer is asleep. Once it reaches another phase
            // the button returns to the plain wake wording, even if its id is still in the set.
            const bool waking = w.phase.kind == StagePhase::Kind::computerAsleep && waking_ && waking_->contains(id);
            screen.action = action(waking ? StageWording::wakingTitle(name) : StageWording::wake(name),
                                   StageRequest::wakeComputer(id));
            // The dereference below relies on action having received both a title and a request,
            // which makes its result present.
            if (waking) {
                // Asked already: the button stays busy until the computer answers.
                screen.action->isBusy = true;
            }
        }
        return {screen};
    }
    case StagePhase::Kind::connected: {
        StagePictureState picture;
        picture.toast = toast(w);
        // Without statistics the field is left unset, so the picture carries no statistics rows.
        if (w.statistics) {
            picture.statistics = StageStatisticsState{
                StatisticsWording::rows(*w.statistics, w.isEncrypted, TextCatalog::own().presentationLocale()),
                StatisticsWording::containerLabel()};
        }
        return {picture};
    }
    case StagePhase::Kind::lost: {
        StagePictureState picture;
        // A lost phase without a stated cause is treated as a lost link, which also gives it a
        // spinner.
        const LossCause cause = w.phase.lossCause.value_or(LossCause::linkLost);
        bool spinner = false;
        switch (cause) {
        case LossCause::linkLost:
        case LossCause::computerSigningIn:
        case LossCause::computerSigningOut:
        case LossCause::computerRestarting: spinner = true; break;
        // The remaining causes show their pill without a spinner.
        default: spinner = false; break;
        }
        picture.pill = StagePillState{StageWording::pill(cause, stated), spinner};
        return {picture};
    }
    }
    // Reached only by a phase kind outside the cases above; it yields an empty screen.
    return {StageScreenState{}};
}

// Entry point of the mapping. The waiting screen is always built, even when there are windows,
// because StageViewState::content falls back on it when asked without a computer.
StageViewState StageStateMapper::state(const StageSnapshot& s, const StageToastLedger& toasts,
                                       const StageToastHints& hints, const StageRequests& inFlight,
                                       std::optional<PermissionPrompt> lingeringHold,
                                       const std::set<InstallationID>& waking, const StageArrivalsBehind& behind) {
    // The snapshot's own hold wins over the lingering one. The same value goes to the mapper and
    // into the finished state, so the screens and heldForPermission agree.
    const auto hold = s.heldForPermission ? s.heldForPermission : lingeringHold;
    // The mapper receives the addresses of waking and behind. Both are parameters of this call and
    // so outlive the mapper, which is a local.
    const StageStateMapper mapper(toasts, hints, inFlight, hold, s.settingsApp, s.layout == StageLayout::separate,
                                  &waking, &behind);
    StageViewState state;
    state.waiting = mapper.waitingScreen(s.waitingScreen);
    state.waitingWindowTitle = StageWording::windowTitle(std::nullopt);
    state.windows.reserve(s.windows.size());
    for (const auto& w : s.windows) {
        state.windows.push_back(StageWindowState{
            w.computer.installationID,
            StageWording::computerWindowTitle(CommonWording::computerNameStart(w.computer.name)), mapper.content(w),
            w.placement, isPersons(w.standing)});
    }
    // One list of names feeds both the quit confirmation and showsPicture, so the two cannot
    // disagree about whether a picture is showing.
    std::vector<std::string> names;
    for (const auto& peer : s.computersShowingPicture()) {
        names.push_back(CommonWording::computerName(peer.name));
    }
    state.quitConfirmation = StageViewState::quitConfirmationFor(names, s.presentation);
    state.settingsLabel = StageWording::settingsButtonLabel();
    state.presentation = s.presentation;
    state.showsPicture = !names.empty();
    state.awaitsSystemPrompt = s.awaitsSystemPrompt;
    state.heldForPermission = hold;
    state.placement = s.placement;
    state.layout = s.layout;
    // The permission prompt exists only while a computer asks for control. Its text is the body, a
    // blank line and the key's fingerprint, and the claim travels along with it.
    if (s.desktopControlAsker) {
        const auto& ask = *s.desktopControlAsker;
        state.desktopControlPermission = DesktopControlPermissionState{
            StageWording::desktopControlTitle(CommonWording::computerName(ask.name)),
            StageWording::desktopControlBody() + "\n\n" +
                StageWording::desktopControlKey(FilesApprovalPrompt::fingerprint(ask.key), ask.isKeyProven),
            StageWording::desktopControlNotNow(), StageWording::desktopControlAllow(), ask.claim};
    }
    return state;
}

// The pointer refers into windows, so it is valid only until that vector changes or its state is
// destroyed. An unknown id gives null.
const StageWindowState* StageViewState::window(InstallationID computer) const {
    for (const auto& w : windows) {
        if (w.id == computer) {
            return &w;
        }
    }
    return nullptr;
}

// No computer means the waiting screen, while an id without a window gives none. Callers can thus
// tell a waiting window from one whose computer has gone.
std::optional<StageContentState> StageViewState::content(std::optional<InstallationID> computer) const {
    if (!computer) {
        return StageContentState{waiting};
    }
    if (const auto* w = window(*computer)) {
        return w->content;
    }
    return std::nullopt;
}

// A standard stage asks only when a picture is showing, while a kiosk always asks. With no names,
// a kiosk gets the display account message; with names, the message lists the computers.
std::optional<StageQuitState> StageViewState::quitConfirmationFor(const std::vector<std::string>& computerNames,
                                                                StagePresentation presentation) {
    if (presentation == StagePresentation::standard && computerNames.empty()) {
        return std::nullopt;
    }
    StageQuitState quit;
    quit.title = StageWording::quitTitle();
    quit.message = computerNames.empty() ? StageWording::quitDisplayAccountMessage()
                                         : StageWording::quitMessage(computerNames);
    quit.quitTitle = StageWording::quitButtonTitle();
    quit.cancelTitle = StageWording::cancelButtonTitle();
    // Only a kiosk offers logging out as a further choice; elsewhere the title stays unset.
    if (presentation == StagePresentation::kiosk) {
        quit.logOutTitle = StageWording::logOutAction();
    }
    return quit;
}

} // namespace ov::presentation
