// Seeds for the stored documents fuzz target: defaults documents written by the stores themselves,
// so that they stay what the program writes as the stored forms change. The test holds each
// document to what it is there to reach: fresh stores read back everything that was written. With
// ORVANE_WRITE_FUZZ_SEEDS set to the repository's fuzz/corpus folder it also writes them there.

#include "platform/store/StoreTestSupport.h"

#include "core/identity/Uuid.h"
#include "core/peer/RememberedPeer.h"
#include "core/settings/ApplicationState.h"
#include "core/wake/WakeTarget.h"
#include "platform/store/JsonDocumentDesktopControlApprovalStore.h"
#include "platform/store/JsonDocumentFilesApprovalStore.h"
#include "platform/store/JsonDocumentPeerRecordStore.h"
#include "platform/store/JsonDocumentSettingsStore.h"
#include "platform/store/JsonDocumentWakeTargetStore.h"
#include "ports/store/PeerRecordStoreContract.h"
#include "ports/support/Await.h"
#include "ports/testing/StoredDocumentContents.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace ov::fuzz_seed_documents_test {
namespace {

using testing::awaitResult;
using testing::PreferencesFixture;

/// What a document holds besides the settings.
using Contents = testing::StoredDocumentContents;

// One fill always gives the same key. That is how the approvals for key(7) name the same computer
// as the peer record bound to it.
PeerIdentityKey key(std::uint8_t fill) { return *PeerIdentityKey::fromBytes(std::vector<std::uint8_t>(32, fill)); }

// Gives each part of the contents something to store, so that a part lost on the way shows up when
// the documents are compared.
Contents everything() {
    Contents contents;
    contents.state.role = Role::display;
    contents.state.resumeStep = OnboardingStep::permissions;
    contents.state.onboardedRoles = {Role::display, Role::computer};
    contents.state.displayStart = DisplayStartChoice::atPowerOn;
    contents.state.hasOfferedSmoothnessShare = true;
    contents.state.smoothnessContributorID = *Uuid::fromString("E0000000-0000-4000-8000-00000000000E");
    contents.state.setupGoal = ComputerSetupGoal::remote;
    const auto studio = testing::peerID("A0000000-0000-4000-8000-000000000001");
    const auto laptop = testing::peerID("B0000000-0000-4000-8000-000000000002");
    auto bound = testing::fullPeerRecord(studio);
    bound.computerKey = key(7);
    // The counterpart to the full record above: its optional values are left out, so absent values
    // have to survive storing as well.
    contents.records = {bound, PeerRecord::make(laptop, std::nullopt, DisplayIdentityShift{0}, {}, false, std::nullopt,
                                                std::nullopt, std::nullopt)};
    contents.lastComputer = RememberedPeer{studio, "Studio", ComputerModelFamily::macStudio};
    // The second name holds a dash of three UTF-8 bytes, so text outside ASCII is stored and read
    // back too.
    contents.files = {FilesApproval{key(7), "Studio"}, FilesApproval{key(9), "Laptop \xE2\x80\x94 work"}};
    contents.control = {DesktopControlApproval{key(7), "Studio"}};
    // Router and address share the three octets that the mask covers, so they lie in one subnet.
    // The block is reserved for documentation and belongs to no real network.
    const std::uint8_t router[] = {192, 0, 2, 1};
    const std::uint8_t address[] = {192, 0, 2, 20};
    const std::uint8_t mask[] = {255, 255, 255, 0};
    const WakeNetwork network({*HardwareAddress::fromText("aa:bb:cc:00:11:22")},
                              {*WakeSubnet::ipv4(address, mask, router)});
    contents.wake.keep(WakeTarget::make(studio, {*HardwareAddress::fromText("02:00:00:00:00:07")}, 50'000,
                                        WallClockDate(800'000'000.0), network,
                                        std::vector{*PeerIPAddress::fromOctets(address)}));
    // Again a sparse entry beside a full one: this target has no network and no value where the
    // first has 50'000.
    contents.wake.keep(WakeTarget::make(laptop, {*HardwareAddress::fromText("02:00:00:00:00:08")}, std::nullopt,
                                        WallClockDate(800'000'100.0), std::nullopt));
    return contents;
}

void write(PreferencesFixture& fixture, const Contents& contents) {
    auto& log = fixture.log;
    // The five stores share one suite and folder, so each save must leave intact what the others
    // have written. The document with everything in it puts this to the test.
    JsonDocumentSettingsStore settings(fixture.suite, SettingsMigrator::standard(), log, fixture.folder);
    JsonDocumentPeerRecordStore peers(fixture.suite, log, fixture.folder);
    JsonDocumentFilesApprovalStore files(fixture.suite, log, fixture.folder);
    JsonDocumentDesktopControlApprovalStore control(fixture.suite, log, fixture.folder);
    JsonDocumentWakeTargetStore wake(fixture.suite, log, fixture.folder);
    // Written without a condition, so the documents made for approvals, peers or wake targets hold
    // an application state as well.
    awaitResult(settings.setApplicationState(contents.state));
    for (const auto& record : contents.records) {
        awaitResult(peers.save(record));
    }
    if (contents.lastComputer) {
        awaitResult(peers.rememberLastComputer(*contents.lastComputer));
    }
    // Empty parts are skipped, not stored as empty lists, so a document made for one part is not
    // touched by the stores of the others.
    if (!contents.files.empty()) {
        awaitResult(files.setApprovals(contents.files));
    }
    if (!contents.control.empty()) {
        awaitResult(control.setApprovals(contents.control));
    }
    if (!contents.wake.targets().empty()) {
        awaitResult(wake.save(contents.wake));
    }
}

Contents read(PreferencesFixture& fixture) {
    // New store objects, so nothing that the writing stores kept in memory can stand in for what
    // was stored.
    JsonDocumentSettingsStore settings(fixture.suite, SettingsMigrator::standard(), fixture.log, fixture.folder);
    JsonDocumentPeerRecordStore peers(fixture.suite, fixture.log, fixture.folder);
    JsonDocumentFilesApprovalStore files(fixture.suite, fixture.log, fixture.folder);
    JsonDocumentDesktopControlApprovalStore control(fixture.suite, fixture.log, fixture.folder);
    JsonDocumentWakeTargetStore wake(fixture.suite, fixture.log, fixture.folder);
    // The values are matched to the members of Contents by position, so their order here must
    // follow the order of its declaration.
    return Contents{awaitResult(settings.applicationState()), awaitResult(peers.allRecords()),
                    awaitResult(peers.lastComputer()),        awaitResult(files.approvals()),
                    awaitResult(control.approvals()),         awaitResult(wake.load())};
}

TEST(FuzzSeedDocuments, DocumentsTheStoresWroteReadBackWhole) {
    const auto full = everything();
    // Parts that are not set keep their defaults. As whole contents are compared later, a part
    // that was not written must also read back as its default.
    Contents approvalsOnly;
    approvalsOnly.files = full.files;
    approvalsOnly.control = full.control;
    Contents peersOnly;
    peersOnly.records = full.records;
    peersOnly.lastComputer = full.lastComputer;
    Contents wakeOnly;
    wakeOnly.wake = full.wake;
    Contents stateOnly;
    stateOnly.state = full.state;
    const std::vector<std::pair<std::string, Contents>> documents{
        {"everything", full},         {"approvals", approvalsOnly}, {"peer_records", peersOnly},
        {"wake_targets", wakeOnly},   {"application_state", stateOnly},
    };
    for (const auto& [name, contents] : documents) {
        SCOPED_TRACE(name);
        // A new fixture for each document, so that one document's values cannot turn up in the
        // next.
        PreferencesFixture fixture;
        write(fixture, contents);
        EXPECT_EQ(read(fixture), contents);
        // Equal contents are not enough: a single log entry at warning level or above, while
        // writing or reading, fails the document.
        for (const auto& entry : fixture.storageEntries()) {
            EXPECT_LT(entry.level, LogLevel::warning) << entry.message;
        }
        // getenv returns null when the variable is not set, and an ordinary run then writes
        // nothing to the corpus.
        if (const char* folder = std::getenv("ORVANE_WRITE_FUZZ_SEEDS")) {
            const auto directory = std::filesystem::path(folder) / "stored_documents";
            std::filesystem::create_directories(directory);
            // Copies the file the stores wrote, so approvals becomes approvals.bin. Without the
            // overwrite option copy_file would fail on a seed left by an earlier run.
            std::filesystem::copy_file(fixture.file(), directory / (name + ".bin"),
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
}

} // namespace
} // namespace ov::fuzz_seed_documents_test
