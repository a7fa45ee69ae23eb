/*
 * Runs the shared settings suite against the fake store, then checks the fake's own helpers, which
 * plant values as another writer would and count refused writes.
 */
#include "ports/store/SettingsStoreContract.h"
#include "ports/testing/FakeSettingsStore.h"

namespace ov::testing {
namespace {

struct FakeSettingsStoreHarness {
    FakeSettingsStore fake;
    SettingsStore& store() { return fake; }
    // Does nothing: the same object stays in use, so what it holds is still there afterwards.
    void relaunch() {}
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, SettingsStoreContract, ::testing::Types<FakeSettingsStoreHarness>);

TEST(FakeSettingsStore, ValuesOfAnotherWriterAreReadButNeverAnnounced) {
    FakeSettingsStore fake;
    StepExecutor steps;
    // Opened before anything is planted, so that an announcement would be caught by the drain at
    // the end.
    auto changes = fake.changes();
    const SettingAddress at{SettingKey("general.count"), std::nullopt, std::nullopt};
    fake.plant(at, StoredSettingValue::integer(3));
    EXPECT_EQ(awaitResult(fake.value<std::int64_t>(at)), 3);
    fake.plantUnreadable(at);
    EXPECT_EQ(awaitResult(fake.value<std::int64_t>(at)), std::nullopt);
    EXPECT_TRUE(drainReady(changes, steps).values.empty());
}

TEST(FakeSettingsStore, CountsRefusedWrites) {
    FakeSettingsStore fake;
    const SettingAddress at{SettingKey("general.ratio"), std::nullopt, std::nullopt};
    awaitResult(fake.setValue(std::numeric_limits<double>::quiet_NaN(), at));
    EXPECT_EQ(fake.refusedWrites(), 1);
    EXPECT_TRUE(fake.storedValues().empty());
}

} // namespace
} // namespace ov::testing
