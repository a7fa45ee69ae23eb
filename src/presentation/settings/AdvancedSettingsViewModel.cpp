/*
 * Drives the Advanced settings page: checks each user action against the current snapshot or view
 * state, then starts it as an intent on the runner. Per-display changes go through
 * `runOnSelected`, program-wide ones mostly through `runGlobal`; both pair an optional snapshot
 * edit with a facade call. Runner changes and display picks lead to `refresh`, which rebuilds the
 * published state. The port hint and the two confirmation flags live outside the runner, so
 * methods that change them without starting an intent call `refresh` themselves.
 */
#include "presentation/settings/AdvancedSettingsViewModel.h"

#include "presentation/settings/ListeningPortInput.h"
#include "presentation/settings/SnapshotObservation.h"
#include "text/AdvancedWording.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

namespace ov::presentation {

namespace {

using AdvancedDisplayEdit = std::function<void(AdvancedDisplaySettings&)>;
using AdvancedSnapshotEdit = std::function<void(AdvancedSettingsSnapshot&)>;
using ExportFailureReport = std::function<void(const std::filesystem::path&, std::function<void()>)>;

/// Shows a report (of a failed export, or of log files that could not be shown) on the main thread
/// and resumes the awaiting coroutine on its own executor once the user dismissed it (a second
/// dismissal is ignored). Not a coroutine: see `onMain`.
asio::awaitable<void> reportedOnMain(MainQueue& main, const ExportFailureReport& report,
                                     const std::filesystem::path& destination) {
    // The report and the path are passed as arguments so that the pending operation owns copies of
    // them. The main queue is captured by reference and must outlive the wait.
    return asio::async_initiate<const asio::use_awaitable_t<>, void()>(
        [&main](auto handler, ExportFailureReport report, std::filesystem::path destination) {
            // Read before the next line moves the handler away; afterwards the handler could no
            // longer be asked for its executor.
            auto executor = asio::get_associated_executor(handler);
            // The handler can be moved but not copied, while `std::function` needs copyable
            // callables. The shared pointer lets the copies of the dismissal share one handler,
            // and the optional records whether it is still unused.
            auto pending = std::make_shared<std::optional<decltype(handler)>>(std::move(handler));
            main.post([pending, executor, report = std::move(report), destination = std::move(destination)] {
                report(destination, [pending, executor] {
                    // The exchange leaves nullopt behind before anything resumes, so a later call
                    // finds no handler. A completion handler may be invoked just once, and posting
                    // it keeps the coroutine from continuing inside the dialog's callback.
                    if (auto resume = std::exchange(*pending, std::nullopt)) {
                        asio::post(executor, std::move(*resume));
                    }
                });
            });
        },
        asio::use_awaitable, report, destination);
}

/// The export call with its destination bound by reference: a coroutine must not hand a temporary
/// copy to a call inside `co_await` (GCC 12 destroys such a temporary twice).
asio::awaitable<DiagnosticsExportOutcome> exporting(AdvancedSettingsFacade& facade, const std::filesystem::path& to) {
    // Returns the facade's awaitable without waiting, so `to` must stay alive until that awaitable
    // has finished; `exportTo` passes the path captured by its closure.
    return facade.exportDiagnostics(to);
}

} // namespace

// The first state has no port hint, no open confirmation and no busy intent, since nothing can
// have been started before the constructor ends.
AdvancedSettingsViewModel::AdvancedSettingsViewModel(std::shared_ptr<AdvancedSettingsFacade> facade,
                                                     DiagnosticsExportDialogs dialogs,
                                                     IntentEnvironment environment)
    : facade_(std::move(facade)), dialogs_(std::move(dialogs)),
      environment_(environment), runner_(facade_->snapshot(), environment),
      state_(AdvancedSettingsViewState(facade_->snapshot(), selection_.display(), std::nullopt, false, false, {})) {}

std::shared_ptr<AdvancedSettingsViewModel>
AdvancedSettingsViewModel::make(std::shared_ptr<AdvancedSettingsFacade> facade, DiagnosticsExportDialogs dialogs,
                                IntentEnvironment environment) {
    std::shared_ptr<AdvancedSettingsViewModel> model(
        new AdvancedSettingsViewModel(std::move(facade), std::move(dialogs), environment));
    // Each callback below locks this weak pointer first, so one that arrives after the page's
    // model is gone does nothing, and the model does not keep itself alive through its own
    // members.
    std::weak_ptr<AdvancedSettingsViewModel> weak = model;
    model->runner_.setOnChange([weak] {
        if (auto self = weak.lock()) {
            self->refresh();
        }
    });
    model->snapshots_ = observeSnapshots(model->facade_->snapshots(), environment.main,
                                         [weak](const AdvancedSettingsSnapshot& snapshot) {
                                             if (auto self = weak.lock()) {
                                                 self->runner_.receive(snapshot);
                                             }
                                         });
    // A pick changes no snapshot, so the runner would not notice it; the selection needs its own
    // way to `refresh`.
    model->picks_ = model->selection_.observe([weak] {
        if (auto self = weak.lock()) {
            self->refresh();
        }
    });
    return model;
}

// Takes the user's pick if it is listed, else the first connected display, else the first of the
// list; null when the list is absent or empty. With A disconnected, B connected and a pick C that
// is not listed, the answer is B; with B disconnected too, it is A. The pointer leads into
// `snapshot`, so callers keep that snapshot in a local while they use it.
const AdvancedDisplaySettings*
AdvancedSettingsViewModel::selectedDisplay(const AdvancedSettingsSnapshot& snapshot) const {
    if (!snapshot.displays || snapshot.displays->empty()) {
        return nullptr;
    }
    const auto& displays = *snapshot.displays;
    // A pick that is not in the list is passed over, not cleared here, so it applies again if its
    // display comes back.
    if (const auto& chosen = selection_.display()) {
        for (const auto& display : displays) {
            if (display.id() == *chosen) {
                return &display;
            }
        }
    }
    for (const auto& display : displays) {
        if (display.isConnected) {
            return &display;
        }
    }
    return &displays.front();
}

void AdvancedSettingsViewModel::refresh() {
    // A copy, so `selected` stays valid and the whole state is built from one snapshot.
    const auto snapshot = runner_.snapshot();
    std::optional<InstallationID> display;
    if (const auto* selected = selectedDisplay(snapshot)) {
        display = selected->id();
    }
    std::set<Intent> busy;
    for (const auto intent : allAdvancedSettingsIntents) {
        // The key must equal the one the intent was started with: `runOnSelected` uses the
        // display's identifier, `runGlobal` none. While an encoder change runs for display A, the
        // encoder row is therefore busy with A selected and not with B.
        if (runner_.isRunning({intent, isPerDisplay(intent) ? display : std::nullopt})) {
            busy.insert(intent);
        }
    }
    state_.setValue(AdvancedSettingsViewState(snapshot, selection_.display(), portProblem_, isConfirmingResetAll_,
                                              isConfirmingForgetTrusted_, std::move(busy)));
}

// Starts an intent for the display selected now, or returns nothing when there is none. An edit of
// one display is wrapped into an edit of the whole snapshot, the form the runner takes; without
// one the runner gets just the call.
template <class DisplayEditType, class Call>
AdvancedSettingsViewModel::MaybeTask
AdvancedSettingsViewModel::runOnSelected(Intent intent, std::optional<DisplayEditType> edit, Call call) {
    const auto snapshot = runner_.snapshot();
    const auto* selected = selectedDisplay(snapshot);
    if (!selected) {
        return std::nullopt;
    }
    // Copied out because the edit and the call outlive the local snapshot. It also fixes the
    // target: a pick made while the intent runs does not redirect it.
    const InstallationID id = selected->id();
    std::optional<Runner::Edit> snapshotEdit;
    if (edit) {
        // Found by identifier each time: the edit follows its display through a reordered list and
        // does nothing once the display has left it.
        snapshotEdit = [id, displayEdit = std::move(*edit)](AdvancedSettingsSnapshot& s) {
            if (!s.displays) {
                return;
            }
            for (auto& display : *s.displays) {
                if (display.id() == id) {
                    displayEdit(display);
                    return;
                }
            }
        };
    }
    // The closure shares ownership of the facade and captures no `this`, so the call can finish
    // after the view model is released.
    return runner_.run(
        {intent, id}, std::move(snapshotEdit),
        [facade = facade_, id, call = std::move(call)]() -> asio::awaitable<void> { co_await call(*facade, id); });
}

// The counterpart of `runOnSelected` for settings that belong to no display: the key has no
// identifier, and the edit already works on the whole snapshot.
template <class Call>
TaskHandle<void> AdvancedSettingsViewModel::runGlobal(Intent intent, std::optional<Runner::Edit> edit, Call call) {
    return runner_.run(
        {intent, std::nullopt}, std::move(edit),
        [facade = facade_, call = std::move(call)]() -> asio::awaitable<void> { co_await call(*facade); });
}

void AdvancedSettingsViewModel::appeared() {
    facade_->appeared();
}

void AdvancedSettingsViewModel::selectDisplay(InstallationID display) {
    // No `refresh` here: the observer stored in `picks_` does it.
    selection_.select(display);
}

AdvancedSettingsViewModel::MaybeTask AdvancedSettingsViewModel::setEncoder(EncoderPreference encoder) {
    const auto snapshot = runner_.snapshot();
    const auto* display = selectedDisplay(snapshot);
    // Refuses an encoder the display's restrictions name. `runOnSelected` selects again from the
    // runner's snapshot, and nothing in between changes the pick or the snapshot, so the display
    // checked is the one changed.
    if (!display || display->stream.encoderRestrictions.contains(encoder)) {
        return std::nullopt;
    }
    return runOnSelected(Intent::encoder,
                         std::optional<AdvancedDisplayEdit>([encoder](auto& d) { d.stream.encoder = encoder; }),
                         [encoder](AdvancedSettingsFacade& f, InstallationID id) { return f.setEncoder(encoder, id); });
}

AdvancedSettingsViewModel::MaybeTask AdvancedSettingsViewModel::setColour(ColourMode colour) {
    const auto snapshot = runner_.snapshot();
    const auto* display = selectedDisplay(snapshot);
    // The setter enforces availability itself, so a call for a display without this choice starts
    // no intent, whatever the control allowed.
    if (!display || !display->stream.isColourAvailable()) {
        return std::nullopt;
    }
    return runOnSelected(Intent::colour,
                         std::optional<AdvancedDisplayEdit>([colour](auto& d) { d.stream.colour = colour; }),
                         [colour](AdvancedSettingsFacade& f, InstallationID id) { return f.setColour(colour, id); });
}

AdvancedSettingsViewModel::MaybeTask AdvancedSettingsViewModel::setFrameRateCap(FrameRateCap cap) {
    const auto snapshot = runner_.snapshot();
    const auto* display = selectedDisplay(snapshot);
    if (!display || !display->stream.isFrameRateCapAvailable) {
        return std::nullopt;
    }
    return runOnSelected(Intent::frameRateCap,
                         std::optional<AdvancedDisplayEdit>([cap](auto& d) { d.stream.frameRateCap = cap; }),
                         [cap](AdvancedSettingsFacade& f, InstallationID id) { return f.setFrameRateCap(cap, id); });
}

AdvancedSettingsViewModel::MaybeTask AdvancedSettingsViewModel::setLowLatencyMode(bool on) {
    const auto snapshot = runner_.snapshot();
    const auto* display = selectedDisplay(snapshot);
    if (!display || !display->stream.isLowLatencyModeAvailable) {
        return std::nullopt;
    }
    return runOnSelected(Intent::lowLatencyMode,
                         std::optional<AdvancedDisplayEdit>([on](auto& d) { d.stream.lowLatencyMode = on; }),
                         [on](AdvancedSettingsFacade& f, InstallationID id) { return f.setLowLatencyMode(on, id); });
}

AdvancedSettingsViewModel::MaybeTask AdvancedSettingsViewModel::setKeepsMotionSmooth(bool on) {
    // No availability test: a selected display is the sole condition, and `runOnSelected` checks
    // that.
    return runOnSelected(Intent::keepsMotionSmooth,
                         std::optional<AdvancedDisplayEdit>([on](auto& d) { d.stream.keepsMotionSmooth = on; }),
                         [on](AdvancedSettingsFacade& f, InstallationID id) { return f.setKeepsMotionSmooth(on, id); });
}

AdvancedSettingsViewModel::MaybeTask AdvancedSettingsViewModel::setPreferredLink(PreferredLinkClass link) {
    // Checked against the published options, not the snapshot, because what may be chosen is
    // worked out in the view state. A link that is not offered, or is offered but disabled, starts
    // nothing.
    const auto& shown = state().preferredLink;
    if (!shown) {
        return std::nullopt;
    }
    const auto option = std::find_if(shown->options.begin(), shown->options.end(),
                                     [&](const auto& choice) { return choice.id == link; });
    if (option == shown->options.end() || !option->isEnabled) {
        return std::nullopt;
    }
    return runOnSelected(Intent::preferredLink,
                         std::optional<AdvancedDisplayEdit>([link](auto& d) { d.preferredLink = link; }),
                         [link](AdvancedSettingsFacade& f, InstallationID id) { return f.setPreferredLink(link, id); });
}

AdvancedSettingsViewModel::MaybeTask AdvancedSettingsViewModel::setRemembersArrangement(bool on) {
    return runOnSelected(
        Intent::remembersArrangement,
        std::optional<AdvancedDisplayEdit>([on](auto& d) { d.remembersArrangement = on; }),
        [on](AdvancedSettingsFacade& f, InstallationID id) { return f.setRemembersArrangement(on, id); });
}

AdvancedSettingsViewModel::MaybeTask AdvancedSettingsViewModel::forgetRememberedArrangement() {
    const auto snapshot = runner_.snapshot();
    const auto* display = selectedDisplay(snapshot);
    if (!display || !display->hasRememberedArrangement) {
        return std::nullopt;
    }
    return runOnSelected(
        Intent::forgetArrangement, std::optional<AdvancedDisplayEdit>(),
        [](AdvancedSettingsFacade& f, InstallationID id) { return f.forgetRememberedArrangement(id); });
}

// Switching to automatic drops the limit. Switching it off takes the slider's present value as the
// limit: with the slider at 40, the limit is made from `BitRateSlider::rate(40)`, so the slider
// does not have to be moved first.
AdvancedSettingsViewModel::MaybeTask AdvancedSettingsViewModel::setBitRateAutomatic(bool on) {
    const auto& stream = state().stream;
    if (!stream) {
        return std::nullopt;
    }
    if (on) {
        return setBitRateLimit(BitRateLimit::automatic());
    }
    return setBitRateLimit(BitRateLimit::limitOf(BitRateSlider::rate(stream->bitRateMegabits)));
}

AdvancedSettingsViewModel::MaybeTask AdvancedSettingsViewModel::setBitRateMegabits(double megabits) {
    const auto& stream = state().stream;
    // While the rate is automatic a slider value is ignored; otherwise moving the slider would
    // silently switch automatic off.
    if (!stream || stream->isBitRateAutomatic) {
        return std::nullopt;
    }
    return setBitRateLimit(BitRateLimit::limitOf(BitRateSlider::rate(megabits)));
}

AdvancedSettingsViewModel::MaybeTask AdvancedSettingsViewModel::setBitRateLimit(BitRateLimit limit) {
    const auto snapshot = runner_.snapshot();
    const auto* display = selectedDisplay(snapshot);
    // The comparison keeps a slider drag from starting an intent for each position: values that
    // convert to the limit already set stop here. It also makes choosing automatic twice harmless.
    if (!display || !display->stream.isBitRateLimitAvailable || display->stream.bitRateLimit == limit) {
        return std::nullopt;
    }
    return runOnSelected(
        Intent::bitRateLimit, std::optional<AdvancedDisplayEdit>([limit](auto& d) { d.stream.bitRateLimit = limit; }),
        [limit](AdvancedSettingsFacade& f, InstallationID id) { return f.setBitRateLimit(limit, id); });
}

// Ends in one of four ways: no port setting, nothing happens; unusable text, the hint appears; the
// port already set, the hint goes; a new port, the hint is cleared and an intent starts.
AdvancedSettingsViewModel::MaybeTask AdvancedSettingsViewModel::commitListeningPort(const std::string& text) {
    const auto snapshot = runner_.snapshot();
    if (!snapshot.port.listeningPort) {
        return std::nullopt;
    }
    const auto choice = ListeningPortInput(text).choice();
    if (!choice) {
        // The rejected text never reaches the facade. The hint is this object's own field, so it
        // needs the `refresh` that follows.
        portProblem_ = AdvancedWording::portRangeHint();
        refresh();
        return std::nullopt;
    }
    portProblem_.reset();
    // Still refreshes, because an earlier rejected text may have left a hint: typing the current
    // port again must remove it although there is nothing to save.
    if (*choice == *snapshot.port.listeningPort) {
        refresh();
        return std::nullopt;
    }
    // A plain copy for the edit and the call, both of which may run after this function has
    // returned.
    const ListeningPortChoice chosen = *choice;
    return runGlobal(Intent::listeningPort, AdvancedSnapshotEdit([chosen](auto& s) { s.port.listeningPort = chosen; }),
                     [chosen](AdvancedSettingsFacade& f) { return f.setListeningPort(chosen); });
}

TaskHandle<void> AdvancedSettingsViewModel::setEncryptsConnections(bool on) {
    // Starts an intent even if the value is unchanged, which is why it can promise a task handle
    // and not an optional one.
    return runGlobal(Intent::encryption, AdvancedSnapshotEdit([on](auto& s) { s.encryptsConnections = on; }),
                     [on](AdvancedSettingsFacade& f) { return f.setEncryptsConnections(on); });
}

AdvancedSettingsViewModel::MaybeTask AdvancedSettingsViewModel::setStageLayout(StageLayout layout) {
    const auto current = runner_.snapshot().stageLayout;
    // An absent layout means there is no such setting to change, and an equal one needs no call;
    // both return no task.
    if (!current || *current == layout) {
        return std::nullopt;
    }
    return runGlobal(Intent::stageLayout, AdvancedSnapshotEdit([layout](auto& s) { s.stageLayout = layout; }),
                     [layout](AdvancedSettingsFacade& f) { return f.setStageLayout(layout); });
}

// Opens the question and forgets nothing yet; `confirmForgetTrustedDisplays` does the work. Where
// the encryption section is not that of a computer, the question does not open.
void AdvancedSettingsViewModel::requestForgetTrustedDisplays() {
    if (!state().encryption.isComputer) {
        return;
    }
    isConfirmingForgetTrusted_ = true;
    refresh();
}

void AdvancedSettingsViewModel::cancelForgetTrustedDisplays() {
    isConfirmingForgetTrusted_ = false;
    refresh();
}

TaskHandle<void> AdvancedSettingsViewModel::confirmForgetTrustedDisplays() {
    // Lowered before the intent starts, so a refresh caused by the run already shows the question
    // closed.
    isConfirmingForgetTrusted_ = false;
    return runGlobal(Intent::forgetTrustedDisplays, std::nullopt,
                     [](AdvancedSettingsFacade& f) { return f.forgetTrustedDisplays(); });
}

TaskHandle<void> AdvancedSettingsViewModel::setShowsStatisticsOverlay(bool on) {
    return runGlobal(Intent::statisticsOverlay,
                     AdvancedSnapshotEdit([on](auto& s) { s.diagnostics.showsStatisticsOverlay = on; }),
                     [on](AdvancedSettingsFacade& f) { return f.setShowsStatisticsOverlay(on); });
}

AdvancedSettingsViewModel::MaybeTask AdvancedSettingsViewModel::setShowsMenuStatistics(bool on) {
    if (!runner_.snapshot().diagnostics.showsMenuStatistics) {
        return std::nullopt;
    }
    return runGlobal(Intent::menuStatistics,
                     AdvancedSnapshotEdit([on](auto& s) { s.diagnostics.showsMenuStatistics = on; }),
                     [on](AdvancedSettingsFacade& f) { return f.setShowsMenuStatistics(on); });
}

TaskHandle<void> AdvancedSettingsViewModel::setLogVerbosity(LogVerbosity verbosity) {
    return runGlobal(Intent::logVerbosity,
                     AdvancedSnapshotEdit([verbosity](auto& s) { s.diagnostics.logVerbosity = verbosity; }),
                     [verbosity](AdvancedSettingsFacade& f) { return f.setLogVerbosity(verbosity); });
}

// Calls the runner directly because, unlike `runOnSelected`, it must also work with no display:
// the identifier is then empty in both the key and the facade call.
AdvancedSettingsViewModel::MaybeTask AdvancedSettingsViewModel::resetToDefaults() {
    if (!state().canResetToDefaults()) {
        return std::nullopt;
    }
    const auto snapshot = runner_.snapshot();
    std::optional<InstallationID> display;
    if (const auto* selected = selectedDisplay(snapshot)) {
        display = selected->id();
    }
    // A reset makes a hint about rejected port text pointless; the page loses it at the next
    // refresh.
    portProblem_.reset();
    return runner_.run(
        {Intent::resetToDefaults, display}, std::nullopt,
        [facade = facade_, display]() -> asio::awaitable<void> { co_await facade->resetToDefaults(display); });
}

void AdvancedSettingsViewModel::requestResetAll() {
    isConfirmingResetAll_ = true;
    refresh();
}

void AdvancedSettingsViewModel::cancelResetAll() {
    isConfirmingResetAll_ = false;
    refresh();
}

TaskHandle<void> AdvancedSettingsViewModel::confirmResetAll() {
    // Closes the question and drops the port hint first, so the next refresh shows neither. No
    // edit is passed: the default values are the facade's to report.
    isConfirmingResetAll_ = false;
    portProblem_.reset();
    return runGlobal(Intent::resetAll, std::nullopt, [](AdvancedSettingsFacade& f) { return f.resetAllSettings(); });
}

// Goes to the runner directly because the result is needed afterwards. The intent lasts until a
// failure report is dismissed, since the coroutine waits for that too.
TaskHandle<void> AdvancedSettingsViewModel::revealLogs() {
    return runner_.run({Intent::revealLogs, std::nullopt}, std::nullopt,
                       [facade = facade_, report = dialogs_.reportLogsNotShown,
                        &main = environment_.main]() -> asio::awaitable<void> {
                           const auto reveal = co_await facade->revealLogs();
                           // Reports only when there is a result, it says the folder was not
                           // shown, and a report dialog was supplied. An empty result ends the
                           // intent quietly.
                           if (reveal && !reveal->isShown && report) {
                               co_await reportedOnMain(main, report, reveal->folder);
                           }
                       });
}

// Only asks for a destination; the export intent starts in `exportTo` once a path is chosen, so
// the page is not busy while the question is open. A cancelled question arrives as an empty path
// and ends there.
void AdvancedSettingsViewModel::exportDiagnostics() {
    if (!dialogs_.chooseDestination) {
        return;
    }
    // The question holds the view model weakly: a page closed meanwhile exports nothing.
    dialogs_.chooseDestination([weak = weak_from_this()](std::optional<std::filesystem::path> destination) {
        if (!destination) {
            return;
        }
        if (auto self = weak.lock()) {
            self->exportTo(*destination);
        }
    });
}

// Runs the export under the program-wide `export_` key. The closure has its own copies of the path
// and the report function, so it reads no member of the view model while it waits.
void AdvancedSettingsViewModel::exportTo(const std::filesystem::path& destination) {
    runner_.run({Intent::export_, std::nullopt}, std::nullopt,
                [facade = facade_, report = dialogs_.reportFailure, &main = environment_.main,
                 destination]() -> asio::awaitable<void> {
                    const auto outcome = co_await exporting(*facade, destination);
                    // Null for every outcome other than `Failed`, so those end the intent without
                    // a dialog.
                    if (const auto* failed = std::get_if<DiagnosticsExportOutcome::Failed>(&outcome.value);
                        failed && report) {
                        // Adapts the three-argument failure dialog to the two-argument form
                        // `reportedOnMain` takes. The problem is copied in, so the report does not
                        // depend on `outcome`; the named local keeps a temporary out of the
                        // `co_await`, as the note at `exporting` asks.
                        const ExportFailureReport told = [report, problem = failed->problem](
                                                             const std::filesystem::path& to,
                                                             std::function<void()> dismissed) {
                            report(to, problem, std::move(dismissed));
                        };
                        co_await reportedOnMain(main, told, destination);
                    }
                });
}

} // namespace ov::presentation
