/*
 * Checks how a virtual display gets its numbers and how they lead back to it. The serial number is
 * a hash of the installation plus a shift, and the product number is a fixed base plus the same
 * shift. A monitor's two numbers are therefore enough to rebuild the identity, and the identity
 * can pick its installation out of a list.
 */
#include "computer/core/arrangement/VirtualDisplayIdentity.h"

#include "ArrangementSamples.h"
#include "core/common/StoredFormError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vector>

namespace ov::computer::virtual_display_identity_test {
namespace {

using samples::installationA;
using samples::installationB;

// FNV-1a of the bytes of installation A, worked out by hand from the algorithm.
constexpr std::uint32_t hashOfA = 0x5CB19A41;

TEST(VirtualDisplayIdentity, SerialNumberFollowsInstallationAndShift) {
    struct Case {
        std::uint32_t shift;
        std::uint32_t serial;
    };
    // The extra one follows a wrap even when the sum is not 0: the shift ending in + 6 wraps to 5
    // and gives 6, and the largest shift wraps to hashOfA - 1 and gives hashOfA again.
    const Case cases[] = {
        {0, hashOfA},
        {1, hashOfA + 1},
        // The addition wraps to 0 and one more is added, so the serial is never 0.
        {0xFFFFFFFFu - hashOfA + 1, 1},
        {0xFFFFFFFFu - hashOfA + 6, 6},
        {0xFFFFFFFFu, hashOfA},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VirtualDisplayIdentity::serialNumberFor(installationA(), {c.shift}), c.serial) << c.shift;
    }
    EXPECT_NE(VirtualDisplayIdentity::serialNumberFor(installationA(), {}),
              VirtualDisplayIdentity::serialNumberFor(installationB(), {}));
    // Sixteen zero bytes hash to a known value.
    EXPECT_EQ(VirtualDisplayIdentity::serialNumberFor(InstallationID{}, {}), 1768495365u);
}

TEST(VirtualDisplayIdentity, ProductNumberAndRecovery) {
    const auto identity = *VirtualDisplayIdentity::make(installationA(), {7});
    EXPECT_EQ(identity.productID(), 0x2D57u);
    EXPECT_EQ(VirtualDisplayIdentity::vendorID, 0x7C3Au);

    // Product numbers start at 0x2D50 for shift 0, so 0x2D4F belongs to no identity, while 0x2D57
    // gives back shift 7.
    EXPECT_FALSE(VirtualDisplayIdentity::fromMonitor(5, 0x2D4F));
    EXPECT_EQ(VirtualDisplayIdentity::fromMonitor(5, 0x2D50), (VirtualDisplayIdentity{5, {0}}));
    const auto recovered = VirtualDisplayIdentity::fromMonitor(identity.serialNumber, identity.productID());
    EXPECT_EQ(recovered, identity);
    const auto highest = VirtualDisplayIdentity::fromMonitor(9, 0xFFFFFFFF);
    ASSERT_TRUE(highest);
    EXPECT_EQ(highest->productID(), 0xFFFFFFFFu);
}

TEST(VirtualDisplayIdentity, ShiftThatWouldWrapTheProductNumberIsRefused) {
    // This is 0xFFFFD2AF, the last shift whose product number fits in 32 bits; one more would wrap
    // to 0.
    const std::uint32_t largest = 0xFFFFFFFFu - 0x2D50u;
    ASSERT_TRUE(VirtualDisplayIdentity::make(installationA(), {largest}));
    EXPECT_EQ(VirtualDisplayIdentity::make(installationA(), {largest})->productID(), 0xFFFFFFFFu);
    EXPECT_FALSE(VirtualDisplayIdentity::make(installationA(), {largest + 1}));
    EXPECT_FALSE(VirtualDisplayIdentity::make(installationA(), {0xFFFFFFFFu}));

    // Reading applies the same limit as make, so stored data cannot bring in a shift that make
    // refuses.
    nlohmann::json stored = {{"serialNumber", 3}, {"shift", largest + 1}};
    EXPECT_THROW(stored.get<VirtualDisplayIdentity>(), StoredFormError);
}

TEST(VirtualDisplayIdentity, FindsItsInstallation) {
    // The serial is hashOfA + 3, which fits installation A together with shift 3; shift 4 would
    // need hashOfA + 4.
    const auto identity = *VirtualDisplayIdentity::make(installationA(), {3});
    EXPECT_FALSE(identity.installation(std::vector<InstallationID>{}));
    EXPECT_FALSE(identity.installation(std::vector{installationB()}));
    EXPECT_EQ(identity.installation(std::vector{installationB(), installationA(), installationA()}), installationA());
    // Same installation, other shift: not the same identity.
    EXPECT_FALSE((VirtualDisplayIdentity{identity.serialNumber, {4}}).installation(std::vector{installationA()}));
}

TEST(VirtualDisplayIdentity, StoredFormHasTwoPlainNumbers) {
    const auto identity = *VirtualDisplayIdentity::make(installationA(), {2});
    const nlohmann::json json = identity;
    EXPECT_EQ(json, (nlohmann::json{{"serialNumber", hashOfA + 2}, {"shift", 2}}));
    EXPECT_EQ(json.get<VirtualDisplayIdentity>(), identity);

    // A missing number, a negative serial, text in place of a number and a list must all fail on
    // reading; the type of the exception is left open.
    for (const auto* text : {R"({"shift": 1})", R"({"serialNumber": 1})", R"({"serialNumber": -1, "shift": 0})",
                             R"({"serialNumber": 1, "shift": "one"})", R"([1, 2])"}) {
        EXPECT_THROW(nlohmann::json::parse(text).get<VirtualDisplayIdentity>(), std::exception) << text;
    }
}

} // namespace
} // namespace ov::computer::virtual_display_identity_test
