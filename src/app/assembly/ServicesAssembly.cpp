#include "app/assembly/ServicesAssembly.h"

#include "app/ApplicationStateController.h"
#include "app/host/HostSystemInformation.h"
#include "app/assembly/UpdatesAssembly.h"
#include "app/host/InterfaceAddressInspector.h"
#include "app/host/ProcLinkLocalAddressService.h"
#include "app/host/SessionEndReasons.h"
#include "application/devices/DesktopControlHub.h"
#include "core/settings/SettingsMigration.h"
#include "platform/account/HostDisplayAccountReader.h"
#include "platform/clock/UptimeClock.h"
#include "platform/commands/AdministratorBatchRunner.h"
#include "platform/account/AutostartAgentRelaunch.h"
#include "platform/commands/DelayedReopen.h"
#include "platform/diagnostics/CrashReportLocator.h"
#include "platform/diagnostics/DiagnosticsArchiveExporter.h"
#include "platform/input/XTestDesktopInputPoster.h"
#include "platform/logging/SystemLogSink.h"
#include "platform/power/LogindPowerService.h"
#include "platform/store/JsonDocumentPeerRecordStore.h"
#include "application/services/PacedPeerRecordStore.h"
#include "platform/store/JsonDocumentSettingsStore.h"
#include "platform/workspace/ScreenRecordingPermissionService.h"
#include "platform/workspace/SystemEventMonitor.h"
#include "platform/workspace/WorkspaceOpeners.h"
#include "wire/control/ProtocolVersions.h"

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace ov::app::assembly {

namespace {

/// The running program's file, as apport names its crash reports after it.
std::filesystem::path programFile() {
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program;
}

} // namespace

asio::awaitable<ServiceParts> buildServices(ServicesInputs inputs) {
    const ConnectEnvironment& environment = inputs.environment;
    const auto& log = inputs.log;
    ServiceParts parts{PreferencesSuite::named(environment.identifier), nullptr, {}};
    parts.settings = std::make_shared<JsonDocumentSettingsStore>(parts.suite, SettingsMigrator::standard(), *log);
    // Every part writes the peer records through the pacing in front of the file, so whatever
    // computers cause to be remembered costs the disk a bounded share.
    auto peers = PacedPeerRecordStore::make(inputs.pool, std::make_shared<JsonDocumentPeerRecordStore>(parts.suite, *log),
                                            inputs.clock);

    ApplicationServices& services = parts.services;
    services.clock = inputs.clock;
    services.log = log;
    services.settings = parts.settings;
    services.peers = peers;
    services.writeHeldPeerRecords = [peers] { return peers->writeHeld(); };
    LogindOptions powerOptions;
    powerOptions.appName = environment.name;
    // A logind that answers late holds up the start no longer than this: the program listens at once.
    powerOptions.startWait = std::chrono::milliseconds(200);
    auto power = LogindPowerService::make(*log, std::move(powerOptions));
    inputs.quitReasons.follow([power = std::weak_ptr<LogindPowerService>(power)]() -> std::optional<SessionEnding> {
        const auto living = power.lock();
        return living ? living->sessionEnding() : std::nullopt;
    });
    services.power = std::move(power);
    services.systemInformation = inputs.stage.analyticsSystem;
    services.loginItems = loginItem(environment, log);
    services.analytics = &inputs.stage.analytics->front();
    // The log folder opens through xdg-open, which the launcher's own thread waits for; the pool
    // only carries the answer. Whether it showed goes back to the Advanced tab, which says where
    // the files are when no file manager showed them.
    services.revealLogFiles = [log, opener = inputs.stage.folderOpener,
                               pool = inputs.pool]() -> asio::awaitable<LogFilesReveal> {
        auto revealing = log->revealLogFiles(*opener);
        auto onPool = asio::co_spawn(pool, std::move(revealing), asio::use_awaitable);
        const bool shown = co_await std::move(onPool);
        co_return LogFilesReveal{log->folder(), shown};
    };
    // The diagnostics archive: the log files as written so far and the program's recent crash
    // reports, masked, with a summary (the log outlives the role).
    DiagnosticsArchiveExporter::Environment exportEnvironment;
    exportEnvironment.logFiles = [log] { return log->flushedLogFiles(); };
    exportEnvironment.loginItems = services.loginItems;
    services.diagnosticsExporter = std::make_shared<DiagnosticsArchiveExporter>(
        environment.name, CrashReportLocator::forProgram(environment.executable, programFile(), ::getuid(),
                                                         CrashReportLocator::systemFolders()), *log,
        std::move(exportEnvironment));
    services.setLogVerbosity = [log](LogVerbosity verbosity) { log->setVerbosity(verbosity); };
    services.applicationState = co_await ApplicationStateController::load(inputs.pool, parts.settings);
    constexpr auto protocols = wire::ProtocolVersions::thisBuild();
    services.relaunch = [reopen = DelayedReopen(*log),
                         quit = std::move(inputs.quitWithoutAsking)]() -> asio::awaitable<void> {
        if (reopen.reopenAfterExit(TimeSpan::seconds(1))) {
            quit();
        }
        co_return;
    };
    // The log outlives the services and every relaunch they ask for.
    services.agent =
        std::make_shared<AutostartAgentRelaunch>(*log, AutostartAgentRelaunch::Environment::live(environment.identifier));
    services.build = BuildVersions{environment.version,
                                   *ProtocolVersionRange::make(ProtocolVersion{protocols.current},
                                                               ProtocolVersion{protocols.oldestUnderstood})};
    co_return parts;
}

ApplicationServices withHostServices(ApplicationServices services, HostServicesInputs inputs) {
    services.systemSettings = inputs.stage.systemSettings.get();
    services.systemEvents = inputs.stage.systemEvents;
    services.permissions = std::make_shared<ScreenRecordingPermissionService>(
        ScreenRecordingPermissionService::Inputs{inputs.pool, *inputs.clock, services.power, inputs.stage.systemEvents},
        *inputs.log);
    services.inputPosting = std::make_shared<XTestInputPostingPermission>(inputs.stage.desktopControl != nullptr);
    services.desktopControl = inputs.stage.desktopControl;
    services.desktopControlApprovals = inputs.stage.desktopControlApprovals;
    services.linkLocalAddresses = std::make_shared<ProcLinkLocalAddressService>(
        std::make_shared<AdministratorBatchRunner>(inputs.pool, false, *inputs.log));
    services.linkLocalInterfaces = InterfaceAddressInspector::make(inputs.pool, inputs.clock);
    services.displayAccountReader = std::make_shared<HostDisplayAccountReader>();
    services.files = std::move(inputs.files);
    services.updates = std::move(inputs.updates);
    services.applicationMover = std::move(inputs.applicationMover);
    return services;
}

} // namespace ov::app::assembly
