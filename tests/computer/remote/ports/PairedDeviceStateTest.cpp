/*
 * Checks that a paired device's state is stored in JSON as a plain token and read back from it,
 * and that other values are refused.
 */
#include "computer/remote/ports/PairedDeviceState.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ov::paired_device_state_test {
namespace {

TEST(PairedDeviceStateTest, StoresEachStateByItsToken) {
    const std::pair<PairedDeviceState, const char*> cases[] = {
        {PairedDeviceState::allowed, "allowed"},
        {PairedDeviceState::stopped, "stopped"},
    };
    for (const auto& [state, token] : cases) {
        const nlohmann::json stored = state;
        EXPECT_EQ(stored, nlohmann::json(token));
        EXPECT_EQ(stored.get<PairedDeviceState>(), state);
    }
}

TEST(PairedDeviceStateTest, RejectsUnknownOrMistypedTokens) {
    // Covers a wrong letter case, an empty token and a number; each must throw instead of falling
    // back to one of the states.
    for (const nlohmann::json& stored : {nlohmann::json("Allowed"), nlohmann::json(""), nlohmann::json(0)}) {
        EXPECT_ANY_THROW((void)stored.get<PairedDeviceState>()) << stored.dump();
    }
}

} // namespace
} // namespace ov::paired_device_state_test
