// A computer chooses its own name, and the display shows it to the person in the questions that
// decide what the computer may do here, in the settings and in the stage's window titles. The real
// program on a virtual X server with a window manager; its widgets read from outside through the
// accessibility bus, as a screen reader reads them, and its titles from the X server. Whatever the
// computer puts in its name (line breaks, terminal escapes, C1 controls, direction overrides), the
// person reads it as accepted, and where nothing readable is left, "your computer".

#include "app/e2e/ProgramReadOnScreen.h"
#include "app/e2e/XDesk.h"
#include "app/e2e/XWindowTitle.h"

#include "text/AdvancedWording.h"
#include "text/CommonWording.h"
#include "text/PermissionsWording.h"
#include "text/SettingsWording.h"
#include "text/StageWording.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ov::computer_names_on_screen_test {
namespace {

using namespace std::chrono_literals;
using e2e::AccessibleNode;

/// 64 hexadecimal digits, a test computer's identity seed of its own for each `index`.
std::string seedOf(int index) {
    static const char digits[] = "0123456789abcdef";
    return std::string(62, '5') + digits[(index / 16) % 16] + digits[index % 16];
}

/// Whether `text` holds a byte or character no name may bring: C0 and C1 controls, DEL, and the
/// bidirectional controls and separators, in UTF-8.
bool holdsControls(const std::string& text) {
    for (const char* mark : {"\xc2\x80", "\xc2\x85", "\xc2\x9b", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaa",
                             "\xe2\x80\xab", "\xe2\x80\xac", "\xe2\x80\xad", "\xe2\x80\xae", "\xe2\x81\xa6",
                             "\xe2\x81\xa7", "\xe2\x81\xa8", "\xe2\x81\xa9", "\xe2\x80\x8e", "\xe2\x80\x8f"}) {
        if (text.find(mark) != std::string::npos) {
            return true;
        }
    }
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

/// A key fingerprint's groups kept together, and none parted by a space a line may break at.
bool fingerprintKeepsToOneLine(const std::string& text) {
    static const std::regex together("[0-9A-F]{4}\xc2\xa0[0-9A-F]{4}\xc2\xa0[0-9A-F]{4}\xc2\xa0[0-9A-F]{4}");
    static const std::regex parted("[0-9A-F]{4} [0-9A-F]{4}");
    return std::regex_search(text, together) && !std::regex_search(text, parted);
}

class ComputerNamesOnScreen : public e2e::ProgramReadOnScreen {
protected:
    explicit ComputerNamesOnScreen(std::string screenSize = "1280x800x24")
        : ProgramReadOnScreen("program-computer-names", std::move(screenSize)) {}

    void TearDown() override {
        if (HasFailure()) {
            for (const auto& other : others) {
                std::cerr << "another test computer:\n" << other->output();
            }
        }
        others.clear();
        ProgramReadOnScreen::TearDown();
    }

    /// A test computer that finds the display, greets it sealed with the identity key of `seed`,
    /// names itself `name` and streams a small moving picture for `seconds`, with `options` besides.
    std::unique_ptr<sandbox::ChildProcess> namedComputer(const std::string& name, const std::string& seed, int seconds,
                                                         const std::vector<std::string>& options,
                                                         const std::string& outputName) {
        std::vector<std::string> arguments{ORVANE_TEST_COMPUTER, "--browse", "_orvane._tcp", "--wait", "20",
                                           "--sealed", "--greet", "--identity-seed", seed, "--computer-name", name,
                                           "--raw", std::to_string(seconds * 30), "--layout", "bgra", "--size",
                                           "320x240", "--rate", "30"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return std::make_unique<sandbox::ChildProcess>(
            sandbox::avahiTool(peer, arguments, std::string(sandbox::Layout::root) + "/" + outputName));
    }

    /// The settings window opened with Ctrl+, on the stage (clicked first to take the keyboard when
    /// `click`) and turned to `tab` with a click on its toolbar item, as a person does; none when it
    /// did not open.
    std::optional<e2e::XDesk::Place> openSettings(e2e::XDesk& desk, SettingsTab tab, bool click) {
        if (click) {
            desk.clickAt(640, 400);
            std::this_thread::sleep_for(500ms);
        }
        desk.press({XK_Control_L, XK_comma});
        std::optional<e2e::XDesk::Place> general;
        sandbox::eventually([&] { return (general = desk.windowTitled(SettingsWording::windowTitle(SettingsTab::general))).has_value(); },
                            15s);
        if (!general || tab == SettingsTab::general) {
            return general;
        }
        std::this_thread::sleep_for(1s);
        // The toolbar's items stand centred above the page: General, Permissions, Advanced, About.
        const int offset = tab == SettingsTab::permissions ? -33 : tab == SettingsTab::advanced ? 33 : 99;
        desk.clickAt(general->x + general->width / 2 + offset, general->y + 35);
        std::optional<e2e::XDesk::Place> shown;
        sandbox::eventually([&] { return (shown = desk.windowTitled(SettingsWording::windowTitle(tab))).has_value(); }, 15s);
        std::this_thread::sleep_for(1s);
        return shown;
    }

    /// The desktop-control approvals the program stored, as its profile holds them.
    nlohmann::json storedApprovals() const {
        std::stringstream text;
        text << std::ifstream(program->folder() / "config" / "orvane" / "app.orvane.Orvane.json").rdbuf();
        const auto document = nlohmann::json::parse(text.str(), nullptr, false);
        return document.is_object() && document.contains("desktopControl.approvedComputers")
                   ? document["desktopControl.approvedComputers"]
                   : nlohmann::json::array();
    }

    std::vector<std::unique_ptr<sandbox::ChildProcess>> others;
};

struct NameCase {
    const char* what;
    std::string stated;
    /// As accepted: empty when nothing readable is left.
    std::string accepted;
    /// The screenshot of its question, where one is kept.
    const char* shot = nullptr;
};

const std::vector<NameCase>& nameCases() {
    static const std::vector<NameCase> cases{
        {"a line feed", "Evil\nSecond line", "EvilSecond line", "names-question-line-feed"},
        {"a carriage return and line feed", "Desk\r\nTwo", "DeskTwo"},
        {"a tab", "Tab\tbed", "Tabbed"},
        {"escape sequences", "Na\x1b[31mRED\x1b]0;PWNED\x07me", "Na[31mRED]0;PWNEDme", "names-question-escapes"},
        {"C1 controls", "C1\xc2\x85" "Next\xc2\x9b" "31m", "C1Next31m"},
        {"a right-to-left override", "Studio\xe2\x80\xae" "gnp.exe", "Studiognp.exe", "names-question-rtl"},
        {"a line separator", "Line\xe2\x80\xa8" "Separated", "LineSeparated"},
        {"only controls", "\x01\x1b\n\t\xe2\x80\xae\xe2\x80\xa8", ""},
        {"a hundred characters", std::string(40, 'A') + std::string(60, 'b'), std::string(40, 'A') + std::string(24, 'b')},
    };
    return cases;
}

// Each computer of the table asks to control the desktop: the question's title (a long name
// shortened with an ellipsis, as notices shorten it) and its key line read from its widgets, the
// stage's title read from the X server and the approval the person's Allow stores all hold the
// accepted name; the Permissions page then lists each allowed computer
// by it, its fingerprint on one line.
TEST_F(ComputerNamesOnScreen, aComputersNameReachesTheQuestionTheTitleTheApprovalAndPermissionsAsAccepted) {
    const auto& cases = nameCases();
    std::vector<std::string> seeds;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        seeds.push_back(seedOf(static_cast<int>(index)));
    }
    program->writeProfileSharingFilesWith(seeds);
    startAdvertised();
    e2e::XDesk desk(screen.display());
    ASSERT_TRUE(desk.isOpen());

    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto& c = cases[index];
        SCOPED_TRACE(c.what);
        const std::string spoken = CommonWording::computerName(c.accepted);
        // Its key proven on its files connection, so that the person's Allow is remembered.
        computer = namedComputer(c.stated, seeds[index], 12,
                                 {"--desktop-control", "--files", "--files-seed", seeds[index], "--files-list", ""},
                                 "test-computer-name-" + std::to_string(index) + ".out");
        const std::string title = StageWording::desktopControlTitle(spoken);
        const auto question = awaitNode([&](const AccessibleNode& n) { return n.role == "label" && n.name == title; });
        if (!question) {
            for (const auto& label : widgets->names("label")) {
                std::cout << "[ label ] " << label << "\n";
            }
        }
        ASSERT_TRUE(question) << "no desktop-control question titled \"" << title << "\"";
        const auto labels = namesIn(question->window, "label");
        for (auto label : labels) {
            // The question's own paragraphs are parted by line feeds; the name is in its title.
            std::erase(label, '\n');
            EXPECT_FALSE(holdsControls(label)) << "the question shows " << label;
        }
        const auto keyLine = std::find_if(labels.begin(), labels.end(), [](const std::string& label) {
            return label.find("fingerprint") != std::string::npos;
        });
        ASSERT_NE(keyLine, labels.end()) << "the question shows no key";
        EXPECT_TRUE(fingerprintKeepsToOneLine(*keyLine)) << *keyLine;
        if (c.shot) {
            std::this_thread::sleep_for(500ms);
            shoot(c.shot);
        }
        const auto allow = awaitNode([&](const AccessibleNode& n) {
            return n.window == question->window && n.role == "push button" && n.name == StageWording::desktopControlAllow();
        });
        ASSERT_TRUE(allow) << "the question has no Allow button";
        ASSERT_TRUE(widgets->press(*allow)) << "Allow could not be pressed";
        ASSERT_TRUE(sandbox::eventually([&] { return computer->output().find("desktop control active") != std::string::npos; },
                                        20s))
            << computer->output();

        const std::string stageTitle = StageWording::computerWindowTitle(CommonWording::computerNameStart(c.accepted));
        const auto titles = e2e::windowTitles(screen.display());
        EXPECT_NE(std::find(titles.begin(), titles.end(), stageTitle), titles.end()) << "no stage titled " << stageTitle;
        for (const auto& shown : titles) {
            std::cout << "[ window title ] " << shown << "\n";
            EXPECT_FALSE(holdsControls(shown)) << "a window is titled " << shown;
        }
        if (index == 0) {
            shoot("names-stage-title");
        }
        bool stored = false;
        ASSERT_TRUE(sandbox::eventually(
            [&] {
                for (const auto& entry : storedApprovals()) {
                    stored = stored || (entry.value("name", std::string("\x01")) == c.accepted);
                }
                return stored;
            },
            10s))
            << "no approval stored under \"" << c.accepted << "\": " << storedApprovals().dump();
        EXPECT_TRUE(computer->waitFor(60s)) << "the test computer did not end";
    }
    for (const auto& entry : storedApprovals()) {
        EXPECT_FALSE(holdsControls(entry.value("name", std::string()))) << entry.dump();
    }

    const auto permissions = openSettings(desk, SettingsTab::permissions, true);
    ASSERT_TRUE(permissions) << "the settings did not open on Permissions";
    std::vector<std::string> labels;
    ASSERT_TRUE(sandbox::eventually(
        [&] {
            labels = widgets->names("label");
            return std::find(labels.begin(), labels.end(), CommonWording::shortComputerName(cases[0].accepted)) !=
                   labels.end();
        },
        15s))
        << "the Permissions page lists no allowed computer";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string row = CommonWording::shortComputerName(c.accepted);
        EXPECT_NE(std::find(labels.begin(), labels.end(), row), labels.end()) << "no Permissions row \"" << row << "\"";
    }
    // "Allowed to control the keyboard and mouse. Key fingerprint", before the fingerprint.
    const std::string caption = PermissionsWording::desktopControlComputerCaption("");
    const std::string allowedCaption = caption.substr(0, caption.size() - 1);
    int captions = 0;
    for (const auto& label : labels) {
        EXPECT_FALSE(holdsControls(label)) << "the settings show " << label;
        if (label.rfind(allowedCaption, 0) == 0) {
            ++captions;
            EXPECT_TRUE(fingerprintKeepsToOneLine(label)) << label;
        }
    }
    EXPECT_EQ(captions, static_cast<int>(cases.size())) << "a fingerprint under each computer allowed to control";
    shoot("names-permissions");
}

/// The same on a larger screen.
class ComputerNamesOnWideScreen : public ComputerNamesOnScreen {
protected:
    ComputerNamesOnWideScreen() : ComputerNamesOnScreen("1920x1080x24") {}
};

// Two computers of one name, streaming at once: the Advanced page's "Version on …" rows read from
// the widgets name each as accepted, and the fingerprint beneath each tells them apart, as the
// Permissions rows do.
TEST_F(ComputerNamesOnWideScreen, twoComputersOfOneNameAreToldApartOnTheAdvancedPage) {
    const std::string stated = "Twin\nMac\x1b[1m\xe2\x80\xae";
    const std::string accepted = "TwinMac[1m";
    program->writeReturningProfile();
    startAdvertised();
    e2e::XDesk desk(screen.display());
    ASSERT_TRUE(desk.isOpen());
    others.push_back(namedComputer(stated, seedOf(100), 120, {}, "test-computer-twin-1.out"));
    ASSERT_TRUE(program->waitForLog("first frame ", 30s)) << "the first twin's picture did not show";
    others.push_back(namedComputer(stated, seedOf(101), 120, {}, "test-computer-twin-2.out"));
    ASSERT_TRUE(sandbox::eventually([&] { return e2e::occurrences(program->log(), "first frame ") >= 2; }, 30s))
        << "the second twin's picture did not show";
    std::this_thread::sleep_for(1s);
    shoot("names-stage-twins");
    const auto titles = e2e::windowTitles(screen.display());
    EXPECT_EQ(std::count(titles.begin(), titles.end(), StageWording::computerWindowTitle(accepted)), 2)
        << "two stages titled with the accepted name";

    const auto advanced = openSettings(desk, SettingsTab::advanced, false);
    ASSERT_TRUE(advanced) << "the settings did not open on Advanced";
    const std::string row = AdvancedWording::versionLabel(accepted);
    std::vector<std::string> labels;
    ASSERT_TRUE(sandbox::eventually(
        [&] {
            labels = widgets->names("label");
            return std::count(labels.begin(), labels.end(), row) == 2;
        },
        15s))
        << "no two rows \"" << row << "\"";
    std::set<std::string> fingerprints;
    for (const auto& label : labels) {
        EXPECT_FALSE(holdsControls(label)) << "the settings show " << label;
        if (label.find("Key fingerprint") != std::string::npos) {
            EXPECT_TRUE(fingerprintKeepsToOneLine(label)) << label;
            fingerprints.insert(label);
        }
    }
    EXPECT_EQ(fingerprints.size(), 2u) << "the twins' rows are not told apart";
    shoot("names-advanced-twins");
}

/// A screen whose side-by-side tiles are too narrow for a 32-character name and its notice's words.
class ComputerNamesOnNarrowScreen : public ComputerNamesOnScreen {
protected:
    ComputerNamesOnNarrowScreen() : ComputerNamesOnScreen("800x600x24") {}
};

// A computer joins, side by side with one already shown, under a long name full of what no name may
// bring: the other computer's tile tells that it joined, naming it shortened to 32 characters and
// then the notice's word whole, however narrow the tile (the line was seen cut to "...PWN\u2026 j\u2026",
// its verb cut away). Read from the widgets (the words) and from the screen (the line ends in the
// "d" of "joined", whose stem rises above the small letters, not in an ellipsis's dots).
TEST_F(ComputerNamesOnNarrowScreen, theJoinedNoticeShortensTheNameAndKeepsItsWordsWhole) {
    const std::string stated = "Evil\nSecond lineTab\t\x1b[31mRED\x1b]0;PWNED\x07me";
    const std::string accepted = "EvilSecond lineTab[31mRED]0;PWNEDme";
    program->writeReturningProfile();
    {
        const auto file = program->folder() / "config" / "orvane" / "app.orvane.Orvane.json";
        nlohmann::json settings = nlohmann::json::parse(std::ifstream(file));
        settings["setting.advanced.stageLayout"] = "sideBySide";
        std::ofstream(file) << settings.dump();
    }
    startAdvertised();
    others.push_back(namedComputer("Studio", seedOf(200), 60, {"--until-goodbye"}, "test-computer-join-first.out"));
    ASSERT_TRUE(program->waitForLog("first frame ", 30s)) << "the first computer's picture did not show";
    std::this_thread::sleep_for(3s);
    others.push_back(namedComputer(stated, seedOf(201), 60, {"--until-goodbye"}, "test-computer-join-second.out"));
    const std::string notice = StageWording::joined(CommonWording::computerNameStart(accepted));
    EXPECT_EQ(notice, "EvilSecond lineTab[31mRED]0;PWN\u2026 joined");
    const auto toast = awaitNode([&](const AccessibleNode& n) { return n.name == notice; }, 30s);
    ASSERT_TRUE(toast) << "no notice \"" << notice << "\" on the first computer's tile";

    // The first computer's tile is the left half; its notice a dark capsule at its top.
    const auto [line, shot] = awaitNoticeOnTheLeft("names-join-notice");
    ASSERT_TRUE(shot);
    ASSERT_TRUE(line.isDrawn()) << "no notice drawn over the first computer's picture";
    std::cout << "join notice: plate x " << line.plate.left << " to " << line.plate.right << ", its line x "
              << line.text.left << " to " << line.text.right << "\n";
    EXPECT_TRUE(line.endsRising(*shot)) << "the notice's line ends in an ellipsis: its words are cut";
}

} // namespace
} // namespace ov::computer_names_on_screen_test
