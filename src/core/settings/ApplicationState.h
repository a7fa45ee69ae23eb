#pragma once

#include "core/common/HashCombine.h"
#include "core/identity/Uuid.h"
#include "core/peer/Role.h"
#include "core/session/DisplayStartChoice.h"
#include "core/session/OnboardingStep.h"
#include "core/settings/SettingsMigration.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>

namespace ov {

/// What the application keeps across launches besides its settings: the role, where onboarding
/// resumes, which roles finished onboarding, when the display role starts, and the smoothness
/// sharing facts.
struct ApplicationState {
    std::optional<Role> role;
    std::optional<OnboardingStep> resumeStep;
    std::set<Role> onboardedRoles;
    std::optional<DisplayStartChoice> displayStart;
    bool hasOfferedSmoothnessShare = false;
    std::optional<Uuid> smoothnessContributorID;
    std::optional<ComputerSetupGoal> setupGoal;

    /// Every field at its first-launch value; also what an unreadable stored state gives.
    static const ApplicationState initial;

    bool hasCompletedOnboarding(Role forRole) const { return onboardedRoles.contains(forRole); }
    /// No role yet, or a role whose onboarding has not been completed.
    bool needsOnboarding() const { return !role || !onboardedRoles.contains(*role); }

    /// The settings store's reading: each key on its own, a value that cannot be read taking its
    /// initial value. Anything that is not a keyed record gives `initial`.
    static ApplicationState readTolerantly(const nlohmann::json& stored);

    friend bool operator==(const ApplicationState&, const ApplicationState&) = default;
};
inline const ApplicationState ApplicationState::initial{};

/// How a stored settings schema version compares with the current one.
struct StoredSchemaStatus {
    enum class Kind : std::uint8_t { older, newer, empty, current };

    Kind kind = Kind::empty;
    /// The stored version for `older` and `newer`.
    std::optional<SettingsSchemaVersion> stored;

    static StoredSchemaStatus comparing(std::optional<SettingsSchemaVersion> stored,
                                        SettingsSchemaVersion current) {
        if (!stored) {
            return {Kind::empty, std::nullopt};
        }
        if (*stored == current) {
            return {Kind::current, std::nullopt};
        }
        return {*stored > current ? Kind::newer : Kind::older, stored};
    }

    friend bool operator==(const StoredSchemaStatus&, const StoredSchemaStatus&) = default;
};

/// The strict stored form: "onboardedRoles" is required, every present value must be readable.
void to_json(nlohmann::json& json, const ApplicationState& value);
void from_json(const nlohmann::json& json, ApplicationState& value);

} // namespace ov

template <> struct std::hash<ov::ApplicationState> {
    std::size_t operator()(const ov::ApplicationState& s) const noexcept {
        std::size_t seed = 0;
        ov::hashCombine(seed, s.role ? static_cast<std::size_t>(*s.role) + 1 : 0);
        ov::hashCombine(seed, s.resumeStep ? static_cast<std::size_t>(*s.resumeStep) + 1 : 0);
        for (const auto role : s.onboardedRoles) {
            ov::hashCombine(seed, static_cast<std::size_t>(role));
        }
        ov::hashCombine(seed, s.displayStart ? static_cast<std::size_t>(*s.displayStart) + 1 : 0);
        ov::hashCombine(seed, s.hasOfferedSmoothnessShare ? 1 : 0);
        ov::hashCombine(seed, s.smoothnessContributorID
                                  ? std::hash<ov::Uuid>{}(*s.smoothnessContributorID)
                                  : 0);
        ov::hashCombine(seed, s.setupGoal ? static_cast<std::size_t>(*s.setupGoal) + 1 : 0);
        return seed;
    }
};
template <> struct std::hash<ov::StoredSchemaStatus> {
    std::size_t operator()(const ov::StoredSchemaStatus& s) const noexcept {
        return ov::hashValues(s.kind, s.stored);
    }
};
