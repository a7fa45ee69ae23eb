/*
 * Checks with real users that the accounts of one machine end with one shared identity record.
 * Root makes the group, three accounts and the shared folder in a private account namespace; child
 * processes then read, claim at the same moment and read again, each as its own user. Every child
 * returns one line of text, the lines are joined into a report, and the parent checks that report
 * after the body has returned. Either claimant may win, so the checks first find the winner and
 * then hold every group member to it.
 */
#include "platform/e2e/AccountNamespace.h"
#include "platform/security/SharedIdentityFile.h"

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <sstream>

namespace ov::shared_identity_accounts_test {
namespace {

// The fill byte tells the two identities apart in the report: identity(2) reads back as a stored
// line ending in 2.
SharedIdentity identity(std::uint8_t fill) {
    return SharedIdentity{InstallationID::random(), ConnectionIdentitySeed{std::vector<std::uint8_t>(32, fill)}};
}

/// What one account finds, as a line: the installation of a stored identity with its seed's first
/// byte, or the reading's description.
std::string line(const SharedIdentityReading& reading) {
    if (const auto* stored = reading.identity()) {
        return "stored " + stored->installationID.uuidString() + " " + std::to_string(stored->seed.bytes.at(0));
    }
    return reading.description();
}

// Each child makes its own context and file object, so the accounts meet in the folder on disk and
// nowhere else. The context is never run: readNow and claimNow return their result directly.
SharedIdentityFile fileOfThisMachine(asio::io_context& context) {
    return SharedIdentityFile(context.get_executor(), std::string(SharedIdentityFile::sharedFolder), "app.orvane.Orvane");
}

// Two accounts of one machine, the Display account and the account that set it up, both in the
// sharing group, claim at the same moment: one record results and both present its identity. An
// account outside the group never reads it.
TEST(SharedIdentityAccounts, TwoAccountsOfOneMachineEndWithOneIdentityAndOthersCannotReadIt) {
    // Both identities are made before the child processes start, so the parent can compare the
    // report with the same random installation IDs.
    const auto first = identity(1);
    const auto second = identity(2);
    const auto outcome = accountns::inPrivateAccounts([&]() -> std::string {
        std::ostringstream report;
        bool ok = false;
        // Mode 1770 lets the group make files in the folder, and its sticky bit keeps members from
        // removing each other's. Others get no access at all, so mallory meets a refusal and not a
        // missing file.
        report << accountns::run("/usr/sbin/groupadd orvane-shared && "
                                 "/usr/sbin/useradd --create-home --groups orvane-shared orvane && "
                                 "/usr/sbin/useradd --create-home --groups orvane-shared alice && "
                                 "/usr/sbin/useradd --create-home mallory && "
                                 "/bin/mkdir -p /var/lib/orvane/shared && /bin/chmod 755 /var/lib/orvane && "
                                 "/bin/chown root:orvane-shared /var/lib/orvane/shared && "
                                 "/bin/chmod 1770 /var/lib/orvane/shared",
                                 &ok);
        if (!ok) {
            return "set-up failed: " + report.str();
        }
        const auto before = accountns::asUser("alice", [] {
            asio::io_context context;
            return line(fileOfThisMachine(context).readNow());
        });
        // The texts come back in the order of this list, whichever child ends first: at(0) is
        // orvane's, at(1) is alice's.
        const auto claims = accountns::asUsersAtOnce({
            {"orvane", [&] {
                 asio::io_context context;
                 return line(fileOfThisMachine(context).claimNow(first));
             }},
            {"alice", [&] {
                 asio::io_context context;
                 return line(fileOfThisMachine(context).claimNow(second));
             }},
        });
        const auto later = accountns::asUser("alice", [] {
            asio::io_context context;
            return line(fileOfThisMachine(context).readNow());
        });
        const auto outsider = accountns::asUser("mallory", [] {
            asio::io_context context;
            return line(fileOfThisMachine(context).readNow());
        });
        report << "before: " << before << "\n"
               << "orvane: " << claims.at(0) << "\n"
               << "alice: " << claims.at(1) << "\n"
               << "later: " << later << "\n"
               << "mallory: " << outsider << "\n"
               << "files: " << accountns::run("/bin/ls -A /var/lib/orvane/shared") << "owner: "
               << accountns::run("/usr/bin/stat -c '%a %G' /var/lib/orvane/shared/.app.orvane.Orvane.identity.plist");
        return report.str();
    });
    if (outcome.unavailable) {
        GTEST_SKIP() << *outcome.unavailable;
    }
    const auto& report = outcome.report;
    EXPECT_NE(report.find("before: " + SharedIdentityReading::absent().description() + "\n"), std::string::npos)
        << report;
    const std::string firstLine = "stored " + first.installationID.uuidString() + " 1";
    const std::string secondLine = "stored " + second.installationID.uuidString() + " 2";
    // If orvane's line does not show the first identity, the second is taken as the winner. The
    // next three checks then need that same line from orvane, from alice and from the later read,
    // so two different winners fail.
    const bool firstWon = report.find("orvane: " + firstLine + "\n") != std::string::npos;
    const auto& winner = firstWon ? firstLine : secondLine;
    EXPECT_NE(report.find("orvane: " + winner + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("alice: " + winner + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("later: " + winner + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("mallory: " +
                          SharedIdentityReading::unusable("the record cannot be opened: Permission denied").description()),
              std::string::npos)
        << report;
    // ls -A lists hidden names as well, so a temporary file left behind by the losing claim would
    // break this text. Mode 640 lets the sharing group read the record but not write it.
    EXPECT_NE(report.find("files: .app.orvane.Orvane.identity.plist\nowner: 640 orvane-shared\n"), std::string::npos)
        << report;
}

} // namespace
} // namespace ov::shared_identity_accounts_test
