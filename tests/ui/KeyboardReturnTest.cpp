// The keyboard goes back to the window that had it when a dialog, or the settings, stood over it
// (on X also when another stage came beneath meanwhile: the program's tests on screen tell).

#include "UiTestSupport.h"

#include "presentation/prompts/DesktopControlQuestion.h"
#include "ui/kit/WindowFront.h"
#include "ui/shell/StagePanels.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ov::ui::keyboard_return_test {
namespace {

using namespace testing;
using presentation::testing::stageWindow;

// Sets the separate layout and leaves the other fields at their defaults.
StageSnapshot stageWith(std::vector<StageWindow> windows) {
    StageSnapshot snapshot;
    snapshot.windows = std::move(windows);
    snapshot.layout = StageLayout::separate;
    return snapshot;
}

TEST(KeyboardReturnTest, ClosingTheWindowOverAStageGivesTheKeyboardBackToThatStage) {
    struct Case {
        const char* what;
        // A factory rather than a finished widget, so the window is made only once the stage is
        // active and each round gets a new one.
        std::function<std::unique_ptr<QWidget>()> make;
    };
    // The plain settings window has to be signed up through returnKeyboardOnClose; the dialog gets
    // no such call and must behave the same.
    const Case cases[] = {
        {"the settings",
         [] {
             auto settings = std::make_unique<QWidget>(nullptr, Qt::Window);
             returnKeyboardOnClose(*settings);
             return settings;
         }},
        {"a dialog", [] { return std::make_unique<QDialog>(); }},
    };
    for (const auto& c : cases) {
        ShellScene scene;
        // Called before any window is activated, so the stage's activation below can be noticed as
        // the window in use.
        followWindowsInUse();
        scene.shell->showStage();
        scene.send(stageWith({stageWindow(1, "Studio", StagePhase::connected())}));
        ASSERT_EQ(scene.shell->windows().controllers().size(), 1u) << c.what;
        QWidget& first = scene.shell->windows().controllers()[0]->window();
        first.activateWindow();
        // The stage must really be active before the other window opens, otherwise there would be
        // no keyboard to give back to it.
        ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &first; })) << c.what;

        const auto over = c.make();
        over->resize(300, 200);
        over->show();
        scene.settle();
        over->activateWindow();
        ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == over.get(); })) << c.what;
        // The window is closed but not yet destroyed, as the pointer lives until the end of the
        // round. The return must therefore come from closing, not from deletion.
        over->close();
        scene.settle();
        EXPECT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &first; }))
            << c.what << ": the keyboard did not go back";
    }
}

TEST(KeyboardReturnTest, ADialogThatNoLongerHadTheKeyboardTakesNothingWhenItCloses) {
    ShellScene scene;
    followWindowsInUse();
    scene.shell->showStage();
    scene.send(stageWith({stageWindow(1, "Studio", StagePhase::connected())}));
    QWidget& stage = scene.shell->windows().controllers()[0]->window();
    QWidget other(nullptr, Qt::Window);  // a window the person moved to meanwhile
    other.resize(200, 200);
    other.show();
    scene.settle();
    // The order sets up the trap: the stage is active when the dialog opens, so it is where the
    // keyboard would go back to, and only then does the person move on to the other window.
    stage.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &stage; }));
    QDialog dialog;
    dialog.show();
    scene.settle();
    dialog.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &dialog; }));
    other.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &other; }));

    dialog.close();
    scene.settle();
    // Waits for any change away from the other window, including to no active window at all, so
    // the keyboard may not leave it even for a moment seen during the wait.
    EXPECT_FALSE(spinUntil([&] { return QApplication::activeWindow() != &other; }, 300))
        << "the dialog handed the keyboard on though the person works elsewhere";
}

TEST(KeyboardReturnTest, TheDesktopControlQuestionGivesTheKeyboardBackToTheWindowInUseWhenItGoes) {
    // While the stage is a small picture the person works in another window; the question takes the
    // keyboard while it is up, and gives it back once answered or withdrawn.
    offscreenApp();
    followWindowsInUse();
    QWidget inUse(nullptr, Qt::Window);
    inUse.resize(400, 300);
    inUse.show();
    inUse.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &inUse; }));
    // The panel is used without a shell around it. It is declared before the question built on it,
    // so it is destroyed after it.
    StageAlertPanel panel;
    presentation::DesktopControlQuestion question(panel);
    // A state opens the dialog, and the same method called with nullopt takes it away again. The
    // callback ignores its arguments because this test is about the keyboard and not the answer.
    question.update(presentation::DesktopControlPermissionState{"Let Studio control?", "Body", "Not Now", "Open Settings"},
                    [](std::int64_t, bool) {});
    ASSERT_NE(panel.dialog(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == panel.dialog(); }));

    question.update(std::nullopt, [](std::int64_t, bool) {});  // the computer stopped asking
    // Checked with no wait: withdrawing the question must close the panel within the update call,
    // while the return of the keyboard needs events and is waited for.
    ASSERT_FALSE(panel.isShowing());
    EXPECT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &inUse; }))
        << "the keyboard did not go back to the window that had it";
}

} // namespace
} // namespace ov::ui::keyboard_return_test
