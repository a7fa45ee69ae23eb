/*
 * Checks how versions, plug-in state and a running change become one status, which changes that
 * status offers, and which paths a change works on. Control runs in that order: soundDeviceStatus
 * picks the status, offeredChanges maps it to a list, and SoundDevicePlan::make turns one change
 * into source, staging and destination paths. The last test covers the text tokens under which
 * changes and failures go to and from JSON. The tests share no state, so each can run alone.
 */
#include "core/sound/SoundDeviceStatus.h"

#include "core/common/StoredForm.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ov::sound_device_status_test {
namespace {

// The number of components is left to the caller, so {2, 1, 0} and {2, 1} can be set against each
// other.
AppVersion version(std::vector<std::int64_t> marketing, std::int64_t build) {
    return AppVersion{MarketingVersion(std::move(marketing)), build};
}

TEST(SoundDeviceStatusTest, StatusRules) {
    const auto understood = SoundPlugInState::loaded({1}, std::nullopt);
    const auto tooNew = SoundPlugInState::loaded({2}, std::nullopt);
    const auto notLoaded = SoundPlugInState::notInstalled();
    struct Case {
        const char* name;
        std::optional<AppVersion> installed;
        AppVersion bundled;
        SoundPlugInState plugIn;
        bool changing;
        SoundDeviceStatus status;
    };
    // The rows fix the precedence. A running change hides everything else, and with nothing
    // installed there is no version to compare. Missing marketing components count as zero, so
    // 2.1.0 (40) equals 2.1 (40), while build 41 or a bundled 2.1.1 makes the installed copy
    // outdated. A plug-in that is not loaded leaves a matching version as installed, but a loaded
    // version 2 needs an update even when both versions match.
    const Case cases[] = {
        {"2.1.0 (40) against 2.1 (40)", version({2, 1, 0}, 40), version({2, 1}, 40), understood, false,
         SoundDeviceStatus::installed},
        {"same version, plug-in not loaded", version({2, 1, 0}, 40), version({2, 1}, 40), notLoaded, false,
         SoundDeviceStatus::installed},
        {"2.1.0 (40) against 2.1 (41)", version({2, 1, 0}, 40), version({2, 1}, 41), understood, false,
         SoundDeviceStatus::needsUpdate},
        {"2.1 against 2.1.1", version({2, 1}, 40), version({2, 1, 1}, 40), understood, false,
         SoundDeviceStatus::needsUpdate},
        {"same version, running plug-in too new", version({2, 1}, 40), version({2, 1}, 40), tooNew, false,
         SoundDeviceStatus::needsUpdate},
        {"nothing installed", std::nullopt, version({2, 1}, 40), notLoaded, false, SoundDeviceStatus::notInstalled},
        {"changing, nothing installed", std::nullopt, version({2, 1}, 40), notLoaded, true,
         SoundDeviceStatus::changing},
        {"changing, outdated", version({1, 0}, 1), version({2, 1}, 40), tooNew, true, SoundDeviceStatus::changing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(soundDeviceStatus(c.installed, c.bundled, c.plugIn, c.changing), c.status) << c.name;
    }
}

// Vectors compare element by element, so the order counts too: update comes before remove. During
// a change the list is empty, so no second change is offered on top of the first.
TEST(SoundDeviceStatusTest, OfferedChanges) {
    using Changes = std::vector<SoundDeviceChange>;
    EXPECT_EQ(offeredChanges(SoundDeviceStatus::notInstalled), Changes{SoundDeviceChange::install});
    EXPECT_EQ(offeredChanges(SoundDeviceStatus::installed), Changes{SoundDeviceChange::remove});
    // The outer parentheses are needed: the preprocessor does not group by braces, so the comma in
    // the list would otherwise split the macro argument.
    EXPECT_EQ(offeredChanges(SoundDeviceStatus::needsUpdate),
              (Changes{SoundDeviceChange::update, SoundDeviceChange::remove}));
    EXPECT_EQ(offeredChanges(SoundDeviceStatus::changing), Changes{});
}

TEST(SoundDeviceStatusTest, PlansNamePaths) {
    const std::string application = "/Applications/Orvane.app";
    const std::string embedded = "/Applications/Orvane.app/Contents/Library/Audio/OrvaneSound.driver";
    const std::string devDestination = "/Library/Audio/Plug-Ins/HAL/OrvaneSound Dev.driver";
    // Only the destination carries the flavour; the embedded source has the same name in both.
    // Staging is the destination plus a suffix, which keeps it in the same folder.
    const SoundDeviceCopy devCopy{embedded, devDestination + ".staging", devDestination};
    EXPECT_EQ(SoundDevicePlan::make(SoundDeviceChange::install, application, BuildFlavour::development),
              (SoundDevicePlan{SoundDeviceChange::install, devCopy}));
    EXPECT_EQ(SoundDevicePlan::make(SoundDeviceChange::update, application, BuildFlavour::development),
              (SoundDevicePlan{SoundDeviceChange::update, devCopy}));
    const auto remove = SoundDevicePlan::make(SoundDeviceChange::remove, application, BuildFlavour::release);
    EXPECT_EQ(remove.change, SoundDeviceChange::remove);
    EXPECT_EQ(remove.installedPath(), "/Library/Audio/Plug-Ins/HAL/OrvaneSound.driver");
    EXPECT_EQ(remove.copy.source, "");
}

TEST(SoundDeviceStatusTest, ChangesAndFailuresStoredAsText) {
    EXPECT_EQ(nlohmann::json(SoundDeviceChange::update).dump(), "\"update\"");
    EXPECT_EQ(nlohmann::json("remove").get<SoundDeviceChange>(), SoundDeviceChange::remove);
    EXPECT_EQ(nlohmann::json("damaged").get<SoundDeviceChangeFailure>(), SoundDeviceChangeFailure::damaged);
    // Tokens are case-sensitive: "install" in another case is rejected with an exception, not
    // mapped to a default.
    EXPECT_THROW(nlohmann::json("Install").get<SoundDeviceChange>(), StoredFormError);
    EXPECT_THROW(nlohmann::json("").get<SoundDeviceChangeFailure>(), StoredFormError);
}

} // namespace
} // namespace ov::sound_device_status_test
