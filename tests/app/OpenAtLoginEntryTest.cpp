// Open at login over a real autostart entry, as the program's start and the person's switch in
// Settings change it: an entry the person turned off in their desktop's tools stays off and
// unchanged, only the switch writes or removes the entry, and the stored setting always says what
// the entry does, also after a change the folder refused. An entry kept behind a link (a dotfiles
// folder's) is read through it and only the link is ever removed; a system-wide entry shows, and
// off hides it with the user's entry of its name; an entry of another copy is this copy's to replace.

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

/// What one start or change left: the entry's bytes (or that there is none, or the link it is), the
/// stored setting and the Settings row.
std::string outcome(const std::optional<std::string>& entry, bool stored, const GeneralSettingsSnapshot& snapshot) {
    return fmt::format("entry: {}\nstored: {}\nrow: {}{}", entry ? *entry : std::string("none"), stored,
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
    std::filesystem::path dotfile() const { return dotfiles.path() / "autostart" / entryPath().filename(); }
    std::filesystem::path systemEntry() const { return system.path() / "autostart" / entryPath().filename(); }
    static std::string bytes(const std::filesystem::path& file) {
        std::stringstream text;
        text << std::ifstream(file).rdbuf();
        return "\"" + text.str() + "\"";
    }
    /// The user's entry as the test sees it: its bytes, or the link it is and, after it, the bytes
    /// of the dotfile it leads to (or that there is none), and the system-wide entry's bytes.
    std::optional<std::string> entry() const {
        std::string seen;
        if (std::filesystem::is_symlink(entryPath())) {
            seen = "link to " + std::filesystem::read_symlink(entryPath()).string();
        } else if (std::filesystem::exists(entryPath())) {
            seen = bytes(entryPath());
        }
        if (std::filesystem::exists(dotfiles.path() / "autostart")) {
            seen += "\ndotfile: " + (std::filesystem::exists(dotfile()) ? bytes(dotfile()) : std::string("none"));
        }
        if (std::filesystem::exists(systemEntry())) {
            seen += "\nsystem-wide: " + bytes(systemEntry());
        }
        return seen.empty() ? std::nullopt : std::optional(seen);
    }

    /// A fresh start of the program over the entry as it is on disk: the stored setting at its
    /// default (on), the start following the entry, the Settings page read once.
    void start() {
        drop();
        freshStore();
        item.emplace(XdgAutostartLoginItem::Setup{"app.orvane.Orvane", "Orvane", executable, true, config.path(),
                                                  "orvane", std::vector{system.path()}},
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
    testing::TemporaryFolder dotfiles;
    testing::TemporaryFolder system;
    std::optional<XdgAutostartLoginItem> item;
    std::shared_ptr<testing::FakeSettingsStore> applicationStore = std::make_shared<testing::FakeSettingsStore>();
    std::shared_ptr<ApplicationStateController> applicationState =
        std::make_shared<ApplicationStateController>(step.executor(), applicationStore, ApplicationState::initial);
    servicetest::RecordingSettingsOpener opener;
    ov::testing::FakeSystemEventSource events;
    std::shared_ptr<LiveGeneralSettingsFacade> facade;
};

TEST_F(OpenAtLoginEntry, TheEntryIsThePersonsAndOnlyTheSwitchChangesIt) {
    const XdgAutostartLoginItem reference({"app.orvane.Orvane", "Orvane", executable, true, config.path(), "orvane"}, log);
    const auto own = reference.entryText().value();
    const auto hiding = reference.hidingEntryText();
    const auto gnomeOff = [&own] {
        auto text = own;
        const std::string on = "X-GNOME-Autostart-enabled=true";
        text.replace(text.find(on), on.size(), "X-GNOME-Autostart-enabled=false");
        return text;
    }();
    const std::string otherCopy = "[Desktop Entry]\nType=Application\nName=Orvane\nExec=/opt/old/orvane\n";
    const std::string otherProgram = "[Desktop Entry]\nType=Application\nName=Orvane\nExec=/usr/bin/orvane-helper\n";
    /// Where the person's entry stands.
    enum class Place { file, linkToDotfile, danglingLink };
    struct Entry {
        const char* what;
        std::optional<std::string> text;
        bool opens;
        Place place = Place::file;
        /// The system-wide entry of the same name.
        std::optional<std::string> systemWide = std::nullopt;
    };
    const std::vector<Entry> entries{
        {"no entry", std::nullopt, false},
        {"this program's entry", own, true},
        {"hidden by the desktop's tool", own + "Hidden=true\n", false},
        {"turned off by GNOME's tools", gnomeOff, false},
        {"hidden and turned off", gnomeOff + "Hidden=true\n", false},
        {"another copy of the program", otherCopy, true},
        {"another program", otherProgram, false},
        {"a link to this program's entry in a dotfiles folder", own, true, Place::linkToDotfile},
        {"a link to a hidden entry in a dotfiles folder", own + "Hidden=true\n", false, Place::linkToDotfile},
        {"a link to another copy's entry in a dotfiles folder", otherCopy, true, Place::linkToDotfile},
        {"a link that leads nowhere", std::nullopt, false, Place::danglingLink},
        {"a system-wide entry", std::nullopt, true, Place::file, own},
        {"a system-wide entry of another copy", std::nullopt, true, Place::file, otherCopy},
        {"a system-wide entry the person hid", hiding, false, Place::file, own},
        {"a system-wide entry and this program's own", own, true, Place::file, own},
        {"a system-wide entry turned off", std::nullopt, false, Place::file, gnomeOff},
        {"a system-wide entry behind a link that leads nowhere", std::nullopt, true, Place::danglingLink, own},
    };
    const auto linkText = "link to " + dotfile().string();
    /// Sets the row's entries in place, as the person and the system left them.
    const auto place = [&](const Entry& e) {
        std::filesystem::remove_all(folder());
        std::filesystem::remove_all(dotfiles.path() / "autostart");
        std::filesystem::remove_all(system.path() / "autostart");
        std::filesystem::create_directories(folder());
        if (e.place != Place::file) {
            std::filesystem::create_directories(dotfile().parent_path());
            std::filesystem::create_symlink(dotfile(), entryPath());
        }
        if (e.text) {
            std::ofstream(e.place == Place::file ? entryPath() : dotfile()) << *e.text;
        }
        if (e.systemWide) {
            std::filesystem::create_directories(systemEntry().parent_path());
            std::ofstream(systemEntry()) << *e.systemWide;
        }
    };
    /// What the test sees: the user's entry, the dotfile after it and the system-wide entry.
    const auto seen = [&](const Entry& e, std::optional<std::string> user, std::optional<std::string> dot) {
        std::string told = user.value_or("");
        if (e.place != Place::file) {
            told += "\ndotfile: " + (dot ? "\"" + *dot + "\"" : std::string("none"));
        }
        if (e.systemWide) {
            told += "\nsystem-wide: \"" + *e.systemWide + "\"";
        }
        return told.empty() ? std::nullopt : std::optional(told);
    };
    const auto quoted = [](const std::optional<std::string>& text) {
        return text ? std::optional("\"" + *text + "\"") : std::nullopt;
    };
    const auto expected = [](const std::optional<std::string>& text, bool opens, const char* problem = "") {
        GeneralSettingsSnapshot shown;
        shown.opensAtLogin = opens ? OpenAtLoginStatus::enabled() : OpenAtLoginStatus::disabled();
        std::string told = outcome(text, opens, shown);
        return told + problem;
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.what);
        const bool isLink = e.place != Place::file;
        const auto asPlaced = isLink ? seen(e, linkText, e.text) : seen(e, quoted(e.text), std::nullopt);
        // The start changes no entry; the stored setting and the row say what the entry does.
        place(e);
        start();
        EXPECT_EQ(now(), expected(asPlaced, e.opens)) << "at the start";

        // The switch on makes the entry this program's, whatever stood there: the dotfile a link
        // leads to is written and the link stays; a link that leads nowhere gives way to the entry.
        // An entry that opens this copy already stays as it is.
        place(e);
        start();
        turn(true);
        const bool opensThisCopy = e.opens && e.text != otherCopy && (e.text || e.systemWide != otherCopy);
        const auto switchedOn = opensThisCopy                     ? asPlaced
                                : e.place == Place::linkToDotfile ? seen(e, linkText, own)
                                                                  : seen(e, quoted(own), std::nullopt);
        EXPECT_EQ(now(), expected(switchedOn, true)) << "switched on";

        // The switch off removes an entry that opens the program, a link and never what it leads
        // to; a system-wide entry that would still open it is hidden by the user's entry of its
        // name. Any other entry stays.
        place(e);
        start();
        turn(false);
        std::optional<std::string> switchedOff = asPlaced;
        if (e.opens) {
            const auto user = e.systemWide ? quoted(hiding) : std::nullopt;
            switchedOff = seen(e, user, e.place == Place::linkToDotfile ? e.text : std::nullopt);
        }
        EXPECT_EQ(now(), expected(switchedOff, false)) << "switched off";

        // A change the folder refuses leaves the entry, the setting and the row as they were, and
        // says so. (Turning on a link's dotfile writes outside the folder.)
        if (e.place == Place::linkToDotfile && !e.opens) {
            continue;
        }
        place(e);
        const auto refused = withUnwritableFolder(folder(), [&] {
            start();
            turn(!e.opens);
            return now();
        });
        if (refused.empty()) {
            ADD_FAILURE() << "the autostart folder could not be made unwritable";
            continue;
        }
        EXPECT_EQ(refused, expected(asPlaced, e.opens, e.opens ? ", notTurnedOff" : ", notTurnedOn"))
            << "the folder refused";
    }
}

} // namespace
} // namespace ov::app::open_at_login_entry_test
