/*
 * Drives a settings store through its interface: values at addresses, the streams that announce
 * changes, and the application state, installation identifier and account state kept beside them.
 * An address is a key with an optional display and an optional link. The fixture waits for each
 * read and write to finish, and announced() empties what a stream holds at that moment, so a test
 * opens a stream before the writes it should see. After relaunch(), a test asks for the store
 * again to check that the state was kept.
 */
#pragma once

// The promises of every `SettingsStore`, as a typed test suite. A harness owns an empty store:
//
//   struct Harness {
//       SettingsStore& store();
//       void relaunch();   // the next store() reads the same storage as a new process would
//   };

#include "core/concurrency/StepExecutor.h"
#include "core/logging/LogVerbosity.h"
#include "ports/store/SettingsStore.h"
#include "ports/support/Await.h"
#include "ports/support/Drain.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace ov::testing {

/// A setting type that calls odd numbers invalid.
struct EvenSetting {
    std::int64_t value = 0;
    // Works for negative numbers too: -3 % 2 is -1, which is not 0.
    bool isValidSettingValue() const noexcept { return value % 2 == 0; }
    friend bool operator==(const EvenSetting&, const EvenSetting&) = default;
};
// The JSON library finds this function and from_json() by argument-dependent lookup, so both must
// keep their names and stay in the namespace of EvenSetting.
inline void to_json(nlohmann::json& json, const EvenSetting& setting) { json = {{"value", setting.value}}; }
inline void from_json(const nlohmann::json& json, EvenSetting& setting) {
    // Does not look at whether the number is even: 5 decodes here, and isValidSettingValue() is
    // what rejects it.
    setting.value = stored::readKey<std::int64_t>(json, "value");
}

} // namespace ov::testing

// A specialization of std::hash cannot be declared inside ov::testing, so that namespace is closed
// before it and opened again after it. The hash uses value, the one field that equality compares,
// so equal settings have equal hashes.
template <>
struct std::hash<ov::testing::EvenSetting> {
    std::size_t operator()(const ov::testing::EvenSetting& setting) const noexcept {
        return std::hash<std::int64_t>{}(setting.value);
    }
};

namespace ov::testing {

template <class Harness>
class SettingsStoreContract : public ::testing::Test {
protected:
    Harness harness;
    StepExecutor steps;
    // The two identifiers differ only in their last digit, so a store that shortens them would mix
    // up the displays.
    const InstallationID display = *InstallationID::fromString("6F1B2C3D-0000-4000-8000-00000000000A");
    const InstallationID otherDisplay = *InstallationID::fromString("6F1B2C3D-0000-4000-8000-00000000000B");

    // Asks the harness on each call, because relaunch() may put another store in place; a
    // reference kept across it could be left dangling.
    SettingsStore& store() { return harness.store(); }

    static SettingAddress global(std::string key) { return {SettingKey(std::move(key)), std::nullopt, std::nullopt}; }
    SettingAddress forDisplay(std::string key, InstallationID id) { return {SettingKey(std::move(key)), id, std::nullopt}; }
    // A link is given together with its display, so this is the narrowest of the three scopes.
    SettingAddress forLink(std::string key, InstallationID id, LinkKind link) { return {SettingKey(std::move(key)), id, link}; }

    template <class T>
    std::optional<T> read(const SettingAddress& at) {
        return awaitResult(store().template value<T>(at));
    }
    template <class T>
    void write(const T& value, const SettingAddress& at) {
        // Drops whatever the call returns, so a refused value shows only when the address is read
        // back or a stream is drained.
        awaitResult(store().setValue(value, at));
    }
    // Takes the waiting addresses out of the stream. A second call on the same stream therefore
    // gives only what came in between, which the removal test relies on.
    std::vector<SettingAddress> announced(AsyncQueue<SettingAddress>& stream) { return drainReady(stream, steps).values; }
};

TYPED_TEST_SUITE_P(SettingsStoreContract);

TYPED_TEST_P(SettingsStoreContract, TypedValuesReadBackAtTheirExactAddressOnly) {
    const auto flag = this->global("general.flag");
    const auto count = this->forDisplay("general.count", this->display);
    const auto ratio = this->forLink("general.ratio", this->display, LinkKind::wifi);
    const auto whole = this->global("general.whole");
    const auto text = this->global("general.text");
    const auto verbosity = this->global("advanced.logVerbosity");

    this->write(true, flag);
    this->write(std::int64_t{-7}, count);
    this->write(0.25, ratio);
    // A whole double is stored as an integer, so this checks that it still comes back as a double.
    this->write(2.0, whole);
    // Quotes need escaping and é takes more than one byte in UTF-8, so text that is cut or badly
    // escaped does not come back equal.
    this->write(std::string("é and \"quotes\""), text);
    this->write(LogVerbosity::debug, verbosity);

    EXPECT_EQ(this->template read<bool>(flag), true);
    EXPECT_EQ(this->template read<std::int64_t>(count), -7);
    EXPECT_EQ(this->template read<double>(ratio), 0.25);
    EXPECT_EQ(this->template read<double>(whole), 2.0);
    EXPECT_EQ(this->template read<std::string>(text), "é and \"quotes\"");
    EXPECT_EQ(this->template read<LogVerbosity>(verbosity), LogVerbosity::debug);

    // No fallback between scopes, in either direction.
    EXPECT_EQ(this->template read<std::int64_t>(this->global("general.count")), std::nullopt);
    // This read and the next two each miss a written address by one part: another display, no
    // link, another link.
    EXPECT_EQ(this->template read<std::int64_t>(this->forDisplay("general.count", this->otherDisplay)), std::nullopt);
    EXPECT_EQ(this->template read<double>(this->forDisplay("general.ratio", this->display)), std::nullopt);
    EXPECT_EQ(this->template read<double>(this->forLink("general.ratio", this->display, LinkKind::ethernet)), std::nullopt);
}

TYPED_TEST_P(SettingsStoreContract, AValueOfAnotherTypeOrAnInvalidValueReadsAsNothing) {
    const auto at = this->global("general.mixed");
    this->write(true, at);
    EXPECT_EQ(this->template read<std::int64_t>(at), std::nullopt) << "a flag never reads as a number";
    EXPECT_EQ(this->template read<std::string>(at), std::nullopt);
    EXPECT_EQ(this->template read<LogVerbosity>(at), std::nullopt);

    // The address takes text after holding a flag, so its kind is not fixed by the first write.
    // LogVerbosity is stored as text too, which leaves the unknown name as the only reason to read
    // nothing.
    this->write(std::string("loud"), at);
    EXPECT_EQ(this->template read<LogVerbosity>(at), std::nullopt) << "no case of that name";

    const auto even = this->global("general.even");
    this->write(EvenSetting{4}, even);
    EXPECT_EQ(this->template read<EvenSetting>(even), EvenSetting{4});
    // The odd value does replace the 4. If the store refused it on writing, the read below would
    // still return 4.
    this->write(EvenSetting{5}, even);
    EXPECT_EQ(this->template read<EvenSetting>(even), std::nullopt) << "decodes, but is not a valid value";
}

TYPED_TEST_P(SettingsStoreContract, AValueWithoutAStoredFormKeepsThePreviousValueAndIsNotAnnounced) {
    const auto at = this->global("general.ratio");
    this->write(0.5, at);
    // Opened after the good write, so only the two refused ones could appear in it.
    auto changes = this->store().changes();
    this->write(std::numeric_limits<double>::quiet_NaN(), at);
    this->write(std::numeric_limits<double>::infinity(), at);
    EXPECT_EQ(this->template read<double>(at), 0.5);
    EXPECT_TRUE(this->announced(changes).empty());
}

TYPED_TEST_P(SettingsStoreContract, StreamsSeeOnlyLaterWritesAndRemovalsInOrder) {
    const auto a = this->global("general.a");
    const auto b = this->forDisplay("general.b", this->display);
    // Written before either stream is open, so neither may deliver it.
    this->write(true, a);
    auto first = this->store().changes();
    auto second = this->store().changes();

    this->write(true, a);  // the same value again is announced again
    awaitResult(this->store().removeValue(b));  // nothing there: nothing announced
    this->write(std::int64_t{1}, b);
    awaitResult(this->store().removeValue(b));
    ApplicationState state;
    state.role = Role::display;
    // This call and those after it change state that has no setting address, so they must leave
    // nothing in the streams.
    awaitResult(this->store().setApplicationState(state));
    awaitResult(this->store().adoptInstallationID(this->display));
    (void)awaitResult(this->store().installationID());
    awaitResult(this->store().setDisplayAccountState(DisplayAccountLocalState{}));

    // One a from the repeated write, then b for its write and b for its removal. A stream carries
    // addresses only, so a listener has to read the value to tell a write from a removal.
    const std::vector<SettingAddress> expected{a, b, b};
    EXPECT_EQ(this->announced(first), expected);
    // Draining the first stream must take nothing from the second: each gets its own full
    // sequence.
    EXPECT_EQ(this->announced(second), expected);
    auto late = this->store().changes();
    EXPECT_TRUE(this->announced(late).empty()) << "a stream opened afterwards delivers nothing earlier";
}

TYPED_TEST_P(SettingsStoreContract, RemovingByKeysOrByDisplayTakesEveryMatchingAddress) {
    const auto encoderGlobal = this->global("advanced.encoder");
    const auto encoderDisplay = this->forDisplay("advanced.encoder", this->display);
    const auto encoderLink = this->forLink("advanced.encoder", this->otherDisplay, LinkKind::thunderbolt);
    const auto scaleDisplay = this->forDisplay("general.scale", this->display);
    const auto scaleLink = this->forLink("general.scale", this->display, LinkKind::wifi);
    const auto scaleOther = this->forDisplay("general.scale", this->otherDisplay);
    const auto soundGlobal = this->global("general.sound");
    // The encoder key is set in all three scopes and across both displays. The scale key is set
    // for one display, for a link of that display and for the other display; the sound key is
    // global.
    for (const auto& at : {encoderGlobal, encoderDisplay, encoderLink, scaleDisplay, scaleLink, scaleOther, soundGlobal}) {
        this->write(std::int64_t{2}, at);
    }

    auto changes = this->store().changes();
    // The unknown key matches no address; it must neither disturb the removal of the other key nor
    // be announced.
    awaitResult(this->store().removeValues({SettingKey("advanced.encoder"), SettingKey("general.unknown")}));
    auto removedByKey = this->announced(changes);
    // Compared as sets, because the order of the addresses is left open. A set hides repeats, so
    // the size check below catches an address announced twice.
    EXPECT_EQ((std::unordered_set<SettingAddress>(removedByKey.begin(), removedByKey.end())),
              (std::unordered_set<SettingAddress>{encoderGlobal, encoderDisplay, encoderLink}));
    EXPECT_EQ(removedByKey.size(), 3U);

    awaitResult(this->store().removeValuesForDisplay(this->display));
    // encoderDisplay belonged to this display as well, but it went with its key above. Only the
    // two scale addresses are left to remove, and one of them is a link address.
    auto removedByDisplay = this->announced(changes);
    EXPECT_EQ((std::unordered_set<SettingAddress>(removedByDisplay.begin(), removedByDisplay.end())),
              (std::unordered_set<SettingAddress>{scaleDisplay, scaleLink}));
    EXPECT_EQ(removedByDisplay.size(), 2U);

    for (const auto& gone : {encoderGlobal, encoderDisplay, encoderLink, scaleDisplay, scaleLink}) {
        EXPECT_EQ(this->template read<std::int64_t>(gone), std::nullopt);
    }
    // The other display's value and the global one must survive both removals.
    EXPECT_EQ(this->template read<std::int64_t>(scaleOther), 2);
    EXPECT_EQ(this->template read<std::int64_t>(soundGlobal), 2);
}

TYPED_TEST_P(SettingsStoreContract, ApplicationStateStartsInitialAndIsStoredWhole) {
    // A store that was never written to answers with the initial state, not with nothing.
    EXPECT_EQ(awaitResult(this->store().applicationState()), ApplicationState::initial);
    ApplicationState state;
    state.role = Role::display;
    state.onboardedRoles = {Role::display};
    state.hasOfferedSmoothnessShare = true;
    awaitResult(this->store().setApplicationState(state));
    // With a harness that reopens its storage, the read below shows that the state was saved and
    // not just held in memory.
    this->harness.relaunch();
    EXPECT_EQ(awaitResult(this->store().applicationState()), state);
}

TYPED_TEST_P(SettingsStoreContract, TheInstallationIdentifierStaysUntilAnotherIsAdopted) {
    // Nothing was adopted yet, so the store has to come up with an identifier itself and save it
    // at once. A new one on each call or after each launch would fail the checks below.
    const auto first = awaitResult(this->store().installationID());
    EXPECT_EQ(awaitResult(this->store().installationID()), first);
    this->harness.relaunch();
    EXPECT_EQ(awaitResult(this->store().installationID()), first);
    // An adopted identifier takes the place of the first one, and it has to last through a
    // relaunch as well.
    awaitResult(this->store().adoptInstallationID(this->otherDisplay));
    EXPECT_EQ(awaitResult(this->store().installationID()), this->otherDisplay);
    this->harness.relaunch();
    EXPECT_EQ(awaitResult(this->store().installationID()), this->otherDisplay);
}

TYPED_TEST_P(SettingsStoreContract, TheDisplayAccountStateIsStoredAndRemoved) {
    EXPECT_EQ(awaitResult(this->store().displayAccountState()), std::nullopt);
    auto state = DisplayAccountLocalState::make(true, {});
    // Adds a launch to what make() gives, so the comparison also covers data recorded later.
    state.recordLaunch(WallClockDate(700'000'000.0));
    awaitResult(this->store().setDisplayAccountState(state));
    EXPECT_EQ(awaitResult(this->store().displayAccountState()), state);
    // Passing nothing removes the state, and reading then gives nothing again, just as before the
    // first write.
    awaitResult(this->store().setDisplayAccountState(std::nullopt));
    EXPECT_EQ(awaitResult(this->store().displayAccountState()), std::nullopt);
}

REGISTER_TYPED_TEST_SUITE_P(SettingsStoreContract, TypedValuesReadBackAtTheirExactAddressOnly,
                            AValueOfAnotherTypeOrAnInvalidValueReadsAsNothing,
                            AValueWithoutAStoredFormKeepsThePreviousValueAndIsNotAnnounced,
                            StreamsSeeOnlyLaterWritesAndRemovalsInOrder,
                            RemovingByKeysOrByDisplayTakesEveryMatchingAddress,
                            ApplicationStateStartsInitialAndIsStoredWhole,
                            TheInstallationIdentifierStaysUntilAnotherIsAdopted,
                            TheDisplayAccountStateIsStoredAndRemoved);

} // namespace ov::testing
