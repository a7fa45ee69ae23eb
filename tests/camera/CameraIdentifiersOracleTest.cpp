/*
 * Checks the legacy and device identifiers derived from an installation against those a Python
 * script prints for the same text, flavour by flavour.
 */
#include "camera/link/CameraIdentifiers.h"
#include "camera/testing/TestSourceFrames.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ov::camera_identifiers_oracle_test {

using namespace ov::camera;

// Python's struct and uuid modules reckon the same identifiers independently.
TEST(CameraIdentifiersOracle, AgreesWithPythonsReckoning) {
    for (const auto* text : {"6F1C3A52-9B7E-4D0A-8E2F-1A2B3C4D5E6F", "00000000-0000-0000-0000-000000000000",
                             "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"}) {
        const auto installation = *Uuid::fromString(text);
        const auto printed = camera::testing::TestSourceFrames::run(
            {"python3", std::string(CAMERA_ORACLES) + "/camera_identifiers.py", text});
        ASSERT_TRUE(printed) << "python3 could not run the oracle";
        std::string expected;
        for (const auto flavour : CameraLinkFlavours::allCases) {
            // The output is compared as one string, so the script has to print a line for each
            // flavour in the order of allCases: legacy identifier, one space, device identifier in
            // Uuid's own spelling, newline.
            expected += CameraIdentifiers::legacyIdentifier(installation, flavour) + " " +
                        CameraIdentifiers::deviceIdentifier(installation, flavour).uuidString() + "\n";
        }
        EXPECT_EQ(std::string(printed->begin(), printed->end()), expected) << text;
    }
}

} // namespace ov::camera_identifiers_oracle_test
