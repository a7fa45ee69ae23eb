// The program updates itself: version 0.1.0 runs from its per-user install tree, a computer says
// goodbye to install its own update, the display follows it, finds the signed 0.1.1 on a loopback
// https server of the test's own, installs it as the current version and relaunches, and the new
// process says that 0.1.1 runs the display role. The program trusts the test's certificate
// authority through the certificate bundle of a private mount namespace of its own; its code is
// the same as in use.

#include "app/e2e/ProgramOnLink.h"
#include "updates/integration/support/HttpsFeedServer.h"
#include "updates/support/TestArchives.h"

#include <csignal>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ov::program_update_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sandbox::eventually;
using updates::testing::ArchiveEntry;

const AppVersion v010 = *AppVersion::parse("0.1.0", "1");
const AppVersion v011 = *AppVersion::parse("0.1.1", "2");

/// The processes whose program file is `program`.
std::vector<pid_t> processesOf(const fs::path& program) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code unreadable;
        if (fs::read_symlink(entry.path() / "exe", unreadable) == program && !unreadable) {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

/// The manifest of `version` with the feed and key of this test.
std::string manifest(const AppVersion& version, const std::string& feed, const std::string& key) {
    return fmt::format(R"({{"identifier": "app.orvane.Orvane", "name": "Orvane", "executable": "orvane",
"version": "{}", "build": "{}", "services": ["_orvane._tcp"], "website": "https://orvane.app",
"updateFeed": "{}", "updatePublicKey": "{}"}})",
                       version.marketing.description(), version.build, feed, key);
}

class ProgramUpdate : public e2e::ProgramOnLink {
protected:
    ProgramUpdate() : ProgramOnLink("update") {}

    void SetUp() override {
        ProgramOnLink::SetUp();
        if (IsSkipped()) {
            return;
        }
        scratch = fs::path(ORVANE_E2E_SCRATCH) / "update";
        fs::remove_all(scratch);
        fs::create_directories(scratch / "served");
        server = std::make_unique<updates::testing::HttpsFeedServer>(scratch / "served");
        if (!server->unavailableReason().empty()) {
            GTEST_SKIP() << server->unavailableReason();
        }
        // The new process outlives the old one; as the subreaper this test adopts it and can end it.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        startLink();
    }
    void TearDown() override {
        if (!scratch.empty()) {
            for (const pid_t pid :
                 processesOf(fs::canonical(fs::path(folder()) / "data/orvane/versions/0.1.1-2/bin/orvane", ignored))) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
        ProgramOnLink::TearDown();
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        server.reset();
        if (!scratch.empty()) {
            fs::remove_all(scratch);
        }
    }

    std::string folder() const { return std::string(sandbox::Layout::root) + "/update"; }

    /// This build's program without its debugging sections.
    std::string strippedProgram() {
        const auto out = scratch / "orvane-stripped";
        EXPECT_EQ(std::system(fmt::format("strip -o '{}' '{}'", out.string(), ORVANE_PROGRAM).c_str()), 0);
        return updates::testing::readFile(out);
    }

    fs::path scratch;
    std::error_code ignored;
    std::unique_ptr<updates::testing::HttpsFeedServer> server;
    updates::testing::SigningKey key;
};

TEST_F(ProgramUpdate, Version010InstallsTheSigned011AndTheNewProcessRunsTheDisplayRole) {
    const auto feed = server->url("feed.xml");
    const auto program = strippedProgram();
    ASSERT_FALSE(program.empty());

    // 0.1.1 as an archive on the server, signed, and announced by the feed.
    const auto archive = server->folder() / "orvane-0.1.1.tar.gz";
    updates::testing::writeArchive(archive, {{"bin", ArchiveEntry::Kind::folder, "", 0755},
                                             {"bin/orvane", ArchiveEntry::Kind::file, program, 0755},
                                             {"share", ArchiveEntry::Kind::folder, "", 0755},
                                             {"share/orvane", ArchiveEntry::Kind::folder, "", 0755},
                                             {"share/orvane/orvane-manifest.json", ArchiveEntry::Kind::file,
                                              manifest(v011, feed, key.publicBase64()), 0644}});
    std::ofstream(server->folder() / "feed.xml") << fmt::format(
        R"(<?xml version="1.0"?><feed><item version="2" displayVersion="0.1.1"><enclosure url="{}" length="{}" edSignature="{}"/></item></feed>)",
        server->url("orvane-0.1.1.tar.gz"), fs::file_size(archive), key.sign(archive));

    // The run's folder is made afresh with the run: the tree goes in after.
    const auto trusting = scratch / "trusting-run";
    this->program = std::make_unique<e2e::ProgramRun>(fs::path(folder()), trusting.string(), display.busAddress());

    // 0.1.0 installed in the per-user tree, started through its `current` link.
    const fs::path tree = fs::path(folder()) / "data" / "orvane";
    const auto installed = tree / "versions" / "0.1.0-1";
    fs::create_directories(installed / "bin");
    fs::create_directories(installed / "share" / "orvane");
    {
        std::ofstream out(installed / "bin" / "orvane", std::ios::binary);
        out << program;
    }
    fs::permissions(installed / "bin" / "orvane", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    std::ofstream(installed / "share" / "orvane" / "orvane-manifest.json") << manifest(v010, feed, key.publicBase64());
    fs::create_symlink(fs::path("versions") / "0.1.0-1", tree / "current");

    // The program trusts the test's authority in a mount namespace of its own, which the relaunched
    // process inherits.
    std::ofstream(trusting) << fmt::format(
        "#!/bin/sh\nexec unshare --mount --propagation private /bin/sh -c "
        "'mount --bind \"$0\" /etc/ssl/certs/ca-certificates.crt && exec \"$1\"' '{}' '{}'\n",
        server->authority().string(), (tree / "current" / "bin" / "orvane").string());
    fs::permissions(trusting, fs::perms::owner_all);
    this->program->setEnvironment("HOME", (fs::path(folder()) / "home").string());
    startAdvertised();
    ASSERT_TRUE(this->program->waitForLog("Updates are checked automatically at " + feed)) << this->program->log();

    startComputer({"--greet", "--raw", "30", "--size", "320x240", "--rate", "30", "--goodbye-for-update"},
                  "update-computer.out");
    ASSERT_TRUE(this->program->waitForLog("A Computer quit to install its update", 60s));
    ASSERT_TRUE(this->program->waitForLog("Its Computer is updating: checking for an update", 30s));
    ASSERT_TRUE(this->program->waitForLog("Update 0.1.1 (2) is available", 30s));
    ASSERT_TRUE(this->program->waitForLog("Its Computer is updating: installing the update", 60s));
    ASSERT_TRUE(this->program->waitForLog("The updater relaunches the app", 60s));
    // The old process quits in order; reaped here, as a desktop would, so its waiter sees it gone.
    const auto ended = this->program->waitForEnd(30s);
    ASSERT_TRUE(ended) << "the old version did not quit";
    EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << "exit status " << *ended;
    ASSERT_TRUE(eventually(
        [&] { return e2e::occurrences(this->program->log(), "Orvane 0.1.1 (2) runs the display role") == 1; }, 60s))
        << "the new process did not start the display role";
    EXPECT_EQ(fs::read_symlink(tree / "current"), fs::path("versions") / "0.1.1-2");
    EXPECT_EQ(fs::read_symlink(fs::path(folder()) / "home" / ".local" / "bin" / "orvane"),
              tree / "current" / "bin" / "orvane");
    const auto log = this->program->log();
    // The version in the form About and --version show it: "0.1", not its manifest's "0.1.0".
    EXPECT_LT(log.find("Orvane 0.1 (1) runs the display role"), log.find("] quitting"));
    EXPECT_LT(log.find("] quitting"), log.find("Orvane 0.1.1 (2) runs the display role"))
        << "the new process started after the old one quit";
}

} // namespace
} // namespace ov::program_update_test
