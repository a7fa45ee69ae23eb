/*
 * Checks how approvals for desktop control are written to the preferences document and read back,
 * including entries that are damaged or carry hostile names. The control store and the file
 * sharing store are built on the same suite, log and folder, so both work on one document and
 * differ by the key they use. Tests either write through a store and inspect the disk, or plant a
 * document and read it through a store that is already open.
 */
#include "platform/store/JsonDocumentDesktopControlApprovalStore.h"

#include "platform/store/StoreTestSupport.h"
#include "ports/support/Await.h"
#include "platform/store/JsonDocumentFilesApprovalStore.h"
#include "wire/text/Base64.h"

#include <gtest/gtest.h>

namespace ov::json_document_desktop_control_approval_store_test {
namespace {

using testing::awaitResult;
using testing::PreferencesFixture;

class DesktopControlApprovalsTest : public ::testing::Test {
protected:
    // Declared before the stores, as their initialisers read its suite, log and folder.
    PreferencesFixture fixture;
    JsonDocumentDesktopControlApprovalStore control{fixture.suite, fixture.log, fixture.folder};
    JsonDocumentFilesApprovalStore files{fixture.suite, fixture.log, fixture.folder};

    // Base64 of one byte repeated: 32 bytes make an acceptable key, 31 an unacceptable one, and
    // different fills make different keys.
    static std::string controlKeyText(std::size_t length, std::uint8_t fill) {
        return wire::Base64::encode(std::vector<std::uint8_t>(length, fill));
    }
};

TEST_F(DesktopControlApprovalsTest, ApprovalsAreKeptApartFromFileSharingAndSurviveAReopen) {
    const auto studio = *PeerIdentityKey::fromBytes(std::vector<std::uint8_t>(32, 0xA1));
    const auto laptop = *PeerIdentityKey::fromBytes(std::vector<std::uint8_t>(32, 0xB2));
    // File sharing is written first, so a control write that dropped the other keys of the
    // document would lose Laptop.
    awaitResult(files.setApprovals({{laptop, "Laptop"}}));
    awaitResult(control.setApprovals({{studio, "Studio"}}));

    const nlohmann::json entry{{"publicKey", wire::Base64::encode(studio.bytes)}, {"name", "Studio"}};
    EXPECT_EQ(fixture.onDisk()[JsonDocumentDesktopControlApprovalStore::approvalsKey], nlohmann::json::array({entry}));
    // Sharing files with a computer does not let it control the desktop, nor the other way round.
    EXPECT_EQ(awaitResult(files.approvals()), (std::vector<FilesApproval>{{laptop, "Laptop"}}));

    JsonDocumentDesktopControlApprovalStore reopened{fixture.suite, fixture.log, fixture.folder};
    EXPECT_EQ(awaitResult(reopened.approvals()), (std::vector<DesktopControlApproval>{{studio, "Studio"}}));
    EXPECT_TRUE(fixture.storageEntries().empty());
}

// A key of 31 bytes costs only its own entry and is counted in the message. A value that is no
// list, or an entry with no key field, gives an empty result and the message about the whole list.
TEST_F(DesktopControlApprovalsTest, AnEntryThatCannotBeReadApprovesNobody) {
    struct Case {
        const char* what;
        nlohmann::json stored;
        std::vector<std::string> names;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"a short key beside a good one",
         nlohmann::json::array({{{"publicKey", controlKeyText(31, 1)}, {"name", "Short"}},
                                {{"publicKey", controlKeyText(32, 2)}, {"name", "Good"}}}),
         {"Good"},
         {"1 of the computers allowed to control this desktop could not be read and are left out"}},
        {"not a list", "everyone", {}, {"The computers allowed to control this desktop could not be read"}},

        {"an entry without a key",
         nlohmann::json::array({{{"name", "Keyless"}}}),
         {},
         {"The computers allowed to control this desktop could not be read"}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        // All cases share one fixture, so messages left from the case before would spoil the
        // comparison.
        fixture.log.clear();
        fixture.plant({{JsonDocumentDesktopControlApprovalStore::approvalsKey, item.stored}});
        std::vector<std::string> names;
        for (const auto& approval : awaitResult(control.approvals())) {
            names.push_back(approval.name);
        }
        EXPECT_EQ(names, item.names);
        EXPECT_EQ(fixture.storageMessages(), item.messages);
    }
}

// Names stored before they were accepted as they came in are read as they would be accepted now:
// no computer's control characters reach the Permissions rows from an older profile.
TEST_F(DesktopControlApprovalsTest, AStoredNameIsReadAsAccepted) {
    fixture.plant({{JsonDocumentDesktopControlApprovalStore::approvalsKey,
                    nlohmann::json::array({{{"publicKey", controlKeyText(32, 3)}, {"name", "Evil\nName\x1b[31m\xe2\x80\xae"}},
                                           {{"publicKey", controlKeyText(32, 4)}, {"name", "\x01\n"}}})}});
    std::vector<std::string> names;
    for (const auto& approval : awaitResult(control.approvals())) {
        names.push_back(approval.name);
    }
    // The newline, the escape byte and U+202E are dropped, while the printable rest of the colour
    // sequence, "[31m", stays. A name with nothing left becomes empty, but its approval is still
    // returned.
    EXPECT_EQ(names, (std::vector<std::string>{"EvilName[31m", ""}));
    EXPECT_TRUE(fixture.storageMessages().empty());
}

} // namespace
} // namespace ov::json_document_desktop_control_approval_store_test
