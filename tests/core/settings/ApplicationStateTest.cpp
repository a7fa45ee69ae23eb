/*
 * Checks when ApplicationState asks for onboarding and how it goes to and from JSON. Two readers
 * are held to the same documents: get<ApplicationState>() throws StoredFormError on a damaged one,
 * while readTolerantly() keeps what it can read and leaves the rest as in
 * ApplicationState::initial. The helper full() supplies a filled-in state for the round trip, and
 * initial supplies the empty one. The last test covers how a stored schema version is classed
 * against the current one.
 */
#include "core/settings/ApplicationState.h"

#include "core/common/StoredFormError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ov::application_state_test {
namespace {

// The text is upper case because the round trip below expects the same letters back in the JSON.
const auto contributor = *Uuid::fromString("16FD2706-8BAF-433B-82EB-8C7FADA847DA");

// Gives every key that the round trip test expects a value different from the one in initial, so a
// field dropped by the writer or either reader makes the comparison fail.
ApplicationState full() {
    ApplicationState state;
    state.role = Role::display;
    state.resumeStep = OnboardingStep::controlAndFiles;
    state.onboardedRoles = {Role::computer, Role::display};
    state.displayStart = DisplayStartChoice::atPowerOn;
    state.hasOfferedSmoothnessShare = true;
    state.smoothnessContributorID = contributor;
    state.setupGoal = ComputerSetupGoal::remote;
    return state;
}

TEST(ApplicationState, OnboardingNeeds) {
    struct Case {
        std::optional<Role> role;
        std::set<Role> onboarded;
        bool needsOnboarding;
    };
    // Onboarding is over only when a role is chosen and that same role is in the set. Row two has
    // display onboarded but no role chosen, and row four has display chosen with only computer
    // onboarded, so both still need it.
    const Case cases[] = {
        {std::nullopt, {}, true},
        {std::nullopt, {Role::display}, true},
        {Role::display, {Role::display}, false},
        {Role::display, {Role::computer}, true},
        {Role::computer, {Role::computer, Role::display}, false},
    };
    for (const auto& c : cases) {
        ApplicationState state;
        state.role = c.role;
        state.onboardedRoles = c.onboarded;
        EXPECT_EQ(state.needsOnboarding(), c.needsOnboarding);
    }
    EXPECT_TRUE(ApplicationState::initial.needsOnboarding());
    // The answer depends on the role passed in, not on the chosen one: full() has chosen display,
    // yet computer counts because the set holds it.
    EXPECT_TRUE(full().hasCompletedOnboarding(Role::computer));
    EXPECT_FALSE(ApplicationState::initial.hasCompletedOnboarding(Role::display));
}

TEST(ApplicationState, StrictStoredFormRoundTrips) {
    const nlohmann::json initial = ApplicationState::initial;
    // The optional fields leave their keys out instead of writing null; a null member would make
    // this comparison fail. The empty list and the false flag are still written.
    EXPECT_EQ(initial,
              nlohmann::json::parse(R"({"onboardedRoles":[],"hasOfferedSmoothnessShare":false})"));
    EXPECT_EQ(initial.get<ApplicationState>(), ApplicationState::initial);

    const nlohmann::json json = full();
    // Key order does not matter in this comparison, but array order does, so computer must be
    // written before display.
    EXPECT_EQ(json, nlohmann::json::parse(R"({"role":"display","resumeStep":"controlAndFiles",
        "onboardedRoles":["computer","display"],"displayStart":"atPowerOn","hasOfferedSmoothnessShare":true,
        "smoothnessContributorID":"16FD2706-8BAF-433B-82EB-8C7FADA847DA","setupGoal":"remote"})"));
    EXPECT_EQ(json.get<ApplicationState>(), full());
    // On an undamaged document both readers must agree.
    EXPECT_EQ(ApplicationState::readTolerantly(json), full());
    // An absent flag reads as false.
    EXPECT_EQ(nlohmann::json::parse(R"({"onboardedRoles":["display"]})")
                  .get<ApplicationState>()
                  .hasOfferedSmoothnessShare,
              false);
}

// Each damaged document: what the strict reader does, and what the tolerant reading keeps.
TEST(ApplicationState, TolerantReadingOfDamagedAndPartialDocuments) {
    // Starts each expected state from initial, so a row names only the fields that survive the
    // damage.
    auto with = [](auto change) {
        auto state = ApplicationState::initial;
        change(state);
        return state;
    };
    struct Case {
        const char* what;
        const char* text;
        // When true, the strict reader must also produce the state in tolerant; when false, it
        // must throw.
        bool strictReads;
        ApplicationState tolerant;
    };
    const Case cases[] = {
        {"unknown role text in the list",
         R"({"role":"display","onboardedRoles":["display","tablet"]})", false, with([](auto& s) {
             // The list is filtered entry by entry: "tablet" is dropped and "display" stays, where
             // the strict reader refuses the whole document.
             s.role = Role::display;
             s.onboardedRoles = {Role::display};
         })},
        {"role is a number",
         R"({"role":3,"onboardedRoles":["computer"],"hasOfferedSmoothnessShare":true})", false,
         with([](auto& s) {
             // A role of the wrong type costs only the role; the list and the flag beside it are
             // kept.
             s.onboardedRoles = {Role::computer};
             s.hasOfferedSmoothnessShare = true;
         })},
        {"role names no role", R"({"role":"Display","onboardedRoles":[]})", false,
         ApplicationState::initial},
        {"no onboarded roles", R"({"role":"computer","setupGoal":"display"})", false,
         with([](auto& s) {
             // The list is required by the strict reader, unlike the flag, so its absence alone
             // makes that reader throw here.
             s.role = Role::computer;
             s.setupGoal = ComputerSetupGoal::display;
         })},
        {"onboarded roles not a list",
         R"({"onboardedRoles":"display","displayStart":"whenOpened"})", false,
         with([](auto& s) { s.displayStart = DisplayStartChoice::whenOpened; })},
        {"flag as integer", R"({"onboardedRoles":[],"hasOfferedSmoothnessShare":1})", false,
         ApplicationState::initial},
        {"contributor not a UUID",
         R"({"onboardedRoles":[],"smoothnessContributorID":"abc","resumeStep":"waiting"})", false,
         with([](auto& s) { s.resumeStep = OnboardingStep::waiting; })},
        {"unknown resume step", R"({"onboardedRoles":[],"resumeStep":"finale"})", false,
         ApplicationState::initial},
        {"unknown goal", R"({"onboardedRoles":[],"setupGoal":5})", false,
         ApplicationState::initial},
        {"extra keys", R"({"onboardedRoles":["computer"],"future":{"x":1}})", true,
         with([](auto& s) { s.onboardedRoles = {Role::computer}; })},
        {"empty record", R"({})", false, ApplicationState::initial},
        {"not a record", R"(["display"])", false, ApplicationState::initial},
        {"null", R"(null)", false, ApplicationState::initial},
    };
    for (const auto& c : cases) {
        // Each text is valid JSON, so a throw in the strict branch comes from reading the fields
        // and not from parsing.
        const auto json = nlohmann::json::parse(c.text);
        EXPECT_EQ(ApplicationState::readTolerantly(json), c.tolerant) << c.what;
        if (c.strictReads) {
            EXPECT_EQ(json.get<ApplicationState>(), c.tolerant) << c.what;
        } else {
            EXPECT_THROW(json.get<ApplicationState>(), StoredFormError) << c.what;
        }
    }
}

TEST(StoredSchemaStatus, ComparesWithTheCurrentVersion) {
    using K = StoredSchemaStatus::Kind;
    const SettingsSchemaVersion five{5};
    EXPECT_EQ(StoredSchemaStatus::comparing(five, five),
              (StoredSchemaStatus{K::current, std::nullopt}));
    // Having no stored version is a kind of its own and does not count as older.
    EXPECT_EQ(StoredSchemaStatus::comparing(std::nullopt, five),
              (StoredSchemaStatus{K::empty, std::nullopt}));
    // Only older and newer carry the stored version along: 4 against 5 gives older with 4, while
    // an equal version gives current with none.
    EXPECT_EQ(StoredSchemaStatus::comparing(SettingsSchemaVersion{4}, five),
              (StoredSchemaStatus{K::older, SettingsSchemaVersion{4}}));
    EXPECT_EQ(StoredSchemaStatus::comparing(SettingsSchemaVersion{6}, five),
              (StoredSchemaStatus{K::newer, SettingsSchemaVersion{6}}));
}

} // namespace
} // namespace ov::application_state_test
