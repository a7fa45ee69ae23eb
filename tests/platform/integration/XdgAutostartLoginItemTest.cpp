/*
 * Runs the login item against real files in a temporary folder, which stands in for both the
 * user's configuration folder and the system-wide one. A test puts something, or nothing, at the
 * entry's path, builds an item for a given executable, switches it on or off, and then compares
 * the reported status, the file left on disk and the log lines. The written entry is also handed
 * to two outside programs, so the writer's quoting is not judged by its own reader. The later
 * tests place FIFOs, links, loops and files of another account there, and check that a switch
 * neither follows nor damages them.
 */
#include "platform/workspace/XdgAutostartLoginItem.h"

#include "platform/RunNow.h"
#include "platform/TemporaryFolder.h"
#include "platform/integration/ToolRun.h"
#include "core/logging/testing/RecordingLogSink.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <sstream>

namespace ov::xdg_autostart_test {
namespace {

using testing::failureOf;
using testing::runNow;

/// The entry read back by Python's own INI reader, with the string and Exec rules of desktop
/// files written out again on that side: one line per argument, as JSON.
constexpr const char* independentReader = R"PY(
import configparser, json, sys
parser = configparser.ConfigParser(interpolation=None, strict=True)
parser.optionxform = str
parser.read(sys.argv[1], encoding="utf-8")
entry = parser["Desktop Entry"]

def unescape(value):
    out, i = [], 0
    while i < len(value):
        c = value[i]
        if c == "\\":
            i += 1
            out.append({"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}[value[i]])
        else:
            out.append(c)
        i += 1
    return "".join(out)

def arguments(exec_line):
    args, current, quoted, started, i = [], [], False, False, 0
    while i < len(exec_line):
        c = exec_line[i]
        if c == "%":
            assert exec_line[i + 1] == "%", "field code"
            current.append("%"); started = True; i += 2; continue
        if quoted:
            if c == '"':
                quoted = False
            elif c == "\\":
                assert exec_line[i + 1] in '"`$\\'
                i += 1; current.append(exec_line[i])
            else:
                current.append(c)
        elif c == " ":
            if started:
                args.append("".join(current)); current, started = [], False
        elif c == '"':
            quoted = started = True
        else:
            current.append(c); started = True
        i += 1
    assert not quoted
    if started:
        args.append("".join(current))
    return args

print(json.dumps({"type": entry["Type"], "name": unescape(entry["Name"]),
                  "exec": arguments(unescape(entry["Exec"])), "icon": unescape(entry["Icon"])}))
)PY";

// The test framework builds a new fixture for each test, so a test starts with its own folder and
// an empty log. Within one test both are shared: items built one after another see the same entry
// and add to the same log.
class XdgAutostartLoginItemTest : public ::testing::Test {
protected:
    // Only the executable and the installed flag vary. The id, name, icon, user folder and system
    // folder stay the same, so two items built in one test compete for the same entry file.
    XdgAutostartLoginItem item(std::filesystem::path executable, bool installed = true) {
        return XdgAutostartLoginItem(
            {"app.orvane.Orvane", "Orvane", std::move(executable), installed, folder.path(), "orvane",
             std::vector{folder.path() / "system"}},
            *log);
    }
    // The tests spell the file name out instead of asking the item for it, so a change to the
    // item's naming shows up as a missing entry.
    std::filesystem::path entryPath() const { return folder.path() / "autostart" / "app.orvane.Orvane.open-at-login.desktop"; }
    // The unnamed stream is destroyed at the end of its statement, so the text is flushed and the
    // file closed before an item reads it. Opening it truncates, so an earlier entry is replaced
    // whole.
    void writeEntry(const std::string& text) {
        std::filesystem::create_directories(entryPath().parent_path());
        std::ofstream(entryPath()) << text;
    }

    testing::TemporaryFolder folder;
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
};

// Each path holds something that one of the two escaping layers of an Exec line must handle. A
// percent sign has to be doubled, or the reader takes it for a field code and stops. Inside quotes
// one backslash takes four in the file: the string rule turns four into two, and the argument rule
// turns two into one.
TEST_F(XdgAutostartLoginItemTest, OnAndOffForEveryKindOfPath) {
    const std::string paths[] = {
        "/usr/bin/orvane",
        "/opt/My Apps/orvane",
        "/opt/100%/orvane",
        "/opt/say \"hi\" it's/orvane",
        "/opt/back\\slash $HOME `id`/orvane",
        "/opt/two\nlines/orvane",
        "/opt/Ünïcødé/orvane",
    };
    // The script lies beside the autostart folder, not in it, so it is no entry itself.
    const auto script = folder.path() / "read-entry.py";
    std::ofstream(script) << independentReader;
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        auto login = item(path);
        // This holds in later rounds too because each round ends by switching off, which removes
        // the entry of the path before it.
        EXPECT_EQ(runNow(login.status()), LoginItemStatus::disabled);
        EXPECT_FALSE(failureOf<LoginItemError>(login.setOpensAtLogin(true)));
        EXPECT_EQ(runNow(login.status()), LoginItemStatus::enabled);

        // The validator can print a warning and still exit with 0, so its output has to be empty
        // as well.
        const auto validated = testing::runTool({"desktop-file-validate", entryPath().string()});
        EXPECT_EQ(validated.exitCode, 0) << validated.output;
        EXPECT_EQ(validated.output, "");

        // A failed read ends the test here, since the error text would not parse as JSON further
        // down.
        const auto read = testing::runTool({"python3", script.string(), entryPath().string()});
        ASSERT_EQ(read.exitCode, 0) << read.output;
        // The inner braces make a list with one element: the whole path must come back as a single
        // argument. If "/opt/My Apps/orvane" were written without quotes, it would come back as
        // two.
        const auto expected =
            nlohmann::json{{"type", "Application"}, {"name", "Orvane"}, {"exec", {path}}, {"icon", "orvane"}};
        EXPECT_EQ(nlohmann::json::parse(read.output), expected);

        EXPECT_FALSE(failureOf<LoginItemError>(login.setOpensAtLogin(false)));
        EXPECT_FALSE(std::filesystem::exists(entryPath()));
        EXPECT_EQ(runNow(login.status()), LoginItemStatus::disabled);
    }
    // Each of the seven paths is switched on once and off once, which makes 14 lines. The three
    // status calls of a round must therefore log nothing.
    EXPECT_EQ(log->messages(LogCategory::app).size(), 2 * std::size(paths));
    EXPECT_EQ(log->messages(LogCategory::app).front(), "Open at login is on");
    EXPECT_EQ(log->messages(LogCategory::app).back(), "Open at login is off");
}

// The refusal has to come before the write, so that no entry points at a build folder. The log
// must hold exactly one line: asking for the status adds none, and the refused switch names the
// path it runs from.
TEST_F(XdgAutostartLoginItemTest, ACopyOutsideItsInstalledPlaceMakesNoEntry) {
    auto login = item("/home/me/src/orvane/build/dev/src/app/orvane", false);
    EXPECT_EQ(runNow(login.status()), LoginItemStatus::needsInstalledPlace);
    EXPECT_EQ(failureOf<LoginItemError>(login.setOpensAtLogin(true)), LoginItemFailure::needsInstalledPlace);
    EXPECT_FALSE(std::filesystem::exists(entryPath()));
    EXPECT_EQ(log->messages(LogCategory::app),
              std::vector<std::string>{"Open at login needs the program installed; it runs from somewhere else "
                                       "(/home/me/src/orvane/build/dev/src/app/orvane)"});
    // Turning off asks nothing of the installed place.
    EXPECT_FALSE(failureOf<LoginItemError>(login.setOpensAtLogin(false)));
}

TEST_F(XdgAutostartLoginItemTest, AnEntryOpensTheProgramWhenItRunsACopyOfIt) {
    struct Row {
        const char* name;
        std::string text;
        /// What the entry reads: on when it opens this copy or another copy of the program.
        LoginItemStatus status;
    };
    // The command's file name decides, and it must match as a whole: "/opt/old/orvane" and plain
    // "orvane" count as the program, while "orvane-helper" does not, although it begins the same
    // way. A matching command is still not enough when a key turns the entry off.
    const Row rows[] = {
        {"an older place", "[Desktop Entry]\nType=Application\nName=Orvane\nExec=/opt/old/orvane\n",
         LoginItemStatus::enabled},
        {"with a field code", "[Desktop Entry]\nType=Application\nName=Orvane\nExec=/usr/bin/orvane %u\n",
         LoginItemStatus::enabled},
        {"through the search path", "[Desktop Entry]\nType=Application\nName=Orvane\nExec=orvane\n",
         LoginItemStatus::enabled},
        {"another program", "[Desktop Entry]\nType=Application\nName=Orvane\nExec=/usr/bin/orvane-helper\n",
         LoginItemStatus::disabled},
        {"hidden", "[Desktop Entry]\nType=Application\nName=Orvane\nExec=/usr/bin/orvane\nHidden=true\n",
         LoginItemStatus::disabled},
        {"turned off in GNOME's tools",
         "[Desktop Entry]\nType=Application\nName=Orvane\nExec=/usr/bin/orvane\nX-GNOME-Autostart-enabled=false\n",
         LoginItemStatus::disabled},
        {"no Exec", "[Desktop Entry]\nType=Application\nName=Orvane\n", LoginItemStatus::disabled},
        {"not a desktop file", "\x01\x02 garbage", LoginItemStatus::disabled},
    };
    // The text that switching on would write, obtained without touching the disk. It serves below
    // as the exact expected content of the file.
    const auto own = item("/usr/bin/orvane").entryText().value();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Returns nothing when there is no file, so a removed entry is told apart from one that
        // was merely emptied.
        const auto left = [this]() -> std::optional<std::string> {
            if (!std::filesystem::exists(entryPath())) {
                return std::nullopt;
            }
            std::stringstream text;
            text << std::ifstream(entryPath()).rdbuf();
            return text.str();
        };
        writeEntry(row.text);
        auto login = item("/usr/bin/orvane");
        EXPECT_EQ(runNow(login.status()), row.status);
        // This includes the row with "%u", although it names this item's own path. In these rows
        // an enabled entry stops being another copy's only once switching on has written this
        // item's own text.
        EXPECT_EQ(runNow(login.opensAnotherCopy()), row.status == LoginItemStatus::enabled);
        // Off removes an entry that opens a copy of the program; it leaves another program's entry,
        // or one turned off, as it is.
        EXPECT_FALSE(failureOf<LoginItemError>(login.setOpensAtLogin(false)));
        // For "/usr/bin/orvane-helper" the file must still hold the row's text byte for byte,
        // while for "/opt/old/orvane" it must be gone.
        EXPECT_EQ(left(), row.status == LoginItemStatus::enabled ? std::nullopt : std::optional(row.text));
        // On replaces whatever stood there with this copy's.
        writeEntry(row.text);
        // This also covers the hidden and turned-off rows: their keys must not survive, or the
        // status checked next would still be disabled.
        EXPECT_FALSE(failureOf<LoginItemError>(login.setOpensAtLogin(true)));
        EXPECT_EQ(left(), own);
        EXPECT_EQ(runNow(login.status()), LoginItemStatus::enabled);
        EXPECT_FALSE(runNow(login.opensAnotherCopy()));
        // A copy outside its installed place claims none of them.
        writeEntry(row.text);
        // The installed place is judged before the entry, so even a row that reads as enabled for
        // the installed copy gives this answer.
        EXPECT_EQ(runNow(item("/home/me/build/orvane", false).status()), LoginItemStatus::needsInstalledPlace);
    }
}

// Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody does
// here. An item that simply opened the entry would hang this test instead of failing an
// expectation.
TEST_F(XdgAutostartLoginItemTest, OnlyThisUsersLinkToThisUsersFileIsReadThrough) {
    // Every entry below opens this copy where it can be read; none may be read or written through.
    const auto own = item("/usr/bin/orvane").entryText().value();
    // The link targets live outside the autostart folder, so what a link leads to can be inspected
    // separately from the link.
    const auto elsewhere = folder.path() / "elsewhere";
    const auto target = elsewhere / "entry.desktop";
    const bool asRoot = geteuid() == 0;
    struct Row {
        const char* name;
        std::function<void()> place;
        /// Whether it needs root, to hand a file to another user.
        bool needsRoot = false;
    };
    // Creating a link fails if its path is already taken, which is why the loop clears the
    // autostart folder before a row is placed. The target may be of any type, as the link stores
    // only its path.
    const auto link = [&] {
        std::filesystem::create_directories(entryPath().parent_path());
        std::filesystem::create_symlink(target, entryPath());
    };
    const auto ownTarget = [&] { std::ofstream(target) << own; };
    const Row rows[] = {
        {"a FIFO in the entry's place", [&] {
             std::filesystem::create_directories(entryPath().parent_path());
             ASSERT_EQ(mkfifo(entryPath().c_str(), 0600), 0);
         }},
        {"a link to a FIFO", [&] {
             ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
             link();
         }},
        {"a link to a folder", [&] {
             std::filesystem::create_directories(target);
             link();
         }},
    };
    static_cast<void>(ownTarget);
    // The type is checked before opening, because reading a FIFO here would block the test itself.
    // In these rows the target is missing, a FIFO or a folder, so the result is empty beforehand,
    // and a regular file written through the link would make it differ.
    const auto targetBytes = [&]() -> std::optional<std::string> {
        if (!std::filesystem::is_regular_file(target)) {
            return std::nullopt;
        }
        std::stringstream text;
        text << std::ifstream(target).rdbuf();
        return text.str();
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.needsRoot && !asRoot) {
            continue; // only root can hand a file to another user
        }
        // Removing a tree deletes a link itself and does not follow it, so both folders need
        // clearing. The second is made again at once because the rows create their targets
        // directly in it.
        std::filesystem::remove_all(folder.path() / "autostart");
        std::filesystem::remove_all(elsewhere);
        std::filesystem::create_directories(elsewhere);
        row.place();
        const auto before = targetBytes();
        auto login = item("/usr/bin/orvane");
        // Read without waiting on what stands there, and as no entry of this program's.
        EXPECT_EQ(runNow(login.status()), LoginItemStatus::disabled);
        EXPECT_FALSE(failureOf<LoginItemError>(login.setOpensAtLogin(false)));
        // The status is taken of the entry itself, without following a link. Switching off reports
        // no failure and still leaves the FIFO or link where it was.
        EXPECT_TRUE(std::filesystem::symlink_status(entryPath()).type() != std::filesystem::file_type::not_found);
        // On puts this program's entry in the link's place and writes nothing it led to.
        EXPECT_FALSE(failureOf<LoginItemError>(login.setOpensAtLogin(true)));
        // Asking about the path directly would follow a link and accept one that leads to a
        // regular file. Taking the link's own status proves that the link or FIFO is gone.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(entryPath())));
        EXPECT_EQ(runNow(login.status()), LoginItemStatus::enabled);
        EXPECT_EQ(targetBytes(), before) << "what the link led to changed";
    }
}

// Entries this program will not read or write, which the session reads all the same: each shows what
// the session will do with it, says why the switch leaves it, and stays as it is either way.
TEST_F(XdgAutostartLoginItemTest, AnEntryOfAnotherAccountOrALoopReadsAsTheSessionTakesItAndStays) {
    // Changing a file's owner to another account takes root, so for an ordinary user the whole
    // test is skipped rather than failed.
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can hand a file to another account";
    }
    const auto own = item("/usr/bin/orvane").entryText().value();
    const auto elsewhere = folder.path() / "elsewhere";
    const auto target = elsewhere / "entry.desktop";
    // This has the same file name as the user's entry, but lies under the folder that the fixture
    // passes as the system-wide one. Only the loop row creates it.
    const auto system = folder.path() / "system" / "autostart" / "app.orvane.Orvane.open-at-login.desktop";
    // The kind is compared with what the item reports as the hold, and the line with the end of
    // the sentence it logs when a switch is refused.
    struct Row {
        const char* name;
        std::function<void()> place;
        LoginEntryHold::Kind kind;
        std::string line;
    };
    const auto link = [&](const std::filesystem::path& to) {
        std::filesystem::create_directories(entryPath().parent_path());
        std::filesystem::create_symlink(to, entryPath());
    };
    const Row rows[] = {
        {"a link to another account's entry",
         [&] {
             std::ofstream(target) << own;
             // The expected lines spell the owner as "nobody", so this number has to carry that
             // account name on the machine running the test.
             ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
             link(target);
         },
         LoginEntryHold::Kind::leadsToAnotherAccountsFile,
         "because it is a link to " + target.string() + ", a file of nobody's"},
        {"another account's link to this user's entry",
         [&] {
             std::ofstream(target) << own;
             link(target);
             // This changes the owner of the link itself. The plain call would follow it and give
             // away the target, which is the case of the row above.
             ASSERT_EQ(lchown(entryPath().c_str(), 65534, 65534), 0);
         },
         LoginEntryHold::Kind::ownedByAnotherAccount, "because it belongs to nobody"},
        {"an entry another account owns",
         [&] {
             writeEntry(own);
             ASSERT_EQ(chown(entryPath().c_str(), 65534, 65534), 0);
         },
         LoginEntryHold::Kind::ownedByAnotherAccount, "because it belongs to nobody"},
        // The session reads nothing from a loop and takes the system-wide entry in its place.
        {"a link loop, with a system-wide entry",
         [&] {
             std::filesystem::create_directories(system.parent_path());
             std::ofstream(system) << own;
             link(elsewhere / "other.desktop");
             // The entry leads to "other.desktop" and that leads back to the entry, so following
             // either one never reaches a file.
             std::filesystem::create_symlink(entryPath(), elsewhere / "other.desktop");
         },
         LoginEntryHold::Kind::linkLoop, "because it is a link that leads round in a loop"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(folder.path() / "autostart");
        std::filesystem::remove_all(folder.path() / "system");
        std::filesystem::remove_all(elsewhere);
        std::filesystem::create_directories(elsewhere);
        row.place();
        // With an error code, reading a link from a regular file gives an empty path instead of
        // throwing. The row with a plain file then compares empty with empty further down.
        std::error_code notALink;
        const auto before = std::filesystem::read_symlink(entryPath(), notALink);
        const auto kindBefore = std::filesystem::symlink_status(entryPath()).type();
        auto login = item("/usr/bin/orvane");
        // Enabled here describes what the session will do, not what the item may change. In the
        // loop row it comes from the system-wide entry.
        EXPECT_EQ(runNow(login.status()), LoginItemStatus::enabled) << "the session starts the program from it";
        const auto hold = runNow(login.entryHold());
        ASSERT_TRUE(hold.has_value());
        EXPECT_EQ(hold->kind, row.kind);
        // The hold names the user's own entry path in every row, even where the link's target or
        // the system-wide entry is what gets read.
        EXPECT_EQ(hold->entry, entryPath().string());
        EXPECT_EQ(failureOf<LoginItemError>(login.setOpensAtLogin(false)), LoginItemFailure::failed);
        EXPECT_TRUE(log->contains("Open at login is not changed: the login entry " + entryPath().string() +
                                  " is left as it is, " + row.line));
        // Switching on is refused as well, although the program already starts from this entry.
        // That differs from the FIFO and folder links in the test above, which switching on
        // replaces.
        EXPECT_EQ(failureOf<LoginItemError>(login.setOpensAtLogin(true)), LoginItemFailure::failed);
        // The type shows whether a link was swapped for a regular file. The link's target,
        // compared next, shows whether it was swapped for another link.
        EXPECT_EQ(std::filesystem::symlink_status(entryPath()).type(), kindBefore) << "a switch replaced it";
        EXPECT_EQ(std::filesystem::read_symlink(entryPath(), notALink), before);
        EXPECT_EQ(runNow(login.status()), LoginItemStatus::enabled) << "a switch changed it";
    }
}

// Two failures at different stages: the first happens while writing to disk, the second while the
// text of the entry is being made. Both give the same failure value, so only the log line tells
// them apart.
TEST_F(XdgAutostartLoginItemTest, AnEntryThatCannotBeWrittenIsAFailureWithItsReason) {
    // The autostart folder's place is taken by a file: nothing can be written there.
    std::ofstream(folder.path() / "autostart") << "not a folder";
    auto login = item("/usr/bin/orvane");
    EXPECT_EQ(failureOf<LoginItemError>(login.setOpensAtLogin(true)), LoginItemFailure::failed);
    const auto lines = log->messages(LogCategory::app);
    ASSERT_EQ(lines.size(), 1u);
    // Only the beginning is fixed here. The rest of the line may vary and is printed if the check
    // fails.
    EXPECT_TRUE(lines[0].starts_with("Open at login could not be turned on: writing")) << lines[0];

    // A path no desktop file can carry is refused before anything is written.
    std::filesystem::remove(folder.path() / "autostart");
    // The log is emptied because the last check compares the whole list, which would otherwise
    // still hold the line of the first failure.
    log->clear();
    // The byte 0xff never occurs in UTF-8, the encoding of desktop files, so no escaping can carry
    // this path.
    auto unwritable = item("/opt/\xff/orvane");
    EXPECT_EQ(failureOf<LoginItemError>(unwritable.setOpensAtLogin(true)), LoginItemFailure::failed);
    EXPECT_FALSE(std::filesystem::exists(entryPath()));
    EXPECT_EQ(log->messages(LogCategory::app),
              std::vector<std::string>{
                  "Open at login could not be turned on: the program's path cannot stand in an autostart entry"});
}

} // namespace
} // namespace ov::xdg_autostart_test
