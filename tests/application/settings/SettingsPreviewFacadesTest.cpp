/*
 * Drives the advanced, general and permissions settings previews and checks the snapshots they
 * show and the intents they record. Each test builds a preview from a starting snapshot, calls its
 * methods and compares receivedIntents() with those calls in order. Methods that return an
 * awaitable go through finish(), which runs them to completion on a StepExecutor of its own. Plain
 * calls such as setSnapshot() and appeared() take effect directly.
 */
#include "application/settings/AdvancedSettingsPreviewFacade.h"
#include "application/settings/GeneralSettingsPreviewFacade.h"
#include "application/settings/PermissionsSettingsPreviewFacade.h"

#include "core/concurrency/StepExecutor.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>

namespace ov::settings_preview_facades_test {
namespace {

const InstallationID displayA = InstallationID::fromString("00000000-0000-0000-0000-00000000000A").value();

// Spawns the work, runs the executor once and returns the stored value. One runReady() call has to
// be enough: if the work were still waiting, result would be empty and value() would throw.
template <class T>
T finish(asio::awaitable<T> work) {
    StepExecutor step;
    std::optional<T> result;
    asio::co_spawn(step.executor(), std::move(work), [&result](std::exception_ptr, T value) { result = std::move(value); });
    step.runReady();
    return std::move(result).value();
}

// Without a result to inspect, a flag set by the completion handler proves that the work ended.
// ASSERT_TRUE needs a function returning void, so it fits here but not in the template above. When
// it fails it leaves only this helper, and the calling test goes on.
void finish(asio::awaitable<void> work) {
    StepExecutor step;
    bool done = false;
    asio::co_spawn(step.executor(), std::move(work), [&done](std::exception_ptr) { done = true; });
    step.runReady();
    ASSERT_TRUE(done);
}

TEST(SettingsPreviewFacadesTest, TheAdvancedPreviewRecordsAndShowsOnlyTheStageLayout) {
    using Intent = AdvancedSettingsPreviewFacade::Intent;
    const auto given = AdvancedSettingsSnapshot::defaults(Role::display, {});
    AdvancedSettingsPreviewFacade preview(given);
    EXPECT_TRUE(preview.receivedIntents().empty());
    EXPECT_EQ(preview.snapshot(), given);
    std::vector<AdvancedSettingsSnapshot> seen;
    auto subscription = preview.snapshots().subscribe([&seen](const AdvancedSettingsSnapshot& s) { seen.push_back(s); });

    // Sent twice with the same value on purpose: both calls must appear in the recorded intents,
    // so repeats are not merged.
    finish(preview.setEncryptsConnections(true));
    finish(preview.setEncryptsConnections(true));
    finish(preview.setEncoder(EncoderPreference::bc7, displayA));
    finish(preview.resetToDefaults(std::nullopt));
    EXPECT_EQ(finish(preview.exportDiagnostics("/tmp/d.zip")), DiagnosticsExportOutcome::exported("/tmp/d.zip"));
    EXPECT_EQ(preview.snapshot(), given); // none of these changes what it shows
    // The first call changes the snapshot and sends it. The second finds the same layout and sends
    // nothing, yet both are recorded as intents.
    finish(preview.setStageLayout(StageLayout::sideBySide));
    finish(preview.setStageLayout(StageLayout::sideBySide));

    // Copying the starting snapshot and changing one field makes the comparison also prove that no
    // other field moved.
    auto expected = given;
    expected.stageLayout = StageLayout::sideBySide;
    EXPECT_EQ(preview.snapshot(), expected);
    EXPECT_EQ(seen, (std::vector<AdvancedSettingsSnapshot>{given, expected})); // the second layout sent nothing
    // Seven calls give seven entries in call order. Fields left out of an initializer keep their
    // defaults, so the reset entry also shows that no display was recorded for std::nullopt.
    EXPECT_EQ(preview.receivedIntents(),
              (std::vector<Intent>{{.kind = Intent::Kind::setEncryptsConnections, .flag = true},
                                   {.kind = Intent::Kind::setEncryptsConnections, .flag = true},
                                   {.kind = Intent::Kind::setEncoder, .display = displayA, .encoder = EncoderPreference::bc7},
                                   {.kind = Intent::Kind::resetToDefaults},
                                   {.kind = Intent::Kind::exportDiagnostics, .destination = "/tmp/d.zip"},
                                   {.kind = Intent::Kind::setStageLayout, .layout = StageLayout::sideBySide},
                                   {.kind = Intent::Kind::setStageLayout, .layout = StageLayout::sideBySide}}));
}

TEST(SettingsPreviewFacadesTest, ASetSnapshotIsSentOnlyWhenItDiffersAndIsNoIntent) {
    PermissionsSettingsPreviewFacade preview(PermissionsSettingsSnapshot{});
    std::size_t sent = 0;
    auto subscription = preview.snapshots().subscribe([&sent](const PermissionsSettingsSnapshot&) { ++sent; });
    // Equal to the snapshot the preview was built with, so the count stays at the 1 from
    // subscribing.
    preview.setSnapshot(PermissionsSettingsSnapshot{});
    PermissionsSettingsSnapshot other;
    other.localNetwork = LocalNetworkAccess::denied;
    // Differs in localNetwork alone, which is enough to raise the count from 1 to 2.
    preview.setSnapshot(other);
    EXPECT_EQ(sent, 2u); // on subscribing, then the different one
    EXPECT_TRUE(preview.receivedIntents().empty());
}

TEST(SettingsPreviewFacadesTest, PromptsAreKeptByTheGeneralPreviewAndDroppedByThePermissionsOne) {
    using PermissionsIntent = PermissionsSettingsPreviewFacade::Intent;
    PermissionsSettingsPreviewFacade permissions(PermissionsSettingsSnapshot{});
    finish(permissions.repairLinkLocalAddresses(PrivilegedPrompt{"one"}));
    finish(permissions.repairLinkLocalAddresses(PrivilegedPrompt{"two"}));
    permissions.appeared();
    finish(permissions.openSystemSettings(SystemSettingsPane::diskEncryption));
    // The two repairs were given different prompts but match the same entry, which shows that the
    // prompt is not part of what is recorded.
    EXPECT_EQ(permissions.receivedIntents(),
              (std::vector<PermissionsIntent>{{PermissionsIntent::Kind::repairLinkLocalAddresses},
                                              {PermissionsIntent::Kind::repairLinkLocalAddresses},
                                              {PermissionsIntent::Kind::appeared},
                                              {PermissionsIntent::Kind::openSystemSettings, std::nullopt,
                                               SystemSettingsPane::diskEncryption}}));

    GeneralSettingsPreviewFacade general(GeneralSettingsSnapshot{});
    finish(general.stopUsingDisplayAccount(PrivilegedPrompt{"one"}));
    finish(general.stopUsingDisplayAccount(PrivilegedPrompt{"two"}));
    finish(general.removeAllowedComputer(AllowedComputer{"a2V5", "Studio"}));
    // Has to stop the test on failure, because the lines below index up to element 2.
    ASSERT_EQ(general.receivedIntents().size(), 3u);
    // Both calls were the same apart from the prompt, so the entries can differ only if the prompt
    // is kept.
    EXPECT_NE(general.receivedIntents()[0], general.receivedIntents()[1]);
    EXPECT_EQ(general.receivedIntents()[1].prompt, PrivilegedPrompt{"two"});
    EXPECT_EQ(general.receivedIntents()[2].computer, (AllowedComputer{"a2V5", "Studio"}));
    // Even removing a computer is only recorded; the shown settings stay as they were.
    EXPECT_EQ(general.snapshot(), GeneralSettingsSnapshot{});
}

} // namespace
} // namespace ov::settings_preview_facades_test
