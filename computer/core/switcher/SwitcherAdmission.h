#pragma once

#include "computer/core/windows/WindowRecords.h"
#include "core/common/EnumTokens.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace ov::computer {

/// How a window the switcher offers can be reached.
enum class SwitcherWindowKind : std::uint8_t { onScreen, hiddenApp, minimized };

/// One window the switcher offers.
struct SwitcherWindow {
    WindowIdentity identity;
    DesktopRect frame;
    std::optional<std::string> title;
    SwitcherWindowKind kind = SwitcherWindowKind::onScreen;
    /// The window belongs to this program's own process.
    bool isOwn = false;

    friend bool operator==(const SwitcherWindow&, const SwitcherWindow&) = default;
};

/// A window off the screen that the platform reports apart (of a hidden application, minimised).
struct SwitcherExtra {
    WindowIdentity identity;
    DesktopRect frame;
    std::optional<std::string> title;
    SwitcherWindowKind kind = SwitcherWindowKind::hiddenApp;

    friend bool operator==(const SwitcherExtra&, const SwitcherExtra&) = default;
};

/// A running application as the switcher sees it.
struct SwitcherApp {
    std::int32_t process = 0;
    std::string name;
    /// An ordinary application with a Dock presence, not an accessory or background process.
    bool isRegular = false;

    friend bool operator==(const SwitcherApp&, const SwitcherApp&) = default;
};

/// Which windows the switcher offers, in which order, which one it selects first, and how a later,
/// fuller listing joins the list already shown without reordering it.
namespace SwitcherAdmission {

/// A window narrower or lower than this is never offered.
inline constexpr std::int64_t minimumSide = 64;

/// The on-screen windows front to back, then windows of hidden applications, then minimised ones.
std::vector<SwitcherWindow> windows(std::span<const ListedWindow> onScreen, std::span<const SwitcherExtra> extras,
                                    const std::unordered_map<std::int32_t, SwitcherApp>& apps,
                                    std::int32_t ownProcess);

/// The index selected when the switcher opens: the frontmost application's own first window is
/// skipped, so one step reaches the window behind it. None for an empty list.
std::optional<std::size_t> firstSelection(std::span<const SwitcherWindow> windows,
                                          std::optional<std::int32_t> frontmost) noexcept;

/// The shown list with off-screen windows the fresh listing no longer has dropped and the fresh
/// listing's new windows appended. Shown windows keep their shown data.
std::vector<SwitcherWindow> corrected(std::span<const SwitcherWindow> shown, std::span<const SwitcherWindow> fresh);

} // namespace SwitcherAdmission

} // namespace ov::computer

template <> struct ov::EnumTokens<ov::computer::SwitcherWindowKind> {
    static constexpr std::array<std::string_view, 3> tokens{"onScreen", "hiddenApp", "minimized"};
};
template <> struct std::hash<ov::computer::SwitcherWindow> {
    std::size_t operator()(const ov::computer::SwitcherWindow& w) const noexcept {
        return ov::hashValues(w.identity, w.frame, w.title, static_cast<int>(w.kind), w.isOwn);
    }
};
template <> struct std::hash<ov::computer::SwitcherExtra> {
    std::size_t operator()(const ov::computer::SwitcherExtra& w) const noexcept {
        return ov::hashValues(w.identity, w.frame, w.title, static_cast<int>(w.kind));
    }
};
template <> struct std::hash<ov::computer::SwitcherApp> {
    std::size_t operator()(const ov::computer::SwitcherApp& a) const noexcept {
        return ov::hashValues(a.process, a.name, a.isRegular);
    }
};
