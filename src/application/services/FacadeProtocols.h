#pragma once

#include "application/services/DiagnosticsCollector.h"
#include "application/services/SnapshotFacade.h"
#include "core/logging/LogVerbosity.h"
#include "core/peer/AppVersion.h"
#include "core/peer/PeerDescription.h"
#include "core/peer/ProtocolVersionRange.h"
#include "core/settings/SettingValueTypes.h"
#include "core/updates/PanelBrightness.h"
#include "core/updates/UpdateStatus.h"

#include <asio/awaitable.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The facade protocols of the About screen and of the display's Advanced settings, with their
// snapshots. Every facade keeps its snapshot in a `PublishedSnapshot`; intents are asynchronous
// and, like the synchronous members, called from the main thread.
namespace ov {

/// What the About screen shows.
struct AboutSnapshot {
    AppVersion version;
    UpdateStatus update = UpdateStatus::notChecked();
    std::vector<Acknowledgement> acknowledgements;
    /// The program's own web address, as its manifest names it; empty when none is known.
    std::string website;
    /// The last try to open the web address found no browser that took it.
    bool websiteNotOpened = false;

    friend bool operator==(const AboutSnapshot&, const AboutSnapshot&) = default;
};

class AboutFacade : public ScreenFacade<AboutSnapshot> {
public:
    virtual void acknowledgementsAppeared() = 0;
    virtual asio::awaitable<void> checkForUpdates() = 0;
    virtual asio::awaitable<void> installUpdate() = 0;
    virtual asio::awaitable<void> openWebsite() = 0;
};

/// What the display's Advanced settings show.
struct DisplayAdvancedSnapshot {
    bool encryptsConnections = false;
    bool showsStatisticsOverlay = false;
    StageLayout stageLayout = StageLayout::separate;
    LogVerbosity logVerbosity = LogVerbosity::standard;
    ProtocolVersionRange protocolVersions;
    std::vector<PeerDescription> connectedPeers;

    friend bool operator==(const DisplayAdvancedSnapshot&, const DisplayAdvancedSnapshot&) = default;
};

/// The intents of the display's Advanced settings.
class DisplayAdvancedIntents {
public:
    virtual ~DisplayAdvancedIntents() = default;
    virtual asio::awaitable<void> setEncryptsConnections(bool encrypts) = 0;
    virtual asio::awaitable<void> setShowsStatisticsOverlay(bool shows) = 0;
    virtual asio::awaitable<void> setStageLayout(StageLayout layout) = 0;
    virtual asio::awaitable<void> setLogVerbosity(LogVerbosity verbosity) = 0;
    virtual asio::awaitable<void> resetAllSettings() = 0;
    virtual asio::awaitable<DiagnosticsExportOutcome> exportDiagnostics(std::filesystem::path destination) = 0;
    /// How showing the log files ended; none when this role cannot show them.
    virtual asio::awaitable<std::optional<LogFilesReveal>> revealLogs() = 0;
};

class DisplayAdvancedFacade : public DisplayAdvancedIntents, public ScreenFacade<DisplayAdvancedSnapshot> {
public:
    virtual asio::awaitable<void> resetToDefaults() = 0;
};

} // namespace ov
