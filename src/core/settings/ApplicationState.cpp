/*
 * Writes the application state as a JSON record and reads it back in two ways. The strict
 * from_json throws on a value it cannot accept, while readTolerantly judges each key on its own
 * and lets a bad one fall back to its initial value. Both readers and the writer spell the same
 * key names, so a renamed or added field has to be changed in all three functions.
 */
#include "core/settings/ApplicationState.h"

#include "core/settings/StoredReaders.h"

namespace ov {

namespace {

std::optional<Uuid> readUuid(const nlohmann::json& value) {
    return Uuid::fromString(stored::readString(value));
}

// A missing key, a value that is not a string and an unknown token all end as none. The type check
// comes before get<std::string>(), which would throw on another type.
template <TokenEnum Enum>
std::optional<Enum> tolerantToken(const nlohmann::json& record, std::string_view key) {
    const auto found = record.find(key);
    if (found == record.end() || !found->is_string()) {
        return std::nullopt;
    }
    return fromToken<Enum>(found->get<std::string>());
}

} // namespace

void to_json(nlohmann::json& json, const ApplicationState& value) {
    // Starts as an explicit array because a default-constructed value is null. With no onboarded
    // roles the key is then written as [], which the strict reader needs, since it requires this
    // list.
    nlohmann::json roles = nlohmann::json::array();
    for (const auto role : value.onboardedRoles) {
        roles.push_back(role);
    }
    // This assignment replaces the whole record, so it has to come before the optional keys are
    // added.
    json = {{"onboardedRoles", std::move(roles)},
            {"hasOfferedSmoothnessShare", value.hasOfferedSmoothnessShare}};
    stored::writeOptional(json, "role", value.role);
    stored::writeOptional(json, "resumeStep", value.resumeStep);
    stored::writeOptional(json, "displayStart", value.displayStart);
    // Without an ID the key is left out altogether, which from_json reads back as none.
    if (value.smoothnessContributorID) {
        json["smoothnessContributorID"] = value.smoothnessContributorID->uuidString();
    }
    stored::writeOptional(json, "setupGoal", value.setupGoal);
}

void from_json(const nlohmann::json& json, ApplicationState& value) {
    // Fields are collected in a local state and moved out only at the end, so an exception
    // part-way leaves the caller's value unchanged.
    ApplicationState state;
    state.role = stored::readOptionalKey<Role>(json, "role");
    state.resumeStep = stored::readOptionalKey<OnboardingStep>(json, "resumeStep");
    const auto roles = stored::readListKey<Role>(json, "onboardedRoles");
    // Going through a set drops repeated roles, and the writer later emits them in the set's
    // order, not the order they were read in.
    state.onboardedRoles.insert(roles.begin(), roles.end());
    state.displayStart = stored::readOptionalKey<DisplayStartChoice>(json, "displayStart");
    state.hasOfferedSmoothnessShare =
        stored::readOptionalKey<bool>(json, "hasOfferedSmoothnessShare").value_or(false);
    if (const auto* id = stored::optionalKey(json, "smoothnessContributorID")) {
        state.smoothnessContributorID = readUuid(*id);
        // A missing ID is fine, but one that is present and does not parse is an error here. The
        // tolerant reader turns the same text into none.
        if (!state.smoothnessContributorID) {
            throw StoredFormError(StoredFormError::Kind::dataCorrupted,
                                  "Attempted to decode UUID from invalid UUID string.",
                                  "smoothnessContributorID");
        }
    }
    state.setupGoal = stored::readOptionalKey<ComputerSetupGoal>(json, "setupGoal");
    value = std::move(state);
}

ApplicationState ApplicationState::readTolerantly(const nlohmann::json& stored) {
    // find() on an array or a plain value would not give usable keys, so such input ends here.
    if (!stored.is_object()) {
        return initial;
    }
    ApplicationState state;
    state.role = tolerantToken<Role>(stored, "role");
    state.resumeStep = tolerantToken<OnboardingStep>(stored, "resumeStep");
    state.displayStart = tolerantToken<DisplayStartChoice>(stored, "displayStart");
    if (const auto roles = stored.find("onboardedRoles");
        roles != stored.end() && roles->is_array()) {
        for (const auto& role : *roles) {
            if (role.is_string()) {
                // Unknown entries are skipped one by one: a list holding one valid role, a number
                // and an unrecognised string still yields the valid role.
                if (const auto parsed = fromToken<Role>(role.get<std::string>())) {
                    state.onboardedRoles.insert(*parsed);
                }
            }
        }
    }
    // Only a real JSON boolean counts. A stored 1 or "true" leaves the flag at false.
    if (const auto offered = stored.find("hasOfferedSmoothnessShare");
        offered != stored.end() && offered->is_boolean()) {
        state.hasOfferedSmoothnessShare = offered->get<bool>();
    }
    if (const auto id = stored.find("smoothnessContributorID");
        id != stored.end() && id->is_string()) {
        state.smoothnessContributorID = Uuid::fromString(id->get<std::string>());
    }
    state.setupGoal = tolerantToken<ComputerSetupGoal>(stored, "setupGoal");
    return state;
}

} // namespace ov
