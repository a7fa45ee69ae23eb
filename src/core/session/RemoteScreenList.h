/*
 * Describes the screens a computer offers and which one is shown, as a value that is checked once
 * when built and read-only afterwards. Callers pass raw screens to the factory and get either a
 * complete list or nothing; the accessors then need no further checks. The hashes at the end cover
 * the same data as the equality operators, going through the screens in list order.
 */
#pragma once

#include "core/common/EnumTokens.h"
#include "core/desktop/DesktopGeometry.h"
#include "core/display/PixelSize.h"
#include "core/session/RemoteLimits.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

enum class RemoteScreenKind { builtIn, external, display };
template <>
struct EnumTokens<RemoteScreenKind> {
    static constexpr std::array<std::string_view, 3> tokens{"builtIn", "external", "display"};
};
OV_DECLARE_STORED_ENUM(RemoteScreenKind);

/// Why the shown screen is the one being shown.
enum class RemoteScreenCause { start, chosen, pointer, removed };
template <>
struct EnumTokens<RemoteScreenCause> {
    static constexpr std::array<std::string_view, 4> tokens{"start", "chosen", "pointer", "removed"};
};
OV_DECLARE_STORED_ENUM(RemoteScreenCause);

struct RemoteScreen {
    // Zero is a valid id as far as this code goes; only uniqueness within a list is enforced.
    std::uint32_t id = 0;
    std::string name;
    DesktopRect frame;
    PixelSize pixels;
    RemoteScreenKind kind = RemoteScreenKind::builtIn;
    // The factory does not look at this flag, so a list may hold no main screen or several.
    bool isMain = false;

    friend bool operator==(const RemoteScreen&, const RemoteScreen&) = default;
};

/// One to sixteen screens with unique ids, one of them shown. Only `make` builds one, so a list
/// read from a peer can never be empty, oversized, ambiguous or point at a screen it lacks.
class RemoteScreenList {
public:
    static std::optional<RemoteScreenList> make(std::vector<RemoteScreen> screens, std::uint32_t shown, RemoteScreenCause cause) {
        // Checking the size first also bounds the pairwise loop below: sixteen screens need at
        // most 120 comparisons.
        if (screens.empty() || screens.size() > static_cast<std::size_t>(RemoteLimits::screens)) {
            return std::nullopt;
        }
        bool shownListed = false;
        // Compares each screen with the later ones only, which covers each pair once. Ids 1, 2, 1
        // fail at i = 0, j = 2; ids 1, 2, 3 pass, and with shown = 2 the flag turns true at i = 1.
        for (std::size_t i = 0; i < screens.size(); ++i) {
            for (std::size_t j = i + 1; j < screens.size(); ++j) {
                if (screens[i].id == screens[j].id) {
                    return std::nullopt;
                }
            }
            shownListed = shownListed || screens[i].id == shown;
        }
        // Tested after the loop because the shown screen may be the last one. Ids 1, 2, 3 with
        // shown = 7 end here.
        if (!shownListed) {
            return std::nullopt;
        }
        // The vector was taken by value, so it is moved on without copying the names.
        return RemoteScreenList(std::move(screens), shown, cause);
    }

    // Hands out a const reference into the list, valid only as long as the list lives; copy it to
    // keep it longer.
    const std::vector<RemoteScreen>& screens() const noexcept { return screens_; }
    std::uint32_t shown() const noexcept { return shown_; }
    RemoteScreenCause cause() const noexcept { return cause_; }

    friend bool operator==(const RemoteScreenList&, const RemoteScreenList&) = default;

private:
    // Private because it checks nothing and relies on make having done so.
    RemoteScreenList(std::vector<RemoteScreen> screens, std::uint32_t shown, RemoteScreenCause cause)
        : screens_(std::move(screens)), shown_(shown), cause_(cause) {}

    // Order counts in equality: the same screens in another order make a different list.
    std::vector<RemoteScreen> screens_;
    std::uint32_t shown_ = 0;
    RemoteScreenCause cause_ = RemoteScreenCause::start;
};

} // namespace ov

template <>
struct std::hash<ov::RemoteScreenKind> : ov::TokenHash<ov::RemoteScreenKind> {};
template <>
struct std::hash<ov::RemoteScreenCause> : ov::TokenHash<ov::RemoteScreenCause> {};
template <>
struct std::hash<ov::RemoteScreen> {
    std::size_t operator()(const ov::RemoteScreen& s) const noexcept {
        return ov::hashValues(s.id, s.name, s.frame, s.pixels, s.kind, s.isMain);
    }
};
template <>
struct std::hash<ov::RemoteScreenList> {
    std::size_t operator()(const ov::RemoteScreenList& l) const noexcept {
        // Mixes in the shown id and the cause, so lists with the same screens but another
        // selection usually hash apart.
        std::size_t seed = ov::hashValues(l.shown(), l.cause());
        for (const auto& screen : l.screens()) {
            ov::hashCombine(seed, std::hash<ov::RemoteScreen>{}(screen));
        }
        return seed;
    }
};
