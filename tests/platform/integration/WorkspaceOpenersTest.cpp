#include "platform/workspace/WorkspaceOpeners.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "platform/RunNow.h"
#include "platform/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/use_future.hpp>

#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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
    EXPECT_TRUE(runNow(opener.open(SystemSettingsPane::network)));
    EXPECT_TRUE(runNow(opener.open(SystemSettingsPane::displays)));
    EXPECT_EQ(recorded(record), (std::vector<std::string>{"network", "display"}));
    EXPECT_TRUE(log->messages(LogCategory::app).empty());

    // A pane this machine has no counterpart for, and one whose only program is not installed:
    // each says that nothing opened.
    EXPECT_FALSE(runNow(opener.open(SystemSettingsPane::screenRecordingPrivacy)));
    EXPECT_FALSE(runNow(opener.open(SystemSettingsPane::diskEncryption)));
    EXPECT_FALSE(runNow(opener.open(SystemSettingsPane::loginItems)));
    EXPECT_EQ(log->messages(LogCategory::app),
              (std::vector<std::string>{"Screen sharing needs no permission on X11; there is no settings pane to open",
                                        "The desktop's settings have no pane for disk encryption on this machine; nothing opens",
                                        "The desktop's settings could not be opened at the programs started at login"}));
    EXPECT_EQ(recorded(record).size(), 2u);
}

// GNOME's control centre does not list the programs that start at login: where no settings program
// of this machine lists them, they open as the autostart folder, which `opening` tells beforehand;
// where neither is here, nothing is offered and nothing opens.
TEST_F(WorkspaceOpenersTest, TheLoginItemsOpenWhereThisMachineHasSomethingThatShowsThem) {
    const auto autostart = folder.path() / "config" / "autostart";
    struct Case {
        const char* what;
        std::vector<std::string> programs;
        bool folderExists;
        SettingsPaneOpening opening;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {"GNOME with the folder",
         {"gnome-control-center", "xdg-open"},
         true,
         SettingsPaneOpening::folder,
         {autostart.string()}},
        {"GNOME before any entry was written",
         {"gnome-control-center", "xdg-open"},
         false,
         SettingsPaneOpening::none,
         {}},
        {"the folder without xdg-open", {"gnome-control-center"}, true, SettingsPaneOpening::none, {}},
        {"KDE's settings list them",
         {"systemsettings", "xdg-open"},
         true,
         SettingsPaneOpening::settingsProgram,
         {"kcm_autostart"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder.path() / "config");
        std::filesystem::remove(record);
        if (c.folderExists) {
            std::filesystem::create_directories(autostart);
        }
        const testing::TemporaryFolder programs;
        for (const auto& name : c.programs) {
            writeRecorder(programs.path() / name, record, name != "xdg-open");
        }
        ScopedVariable path{"PATH", programs.path().string()};
        ScopedVariable desktop{"XDG_CURRENT_DESKTOP", std::string("GNOME")};
        RecordingLogSink lines;
        DesktopSettingsOpener opener(lines, std::chrono::milliseconds(300), autostart);
        EXPECT_EQ(opener.opening(SystemSettingsPane::loginItems), c.opening);
        EXPECT_EQ(runNow(opener.open(SystemSettingsPane::loginItems)), !c.opened.empty());
        EXPECT_EQ(recorded(record), c.opened);
        // Another pane never opens as the folder.
        EXPECT_NE(opener.opening(SystemSettingsPane::network), SettingsPaneOpening::folder);
    }
}

/// A settings program that ends at once with that exit code, as one that does not know the pane
/// asked for does.
void writeEnder(const std::filesystem::path& path, int exitCode) {
    std::ofstream(path) << "#!/bin/sh\nexit " << exitCode << "\n";
    ::chmod(path.c_str(), 0755);
}

TEST_F(WorkspaceOpenersTest, ASettingsPaneOpensOnlyWhereSomeProgramOfTheDesktopOpensIt) {
    struct Case {
        const char* what;
        /// The settings programs on $PATH: each name with how it ends (none: it stays, as a window).
        std::vector<std::pair<std::string, std::optional<int>>> programs;
        bool opens;
    };
    const Case cases[] = {
        {"no settings program at all", {}, false},
        {"the control centre fails", {{"gnome-control-center", 1}}, false},
        {"every desktop's program fails",
         {{"gnome-control-center", 1}, {"systemsettings", 2}, {"systemsettings5", 1}},
         false},
        {"the control centre fails, KDE's opens", {{"gnome-control-center", 1}, {"systemsettings", std::nullopt}},
         true},
        {"the control centre opens and ends", {{"gnome-control-center", 0}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const testing::TemporaryFolder programs;
        for (const auto& [name, exitCode] : c.programs) {
            if (exitCode) {
                writeEnder(programs.path() / name, *exitCode);
            } else {
                writeRecorder(programs.path() / name, record, true);
            }
        }
        ScopedVariable path{"PATH", programs.path().string()};
        RecordingLogSink lines;
        DesktopSettingsOpener opener(lines, std::chrono::milliseconds(300));
        EXPECT_EQ(runNow(opener.open(SystemSettingsPane::network)), c.opens);
        const auto said = lines.messages(LogCategory::app);
        EXPECT_EQ(said.empty(), c.opens);
        if (!c.opens) {
            EXPECT_EQ(said, std::vector<std::string>{"The desktop's settings could not be opened at the network"});
        }
    }
}

/// The ids the programs started by `writeStayer` wrote, one file each.
std::vector<pid_t> stayers(const std::filesystem::path& folder) {
    std::vector<pid_t> pids;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        pids.push_back(static_cast<pid_t>(std::stoi(entry.path().filename().string())));
    }
    return pids;
}

/// A program that stays in the foreground for 10 s, as xdg-open does with a browser that does not
/// detach on a generic desktop; each writes its id into `pids`.
void writeStayer(const std::filesystem::path& path, const std::filesystem::path& pids) {
    std::ofstream(path) << "#!/bin/sh\n: > '" << pids.string() << "/'$$\nexec /bin/sleep 10\n";
    ::chmod(path.c_str(), 0755);
}

TEST_F(WorkspaceOpenersTest, OpensWhoseHelperStaysInTheForegroundHoldNoThreadOfThePool) {
    const auto pids = folder.path() / "pids";
    std::filesystem::create_directories(pids);
    writeStayer(bin / "xdg-open", pids);
    writeStayer(bin / "gnome-control-center", pids);
    ScopedVariable path{"PATH", bin.string() + ":/usr/bin:/bin"};
    XdgURLOpener web(*log);
    XdgFolderOpener folders(*log);
    DesktopSettingsOpener settings(*log);

    // The I/O pool, four threads as the program's; each open runs on a strand of it, as the About
    // page's, the Advanced tab's and the settings facades' do.
    asio::io_context pool;
    auto work = asio::make_work_guard(pool);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&pool] { pool.run(); });
    }
    std::atomic<int> answered = 0;
    std::atomic<int> opened = 0;
    std::atomic<int> answeredOnItsStrand = 0;
    const auto opening = [&](std::function<asio::awaitable<bool>()> open) {
        auto strand = asio::make_strand(pool);
        asio::co_spawn(
            strand,
            [&, strand, open = std::move(open)]() -> asio::awaitable<void> {
                const bool shown = co_await open();
                opened += shown ? 1 : 0;
                answeredOnItsStrand += strand.running_in_this_thread() ? 1 : 0;
                ++answered;
            },
            asio::detached);
    };
    // Each argument is named first: GCC 12 destroys a temporary argument of a coroutine inside
    // co_await twice.
    for (const std::string address : {"https://orvane.example/", "https://orvane.example/help"}) {
        opening([&web, address]() -> asio::awaitable<bool> {
            auto url = address;
            co_return co_await web.open(std::move(url));
        });
    }
    opening([&]() -> asio::awaitable<bool> {
        auto shown = folder.path();
        co_return co_await folders.open(std::move(shown));
    });
    opening([&]() -> asio::awaitable<bool> { co_return co_await settings.open(SystemSettingsPane::displays); });
    const auto allStarted = [&] {
        for (int round = 0; round < 1000; ++round) {
            if (stayers(pids).size() == 4) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    EXPECT_TRUE(allStarted()) << "the four helpers were started";

    // Work that the pool serves meanwhile, as a computer's picture and sound are: every piece of it
    // runs while the four helpers still stay, and so before any open is answered.
    std::atomic<int> served = 0;
    std::atomic<int> servedWhileOpening = 0;
    for (int piece = 0; piece < 16; ++piece) {
        asio::post(pool, [&] {
            servedWhileOpening += answered.load() == 0 ? 1 : 0;
            ++served;
        });
    }
    for (int round = 0; round < 2000 && served.load() < 16; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(served.load(), 16);
    EXPECT_EQ(servedWhileOpening.load(), 16) << "the pool was held by the helpers";

    // The helpers still run at their wait's end: each open says it opened, on its own strand.
    for (int round = 0; round < 2000 && answered.load() < 4; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(answered.load(), 4);
    EXPECT_EQ(opened.load(), 4);
    EXPECT_EQ(answeredOnItsStrand.load(), 4);
    EXPECT_TRUE(log->messages(LogCategory::app).empty());

    work.reset();
    pool.stop();
    for (auto& thread : threads) {
        thread.join();
    }
    // The helpers end; the launcher reaps them.
    for (const auto pid : stayers(pids)) {
        ::kill(pid, SIGKILL);
    }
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
