// The program keeps its settings in its one stored document and applies them at every start: the
// log's level follows "advanced.logVerbosity", open at login follows "general.opensAtLogin" across
// restarts through an autostart entry that the desktop's own validator accepts and that carries the
// program's icon; a damaged document is kept aside and the program starts on the
// defaults; a copy outside its installed place makes no entry.

#include "app/e2e/ProgramOnLink.h"
#include "platform/integration/ToolRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fstream>

namespace ov::program_settings_test {
namespace {

using namespace std::chrono_literals;

/// Python's INI reader gives the entry's Exec back; the test compares it with the path it expects,
/// written in the entry's own quoting.
constexpr const char* entryReader = R"PY(
import configparser, sys
parser = configparser.ConfigParser(interpolation=None, strict=True)
parser.optionxform = str
parser.read(sys.argv[1], encoding="utf-8")
entry = parser["Desktop Entry"]
print(entry["Type"]); print(entry["Exec"]); print(entry.get("Icon", "(no icon)"))
)PY";

class ProgramSettings : public e2e::ProgramOnLink {
protected:
    ProgramSettings() : ProgramOnLink("settings") {}

    void SetUp() override {
        ProgramOnLink::SetUp();
        if (IsSkipped()) {
            return;
        }
        startLink();
    }
    /// From now on the installed copy runs, with fresh folders: a version of this user's install tree
    /// (the executable in "bin", its manifest in "share/orvane"), reached through the tree's current
    /// link. The tree's data folder sits beside the build, so the version's program can be a hard
    /// link to the one built.
    void runInstalled() {
        const auto data = std::filesystem::path(ORVANE_E2E_SCRATCH) / "settings-data";
        const auto tree = data / "orvane";
        installed = tree / "current" / "bin" / "orvane";
        program = std::make_unique<e2e::ProgramRun>(program->folder(), installed.string(), display.busAddress());
        program->setEnvironment("XDG_DATA_HOME", data.string());
        const auto manifest = std::filesystem::path(ORVANE_PROGRAM).parent_path() / "orvane-manifest.json";
        const auto version = nlohmann::json::parse(sandbox::readFile(manifest.string())).at("version").get<std::string>();
        std::filesystem::remove_all(data);
        e2e::placeProgramIn(tree / "versions" / version / "bin", false);
        std::filesystem::create_directories(tree / "versions" / version / "share" / "orvane");
        std::filesystem::copy_file(manifest, tree / "versions" / version / "share" / "orvane" / "orvane-manifest.json");
        std::filesystem::create_directory_symlink(std::filesystem::path("versions") / version, tree / "current");
    }
    void TearDown() override {
        ProgramOnLink::TearDown();
        std::filesystem::remove_all(std::filesystem::path(ORVANE_E2E_SCRATCH) / "settings-data");
    }

    std::filesystem::path entry() const {
        return program->folder() / "config" / "autostart" / "app.orvane.Orvane.open-at-login.desktop";
    }
    std::filesystem::path document() const {
        return program->folder() / "config" / "orvane" / "app.orvane.Orvane.json";
    }

    /// Starts the program (again) and waits until its role runs for the `nth` time in its log.
    void startRun(std::size_t nth) {
        program->start();
        ASSERT_TRUE(
            sandbox::eventually([&] { return e2e::occurrences(program->log(), " runs the display role") >= nth; }, 30s))
            << "the display role did not start";
    }
    void waitForLogCount(const std::string& line, std::size_t count) {
        EXPECT_TRUE(sandbox::eventually([&] { return e2e::occurrences(program->log(), line) >= count; }, 20s))
            << "no " << count << " lines \"" << line << "\"";
    }
    void stop() {
        ::kill(program->pid(), SIGTERM);
        const auto status = program->waitForEnd(15s);
        ASSERT_TRUE(status) << "the program did not end after SIGTERM";
    }
    nlohmann::json storedDocument() const { return nlohmann::json::parse(sandbox::readFile(document().string())); }

    /// What the installed copy opens at login: the tree's current program.
    std::filesystem::path installed;
};

TEST_F(ProgramSettings, OpenAtLoginFollowsTheStoredSettingAcrossRestarts) {
    // The build tree's copy runs from outside its installed place: it makes no entry.
    startRun(1);
    waitForLogCount("Open at login is not offered: this copy runs from outside its installed place", 1);
    EXPECT_FALSE(std::filesystem::exists(entry()));
    stop();

    // The installed copy's first start: nothing stored, so open at login has its default, on.
    runInstalled();
    startRun(1);
    waitForLogCount("Open at login is on", 1);
    ASSERT_TRUE(std::filesystem::exists(entry()));
    const auto validated = testing::runTool({"desktop-file-validate", entry().string()});
    EXPECT_EQ(validated.exitCode, 0) << validated.output;
    const auto script = program->folder() / "read-entry.py";
    std::ofstream(script) << entryReader;
    const auto read = testing::runTool({"python3", script.string(), entry().string()});
    // The program's icon, named as the installed desktop entry names it: the executable's name.
    EXPECT_EQ(read.output, "Application\n" + installed.string() + "\n" + installed.filename().string() + "\n");
    stop();

    // The user turns it off in the stored document, beside a value the program cannot use.
    auto stored = storedDocument();
    const auto installation = stored.at("installationID");
    const auto schema = stored.at("settingsSchemaVersion");
    stored["setting.general.opensAtLogin"] = false;
    stored["setting.advanced.logVerbosity"] = "debug";
    stored["setting.advanced.showsStatisticsOverlay"] = "not a flag";
    std::ofstream(document()) << stored.dump();
    startRun(2);
    waitForLogCount("Open at login is off", 1);
    waitForLogCount("Log level: debug", 1);
    EXPECT_FALSE(std::filesystem::exists(entry()));
    stop();
    stored = storedDocument();
    EXPECT_EQ(stored.at("installationID"), installation) << "the document was kept, not replaced";
    EXPECT_EQ(stored.at("settingsSchemaVersion"), schema);
    EXPECT_EQ(stored.at("setting.general.opensAtLogin"), false);

    // A damaged document is kept aside whole; the program starts on the defaults and says so.
    std::ofstream(document()) << "{\"setting.general.opensAtLogin\": fal";
    startRun(3);
    waitForLogCount("Open at login is on", 2);
    const auto log = program->log();
    EXPECT_NE(log.find("is damaged"), std::string::npos) << log;
    stop();
    auto aside = document();
    aside += ".damaged";
    EXPECT_EQ(sandbox::readFile(aside.string()), "{\"setting.general.opensAtLogin\": fal");
}

} // namespace
} // namespace ov::program_settings_test
