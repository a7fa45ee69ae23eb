#include "app/assembly/InterfaceAssembly.h"

#include "app/LiveAboutFacade.h"
#include "app/LiveFilesApprovalFacade.h"
#include "app/host/QtSessionEndRelay.h"
#include "app/stage/StageKeyboardMouse.h"
#include "app/stage/StageViews.h"
#include "application/devices/KeyboardMouseChannels.h"
#include "application/devices/KeyboardMouseForwarder.h"
#include "application/stage/LiveStageFacade.h"
#include "core/settings/SettingVocabulary.h"
#include "platform/clock/UptimeClock.h"
#include "platform/input/XInputRawMotion.h"
#include "platform/workspace/WorkspaceOpeners.h"
#include "ports/system/SystemPorts.h"
#include "rendering/qt/QtMainScheduler.h"
#include "rendering/qt/ScreenDescriptionReader.h"
#include "rendering/surface/VideoStageSurfaceProvider.h"
#include "ui/input/QtKeyboardMouseCapture.h"
#include "ui/settings/ConnectSettingsPages.h"
#include "ui/settings/DiagnosticsExportWindows.h"
#include "ui/shell/AppMainMenu.h"
#include "ui/shell/DisplayCoordinator.h"
#include "ui/shell/DisplayShell.h"
#include "ui/shell/QuitRequest.h"
#include "ui/stage/ConnectQuitContent.h"

#include <QApplication>
#include <QGuiApplication>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <string>

namespace ov::app::assembly {

InterfaceParts::InterfaceParts() = default;
InterfaceParts::InterfaceParts(InterfaceParts&&) noexcept = default;
InterfaceParts& InterfaceParts::operator=(InterfaceParts&&) noexcept = default;
InterfaceParts::~InterfaceParts() = default;

InterfaceParts buildInterface(InterfaceInputs inputs) {
    InterfaceParts parts;
    const asio::any_io_executor work = inputs.interfaceStrand;
    // The web site opens through xdg-open, off the caller's thread: the browser may take a while.
    parts.about = std::make_shared<LiveAboutFacade>(
        inputs.environment.version, std::move(inputs.acknowledgements), inputs.environment.website,
        [opener = inputs.stage.webOpener, executor = inputs.pool](const std::string& address,
                                                                   std::function<void(bool)> done) {
            asio::co_spawn(
                executor,
                [opener, address, done = std::move(done)]() -> asio::awaitable<void> {
                    done(co_await opener->open(address));
                },
                asio::detached);
        },
        inputs.updates, &inputs.main, work, &inputs.stage.analytics->front());
    // The settings window is made when it is first shown; its pages follow the role's facades once
    // the role runs (a page that could not be made before is made when the window is shown).
    auto pages = std::make_unique<ui::ConnectSettingsPages>(
        [roleFacades = std::move(inputs.roleFacades), about = parts.about] {
            auto facades = roleFacades();
            if (!facades) {
                return ui::SettingsFacades{};
            }
            facades->about = about;
            return std::move(*facades);
        },
        ui::DiagnosticsExportWindows::make([] { return QApplication::activeWindow(); }), inputs.main,
        std::move(inputs.settingsExecutor));
    std::vector<SettingsTab> tabs = settingsTabs(Role::display);
    std::erase(tabs, SettingsTab::camera);
    ui::ConnectSettingsWindowController::Options windowOptions;
    windowOptions.closed = inputs.settingsClosed;
    std::shared_ptr<ui::SettingsPresenting> settings =
        ui::ConnectSettingsPages::windowWhenShown(std::move(tabs), std::move(pages), std::move(windowOptions));
    const auto showSettings = [settings = std::weak_ptr<ui::SettingsPresenting>(settings)](std::optional<SettingsTab> tab) {
        if (auto window = settings.lock()) {
            window->show(tab, nullptr);
        }
    };
    ui::DisplayShell::Inputs shell{
        *inputs.stage.facade, inputs.quitOrigins, {inputs.main, work, *inputs.clock}, nullptr,
        [showSettings] { showSettings(std::nullopt); }, {},
        [log = inputs.log](const std::string& line) { log->info(LogCategory::windows, line); },
        ui::ConnectQuitContent::make};
    parts.shell = ui::DisplayShell::make(std::move(shell));
    // A computer that arrives where the person does not see its stage is told by the desktop. The
    // post waits for the bus on the service's own thread, never on the window's; each keeps the
    // service, and the log it writes to, until its answer came.
    parts.shell->windows().tellOnDesktop = [notifications = inputs.stage.notifications, log = inputs.log,
                                            executor = inputs.pool](const UserNotification& notification) {
        asio::co_spawn(
            executor,
            [notifications, log, notification]() -> asio::awaitable<void> {
                try {
                    co_await notifications->post(notification);
                } catch (const UserNotificationError&) {
                    // Not shown: the service said why in the log.
                }
            },
            asio::detached);
    };

    rendering::SurfaceServices services{*inputs.clock, *inputs.log, inputs.main, rendering::qtPointerAccess(),
                                        StageViews::maker(inputs.headless, *inputs.log), rendering::watchQtScreens};
    rendering::PresentationOptions presentation;
    presentation.holdsForRefresh = true;
    presentation.fillsEmptyWindows = true;
    parts.surfaces = std::make_shared<rendering::VideoStageSurfaceProvider>(
        std::move(services), CursorMotionPolicy{.bridgesStalls = false},
        StageViews::placement(parts.shell->surfacePlacement(), inputs.headless), std::move(presentation));

    // The forwarder finds each computer's picture through the surfaces, which place themselves in
    // the shell's windows: it is made after both and attached to the shell last.
    parts.keyboardMouse = KeyboardMouseChannels::make(inputs.log);
    // On X11 the motion forwarded is the mouse's own, which the program's warps of the held pointer
    // never make; elsewhere the program cannot warp the pointer.
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        parts.deviceMotion = XInputRawMotion::open(*inputs.log);
    }
    parts.capture = std::make_unique<ui::QtKeyboardMouseCapture>(*inputs.log, parts.deviceMotion.get());
    parts.forwarder = KeyboardMouseForwarder::make(
        *parts.capture, std::shared_ptr<StagePointerSurfaces>(parts.surfaces, &parts.surfaces->pointerSurfaces()),
        parts.keyboardMouse, inputs.main, inputs.clock,
        inputs.stage.analytics->deviceAnalytics(), inputs.log);
    parts.stageKeyboardMouse = std::make_unique<StageKeyboardMouse>(parts.forwarder);
    parts.shell->attachKeyboardMouse(*parts.stageKeyboardMouse);

    parts.menu = std::make_shared<ui::AppMainMenu>(
        *parts.about, showSettings, [terminate = inputs.terminate] { ui::QuitRequest::send(terminate); }, work);
    // The onboarding window follows the onboarding's facade; without one no flow can open and the
    // host makes no window.
    auto onboarding = ui::OnboardingWindowHost::make(std::move(inputs.onboardingWindow), std::move(inputs.onboardingClosed));
    parts.filesApproval = std::make_unique<LiveFilesApprovalFacade>(inputs.main, inputs.pool);
    parts.coordinator = ui::DisplayCoordinator::make(
        {parts.shell, parts.menu, parts.filesApproval.get(), work, std::move(settings), std::move(onboarding)});
    // The desktop's end of the session quits without asking, as a log-out.
    parts.sessionEndRelay =
        std::make_unique<QtSessionEndRelay>(std::move(inputs.desktopEndsSession), std::move(inputs.quitWithoutAsking));
    return parts;
}

} // namespace ov::app::assembly
