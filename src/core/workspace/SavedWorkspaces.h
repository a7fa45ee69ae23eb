#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "core/workspace/ShortcutKey.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ov {

/// The number a saved workspace is reopened by; "1" to "9".
enum class WorkspaceNumber : std::uint8_t { one, two, three, four, five, six, seven, eight, nine };
template <> struct EnumTokens<WorkspaceNumber> {
    static constexpr std::array<std::string_view, 9> tokens{"1", "2", "3", "4", "5",
                                                            "6", "7", "8", "9"};
};
constexpr std::optional<WorkspaceNumber> workspaceNumber(std::int64_t value) noexcept {
    if (value < 1 || value > 9) {
        return std::nullopt;
    }
    return static_cast<WorkspaceNumber>(value - 1);
}
constexpr std::int64_t value(WorkspaceNumber number) noexcept {
    return static_cast<std::int64_t>(number) + 1;
}
/// The digit key of the same number.
constexpr ShortcutKey key(WorkspaceNumber number) noexcept {
    return shortcutDigitKeys[static_cast<std::size_t>(number)];
}

/// A window's frame relative to its screen: x and width in screen widths, y and height in screen
/// heights, so a window that fills its screen is (0, 0, 1, 1).
struct UnitRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const UnitRect&, const UnitRect&) = default;
};

struct SavedApp {
    std::string bundleIdentifier;
    std::string name;

    friend bool operator==(const SavedApp&, const SavedApp&) = default;
};

struct SavedScreen {
    /// A display of this system by its installation, or any other screen by the system's UUID of
    /// it.
    struct DisplayIdentity {
        InstallationID installation;
        friend bool operator==(const DisplayIdentity&, const DisplayIdentity&) = default;
    };
    struct ScreenIdentity {
        Uuid uuid;
        friend bool operator==(const ScreenIdentity&, const ScreenIdentity&) = default;
    };
    using Identity = std::variant<DisplayIdentity, ScreenIdentity>;

    Identity identity;
    std::string name;

    friend bool operator==(const SavedScreen&, const SavedScreen&) = default;
};

enum class SavedWindowState : std::uint8_t { windowed, fullScreen };
template <> struct EnumTokens<SavedWindowState> {
    static constexpr std::array<std::string_view, 2> tokens{"windowed", "fullScreen"};
};

struct SavedWindow {
    SavedApp app;
    std::string title;
    SavedScreen screen;
    UnitRect frame;
    SavedWindowState state = SavedWindowState::windowed;

    friend bool operator==(const SavedWindow&, const SavedWindow&) = default;
};

struct Workspace {
    static constexpr std::size_t maxWindows = 30;
    static constexpr std::size_t maxNameLength = 40; ///< user-perceived characters

    WorkspaceNumber number = WorkspaceNumber::one;
    std::string name;
    std::vector<SavedWindow> windows;

    /// Trimmed of whitespace and line breaks at both ends, then cut to its first 40 characters;
    /// none when nothing is left.
    static std::optional<std::string> nameFrom(std::string_view text);

    friend bool operator==(const Workspace&, const Workspace&) = default;
};

/// The saved workspaces (the value of "workspaces.saved"). A value of another schema version keeps
/// its version and reads with no workspaces.
struct SavedWorkspaces {
    static constexpr std::int64_t currentVersion = 1;

    std::int64_t schemaVersion = currentVersion;
    std::vector<Workspace> workspaces;

    /// Distinct numbers, normalised names and at most 30 windows each; the version plays no part.
    bool isValidSettingValue() const;

    friend bool operator==(const SavedWorkspaces&, const SavedWorkspaces&) = default;
};

void to_json(nlohmann::json& json, WorkspaceNumber value);
void from_json(const nlohmann::json& json, WorkspaceNumber& value);
void to_json(nlohmann::json& json, SavedWindowState value);
void from_json(const nlohmann::json& json, SavedWindowState& value);
void to_json(nlohmann::json& json, const UnitRect& value);
void from_json(const nlohmann::json& json, UnitRect& value);
void to_json(nlohmann::json& json, const SavedApp& value);
void from_json(const nlohmann::json& json, SavedApp& value);
void to_json(nlohmann::json& json, const SavedScreen& value);
void from_json(const nlohmann::json& json, SavedScreen& value);
void to_json(nlohmann::json& json, const SavedWindow& value);
void from_json(const nlohmann::json& json, SavedWindow& value);
void to_json(nlohmann::json& json, const Workspace& value);
void from_json(const nlohmann::json& json, Workspace& value);
void to_json(nlohmann::json& json, const SavedWorkspaces& value);
void from_json(const nlohmann::json& json, SavedWorkspaces& value);

} // namespace ov

template <> struct std::hash<ov::UnitRect> {
    std::size_t operator()(const ov::UnitRect& r) const noexcept {
        return ov::hashValues(ov::hashDouble(r.x), ov::hashDouble(r.y), ov::hashDouble(r.width),
                              ov::hashDouble(r.height));
    }
};
template <> struct std::hash<ov::SavedApp> {
    std::size_t operator()(const ov::SavedApp& a) const noexcept {
        return ov::hashValues(a.bundleIdentifier, a.name);
    }
};
template <> struct std::hash<ov::SavedScreen> {
    std::size_t operator()(const ov::SavedScreen& s) const noexcept {
        const auto& uuid =
            std::holds_alternative<ov::SavedScreen::DisplayIdentity>(s.identity)
                ? std::get<ov::SavedScreen::DisplayIdentity>(s.identity).installation.uuid()
                : std::get<ov::SavedScreen::ScreenIdentity>(s.identity).uuid;
        return ov::hashValues(s.identity.index(), uuid, s.name);
    }
};
template <> struct std::hash<ov::SavedWindow> {
    std::size_t operator()(const ov::SavedWindow& w) const noexcept {
        return ov::hashValues(w.app, w.title, w.screen, w.frame, w.state);
    }
};
template <> struct std::hash<ov::Workspace> {
    std::size_t operator()(const ov::Workspace& w) const noexcept {
        std::size_t seed = ov::hashValues(w.number, w.name);
        for (const auto& window : w.windows) {
            ov::hashCombine(seed, std::hash<ov::SavedWindow>{}(window));
        }
        return seed;
    }
};
template <> struct std::hash<ov::SavedWorkspaces> {
    std::size_t operator()(const ov::SavedWorkspaces& s) const noexcept {
        std::size_t seed = std::hash<std::int64_t>{}(s.schemaVersion);
        for (const auto& workspace : s.workspaces) {
            ov::hashCombine(seed, std::hash<ov::Workspace>{}(workspace));
        }
        return seed;
    }
};
