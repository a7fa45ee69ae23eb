// The program's quit paths through the display shell, on Qt's offscreen platform: the menu's Quit,
// the quit without asking that SIGTERM and SIGINT start, and the question asked while a computer's
// picture is on the stage.

#include "app/ConnectCompositionRoot.h"
#include "application/stage/StageBoard.h"
#include "application/stage/StageTestSupport.h"
#include "platform/logging/SystemLogSink.h"
#include "text/MenuWording.h"
#include "ui/shell/AppMainMenu.h"
#include "ui/shell/DisplayCoordinator.h"
#include "ui/shell/DisplayShell.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ov::app::composition_root_quit_test {
namespace {

// The application is made on first use and never deleted, so every scene in the process shares it.
QApplication& rootQuitApplication() {
    static QApplication* app = [] {
        // One application a process: the suite's other files may have made it already.
        if (auto* made = qobject_cast<QApplication*>(QCoreApplication::instance())) {
            return made;
        }
        // Qt reads the platform while the application is constructed, so this has to be set
        // before.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv for as long as it lives, hence the
        // statics.
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

/// Runs the event loop until the condition holds; a generous limit only guards against a hang.
bool spinRootUntil(const std::function<bool()>& done, int limitMilliseconds = 10000) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before any event is handled, so one that already holds returns at
    // once. A condition that is never true turns the call into a plain run of the loop for the
    // given limit, which the tests use to give an unwanted second exit time to show up.
    while (!done()) {
        if (timer.elapsed() > limitMilliseconds) {
            return false;
        }
        rootQuitApplication().processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

/// A composition root whose interface is started but whose role is not (no listener, no daemon):
/// the quit paths run just as they do in the program, and every exit is recorded.
struct RootQuitScene {
    RootQuitScene() {
        rootQuitApplication();
        // Scenes in one process share the folder name, so what an earlier one left is cleared
        // before the sink opens it. Two scenes must not be alive together.
        std::filesystem::remove_all(folder);
        log = std::make_shared<SystemLogSink>(folder, Role::display, "app.orvane.Orvane.tests");
        auto environment = ConnectEnvironment::read(nlohmann::json{{"identifier", "app.orvane.Orvane.tests"},
                                                                   {"name", "Orvane"},
                                                                   {"executable", "orvane"},
                                                                   {"version", "0.1.0"},
                                                                   {"build", "1"},
                                                                   {"services", {"_orvane._tcp"}},
                                                                   {"website", "https://orvane.app"}});
        ConnectCompositionRoot::Options options;
        options.headless = true;
        // Records the code where the program would end. The callback holds this scene's address,
        // so the scene must stay where it was built.
        options.exit = [this](int code) { exits.push_back(code); };
        root = std::make_unique<ConnectCompositionRoot>(std::move(*environment), log, std::move(options));
        root->interface().start();
    }
    ~RootQuitScene() {
        // The root goes first, while the members its exit callback writes to are still there. One
        // turn of the loop then handles events left behind, and the log is let go before its
        // folder is removed.
        root.reset();
        rootQuitApplication().processEvents();
        log.reset();
        std::filesystem::remove_all(folder);
    }

    // Finds the item by the title shown in the menu bar's own menus, without looking into
    // submenus. Null when no item has that title.
    QAction* quitItem() const {
        const QString title = QString::fromStdString(MenuWording::quitTitle());
        for (QAction* top : root->menu().menuBar()->actions()) {
            if (QMenu* menu = top->menu()) {
                for (QAction* item : menu->actions()) {
                    if (item->text() == title) {
                        return item;
                    }
                }
            }
        }
        return nullptr;
    }
    QDialog* question() const { return root->shell().quitPanel().dialog(); }
    // The dialog may not exist yet, and one that exists but is hidden does not count as asking.
    bool isAsking() const { return question() != nullptr && question()->isVisible(); }
    // Call it only when a question exists, as the dialog is used without a check. A failed
    // assertion here leaves this helper only, and the test goes on.
    void press(const char* button) const {
        auto* found = question()->findChild<QPushButton*>(button);
        ASSERT_NE(found, nullptr) << button;
        found->click();
    }
    // Flushes first, so that lines the sink still holds are in the files when they are read.
    std::string logText() const {
        log->flush();
        std::string text;
        for (const auto& file : std::filesystem::directory_iterator(folder)) {
            std::ifstream in(file.path());
            std::stringstream all;
            all << in.rdbuf();
            text += all.str();
        }
        return text;
    }
    /// A computer shows its picture on the stage.
    void showComputer() {
        // The status only reaches the board here. The loop has to run until the shell shows the
        // picture, or a quit that follows could find nothing to ask about.
        root->board().report(stagetest::connectedStatus(stagetest::studio));
        ASSERT_TRUE(spinRootUntil([&] { return root->shell().isShowingPicture(); })) << "the stage shows no picture";
    }

    // The process id keeps test processes running at the same time out of each other's folders.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvane-root-quit-" + std::to_string(::getpid()));
    std::shared_ptr<SystemLogSink> log;
    std::vector<int> exits;
    // Declared after the log and the exits, so it is also destroyed before them if the constructor
    // throws part way.
    std::unique_ptr<ConnectCompositionRoot> root;
};

TEST(CompositionRootQuit, theMenusQuitWithoutAPictureQuitsAtOnceAndOnlyOnce) {
    RootQuitScene scene;
    // The stage waits for the role to say whether a first run is open; this scene starts none.
    EXPECT_FALSE(scene.root->shell().isShown()) << "the stage showed before the role said what to show";
    QAction* quit = scene.quitItem();
    ASSERT_NE(quit, nullptr);
    quit->trigger();
    ASSERT_TRUE(spinRootUntil([&] { return !scene.exits.empty(); })) << "the program did not end";
    EXPECT_FALSE(scene.isAsking()) << "nothing to lose, nothing asked";
    // Both ways of quitting are tried again after the exit. Comparing the whole list with a single
    // 0 checks the code and that nothing was added.
    quit->trigger();
    scene.root->quitWithoutAsking();
    spinRootUntil([] { return false; }, 200);
    EXPECT_EQ(scene.exits, std::vector<int>{0});
    EXPECT_EQ(scene.logText().find("] quitting") != std::string::npos, true) << scene.logText();
}

TEST(CompositionRootQuit, aQuitWithoutAskingEndsTheProgramOnTheNextTurnOfTheEventLoop) {
    RootQuitScene scene;
    scene.root->quitWithoutAsking();
    // No event has been handled since the call, so an exit recorded here would mean the quit ran
    // inside the caller.
    EXPECT_TRUE(scene.exits.empty()) << "the caller returns first";
    ASSERT_TRUE(spinRootUntil([&] { return !scene.exits.empty(); }));
    scene.root->quitWithoutAsking();
    spinRootUntil([] { return false; }, 200);
    EXPECT_EQ(scene.exits, std::vector<int>{0});
}

TEST(CompositionRootQuit, withAPictureTheMenusQuitAsksCancelKeepsTheProgramAndSigtermAnswersQuit) {
    RootQuitScene scene;
    scene.showComputer();
    QAction* quit = scene.quitItem();
    ASSERT_NE(quit, nullptr);

    quit->trigger();
    ASSERT_TRUE(spinRootUntil([&] { return scene.isAsking(); })) << "no question while a picture is shown";
    scene.press("cancelButton");
    // The loop runs for 200 ms before the check, since an exit wrongly started by Cancel would
    // arrive only through it.
    spinRootUntil([] { return false; }, 200);
    EXPECT_TRUE(scene.exits.empty()) << "cancel keeps the program";
    EXPECT_FALSE(scene.isAsking());

    // Asked again after a cancel; a quit without asking (SIGTERM) answers the open question.
    quit->trigger();
    ASSERT_TRUE(spinRootUntil([&] { return scene.isAsking(); })) << "a cancelled quit may be asked again";
    // Nobody presses a button this time: the exit and the hidden dialog below must both come from
    // this call.
    scene.root->quitWithoutAsking();
    ASSERT_TRUE(spinRootUntil([&] { return !scene.exits.empty(); })) << "the open question was not answered";
    EXPECT_EQ(scene.exits, std::vector<int>{0});
    EXPECT_FALSE(scene.isAsking());
}

TEST(CompositionRootQuit, theQuestionsQuitButtonQuits) {
    RootQuitScene scene;
    scene.showComputer();
    scene.quitItem()->trigger();
    ASSERT_TRUE(spinRootUntil([&] { return scene.isAsking(); }));
    scene.press("quitButton");
    ASSERT_TRUE(spinRootUntil([&] { return !scene.exits.empty(); }));
    EXPECT_EQ(scene.exits, std::vector<int>{0});
}

TEST(CompositionRootQuit, aPowerOffAnswersTheOpenQuestionWithQuit) {
    RootQuitScene scene;
    scene.showComputer();
    scene.quitItem()->trigger();
    ASSERT_TRUE(spinRootUntil([&] { return scene.isAsking(); }));
    // The question is known to be open at this point, so the power-off has to close it as well as
    // end the program.
    scene.root->powerOffNoticed();
    ASSERT_TRUE(spinRootUntil([&] { return !scene.exits.empty(); })) << "the power-off left the question open";
    EXPECT_EQ(scene.exits, std::vector<int>{0});
    EXPECT_FALSE(scene.isAsking());
}

TEST(CompositionRootQuit, aPowerOffQuitsWithoutAQuestion) {
    RootQuitScene scene;
    scene.showComputer();
    // The same picture makes the menu's Quit ask, so an exit without any button pressed shows that
    // this path skips the question.
    scene.root->powerOffNoticed();
    ASSERT_TRUE(spinRootUntil([&] { return !scene.exits.empty(); })) << "the power-off did not quit";
    EXPECT_EQ(scene.exits, std::vector<int>{0});
    EXPECT_FALSE(scene.isAsking());
}

TEST(CompositionRootQuit, theDesktopsEndOfTheSessionQuitsWithoutAQuestionAndAnswersAnOpenOne) {
    // Each pass builds its own scene, whose destructor clears the root, log and folder before the
    // next begins.
    for (const bool asking : {false, true}) {
        RootQuitScene scene;
        scene.showComputer();
        if (asking) {
            scene.quitItem()->trigger();
            ASSERT_TRUE(spinRootUntil([&] { return scene.isAsking(); }));
        }
        scene.root->desktopEndsSession();
        ASSERT_TRUE(spinRootUntil([&] { return !scene.exits.empty(); })) << "the end of the session did not quit";
        EXPECT_EQ(scene.exits, std::vector<int>{0});
        EXPECT_FALSE(scene.isAsking());
        const auto log = scene.logText();
        // The bracket keeps the two searches apart: "] quitting" cannot match inside "session:
        // quitting". If the desktop's line is missing, find gives npos, the largest value, and the
        // comparison fails.
        EXPECT_LT(log.find("the desktop ends the session: quitting"), log.find("] quitting")) << log;
    }
}

TEST(CompositionRootQuit, theQuitQtSendsAtTheSessionsEndRunsTheOrderlyQuit) {
    RootQuitScene scene;
    scene.showComputer();
    QEvent quit(QEvent::Quit);
    // sendEvent delivers the event before it returns and does not take ownership, so an event on
    // the stack will do. The empty list checked next therefore shows that the exit itself was put
    // off.
    QCoreApplication::sendEvent(&rootQuitApplication(), &quit);
    EXPECT_TRUE(scene.exits.empty()) << "the quit goes on from the event loop, after the goodbyes";
    ASSERT_TRUE(spinRootUntil([&] { return !scene.exits.empty(); })) << "Qt's quit was not followed";
    EXPECT_EQ(scene.exits, std::vector<int>{0});
    EXPECT_FALSE(scene.isAsking()) << "the session manager's quit is not asked about";
    EXPECT_NE(scene.logText().find("] quitting"), std::string::npos);
}

} // namespace
} // namespace ov::app::composition_root_quit_test
