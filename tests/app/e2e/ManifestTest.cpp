// The program refuses to start without the facts of its manifest, and says which one it lacks.

#include "app/e2e/ProgramRun.h"
#include "discovery/integration/support/ChildProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace ov::manifest_test {
namespace {

using namespace std::chrono_literals;

/// The program linked into a folder of its own, beside a manifest the test writes.
class ProgramBesideManifest : public ::testing::Test {
protected:
    // The folder carries the running test's name, so tests of this fixture share no files. It is
    // cleared first because a run that was killed never reached TearDown and may have left a
    // manifest or a log behind.
    void SetUp() override {
        folder = std::filesystem::path(ORVANE_E2E_SCRATCH) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(folder);
        e2e::placeProgramIn(folder / "bin", false);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Replaces the whole manifest, since opening the stream truncates the file. The stream is a
    // temporary closed at the end of the statement, so the text is on disk before run() starts the
    // program. The bin folder must already exist: a stream creates no folders.
    void writeManifest(const nlohmann::json& manifest) {
        std::ofstream(folder / "bin" / "orvane-manifest.json") << manifest.dump();
    }

    // Each pair with a string first becomes a member of one JSON object, while the inner braces of
    // "services" make a one-element array.
    static nlohmann::json completeManifest() {
        return {{"identifier", "app.orvane.Orvane"}, {"name", "Orvane"},     {"executable", "orvane"},
                {"version", "0.1.0"},                {"build", "1"},          {"services", {"_orvane._tcp"}},
                {"website", "https://orvane.example/"}};
    }

    // May be called repeatedly in one test: existing folders are accepted, and the state and
    // configuration of the run before stay.
    sandbox::RunResult run() {
        std::filesystem::create_directories(folder / "run" / "runtime");
        // The XDG rules want the runtime folder open to its owner alone, mode 0700, whatever the
        // umask gave it.
        std::filesystem::permissions(folder / "run" / "runtime", std::filesystem::perms::owner_all);
        sandbox::SpawnOptions options;
        options.arguments = {(folder / "bin" / "orvane").string()};
        options.environment = {{"QT_QPA_PLATFORM", "offscreen"},
                               {"XDG_STATE_HOME", (folder / "run" / "state").string()},
                               {"XDG_CONFIG_HOME", (folder / "run" / "config").string()},
                               {"XDG_DATA_HOME", (folder / "run" / "data").string()},
                               {"XDG_RUNTIME_DIR", (folder / "run" / "runtime").string()}};
        return sandbox::runToEnd(options, folder.string(), 30s);
    }

    std::filesystem::path folder;
};

TEST_F(ProgramBesideManifest, AMissingRequiredFactEndsTheProgramNamingTheFact) {
    for (const char* fact : {"identifier", "name", "executable", "version", "build", "services", "website"}) {
        auto manifest = completeManifest();
        manifest.erase(fact);
        writeManifest(manifest);
        const auto result = run();
        // A program that accepts the incomplete manifest would go on running, which shows here as
        // the 30 s limit being reached.
        EXPECT_FALSE(result.timedOut) << fact;
        EXPECT_NE(result.exitCode, 0) << fact;
        EXPECT_NE(result.output.find(std::string("Orvane cannot start: the application manifest has no \"") + fact + "\""),
                  std::string::npos)
            << fact << ": " << result.output;
    }
}

TEST_F(ProgramBesideManifest, WithoutAnyManifestTheProgramSaysWhereItLooked) {
    const auto result = run();
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.output.find("Orvane cannot start: the application manifest "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("orvane-manifest.json"), std::string::npos) << result.output;
}

TEST_F(ProgramBesideManifest, AnInvalidServiceTypeEndsTheProgramBeforeItListens) {
    auto manifest = completeManifest();
    // Still a list, as in the complete manifest, so only the form of the entry differs.
    manifest["services"] = {"orvane"};
    writeManifest(manifest);
    const auto result = run();
    EXPECT_FALSE(result.timedOut);
    EXPECT_NE(result.exitCode, 0);
    // This refusal is looked for in the log under the XDG_STATE_HOME that run() sets, not in the
    // captured output.
    const auto log = sandbox::readFile((folder / "run" / "state" / "orvane" / "Logs" / "Display.log").string());
    EXPECT_NE(log.find("the display role cannot be built: \"orvane\" is not a valid service type"), std::string::npos) << log;
    // An empty log would pass this too; the expectation above proves there was one to search.
    EXPECT_EQ(log.find("Listening on port"), std::string::npos);
}

} // namespace
} // namespace ov::manifest_test
