#include "app/assembly/StageAssembly.h"

#include "app/SessionAssembly.h"
#include "app/host/HostSystemInformation.h"
#include "app/host/QtSystemEventRelay.h"
#include "app/stage/StageAdapters.h"
#include "application/devices/DesktopControlApprovals.h"
#include "application/devices/DesktopControlHub.h"
#include "application/devices/WatchedDesktopControlApprovalStore.h"
#include "application/stage/LiveStageFacade.h"
#include "platform/clock/UptimeClock.h"
#include "platform/store/JsonDocumentDesktopControlApprovalStore.h"
#include "platform/store/PreferencesSuite.h"
#include "platform/workspace/FreedesktopNotifications.h"
#include "platform/workspace/SystemEventMonitor.h"
#include "platform/workspace/WorkspaceOpeners.h"
#include "platform/workspace/XdgAutostartLoginItem.h"

#include <set>
#include <string>

namespace ov::app::assembly {

StageParts::StageParts() = default;
StageParts::StageParts(StageParts&&) noexcept = default;
StageParts& StageParts::operator=(StageParts&&) noexcept = default;
StageParts::~StageParts() = default;

StageParts buildStage(StageInputs inputs) {
    StageParts stage;
    const ConnectEnvironment& environment = inputs.environment;
    stage.analyticsSystem = std::make_shared<HostSystemInformation>(inputs.clock, inputs.main);
    stage.analytics = std::make_unique<AppAnalytics>(
        AppAnalytics::Setup{std::move(inputs.analytics), LocalFileAnalyticsPackage::defaultFolder(environment.executable),
                            environment.identifier, environment.version},
        *inputs.log, inputs.pool, stage.analyticsSystem);
    // The programs that start at login open as the folder their entries are kept in where no
    // settings program of the desktop lists them (GNOME's does not).
    stage.systemSettings = std::make_unique<DesktopSettingsOpener>(*inputs.log, std::chrono::milliseconds(1500),
                                                                   XdgAutostartLoginItem::defaultFolder());
    // The network's return is read from the kernel's announcements on the I/O runtime.
    stage.systemEvents = std::make_shared<SystemEventMonitor>(std::set<std::string>{}, *inputs.log, inputs.pool);
    stage.systemEventRelay = std::make_unique<QtSystemEventRelay>(*stage.systemEvents);
    stage.webOpener = std::make_shared<XdgURLOpener>(*inputs.log);
    stage.folderOpener = std::make_shared<XdgFolderOpener>(*inputs.log);
    // The user's session bus as the desktop gives it; without one nothing is shown, which the
    // service says once.
    stage.notifications = std::make_shared<FreedesktopNotificationService>(
        FreedesktopNotificationService::Setup{environment.name, std::nullopt}, *inputs.log);
    stage.wake = std::make_unique<RegistryComputerWake>();
    // The approvals are kept, listed, forgotten and reset whether or not this desktop can be
    // controlled now: without XTest there is no hub, but an approval stored before still counts
    // once there is one, and from the start of every run the registry counts the computer it
    // names among the person's. Every write goes through one store that says what it holds.
    auto approvals = std::make_shared<WatchedDesktopControlApprovalStore>(
        std::make_shared<JsonDocumentDesktopControlApprovalStore>(PreferencesSuite::named(environment.identifier),
                                                                  *inputs.log));
    approvals->start(inputs.pool);
    stage.desktopControlApprovalStore = approvals;
    stage.desktopControl = SessionAssembly::desktopControl(inputs.pool, inputs.board, approvals, inputs.clock, inputs.log);
    stage.desktopControlApprovals =
        std::make_shared<DesktopControlApprovals>(std::move(approvals), inputs.log, stage.desktopControl);
    stage.facade = std::make_unique<LiveStageFacade>(
        LiveStageFacade::Inputs{.board = *inputs.board,
                                .readouts = std::move(inputs.readouts),
                                .systemSettings = *stage.systemSettings,
                                .analytics = stage.analytics->front(),
                                .presentation = StagePresentation::standard,
                                .safeStart = std::nullopt,
                                .logOut = {},
                                .linkLocal = std::move(inputs.linkLocal),
                                .desktopControl = stage.desktopControl.get(),
                                .sessions = *stage.wake},
        inputs.main, inputs.interfaceStrand);
    return stage;
}

} // namespace ov::app::assembly
