#pragma once

#include "app/ConnectEnvironment.h"
#include "app/assembly/StageAssembly.h"
#include "ui/shell/OnboardingWindowHost.h"
#include "ui/shell/SettingsFacades.h"

#include <asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ov {
class KeyboardMouseChannels;
class KeyboardMouseForwarder;
class LogSink;
class PointerDeviceMotion;
class UpdateService;
class UptimeClock;
namespace presentation {
class QuitOriginMonitor;
}
namespace rendering {
class QtMainScheduler;
class VideoStageSurfaceProvider;
} // namespace rendering
namespace ui {
class AppMainMenu;
class DisplayCoordinator;
class DisplayShell;
class QtKeyboardMouseCapture;
} // namespace ui
} // namespace ov

namespace ov::app {
class LiveAboutFacade;
class LiveFilesApprovalFacade;
class QtSessionEndRelay;
class StageKeyboardMouse;
} // namespace ov::app

namespace ov::app::assembly {

/// What the windows are made from: the stage's services, the program's updates and the calls the
/// windows make on the program (each a no-op once the program has gone).
struct InterfaceInputs {
    const ConnectEnvironment& environment;
    /// Pictures are drawn into memory, not on screen.
    bool headless = false;
    std::vector<Acknowledgement> acknowledgements;
    std::shared_ptr<LogSink> log;
    std::shared_ptr<UptimeClock> clock;
    rendering::QtMainScheduler& main;
    /// The I/O runtime, where the web site opens.
    asio::any_io_executor pool;
    asio::any_io_executor interfaceStrand;
    StageParts& stage;
    presentation::QuitOriginMonitor& quitOrigins;
    std::shared_ptr<UpdateService> updates;
    /// The role's settings facades once it runs (empty before); none once the program has gone.
    std::function<std::optional<ui::SettingsFacades>()> roleFacades;
    /// Where the settings pages' intents run: the role's facades' executor once it runs.
    std::function<asio::any_io_executor()> settingsExecutor;
    /// Makes the onboarding window while the role's onboarding runs; none before.
    ui::OnboardingWindowHost::MakeWindow onboardingWindow;
    /// The person closed the onboarding window: told to the onboarding, on the main thread.
    std::function<void()> onboardingClosed;
    /// The program is asked to end (the menu's Quit), on the main thread.
    std::function<void()> terminate;
    /// The desktop ends the session; the desktop asks for a quit.
    std::function<void()> desktopEndsSession;
    std::function<void()> quitWithoutAsking;
    /// The person closed the settings window, on the main thread.
    std::function<void()> settingsClosed;
};

/// The windows and what they reach, in the order they are made.
struct InterfaceParts {
    /// Shared with the About page's update and web-site intents, which run on the settings
    /// executor and hold the facade until they return.
    std::shared_ptr<LiveAboutFacade> about;
    /// Shared with the coordinator and the log-out task the shell spawns.
    std::shared_ptr<ui::DisplayShell> shell;
    std::shared_ptr<rendering::VideoStageSurfaceProvider> surfaces;
    /// This machine's keyboard and pointer, forwarded through the channels the sessions declare to
    /// the computer under the pointer.
    std::shared_ptr<KeyboardMouseChannels> keyboardMouse;
    /// The pointing devices' own motion the capture forwards (X11 only); goes after the capture.
    std::unique_ptr<PointerDeviceMotion> deviceMotion;
    /// Goes after the forwarder, its one user.
    std::unique_ptr<ui::QtKeyboardMouseCapture> capture;
    std::shared_ptr<KeyboardMouseForwarder> forwarder;
    std::unique_ptr<StageKeyboardMouse> stageKeyboardMouse;
    std::shared_ptr<ui::AppMainMenu> menu;
    /// The stage's files question; it follows the file sharing once the role has made it.
    std::unique_ptr<LiveFilesApprovalFacade> filesApproval;
    std::shared_ptr<ui::DisplayCoordinator> coordinator;
    /// The desktop's end of the session, from Qt's session management (main thread).
    std::unique_ptr<QtSessionEndRelay> sessionEndRelay;

    InterfaceParts();
    InterfaceParts(InterfaceParts&&) noexcept;
    InterfaceParts& operator=(InterfaceParts&&) noexcept;
    ~InterfaceParts();
};

/// Makes the windows on the main thread: the About facade, the settings window (made when first
/// shown), the display shell, the video surfaces it places, the keyboard and mouse, the menu, the
/// onboarding window's host and the display coordinator over them all.
InterfaceParts buildInterface(InterfaceInputs inputs);

} // namespace ov::app::assembly
