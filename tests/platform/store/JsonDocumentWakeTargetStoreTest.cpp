/*
 * Checks that wake targets survive a save and a load through a second store on the same document,
 * and that a damaged entry loads as an empty set with one log message. Both tests use a temporary
 * preferences folder; the first writes through the store, the second plants the damage directly.
 */
#include "platform/store/StoreTestSupport.h"

#include "platform/store/JsonDocumentWakeTargetStore.h"
#include "ports/support/Await.h"

#include <gtest/gtest.h>

namespace ov::json_document_wake_target_store_test {
namespace {

using testing::awaitResult;
using testing::PreferencesFixture;

// Builds a target with its optional parts filled in, so a field lost in saving shows up in the
// comparison. The parse results are dereferenced unchecked, so the literals must stay valid.
WakeTargets storedWakeTargets() {
    const auto computer = *InstallationID::fromString("A0000000-0000-4000-8000-000000000001");
    const std::uint8_t router[] = {192, 168, 2, 1};
    const std::uint8_t address[] = {192, 168, 2, 20};
    const std::uint8_t mask[] = {255, 255, 255, 0};
    WakeNetwork network({*HardwareAddress::fromText("aa:bb:cc:00:11:22")},
                        {*WakeSubnet::ipv4(address, mask, router)});
    WakeTargets targets;
    targets.keep(WakeTarget::make(computer, {*HardwareAddress::fromText("02:00:00:00:00:07")}, 50'000,
                                  WallClockDate(800'000'000.0), network, std::vector{*PeerIPAddress::fromOctets(address)}));
    return targets;
}

TEST(JsonDocumentWakeTargetStore, WhatIsSavedLoadsWholeInANewStoreUnderItsKey) {
    PreferencesFixture fixture;
    const auto targets = storedWakeTargets();
    {
        // This store is gone before the next one opens, so the targets cannot come from its own
        // members.
        JsonDocumentWakeTargetStore store(fixture.suite, fixture.log, fixture.folder);
        EXPECT_EQ(awaitResult(store.load()), WakeTargets{}) << "nothing stored yet";
        awaitResult(store.save(targets));
    }
    JsonDocumentWakeTargetStore reopened(fixture.suite, fixture.log, fixture.folder);
    EXPECT_EQ(awaitResult(reopened.load()), targets);
    const auto onDisk = fixture.onDisk();
    // The key is part of the stored format: renaming it would orphan targets already saved.
    ASSERT_TRUE(onDisk.contains("power.computerWakeTargets"));
    EXPECT_TRUE(onDisk["power.computerWakeTargets"].contains("targets"));
    EXPECT_TRUE(fixture.storageMessages().empty());
}

// Three kinds of damage: no record at all, targets of the wrong type, and a record without
// targets. An empty store stays silent, as the test above shows, so the message tells damage from
// absence.
TEST(JsonDocumentWakeTargetStore, AnUnreadableValueLoadsAsNoTargetsAndIsSaid) {
    for (const auto& stored : {nlohmann::json("not a record"), nlohmann::json::object({{"targets", 7}}),
                               nlohmann::json::object({{"other", nlohmann::json::array()}})}) {
        PreferencesFixture fixture;
        fixture.plant(nlohmann::json::object({{"power.computerWakeTargets", stored}}));
        JsonDocumentWakeTargetStore store(fixture.suite, fixture.log, fixture.folder);
        EXPECT_EQ(awaitResult(store.load()), WakeTargets{}) << stored.dump();
        EXPECT_EQ(fixture.storageMessages().size(), 1U) << stored.dump();
    }
}

} // namespace
} // namespace ov::json_document_wake_target_store_test
