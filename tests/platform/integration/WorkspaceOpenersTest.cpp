#include "platform/workspace/WorkspaceOpeners.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "platform/RunNow.h"
#include "platform/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ov::workspace_openers_test {
namespace {

using testing::runNow;

/// Sets a variable of this process's environment for the test, and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

/// A program that writes each argument it was given, one per record, to a file, and exits (or
/// stays a while, as a settings window does).
void writeRecorder(const std::filesystem::path& path, const std::filesystem::path& record, bool stays = false) {
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n<end>\\n' \"$a\" >> '" << record.string()
                        << "'; done\n"
                        << (stays ? "/bin/sleep 5\n" : "") << "exit 0\n";
    ::chmod(path.c_str(), 0755);
}

std::vector<std::string> recorded(const std::filesystem::path& record) {
    std::ifstream file(record);
    std::stringstream text;
    text << file.rdbuf();
    std::vector<std::string> arguments;
    std::string all = text.str();
    for (auto end = all.find("\n<end>\n"); end != std::string::npos; end = all.find("\n<end>\n")) {
        arguments.push_back(all.substr(0, end));
        all.erase(0, end + 7);
    }
    return arguments;
}

class WorkspaceOpenersTest : public ::testing::Test {
protected:
    WorkspaceOpenersTest() {
        std::filesystem::create_directories(bin);
        writeRecorder(bin / "browser", record);
    }

    testing::TemporaryFolder folder;
    std::filesystem::path bin = folder.path() / "bin";
    std::filesystem::path record = folder.path() / "record";
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    // The desktop-less road of the real xdg-open: it hands the address to $BROWSER.
    ScopedVariable display{"DISPLAY", std::nullopt};
    ScopedVariable wayland{"WAYLAND_DISPLAY", std::nullopt};
    ScopedVariable desktop{"XDG_CURRENT_DESKTOP", std::nullopt};
    ScopedVariable browser{"BROWSER", (folder.path() / "bin" / "browser").string()};
};

TEST_F(WorkspaceOpenersTest, OnlyWebAddressesReachTheBrowserEachAsOneArgument) {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/xdg-open")) << "xdg-utils is not installed";
    XdgURLOpener opener(*log);
    struct Row {
        std::string url;
        bool opens;
    };
    const Row rows[] = {
        {"https://orvane.example/help?topic=display&lang=en", true},
        {"HTTPS://ORVANE.EXAMPLE/", true},
        {"http://orvane.example/a;b$(id)`id`'x'\"y\"|z", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://orvane.example/", false},
        {"orvane.example", false},
        {"-h", false},
        {"https:", false},
        {"https://orvane.example/a b", false},
        {"https://orvane.example/\nrm -rf ~", false},
    };
    std::vector<std::string> expected;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(runNow(opener.open(row.url)), row.opens);
        if (row.opens) {
            expected.push_back(row.url);
        }
        EXPECT_EQ(recorded(record), expected);
    }
    EXPECT_TRUE(log->messages(LogCategory::app).empty());
}

TEST_F(WorkspaceOpenersTest, OnlyAnExistingFolderOpens) {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/xdg-open")) << "xdg-utils is not installed";
    const auto shared = folder.path() / "Shared files $HOME";
    std::filesystem::create_directories(shared);
    std::ofstream(folder.path() / "a file") << "x";
    XdgFolderOpener opener(*log);
    EXPECT_TRUE(runNow(opener.open(shared)));
    EXPECT_FALSE(runNow(opener.open(folder.path() / "a file")));
    EXPECT_FALSE(runNow(opener.open(folder.path() / "missing")));
    EXPECT_FALSE(runNow(opener.open("relative/folder")));
    EXPECT_EQ(recorded(record), std::vector<std::string>{shared.string()});
}

TEST_F(WorkspaceOpenersTest, WithoutXdgOpenNothingOpensAndTheLogSaysWhy) {
    ScopedVariable path{"PATH", bin.string()};
    XdgURLOpener opener(*log);
    EXPECT_FALSE(runNow(opener.open("https://orvane.example/")));
    EXPECT_EQ(log->messages(LogCategory::app),
              std::vector<std::string>{"xdg-open could not be started: is xdg-utils installed?"});
}

TEST_F(WorkspaceOpenersTest, SettingsPanesOpenInTheDesktopsSettingsProgram) {
    ScopedVariable path{"PATH", bin.string()};
    writeRecorder(bin / "gnome-control-center", record, true);
    DesktopSettingsOpener opener(*log, std::chrono::milliseconds(300));
    runNow(opener.open(SystemSettingsPane::network));
    runNow(opener.open(SystemSettingsPane::displays));
    EXPECT_EQ(recorded(record), (std::vector<std::string>{"network", "display"}));
    EXPECT_TRUE(log->messages(LogCategory::app).empty());

    // A pane this machine has no counterpart for, and one whose only program is not installed.
    runNow(opener.open(SystemSettingsPane::screenRecordingPrivacy));
    runNow(opener.open(SystemSettingsPane::diskEncryption));
    runNow(opener.open(SystemSettingsPane::loginItems));
    EXPECT_EQ(log->messages(LogCategory::app),
              (std::vector<std::string>{"Screen recording needs no permission on X11; there is no settings pane to open",
                                        "The desktop's settings have no pane for fileVault on this machine; nothing opens",
                                        "The desktop's settings could not be opened at loginItems"}));
    EXPECT_EQ(recorded(record).size(), 2u);
}

TEST(DesktopSettingsOpenerTest, TheRunningDesktopsProgramComesFirst) {
    using Commands = std::vector<DesktopSettingsOpener::Command>;
    const Commands gnomeFirst{{"gnome-control-center", "display"},
                              {"systemsettings", "kcm_kscreen"},
                              {"systemsettings5", "kcm_kscreen"}};
    const Commands kdeFirst{{"systemsettings", "kcm_kscreen"},
                            {"systemsettings5", "kcm_kscreen"},
                            {"gnome-control-center", "display"}};
    EXPECT_EQ(DesktopSettingsOpener::commands(SystemSettingsPane::displays, ""), gnomeFirst);
    EXPECT_EQ(DesktopSettingsOpener::commands(SystemSettingsPane::displays, "ubuntu:GNOME"), gnomeFirst);
    EXPECT_EQ(DesktopSettingsOpener::commands(SystemSettingsPane::displays, "KDE"), kdeFirst);
    EXPECT_TRUE(DesktopSettingsOpener::commands(SystemSettingsPane::localNetworkPrivacy, "GNOME").empty());
}

} // namespace
} // namespace ov::workspace_openers_test
