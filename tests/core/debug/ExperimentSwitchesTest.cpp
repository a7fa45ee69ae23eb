/*
 * Checks how command-line arguments become an ExperimentSwitches value, and how its colour and
 * probe overrides are named, stored and applied. Most tests build the expected value by hand, run
 * the parser through `parse` and compare the two as wholes, so a switch set by mistake fails as
 * surely as one left out. Arguments and stored values follow different rules: argument values
 * ignore case and use short words such as "p3", while stored tokens must match exactly, as in
 * "displayP3".
 */
#include "core/debug/ExperimentSwitches.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace ov::experiment_switches_test {
namespace {

// Adds the prefix the parser looks for: "no-bc7" becomes "--experiment-no-bc7". The cases about
// wrong prefixes spell their arguments out instead.
std::string arg(const std::string& rest) { return "--experiment-" + rest; }

ExperimentSwitches parse(const std::vector<std::string>& arguments) {
    return ExperimentSwitches::fromArguments(arguments);
}

// Pairs an argument name with a pointer to the member it should set, so one loop can cover all
// plain flags. A new flag needs a row here to be tested.
struct FlagCase {
    const char* name;
    bool ExperimentSwitches::*flag;
};

// Written out from the switch table independently of the parser's own table.
const FlagCase flagCases[] = {
    {"captured-cursor", &ExperimentSwitches::forcesCapturedCursor},
    {"encoder-failures", &ExperimentSwitches::injectsEncoderFailures},
    {"no-hardware-hevc", &ExperimentSwitches::hidesHardwareHEVCEncoder},
    {"refuse-hidpi", &ExperimentSwitches::refusesHiDPIModes},
    {"lingering-display", &ExperimentSwitches::simulatesLingeringDisplay},
    {"interrupt-capture", &ExperimentSwitches::interruptsCapture},
    {"fail-speed-test", &ExperimentSwitches::failsSpeedTest},
    {"deny-local-network", &ExperimentSwitches::deniesLocalNetwork},
    {"raw-on-any-link", &ExperimentSwitches::allowsRawOnAnyLink},
    {"no-auto-connect", &ExperimentSwitches::disablesAutomaticConnection},
    {"thunderbolt-only", &ExperimentSwitches::dialsOnlyThunderbolt},
    {"display-account-dry-run", &ExperimentSwitches::simulatesDisplayAccountChanges},
    {"display-account-session", &ExperimentSwitches::forcesDisplayAccountSession},
    {"no-settle", &ExperimentSwitches::disablesSettleRefinement},
    {"srgb-desktop", &ExperimentSwitches::forcesStandardColour},
    {"cursor-dead-reckoning", &ExperimentSwitches::bridgesCursorStalls},
    {"display-colorimetry", &ExperimentSwitches::setsDisplayColorimetry},
    {"no-colorsync", &ExperimentSwitches::leavesColorSyncAlone},
    {"no-bc7", &ExperimentSwitches::disablesBC7},
    {"bc7-full", &ExperimentSwitches::forcesBC7Full},
    {"bc7-no-still", &ExperimentSwitches::disablesBC7Still},
    {"display-no-hevc", &ExperimentSwitches::hidesDisplayHardwareHEVC},
    {"presents-on-arrival", &ExperimentSwitches::presentsOnArrival},
    {"core-video-refresh-link", &ExperimentSwitches::prefersCoreVideoRefreshLink},
    {"no-refresh-filler", &ExperimentSwitches::disablesRefreshFiller},
    {"no-self-decode", &ExperimentSwitches::disablesSelfDecode},
    {"glass-display-stream", &ExperimentSwitches::forcesDisplayStreamGlass},
    {"silent-link-local", &ExperimentSwitches::silencesLinkLocalOnNetwork},
    {"silent-network", &ExperimentSwitches::silencesNetworkDials},
};

TEST(ExperimentSwitchesTest, EachFlagArgumentSetsOnlyItsOwnFlag) {
    // Starts with the hash of the empty value, so a flag that the hash leaves out would collide
    // with it and lower the final count.
    std::set<std::size_t> hashes{std::hash<ExperimentSwitches>{}(ExperimentSwitches::none)};
    for (const FlagCase& c : flagCases) {
        SCOPED_TRACE(c.name);
        ExperimentSwitches expected;
        // Sets one member of an otherwise default value; comparing the whole value then shows up a
        // name tied to the wrong member or to two of them.
        expected.*(c.flag) = true;
        const ExperimentSwitches parsed = parse({arg(c.name)});
        EXPECT_EQ(parsed, expected);
        EXPECT_FALSE(parsed.isEmpty());
        hashes.insert(std::hash<ExperimentSwitches>{}(parsed));
        // With a value, a flag name counts for nothing.
        EXPECT_TRUE(parse({arg(std::string(c.name) + "=1")}).isEmpty());
        // An equals sign alone already makes it a valued argument, even with nothing after it, so
        // the flag stays unset.
        EXPECT_TRUE(parse({arg(std::string(c.name) + "=")}).isEmpty());
    }
    // The 29 flags and the empty value must give 30 different hashes.
    EXPECT_EQ(hashes.size(), std::size(flagCases) + 1);
}

TEST(ExperimentSwitchesTest, ArgumentListsGiveTheirSwitches) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        // Names only what should change; a case with an empty function expects the arguments to
        // have no effect.
        std::function<void(ExperimentSwitches&)> expected; // applied to `none`
    };
    // Arguments apply from left to right, and what a bad value does depends on the switch. A bad
    // colour, bit rate or key-frame interval keeps the earlier value: 2 survives -1, 2.5 and a
    // number too large for 64 bits. A bad probe value clears the earlier one, so "fail" then
    // "maybe" leaves nothing set. Names must match in case while values need not, and only the
    // first equals sign splits, so "p3=x" is one unknown colour.
    const Case cases[] = {
        {"no arguments", {}, [](ExperimentSwitches&) {}},
        {"flag, bit rate and colour tags in capitals",
         {arg("no-bc7"), arg("bit-rate-mbps=25.5"), arg("colour-tags=P3")},
         [](ExperimentSwitches& s) {
             s.disablesBC7 = true;
             // Megabits become bits per second: 25.5 times 1,000,000 is 25,500,000. Fractions are
             // allowed here, unlike in key-frame seconds.
             s.bitRateOverride = BitRate(25'500'000);
             // The argument word is "p3" in any case; the enum's own token "displayP3" is not
             // accepted as an argument.
             s.colourTagOverride = ColourTagOverride::displayP3;
         }},
        {"valued name without a value", {arg("colour-tags")}, [](ExperimentSwitches&) {}},
        {"every colour token",
         {arg("colour-tags=p3-BT709-transfer")},
         [](ExperimentSwitches& s) { s.colourTagOverride = ColourTagOverride::displayP3WithBT709Transfer; }},
        {"unknown colour token keeps the earlier one",
         {arg("colour-tags=srgb"), arg("colour-tags=sRGB-ish"), arg("colour-tags=displayP3")},
         [](ExperimentSwitches& s) { s.colourTagOverride = ColourTagOverride::sRGB; }},
        {"later colour wins", {arg("colour-tags=bt709"), arg("colour-tags=bt601-matrix")},
         [](ExperimentSwitches& s) { s.colourTagOverride = ColourTagOverride::bt601Matrix; }},
        {"unreadable bit rates change nothing",
         {arg("bit-rate-mbps=0"), arg("bit-rate-mbps=-5"), arg("bit-rate-mbps=fast"), arg("bit-rate-mbps=inf"),
          arg("bit-rate-mbps=nan"), arg("bit-rate-mbps="), arg("bit-rate-mbps=12x"), arg("bit-rate-mbps= 12")},
         [](ExperimentSwitches&) {}},
        {"unreadable bit rate keeps the earlier one",
         {arg("bit-rate-mbps=40"), arg("bit-rate-mbps=infinity"), arg("bit-rate-mbps=0")},
         [](ExperimentSwitches& s) { s.bitRateOverride = BitRate(40'000'000); }},
        {"a huge bit rate saturates", {arg("bit-rate-mbps=1e300")},
         [](ExperimentSwitches& s) { s.bitRateOverride = BitRate(std::numeric_limits<std::int64_t>::max()); }},
        {"key-frame seconds 0 is ignored", {arg("key-frame-seconds=0")}, [](ExperimentSwitches&) {}},
        {"key-frame seconds", {arg("key-frame-seconds=2"), arg("key-frame-seconds=-1"), arg("key-frame-seconds=2.5"),
                               arg("key-frame-seconds=99999999999999999999")},
         [](ExperimentSwitches& s) { s.keyFrameIntervalSeconds = 2; }},
        {"bc7 probe fail then anything else clears it", {arg("bc7-probe=fail"), arg("bc7-probe=maybe")},
         [](ExperimentSwitches&) {}},
        {"bc7 probe in capitals", {arg("bc7-probe=TRANSIENT")},
         [](ExperimentSwitches& s) { s.bc7ProbeOverride = BC7ProbeOverride::transient; }},
        {"bc7 tier needs the value fast", {arg("bc7-tier"), arg("bc7-tier=slow")}, [](ExperimentSwitches&) {}},
        {"bc7 tier fast", {arg("bc7-tier=Fast")}, [](ExperimentSwitches& s) { s.forcesFastBC7Tier = true; }},
        {"a value may hold an equals sign", {arg("colour-tags=p3=x"), arg("bc7-probe=fail=1")},
         [](ExperimentSwitches&) {}},
        {"wrong prefixes are skipped",
         {"-experiment-no-bc7", "--Experiment-no-bc7", "--EXPERIMENT-no-bc7", "no-bc7", "--experiment", "--experiment-",
          "--experiment-=x", "--experiment-NO-BC7", " --experiment-no-bc7"},
         [](ExperimentSwitches&) {}},
        {"flags stay set", {arg("no-settle"), arg("no-settle=0"), arg("no-settle")},
         [](ExperimentSwitches& s) { s.disablesSettleRefinement = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so nothing carries over from the case before.
        ExperimentSwitches expected = ExperimentSwitches::none;
        c.expected(expected);
        EXPECT_EQ(parse(c.arguments), expected);
    }
}

TEST(ExperimentSwitchesTest, NoneIsEmptyAndEveryValuedSwitchMakesItNonEmpty) {
    EXPECT_TRUE(ExperimentSwitches::none.isEmpty());
    EXPECT_TRUE(ExperimentSwitches{}.isEmpty());
    // These switches are not plain flags and so are missing from the flag table; each needs its
    // own entry to show that isEmpty and the hash take it into account.
    const std::function<void(ExperimentSwitches&)> setters[] = {
        [](ExperimentSwitches& s) { s.colourTagOverride = ColourTagOverride::untagged; },
        [](ExperimentSwitches& s) { s.bitRateOverride = BitRate(1); },
        [](ExperimentSwitches& s) { s.keyFrameIntervalSeconds = 1; },
        [](ExperimentSwitches& s) { s.bc7ProbeOverride = BC7ProbeOverride::fail; },
        [](ExperimentSwitches& s) { s.forcesFastBC7Tier = true; },
    };
    for (const auto& set : setters) {
        ExperimentSwitches switches;
        set(switches);
        EXPECT_FALSE(switches.isEmpty());
        // Unequal hashes are not promised in general, but a field left out of the hash would make
        // these two the same.
        EXPECT_NE(std::hash<ExperimentSwitches>{}(switches), std::hash<ExperimentSwitches>{}(ExperimentSwitches::none));
    }
}

TEST(ColourTagOverrideTest, TokensAndStoredForms) {
    // The order has to follow the enum's declaration, since names and cases are matched by index
    // below.
    const char* const expected[] = {"automatic", "untagged",  "bt709",      "sRGB",
                                    "displayP3", "displayP3WithBT709Transfer", "bt601Matrix"};
    constexpr auto all = allCases<ColourTagOverride>();
    // Stops the test here on a mismatch, because the loop would otherwise read past the end of
    // `expected` once the enum had grown.
    ASSERT_EQ(all.size(), std::size(expected));
    for (std::size_t index = 0; index < all.size(); ++index) {
        SCOPED_TRACE(expected[index]);
        EXPECT_EQ(toToken(all[index]), expected[index]);
        EXPECT_EQ(fromToken<ColourTagOverride>(expected[index]), all[index]);
        // A round trip through JSON must give back the same case.
        EXPECT_EQ(nlohmann::json(all[index]).get<ColourTagOverride>(), all[index]);
    }
    // Stored tokens are matched with case, so "srgb" is unknown here though the same word works as
    // an argument.
    EXPECT_EQ(fromToken<ColourTagOverride>("srgb"), std::nullopt);
    // "p3" belongs to the command line only; reading it from JSON throws instead of falling back
    // to a default.
    EXPECT_THROW(nlohmann::json("p3").get<ColourTagOverride>(), std::exception);
    EXPECT_THROW(nlohmann::json(3).get<ColourTagOverride>(), std::exception);

    EXPECT_EQ(nlohmann::json(BC7ProbeOverride::transient).dump(), "\"transient\"");
    EXPECT_EQ(nlohmann::json("fail").get<BC7ProbeOverride>(), BC7ProbeOverride::fail);
    // Capitals are refused in stored form, while the argument parser accepts "TRANSIENT".
    EXPECT_THROW(nlohmann::json("Fail").get<BC7ProbeOverride>(), std::exception);
}

TEST(ColourTagOverrideTest, AppliedReplacesTheTagsItNames) {
    using P = ColourPrimaries;
    using T = TransferFunction;
    using M = YCbCrMatrix;
    // The inputs differ from one another in each of the three tags, so an override that wrongly
    // replaces or keeps a tag shows up on at least one of them.
    const ColourTags inputs[] = {
        ColourTags{},
        ColourTags{P::displayP3, T::bt709, M::bt709},
        ColourTags{P::bt709, T::sRGB, M::unspecified},
    };
    struct Case {
        ColourTagOverride override;
        // An empty optional keeps the input's tag, whereas `unspecified` is a real value that
        // overwrites it. That is the difference between the automatic and untagged rows.
        std::optional<P> primaries; // none: unchanged
        std::optional<T> transfer;
        std::optional<M> matrix;
    };
    const Case cases[] = {
        {ColourTagOverride::automatic, {}, {}, {}},
        {ColourTagOverride::untagged, P::unspecified, T::unspecified, M::unspecified},
        {ColourTagOverride::bt709, P::bt709, T::bt709, M::bt709},
        {ColourTagOverride::sRGB, P::bt709, T::sRGB, M::bt709},
        {ColourTagOverride::displayP3, P::displayP3, T::sRGB, M::bt709},
        {ColourTagOverride::displayP3WithBT709Transfer, P::displayP3, T::bt709, M::bt709},
        {ColourTagOverride::bt601Matrix, {}, {}, M::bt601},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toToken(c.override)));
        for (const ColourTags& input : inputs) {
            // For example, bt601Matrix on P3 primaries with a bt709 transfer and matrix keeps the
            // first two and changes only the matrix to bt601.
            const ColourTags expected{c.primaries.value_or(input.primaries), c.transfer.value_or(input.transfer),
                                      c.matrix.value_or(input.matrix)};
            EXPECT_EQ(applied(c.override, input), expected);
        }
    }
}

TEST(ExperimentSwitchesTest, DesktopColourSpaceFollowsTheStandardColourFlag) {
    // Without the flag the desktop is P3, so the standard space has to be asked for.
    EXPECT_EQ(ExperimentSwitches::none.desktopColourSpace(), DesktopColourSpace::displayP3);
    EXPECT_EQ(parse({arg("srgb-desktop")}).desktopColourSpace(), DesktopColourSpace::standard);
    // The colour-tag override is a different switch and leaves the desktop alone.
    EXPECT_EQ(parse({arg("colour-tags=srgb")}).desktopColourSpace(), DesktopColourSpace::displayP3);
}

} // namespace
} // namespace ov::experiment_switches_test
