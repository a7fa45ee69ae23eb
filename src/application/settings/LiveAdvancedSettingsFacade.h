#pragma once

#include "application/services/DiagnosticsCollector.h"
#include "application/services/ProductAnalytics.h"
#include "application/services/PublishedSnapshot.h"
#include "application/services/RunningSessionsOverviewSource.h"
#include "application/settings/AdvancedSettingsFacade.h"
#include "application/settings/KnownDisplay.h"
#include "application/settings/ReloadSequence.h"
#include "application/settings/SettingsController.h"
#include "core/concurrency/Task.h"

#include <asio/any_io_executor.hpp>

#include <memory>
#include <vector>

namespace ov {

/// The Advanced settings tab over the settings controller, for either role. It follows the running
/// sessions, the known displays (when a source is given) and every settings change; each of them,
/// each appearance of the tab and each intent that changed something makes it read its whole
/// snapshot again. Reloads overlap while they wait for the controller; only the newest finished
/// one publishes, so an older, slower read never replaces a newer snapshot.
///
/// Threads: every member is called on `executor` (a strand), where all its state lives and its
/// snapshot is published. Made with `make`; the observation tasks hold it weakly and end with it.
/// It writes no log line: the settings layer logs what changed.
class LiveAdvancedSettingsFacade final : public AdvancedSettingsFacade,
                                         public std::enable_shared_from_this<LiveAdvancedSettingsFacade> {
public:
    struct Parts {
        SettingsController& settings;
        RunningSessionsOverviewSource& overview;
        /// None in the display role.
        KnownDisplaysSource* displays = nullptr;
        /// None in the display role.
        TrustedDisplaysControl* trustedDisplays = nullptr;
        DiagnosticsCollector& diagnostics;
        ProductAnalytics& analytics;
        ProtocolVersionRange protocolVersions;
    };

    /// Publishes the role's defaults until the first read.
    static std::shared_ptr<LiveAdvancedSettingsFacade> make(asio::any_io_executor executor, Parts parts);

    /// Follows its streams and returns once the first read has published (or was overtaken).
    asio::awaitable<void> start();

    const AdvancedSettingsSnapshot& snapshot() const override { return published_.value(); }
    SnapshotPublisher<AdvancedSettingsSnapshot> snapshots() const override { return published_.publisher(); }
    void appeared() override;

    asio::awaitable<void> setEncoder(EncoderPreference encoder, InstallationID display) override;
    asio::awaitable<void> setColour(ColourMode colour, InstallationID display) override;
    asio::awaitable<void> setFrameRateCap(FrameRateCap cap, InstallationID display) override;
    asio::awaitable<void> setBitRateLimit(BitRateLimit limit, InstallationID display) override;
    asio::awaitable<void> setLowLatencyMode(bool on, InstallationID display) override;
    asio::awaitable<void> setKeepsMotionSmooth(bool on, InstallationID display) override;
    asio::awaitable<void> setPreferredLink(PreferredLinkClass link, InstallationID display) override;
    asio::awaitable<void> setListeningPort(ListeningPortChoice port) override;
    asio::awaitable<void> setKeepsDisplayWhenDisconnected(bool keeps, InstallationID display) override;
    asio::awaitable<void> forgetTrustedDisplays() override;
    asio::awaitable<void> setRemembersArrangement(bool remembers, InstallationID display) override;
    asio::awaitable<void> forgetRememberedArrangement(InstallationID display) override;
    asio::awaitable<void> setShowsMenuStatistics(bool shows) override;
    asio::awaitable<void> resetToDefaults(std::optional<InstallationID> display) override;

    asio::awaitable<void> setEncryptsConnections(bool encrypts) override;
    asio::awaitable<void> setShowsStatisticsOverlay(bool shows) override;
    asio::awaitable<void> setStageLayout(StageLayout layout) override;
    asio::awaitable<void> setLogVerbosity(LogVerbosity verbosity) override;
    asio::awaitable<void> resetAllSettings() override;
    asio::awaitable<DiagnosticsExportOutcome> exportDiagnostics(std::filesystem::path destination) override;
    asio::awaitable<std::optional<LogFilesReveal>> revealLogs() override;

    /// The reload numbering, for tests.
    const ReloadSequence& reloads() const noexcept { return reloads_; }

private:
    LiveAdvancedSettingsFacade(asio::any_io_executor executor, Parts parts);

    asio::awaitable<void> reload();
    asio::awaitable<AdvancedSettingsSnapshot> read();
    asio::awaitable<AdvancedDisplaySettings> displaySettings(const KnownDisplay& known);
    /// Runs `change` to its end, then one reload; the caller's cancellation interrupts neither.
    /// These three are not coroutines: they hand their work to a task at once.
    template <class Change>
    asio::awaitable<void> changeThenReload(Change change);
    template <SettingValue Value>
    asio::awaitable<void> writeGlobal(const SettingDefinition<Value, GlobalSettingScope>& definition, Value value);
    template <SettingValue Value>
    asio::awaitable<void> writeForDisplay(const SettingDefinition<Value, DisplaySettingScope>& definition, Value value,
                                          InstallationID display);

    const asio::any_io_executor executor_;
    Parts parts_;
    PublishedSnapshot<AdvancedSettingsSnapshot> published_;
    RunningSessionsOverview running_;
    std::vector<KnownDisplay> known_;
    ReloadSequence reloads_;
    std::vector<Task<void>> observations_;
};

} // namespace ov
