#pragma once

#include "application/services/PublishedSnapshot.h"
#include "application/settings/AdvancedSettingsFacade.h"
#include "presentation/settings/AdvancedSettingsViewState.h"
#include "presentation/settings/DiagnosticsExportDialogs.h"
#include "presentation/settings/IntentRunner.h"
#include "presentation/settings/SettingsDisplaySelection.h"

#include <memory>
#include <optional>
#include <string>

namespace ov::presentation {

/// The runner key of the Advanced tab: a per-display control runs under the display it was sent
/// for, so two displays' edits and busy flags never mix; a global control under none.
struct AdvancedSettingsRun {
    AdvancedSettingsIntent intent = AdvancedSettingsIntent::encoder;
    std::optional<InstallationID> display;
    friend bool operator==(const AdvancedSettingsRun&, const AdvancedSettingsRun&) = default;
};

/// The object behind the Advanced settings tab. It keeps the facade's snapshots in an intent runner,
/// publishes one `AdvancedSettingsViewState`, sends every per-display intent for the display the
/// selection rule yields at the moment of the call, keeps the rejected port text and the two
/// confirmations the facade does not know, and runs the diagnostics export through the dialogs.
///
/// Threads: made, used and released on the main thread; facade calls run on the environment's work
/// executor and hold the facade, never the view model.
class AdvancedSettingsViewModel : public std::enable_shared_from_this<AdvancedSettingsViewModel> {
public:
    using Intent = AdvancedSettingsIntent;
    using MaybeTask = std::optional<TaskHandle<void>>;

    static std::shared_ptr<AdvancedSettingsViewModel> make(std::shared_ptr<AdvancedSettingsFacade> facade,
                                                           DiagnosticsExportDialogs dialogs,
                                                           IntentEnvironment environment);
    AdvancedSettingsViewModel(const AdvancedSettingsViewModel&) = delete;
    AdvancedSettingsViewModel& operator=(const AdvancedSettingsViewModel&) = delete;

    const AdvancedSettingsViewState& state() const noexcept { return state_.value(); }
    SnapshotPublisher<AdvancedSettingsViewState> states() const { return state_.publisher(); }
    AdvancedSettingsSnapshot snapshot() const { return runner_.snapshot(); }

    void appeared();
    void selectDisplay(InstallationID display);

    MaybeTask setEncoder(EncoderPreference encoder);
    MaybeTask setColour(ColourMode colour);
    MaybeTask setFrameRateCap(FrameRateCap cap);
    MaybeTask setBitRateAutomatic(bool on);
    MaybeTask setBitRateMegabits(double megabits);
    MaybeTask setLowLatencyMode(bool on);
    MaybeTask setKeepsMotionSmooth(bool on);
    MaybeTask setPreferredLink(PreferredLinkClass link);
    /// Called when editing of the port field ends: shows the range hint for a rejected text, clears it
    /// for an accepted one, and sends an accepted choice only when it differs from the current one.
    MaybeTask commitListeningPort(const std::string& text);
    TaskHandle<void> setEncryptsConnections(bool on);
    MaybeTask setStageLayout(StageLayout layout);
    void requestForgetTrustedDisplays();
    void cancelForgetTrustedDisplays();
    TaskHandle<void> confirmForgetTrustedDisplays();
    MaybeTask setRemembersArrangement(bool on);
    MaybeTask forgetRememberedArrangement();
    TaskHandle<void> setShowsStatisticsOverlay(bool on);
    MaybeTask setShowsMenuStatistics(bool on);
    TaskHandle<void> setLogVerbosity(LogVerbosity verbosity);
    MaybeTask resetToDefaults();
    void requestResetAll();
    void cancelResetAll();
    TaskHandle<void> confirmResetAll();
    /// Asks for a destination, then exports there and reports a failure; the export control is busy
    /// from the chosen destination until the export (and its failure report) ended. Cancelling the
    /// question exports nothing.
    void exportDiagnostics();
    /// Shows the log files; when no file manager showed them, tells where they are through the
    /// dialogs. The control is busy until that word was dismissed.
    TaskHandle<void> revealLogs();

private:
    using Runner = IntentRunner<AdvancedSettingsSnapshot, AdvancedSettingsRun>;

    AdvancedSettingsViewModel(std::shared_ptr<AdvancedSettingsFacade> facade, DiagnosticsExportDialogs dialogs,
                              IntentEnvironment environment);
    void refresh();
    /// The display per-display intents go to now.
    const AdvancedDisplaySettings* selectedDisplay(const AdvancedSettingsSnapshot& snapshot) const;
    template <class DisplayEdit, class Call>
    MaybeTask runOnSelected(Intent intent, std::optional<DisplayEdit> edit, Call call);
    template <class Call> TaskHandle<void> runGlobal(Intent intent, std::optional<Runner::Edit> edit, Call call);
    MaybeTask setBitRateLimit(BitRateLimit limit);
    void exportTo(const std::filesystem::path& destination);

    /// Shared: each intent's task on the work executor holds it until the facade call returns.
    std::shared_ptr<AdvancedSettingsFacade> facade_;
    DiagnosticsExportDialogs dialogs_;
    /// The tab's own pick: only this model reads and writes it, on the main thread.
    SettingsDisplaySelection selection_;
    IntentEnvironment environment_;
    Runner runner_;
    std::optional<std::string> portProblem_;
    bool isConfirmingResetAll_ = false;
    bool isConfirmingForgetTrusted_ = false;
    PublishedSnapshot<AdvancedSettingsViewState> state_;
    SnapshotSubscription snapshots_;
    DisplaySelectionObservation picks_;
};

} // namespace ov::presentation
