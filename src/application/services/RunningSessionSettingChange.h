/*
 * Carries each kind of per-display change as one typed value through a single `apply` call, so the
 * sender needs to know nothing of the sessions behind the target. Most kinds bring the new value
 * and the display it belongs to; the others say only that something changed or was forgotten.
 * `RoleSettings` sends the reset kind itself, after the store is cleared, but its `write` sends
 * nothing, so whoever writes a per-display value has to pass the change on.
 */
#pragma once

#include "core/desktop/CanvasSizing.h"
#include "core/identity/Identifier.h"
#include "core/link/LinkCandidates.h"
#include "core/link/LinkKind.h"
#include "core/quality/QualityChoice.h"
#include "core/session/AdvancedOverrides.h"
#include "core/settings/SettingValueTypes.h"

#include <asio/awaitable.hpp>

#include <variant>

namespace ov {

/// A changed per-display setting handed to the running sessions so that they follow it (the global
/// settings running state follows go through `LiveSettingsTarget`).
struct RunningSessionSettingChange {
    // Names a link as well as a display, so the same choice for the same display over another kind
    // of link is a different change.
    struct QualityChoiceChanged {
        QualityChoice choice;
        InstallationID display;
        LinkKind link;
        friend bool operator==(const QualityChoiceChanged&, const QualityChoiceChanged&) = default;
    };
    struct ScaleOptionChanged {
        ScaleOption option;
        InstallationID display;
        friend bool operator==(const ScaleOptionChanged&, const ScaleOptionChanged&) = default;
    };
    // Carries no display and no values: a receiver has to learn the present choices elsewhere.
    struct MirrorChoicesChanged {
        friend bool operator==(const MirrorChoicesChanged&, const MirrorChoicesChanged&) = default;
    };
    struct LinkPreferencesChanged {
        LinkPreferences preferences;
        InstallationID display;
        friend bool operator==(const LinkPreferencesChanged&, const LinkPreferencesChanged&) = default;
    };
    struct AdvancedOverridesChanged {
        AdvancedOverrides overrides;
        InstallationID display;
        friend bool operator==(const AdvancedOverridesChanged&, const AdvancedOverridesChanged&) = default;
    };
    struct KeepsDisplayWhenDisconnected {
        bool keeps;
        InstallationID display;
        friend bool operator==(const KeepsDisplayWhenDisconnected&, const KeepsDisplayWhenDisconnected&) = default;
    };
    struct RemembersArrangement {
        bool remembers;
        InstallationID display;
        friend bool operator==(const RemembersArrangement&, const RemembersArrangement&) = default;
    };
    // Names no display, because one notice stands for every per-display entry of a reset.
    struct DisplayValuesReset {
        friend bool operator==(const DisplayValuesReset&, const DisplayValuesReset&) = default;
    };
    struct ArrangementForgotten {
        InstallationID display;
        friend bool operator==(const ArrangementForgotten&, const ArrangementForgotten&) = default;
    };
    struct DisplayForgotten {
        InstallationID display;
        friend bool operator==(const DisplayForgotten&, const DisplayForgotten&) = default;
    };

    // The alternative held is part of the meaning: `KeepsDisplayWhenDisconnected` and
    // `RemembersArrangement` with the same flag and display have equal fields but compare unequal.
    std::variant<QualityChoiceChanged, ScaleOptionChanged, MirrorChoicesChanged, LinkPreferencesChanged,
                 AdvancedOverridesChanged, KeepsDisplayWhenDisconnected, RemembersArrangement, DisplayValuesReset,
                 ArrangementForgotten, DisplayForgotten>
        value;

    // Needs an `operator==` on every alternative; without one this comparison would be deleted.
    friend bool operator==(const RunningSessionSettingChange&, const RunningSessionSettingChange&) = default;
};

/// Receives the per-display setting changes running sessions follow.
class SettingsPropagationTarget {
public:
    virtual ~SettingsPropagationTarget() = default;
    // Taken by value, so a coroutine implementing it owns the change across its suspensions.
    // `RoleSettings::reset` awaits it and returns only once it has completed.
    virtual asio::awaitable<void> apply(RunningSessionSettingChange change) = 0;
};

} // namespace ov
