// The program keeps its settings in its one stored document and applies them at every start: the
// log's level follows "advanced.logVerbosity"; open at login is the autostart entry's, which no
// start writes or removes (an entry the person turned off in their desktop's tools stays as it is)
// and which "general.opensAtLogin" comes to say; a damaged document is kept aside and the program
// starts on the defaults; a copy outside its installed place makes no entry.

#include "app/e2e/ProgramOnLink.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fstream>
#include <optional>
#include <thread>

namespace ov::program_settings_test {
namespace {

using namespace std::chrono_literals;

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

TEST_F(ProgramSettings, TheStartWritesNoAutostartEntryAndTheSettingFollowsTheEntry) {
    // The build tree's copy runs from outside its installed place: it makes no entry.
    startRun(1);
    waitForLogCount("Open at login is not offered: this copy runs from outside its installed place", 1);
    EXPECT_FALSE(std::filesystem::exists(entry()));
    stop();

    // The installed copy's first start, the first run still open: nothing is written before the
    // person's first run chose.
    runInstalled();
    startRun(1);
    std::this_thread::sleep_for(2s);
    EXPECT_FALSE(std::filesystem::exists(entry()));
    EXPECT_EQ(program->log().find("Open at login is on"), std::string::npos) << program->log();
    stop();

    // A returning user's starts over each entry: the entry stays byte for byte, and the stored
    // setting comes to say what it does (the log's level follows its setting all the while).
    const auto own = "[Desktop Entry]\nType=Application\nName=Orvane\nExec=" + installed.string() + "\n";
    struct Row {
        const char* what;
        std::optional<std::string> text;
        bool opens;
    };
    const Row rows[] = {
        {"no entry", std::nullopt, false},
        {"hidden by the desktop's tool", own + "Hidden=true\n", false},
        {"turned off in GNOME's tools", own + "X-GNOME-Autostart-enabled=false\n", false},
        {"this program's entry", own, true},
    };
    std::size_t runs = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        program->writeReturningProfile();
        auto stored = storedDocument();
        stored["setting.general.opensAtLogin"] = !row.opens;
        stored["setting.advanced.logVerbosity"] = "debug";
        stored["setting.advanced.showsStatisticsOverlay"] = "not a flag";
        std::ofstream(document()) << stored.dump();
        std::filesystem::create_directories(entry().parent_path());
        std::filesystem::remove(entry());
        if (row.text) {
            std::ofstream(entry()) << *row.text;
        }
        startRun(++runs);
        waitForLogCount("Log level: debug", runs - 1);
        EXPECT_TRUE(sandbox::eventually(
            // A value at its default (on) is not stored.
            [&] { return storedDocument().value("setting.general.opensAtLogin", true) == row.opens; }, 20s))
            << storedDocument().dump();
        stop();
        EXPECT_EQ(std::filesystem::exists(entry()), row.text.has_value());
        if (row.text) {
            EXPECT_EQ(sandbox::readFile(entry().string()), *row.text);
        }
    }

    // A damaged document is kept aside whole; the program starts on the defaults and says so.
    std::ofstream(document()) << "{\"setting.general.opensAtLogin\": fal";
    startRun(++runs);
    waitForLogCount("is damaged", 1);
    stop();
    auto aside = document();
    aside += ".damaged";
    EXPECT_EQ(sandbox::readFile(aside.string()), "{\"setting.general.opensAtLogin\": fal");
}

} // namespace
} // namespace ov::program_settings_test
