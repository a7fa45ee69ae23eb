// Open at login over a real autostart entry, as the program's start and the person's switch in
// Settings change it: an entry the person turned off in their desktop's tools stays off and
// unchanged, only the switch writes or removes the entry, and the stored setting always says what
// the entry does, also after a change the folder refused.

#include "app/LiveGeneralSettingsFacade.h"

#include "application/settings/SettingsFacadeFixture.h"
#include "platform/TemporaryFolder.h"
#include "platform/workspace/XdgAutostartLoginItem.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace ov::app::open_at_login_entry_test {
namespace {

using namespace settingsfacadetest;

constexpr const char* executable = "/usr/bin/orvane";

/// What one start or change left: the entry's bytes (or that there is none), the stored setting
/// and the Settings row.
std::string outcome(const std::optional<std::string>& entry, bool stored, const GeneralSettingsSnapshot& snapshot) {
    return fmt::format("entry: {}\nstored: {}\nrow: {}{}", entry ? "\"" + *entry + "\"" : std::string("none"), stored,
                       snapshot.opensAtLogin.isRequested() ? "on" : "off",
                       snapshot.openAtLoginProblem ? std::string(", ") + std::string(toToken(*snapshot.openAtLoginProblem))
                                                   : std::string());
}

/// Runs `body` where the autostart folder cannot be written: the folder's permissions for anyone
/// but root; for root (whom permissions do not stop), a child in a mount namespace of its own in
/// which the folder is mounted read-only. Answers what `body` answered; an empty text when the
/// folder could not be made unwritable.
std::string withUnwritableFolder(const std::filesystem::path& folder, const std::function<std::string()>& body) {
    if (geteuid() != 0) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        auto told = body();
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        return told;
    }
    int ends[2];
    if (pipe(ends) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        std::string told;
        const char* path = folder.c_str();
        if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            mount(path, path, nullptr, MS_BIND, nullptr) == 0 &&
            mount(nullptr, path, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0) {
            told = body();
        }
        [[maybe_unused]] const auto written = write(ends[1], told.data(), told.size());
        _exit(0);
    }
    close(ends[1]);
    std::string told;
    char chunk[512];
    for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) > 0;) {
        told.append(chunk, static_cast<std::size_t>(got));
    }
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return told;
}

class OpenAtLoginEntry : public SettingsFacadeFixture {
protected:
    void TearDown() override { drop(); }
    void drop() {
        facade.reset();
        step.runReady();
        settings.reset();
        item.reset();
    }

    std::filesystem::path folder() const { return config.path() / "autostart"; }
    std::filesystem::path entryPath() const { return folder() / "app.orvane.Orvane.open-at-login.desktop"; }
    std::optional<std::string> entry() const {
        if (!std::filesystem::exists(entryPath())) {
            return std::nullopt;
        }
        std::stringstream text;
        text << std::ifstream(entryPath()).rdbuf();
        return text.str();
    }

    /// A fresh start of the program over the entry as it is on disk: the stored setting at its
    /// default (on), the start following the entry, the Settings page read once.
    void start() {
        drop();
        freshStore();
        item.emplace(XdgAutostartLoginItem::Setup{"app.orvane.Orvane", "Orvane", executable, true, config.path(), "orvane"},
                     log);
        settings.emplace(step.executor(), Role::display,
                         SettingsController::Ports{store(), peers, *item, nullptr, propagation, live, nullptr,
                                                   analytics, log, {}});
        ASSERT_TRUE(run(settings->followLoginItem()));
        facade = LiveGeneralSettingsFacade::make(step.executor(), {.applicationState = applicationState,
                                                                   .settings = *settings,
                                                                   .systemSettings = opener,
                                                                   .systemInformation = information,
                                                                   .systemEvents = events,
                                                                   .analytics = analytics,
                                                                   .hasVirtualDisplayInterface = false,
                                                                   .files = nullptr});
        ASSERT_TRUE(run(facade->start()));
    }
    /// The person's switch in Settings.
    void turn(bool on) { ASSERT_TRUE(run(facade->setOpensAtLogin(on))); }
    std::string now() {
        const auto stored = run(settings->value(SettingsCatalog::opensAtLogin()));
        return outcome(entry(), stored.value_or(true), facade->snapshot());
    }

    testing::TemporaryFolder config;
    std::optional<XdgAutostartLoginItem> item;
    std::shared_ptr<testing::FakeSettingsStore> applicationStore = std::make_shared<testing::FakeSettingsStore>();
    std::shared_ptr<ApplicationStateController> applicationState =
        std::make_shared<ApplicationStateController>(step.executor(), applicationStore, ApplicationState::initial);
    servicetest::RecordingSettingsOpener opener;
    ov::testing::FakeSystemEventSource events;
    std::shared_ptr<LiveGeneralSettingsFacade> facade;
};

TEST_F(OpenAtLoginEntry, TheEntryIsThePersonsAndOnlyTheSwitchChangesIt) {
    const auto own = XdgAutostartLoginItem({"app.orvane.Orvane", "Orvane", executable, true, config.path(), "orvane"}, log)
                         .entryText()
                         .value();
    const auto gnomeOff = [&own] {
        auto text = own;
        const std::string on = "X-GNOME-Autostart-enabled=true";
        text.replace(text.find(on), on.size(), "X-GNOME-Autostart-enabled=false");
        return text;
    }();
    struct Entry {
        const char* what;
        std::optional<std::string> text;
        bool opens;
    };
    const std::vector<Entry> entries{
        {"no entry", std::nullopt, false},
        {"this program's entry", own, true},
        {"hidden by the desktop's tool", own + "Hidden=true\n", false},
        {"turned off by GNOME's tools", gnomeOff, false},
        {"hidden and turned off", gnomeOff + "Hidden=true\n", false},
        {"another program's path", "[Desktop Entry]\nType=Application\nName=Orvane\nExec=/opt/old/orvane\n", false},
    };
    const auto place = [this](const std::optional<std::string>& text) {
        std::filesystem::create_directories(folder());
        std::filesystem::remove(entryPath());
        if (text) {
            std::ofstream(entryPath()) << *text;
        }
    };
    const auto expected = [](const std::optional<std::string>& text, bool opens, const char* problem = "") {
        GeneralSettingsSnapshot shown;
        shown.opensAtLogin = opens ? OpenAtLoginStatus::enabled() : OpenAtLoginStatus::disabled();
        std::string told = outcome(text, opens, shown);
        return told + problem;
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.what);
        // The start changes no entry; the stored setting and the row say what the entry does.
        place(e.text);
        start();
        EXPECT_EQ(now(), expected(e.text, e.opens)) << "at the start";

        // The switch on writes this program's entry, whatever stood there.
        place(e.text);
        start();
        turn(true);
        EXPECT_EQ(now(), expected(own, true)) << "switched on";

        // The switch off removes only this program's own entry that opens it; any other stays.
        place(e.text);
        start();
        turn(false);
        EXPECT_EQ(now(), expected(e.opens ? std::nullopt : e.text, false)) << "switched off";

        // A change the folder refuses leaves the entry, the setting and the row as they were, and
        // says so.
        place(e.text);
        const auto refused = withUnwritableFolder(folder(), [&] {
            start();
            turn(!e.opens);
            return now();
        });
        if (refused.empty()) {
            ADD_FAILURE() << "the autostart folder could not be made unwritable";
            continue;
        }
        EXPECT_EQ(refused, expected(e.text, e.opens, e.opens ? ", notTurnedOff" : ", notTurnedOn"))
            << "the folder refused";
    }
}

} // namespace
} // namespace ov::app::open_at_login_entry_test
