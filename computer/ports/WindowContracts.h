#pragma once

// The computer role's window, switcher and hot-key contracts: windows moved to and from a display,
// brought forward and pictured for the window switcher, window tools bound to fixed keys,
// applications launched and the computer's clipboard.

#include "computer/core/arrangement/SystemDisplayID.h"
#include "computer/core/input/DisplayAppCloseKey.h"
#include "computer/core/switcher/SwitcherAdmission.h"
#include "core/common/EnumTokens.h"
#include "core/desktop/DesktopGeometry.h"
#include "core/workspace/SavedWorkspaces.h"
#include "core/workspace/ShortcutKey.h"
#include "core/workspace/SwitcherModifiers.h"
#include "core/workspace/WindowShortcuts.h"
#include "ports/common/PortError.h"
#include "ports/frame/PixelBuffer.h"
#include "ports/system/Pasteboard.h"

#include <asio/awaitable.hpp>

#include <concepts>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// The window with the keyboard focus: its application's process, its frame in desktop points,
/// and whether it is full screen and can be resized.
struct FocusedWindow {
    std::int32_t process = 0;
    DesktopRect frame;
    bool isFullScreen = false;
    bool isResizable = false;

    friend bool operator==(const FocusedWindow&, const FocusedWindow&) = default;
};

/// An application's icon in two sizes. Two icons are equal when they hold the same pictures.
struct SwitcherIcons {
    std::shared_ptr<const PixelBuffer> small;
    std::shared_ptr<const PixelBuffer> large;

    friend bool operator==(const SwitcherIcons&, const SwitcherIcons&) = default;
};

/// One application as the switcher shows it.
struct SwitcherAppFacts {
    computer::SwitcherApp app;
    SwitcherIcons icons;

    friend bool operator==(const SwitcherAppFacts&, const SwitcherAppFacts&) = default;
};

/// A picture of one window and its size in bytes.
struct WindowPicture {
    std::shared_ptr<const PixelBuffer> image;
    std::int64_t bytes = 0;
};

enum class WindowMoveFailureCase {
    noWindow,
    ambiguous,
    minimized,
    fullScreen,
    appHidden,
    notMovable,
    appBusy,
    accessibilityDenied,
};
template <>
struct EnumTokens<WindowMoveFailureCase> {
    static constexpr std::array<std::string_view, 8> tokens{"noWindow",   "ambiguous",  "minimized", "fullScreen",
                                                            "appHidden",  "notMovable", "appBusy",   "accessibilityDenied"};
};

/// Why a window could not be moved.
using WindowMoveFailure = PortError<WindowMoveFailureCase>;

/// The steps that bring a window forward.
enum class WindowForwardStep { raise, makeMain, activateApp };
template <>
struct EnumTokens<WindowForwardStep> {
    static constexpr std::array<std::string_view, 3> tokens{"raise", "makeMain", "activateApp"};
};

/// The result of registering one fixed-key hot key.
enum class HotKeyRegistration { registered, takenByAnotherApp, failed };
template <>
struct EnumTokens<HotKeyRegistration> {
    static constexpr std::array<std::string_view, 3> tokens{"registered", "takenByAnotherApp", "failed"};
};

/// Where an application is installed (an absolute URL), or that it was deleted.
struct AppLocation {
    std::optional<std::string> installed;

    static AppLocation at(std::string url) { return {std::move(url)}; }
    static AppLocation deleted() { return {}; }
    bool isDeleted() const noexcept { return !installed.has_value(); }

    friend bool operator==(const AppLocation&, const AppLocation&) = default;
};

/// The answer of the computer's screen-capture check.
enum class ScreenCaptureAnswer { captures, listsNoDisplays, refused, noAnswer };
template <>
struct EnumTokens<ScreenCaptureAnswer> {
    static constexpr std::array<std::string_view, 4> tokens{"captures", "listsNoDisplays", "refused", "noAnswer"};
};

/// The key that moves a window one display over in a direction.
constexpr ShortcutKey key(MoveDirection direction) noexcept {
    switch (direction) {
    case MoveDirection::left:
        return ShortcutKey::leftArrow;
    case MoveDirection::right:
        return ShortcutKey::rightArrow;
    case MoveDirection::up:
        return ShortcutKey::upArrow;
    case MoveDirection::down:
        return ShortcutKey::downArrow;
    }
    return ShortcutKey::leftArrow;
}

/// An action bound to a fixed key: a token enumeration with the key that triggers each case.
template <class Action>
concept FixedKeyAction = TokenEnum<Action> && requires(Action action) {
    { key(action) } -> std::same_as<ShortcutKey>;
};

static_assert(FixedKeyAction<MoveDirection> && FixedKeyAction<SnapPosition> && FixedKeyAction<DisplayTool> &&
              FixedKeyAction<DisplayAppCloseKey> && FixedKeyAction<SwitcherStep> && FixedKeyAction<WorkspaceNumber>);

/// Lists the computer's windows.
class WindowList {
public:
    virtual ~WindowList() = default;
    virtual asio::awaitable<std::optional<FocusedWindow>> focusedWindow() = 0;
    virtual asio::awaitable<std::vector<std::uint32_t>> windows(computer::SystemDisplayID display) = 0;
    virtual asio::awaitable<std::optional<DesktopRect>> frame(std::uint32_t window) = 0;
    virtual asio::awaitable<std::optional<std::int32_t>> owner(std::uint32_t window) = 0;
    virtual asio::awaitable<std::vector<std::uint32_t>> windowsOf(std::int32_t process) = 0;
};

/// Moves windows and brings them forward. Fails with `WindowMoveFailure`.
class WindowMover {
public:
    virtual ~WindowMover() = default;
    virtual asio::awaitable<void> move(std::uint32_t window, DesktopRect to) = 0;
    virtual asio::awaitable<void> moveFocused(DesktopRect to) = 0;
    virtual asio::awaitable<void> bringForward(std::uint32_t window, std::vector<WindowForwardStep> steps) = 0;
    virtual asio::awaitable<void> leaveFullScreen(std::uint32_t window) = 0;
    virtual asio::awaitable<void> enterFullScreen(std::uint32_t window) = 0;
    virtual asio::awaitable<void> unminimize(std::uint32_t window) = 0;
};

/// Pictures windows.
class WindowPictureSource {
public:
    virtual ~WindowPictureSource() = default;
    virtual asio::awaitable<std::optional<WindowPicture>> picture(std::uint32_t window, std::int64_t maximumBytes) = 0;
    virtual asio::awaitable<std::vector<std::uint32_t>> picturable(computer::SystemDisplayID display) = 0;
};

/// The windows of the computer's workspaces.
class WorkspaceWindowSource {
public:
    virtual ~WorkspaceWindowSource() = default;
    virtual asio::awaitable<std::vector<std::uint32_t>> windows() = 0;
    virtual asio::awaitable<std::vector<std::int32_t>> applications() = 0;
    virtual bool isAvailable() const = 0;
    virtual asio::awaitable<void> hide(std::int32_t process) = 0;
    virtual asio::awaitable<void> show(std::int32_t process) = 0;
    virtual asio::awaitable<void> quit(std::int32_t process) = 0;
};

/// Feeds the window switcher.
class SwitcherWindowSource {
public:
    virtual ~SwitcherWindowSource() = default;
    virtual std::vector<SwitcherAppFacts> applications() const = 0;
    virtual asio::awaitable<SwitcherIcons> icons(std::int32_t process) = 0;
    virtual void startWatching() = 0;
    virtual void stopWatching() = 0;
};

/// What the switcher does to the chosen window.
class SwitcherWindowActions {
public:
    virtual ~SwitcherWindowActions() = default;
    virtual asio::awaitable<void> activate(std::int32_t process) = 0;
    virtual asio::awaitable<void> hide(std::int32_t process) = 0;
    virtual asio::awaitable<void> quit(std::int32_t process) = 0;
};

/// Registers the fixed-key hot keys of one action family.
template <FixedKeyAction Action>
class FixedKeyHotKeys {
public:
    virtual ~FixedKeyHotKeys() = default;
    virtual asio::awaitable<std::vector<std::pair<Action, HotKeyRegistration>>> registerKeys(std::vector<Action> actions) = 0;
    virtual asio::awaitable<Action> nextPress() = 0;
    virtual void unregisterAll() = 0;
};

/// Launches applications.
class AppLauncher {
public:
    virtual ~AppLauncher() = default;
    virtual asio::awaitable<AppLocation> locate(std::string bundleIdentifier) = 0;
    virtual asio::awaitable<bool> launch(std::string url) = 0;
};

/// The computer's clipboard: the shared clipboard port plus writing to it.
class ComputerPasteboard : public Pasteboard {
public:
    using Pasteboard::write;
    virtual asio::awaitable<void> write(PasteboardRead contents) = 0;
};

} // namespace ov

template <>
struct std::hash<ov::WindowMoveFailureCase> : ov::TokenHash<ov::WindowMoveFailureCase> {};
template <>
struct std::hash<ov::WindowForwardStep> : ov::TokenHash<ov::WindowForwardStep> {};
template <>
struct std::hash<ov::HotKeyRegistration> : ov::TokenHash<ov::HotKeyRegistration> {};
template <>
struct std::hash<ov::ScreenCaptureAnswer> : ov::TokenHash<ov::ScreenCaptureAnswer> {};
