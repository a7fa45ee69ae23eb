#pragma once

#include "application/stage/StageSnapshot.h"
#include "application/stage/StageToastLedger.h"
#include "presentation/stage/StageToastHints.h"
#include "presentation/stage/StageViewState.h"

#include <optional>
#include <set>
#include <string>
#include <unordered_set>

namespace ov::presentation {

using StageRequests = std::unordered_set<StageRequest>;

/// The pure mapping from the stage snapshot to what the stage shows. No clock, no side effects:
/// every text comes from the wording tables, every busy mark from the requests in flight. A
/// sleeping computer asked to wake (`waking`, kept by the view model until it answers or a few
/// seconds pass) shows its Wake button busy and reading that it is waking. Built afresh for every
/// mapping.
class StageStateMapper {
public:
    StageStateMapper(const StageToastLedger& toasts, const StageToastHints& hints, const StageRequests& inFlight,
                     std::optional<PermissionPrompt> hold, SettingsAppStyle settingsApp, bool isSeparate,
                     const std::set<InstallationID>* waking = nullptr, const StageArrivalsBehind* behind = nullptr);

    StageScreenState waitingScreen(const StageWaitingScreen& screen) const;
    StageNoticeState notice(const WaitingScreenNotice& notice) const;
    StageContentState content(const StageWindow& window) const;

    /// The whole view state; `lingeringHold` is the view model's hold that outlived the snapshot's.
    static StageViewState state(const StageSnapshot& snapshot, const StageToastLedger& toasts,
                                const StageToastHints& hints, const StageRequests& inFlight,
                                std::optional<PermissionPrompt> lingeringHold,
                                const std::set<InstallationID>& waking = {},
                                const StageArrivalsBehind& behind = {});

    /// The waiting screen while this display's first run is unfinished and keeps it from being
    /// found: what the person can do is go on with it, not wait.
    static StageScreenState setUpUnfinishedScreen();

    /// Says beneath the waiting screen's notice, when one of its buttons opens that pane, that no
    /// settings program opened it; false when the notice has no such button (anymore).
    static bool tellSettingsNotOpened(StageViewState& state, SystemSettingsPane pane);

    /// System symbol names of links and of computer model families (none for an unknown link).
    static std::optional<std::string> linkSymbol(std::optional<LinkKind> link);
    static std::string modelSymbol(ComputerModelFamily family);

private:
    StageScreenState speedTestScreen(double fraction, const std::optional<std::string>& name) const;
    std::optional<StageActionState> action(std::optional<std::string> title, std::optional<StageRequest> request) const;
    std::optional<StageToastItem> toast(const StageWindow& window) const;

    const StageToastLedger& toasts_;
    const StageToastHints& hints_;
    const StageRequests& inFlight_;
    std::optional<PermissionPrompt> hold_;
    SettingsAppStyle settingsApp_;
    bool isSeparate_;
    const std::set<InstallationID>* waking_;
    const StageArrivalsBehind* behind_;
};

} // namespace ov::presentation
