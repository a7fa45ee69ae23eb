/*
 * Runs the shared power contract against `FakePowerService` and checks the smaller power types
 * beside it: when the desktop counts as hidden, how enum values turn into text and back, and how
 * the brightness and wake-packet fakes behave. The tests are independent and build their own
 * objects.
 */
#include "ports/power/PowerServiceContract.h"
#include "ports/testing/FakePowerService.h"

namespace ov::testing {
namespace {

struct FakePowerHarness {
    FakePowerService fake;
    PowerService& power() { return fake; }
    std::vector<PowerActivityKind> heldKinds() { return fake.heldKinds(); }
    void report(PowerEvent event) { fake.report(event); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, PowerServiceContract, ::testing::Types<FakePowerHarness>);

TEST(ConsoleState, OnlyAnUnlockedSessionOnTheConsoleShowsTheDesktop) {
    struct Case {
        bool onConsole;
        bool locked;
        bool hides;
    };
    // The desktop shows in one row only, on the console and unlocked. Each row is tried with all
    // four sleep combinations, 16 checks in all, which proves that sleep does not change the
    // answer.
    const Case cases[] = {{true, false, false}, {true, true, true}, {false, false, true}, {false, true, true}};
    for (const auto& item : cases) {
        for (const bool displayAsleep : {false, true}) {
            for (const bool systemAsleep : {false, true}) {
                const ConsoleState state{item.onConsole, item.locked, displayAsleep, systemAsleep};
                EXPECT_EQ(state.hidesDesktop(), item.hides)
                    << "on console " << item.onConsole << ", locked " << item.locked << ", asleep "
                    << displayAsleep << systemAsleep;
            }
        }
    }
}

// Going over `allCases` includes enum values added later, provided they are listed there.
TEST(PowerRecords, RawValuesReadBackAndUnknownTextsGiveNothing) {
    for (const auto event : allCases<PowerEvent>()) {
        EXPECT_EQ(fromToken<PowerEvent>(toToken(event)), event);
    }
    for (const auto kind : allCases<PowerActivityKind>()) {
        EXPECT_EQ(fromToken<PowerActivityKind>(toToken(kind)), kind);
    }
    EXPECT_EQ(fromToken<PowerEvent>("systemSleeping"), std::nullopt);
    // Matching is case-sensitive: a capital first letter already makes the text unknown.
    EXPECT_EQ(fromToken<PowerEvent>("SystemWillSleep"), std::nullopt);
    EXPECT_EQ(fromToken<PowerSource>("battery"), PowerSource::battery);
}

TEST(FakePanelBrightness, UpdatesStartWithTheCurrentBrightnessAndNoPanelIgnoresSettings) {
    StepExecutor steps;
    FakePanelBrightness panel(PanelBrightness(500'000));
    auto updates = panel.brightnessUpdates();
    panel.setBrightness(PanelBrightness(700'000));
    // The stream opened before the change, so it gives the brightness at opening, 500000, and then
    // the new 700000.
    EXPECT_EQ(drainReady(updates, steps).values,
              (std::vector<std::optional<PanelBrightness>>{PanelBrightness(500'000), PanelBrightness(700'000)}));

    FakePanelBrightness none(std::nullopt);
    auto noneUpdates = none.brightnessUpdates();
    none.setBrightness(PanelBrightness(700'000));
    // Without a panel the stream still starts with one value, `nullopt`, and the setting adds no
    // second one.
    EXPECT_EQ(drainReady(noneUpdates, steps).values, (std::vector<std::optional<PanelBrightness>>{std::nullopt}));
}

TEST(FakeWakePacketSender, ReportsTheInterfacesItWasToldFail) {
    FakeWakePacketSender sender;
    EXPECT_TRUE(awaitResult(sender.send({})).empty());
    sender.failOn({"en1"});
    // The failure is reported even though nothing was passed to send, so it comes purely from
    // `failOn`.
    EXPECT_EQ(awaitResult(sender.send({})), std::vector<std::string>{"en1"});
}

} // namespace
} // namespace ov::testing
