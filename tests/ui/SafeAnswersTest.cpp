// A question that gives a computer something (this machine's files, its desktop) or destroys
// something (every setting) is answered by a person who has read it: Return refuses, and nothing
// counts until the question has been on screen for a moment, least of all a Return that was already
// on its way when it appeared.

#include "OffscreenApp.h"

#include "presentation/files/FilesApprovalPrompt.h"
#include "presentation/prompts/DesktopControlQuestion.h"
#include "ui/kit/AnswerGuard.h"
#include "ui/settings/ConnectAlerts.h"
#include "ui/shell/StagePanels.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ov::ui::safe_answers_test {
namespace {

using presentation::StageAlert;
using testing::offscreenApp;

/// The hold as a test drives it: the question opens when the test says the moment has passed.
struct HeldTimer {
    // Empty until a guard starts a hold, and replaced by each later hold, so a question asked
    // again needs its own pass().
    std::function<void()> open;
    // The returned function points back to this object, so the HeldTimer must stay where it is
    // while a guard may still call it.
    AnswerGuard::Timer timer() {
        return [this](std::function<void()> opens) { open = std::move(opens); };
    }
    void pass() {
        // A failed ASSERT leaves only this function; the test that called it goes on.
        ASSERT_TRUE(open) << "no hold was started";
        open();
    }
};

/// Where the keyboard of `window` goes: its focus widget, or the window itself.
QWidget* keyboardOf(QWidget& window) { return window.focusWidget() ? window.focusWidget() : &window; }

// Delivered at once, without the event queue. The receiver is looked up on each call from the
// window's own focus widget, which is known even when the window is not the active one.
void sendKey(QWidget& window, QEvent::Type type, int key, bool autoRepeat = false) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(keyboardOf(window), &event);
}

void tapKey(QWidget& window, int key) {
    sendKey(window, QEvent::KeyPress, key);
    sendKey(window, QEvent::KeyRelease, key);
}

// Built by the prompt itself, so the tests follow its real buttons. Button 0 grants and button 1
// refuses; an answer arrives as StageAlert::firstButton plus that index.
const StageAlert filesQuestion = presentation::FilesApprovalPrompt::alert({{1, 2, 3}, "Studio", false});

/// The stage's panel with a question up and every answer recorded.
struct PanelScene {
    PanelScene() {
        offscreenApp();
        // Set before the first question is shown, so that pass() and not the clock ends its hold.
        panel.guardTimer = hold.timer();
    }
    void ask(const StageAlert& alert) {
        panel.show(alert, [this](int response) { answers.push_back(response); });
        ASSERT_NE(panel.dialog(), nullptr);
    }
    // Finds a button by its object name, "alertButton0" for the first. A question must be up,
    // because dialog() is dereferenced.
    QPushButton* button(std::size_t index) const {
        return panel.dialog()->findChild<QPushButton*>(QStringLiteral("alertButton%1").arg(index));
    }
    StageAlertPanel panel;
    HeldTimer hold;
    std::vector<int> answers;
};

// Each case names the expected first button, the one that Return presses, and whether a guard
// holds the question. Both questions that give something away default to button 1 and are held;
// logging out defaults to button 0 and is not.
TEST(SafeAnswersTest, TheStageQuestionsThatGiveLeaveReturnWithTheRefusalAndTheRestWithTheFirstButton) {
    PanelScene scene;
    presentation::DesktopControlQuestion desktop(scene.panel);
    const struct {
        const char* question;
        std::function<void()> ask;
        std::string first;
        std::size_t expectedDefault;
        bool held;
    } cases[] = {
        {"files", [&] { scene.ask(filesQuestion); }, filesQuestion.buttons[0], 1, true},
        {"desktop control",
         [&] {
             // The state lists "Not Now" before "Open Settings", yet the question is expected to
             // show "Open Settings" first, like the other grants.
             desktop.update(presentation::DesktopControlPermissionState{"Let Studio control?", "Body", "Not Now", "Open Settings"},
                            [](std::int64_t, bool) {});
         },
         "Open Settings", 1, true},
        {"log out, which gives nothing away",
         [&] { scene.ask(StageAlert{"Log out?", "", {"Log Out", "Cancel"}, 1, std::nullopt}); }, "Log Out", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        desktop.dismiss();
        c.ask();
        ASSERT_NE(scene.panel.dialog(), nullptr);
        EXPECT_EQ(scene.button(0)->text().toStdString(), c.first) << "the buttons keep their order";
        EXPECT_EQ(scene.panel.dialog()->windowTitle().toStdString(), "Orvane")
            << "a question is titled with the program's name, never with itself cut short in the title bar";
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(scene.button(i)->isDefault(), i == c.expectedDefault) << "button " << i;
        }
        // Default and focus are checked apart, because Return follows the default button while
        // Space presses the focused one.
        EXPECT_EQ(scene.panel.dialog()->focusWidget(), scene.button(c.expectedDefault));
        EXPECT_EQ(AnswerGuard::of(*scene.panel.dialog()) != nullptr, c.held);
        scene.panel.dismiss();
    }
}

// Goes through three stages: input that comes and ends during the hold, input that begins in the
// hold and ends after it, and a fresh Return afterwards. Only the last may answer.
TEST(SafeAnswersTest, AFilesQuestionTakesNothingUntilItHasBeenReadAndThenReturnRefuses) {
    PanelScene scene;
    scene.ask(filesQuestion);
    QDialog& dialog = *scene.panel.dialog();

    tapKey(dialog, Qt::Key_Return);
    QTest::mouseClick(scene.button(0), Qt::LeftButton);
    tapKey(dialog, Qt::Key_Space);
    tapKey(dialog, Qt::Key_Escape);
    EXPECT_TRUE(scene.answers.empty()) << "keys and clicks at once do nothing";
    EXPECT_TRUE(scene.panel.isShowing());

    // A Return and a press on the grant that went down before the moment passed, and end (the
    // Return after repeating) once it has.
    sendKey(dialog, QEvent::KeyPress, Qt::Key_Return);
    // Only the press falls inside the hold. Its release comes after pass() and would complete a
    // click on the grant if the guard judged the release alone.
    QTest::mousePress(scene.button(0), Qt::LeftButton);
    scene.hold.pass();
    // A held key repeats as flagged presses and releases. The unflagged release further down is
    // the real end of the key, and a Return counts only when pressed anew after that.
    sendKey(dialog, QEvent::KeyPress, Qt::Key_Return, true);
    sendKey(dialog, QEvent::KeyRelease, Qt::Key_Return, true);
    sendKey(dialog, QEvent::KeyPress, Qt::Key_Return, true);
    sendKey(dialog, QEvent::KeyRelease, Qt::Key_Return);
    QTest::mouseRelease(scene.button(0), Qt::LeftButton);
    EXPECT_TRUE(scene.answers.empty()) << "a key held or a press begun before the moment passed answers nothing";

    tapKey(dialog, Qt::Key_Return);
    EXPECT_EQ(scene.answers, std::vector<int>{StageAlert::firstButton + 1}) << "Return refuses";
}

TEST(SafeAnswersTest, AfterTheHoldAClickOnTheGrantGrantsAndTabThenReturnStillRefuses) {
    PanelScene scene;
    scene.ask(filesQuestion);
    scene.hold.pass();
    QTest::mouseClick(scene.button(0), Qt::LeftButton);
    EXPECT_EQ(scene.answers, std::vector<int>{StageAlert::firstButton}) << "a click on Share shares";

    scene.answers.clear();
    // Showing the question again starts a new hold, so it has to be passed again before input
    // counts.
    scene.ask(filesQuestion);
    scene.hold.pass();
    // In a QDialog a focused auto-default button normally takes over Return. With the focus on the
    // grant, this shows that the refusal keeps it.
    scene.button(0)->setFocus();
    tapKey(*scene.panel.dialog(), Qt::Key_Return);
    EXPECT_EQ(scene.answers, std::vector<int>{StageAlert::firstButton + 1}) << "Return stays with the refusal";
    tapKey(*scene.panel.dialog(), Qt::Key_Space);
    // The question is still up after its first answer, so Space adds a second one and only the
    // last entry is compared.
    EXPECT_EQ(scene.answers.back(), StageAlert::firstButton) << "Space presses the button in focus";
}

// No guardTimer is set here, so the guard's own timer has to open the question within spinUntil's
// five seconds.
TEST(SafeAnswersTest, TheRealHoldOpensTheQuestionAfterAMoment) {
    offscreenApp();
    StageAlertPanel panel;
    std::vector<int> answers;
    panel.show(filesQuestion, [&](int response) { answers.push_back(response); });
    auto* guard = AnswerGuard::of(*panel.dialog());
    ASSERT_NE(guard, nullptr);
    ASSERT_TRUE(testing::spinUntil([&] { return guard->isOpen(); }));
    tapKey(*panel.dialog(), Qt::Key_Return);
    EXPECT_EQ(answers, std::vector<int>{StageAlert::firstButton + 1});
}

/// The confirmation before every setting is reset, over a settings window.
struct ResetScene {
    ResetScene() {
        over.resize(640, 480);
        over.show();
    }
    QMessageBox* ask(ConnectAlerts::Consequence consequence) {
        // Cleared so that the answers belong to this question alone.
        answers.clear();
        ConnectAlerts::confirm(&over, "Reset all settings?", "Every setting returns to its default and Orvane reopens.",
                               "Reset", [this](bool confirmed) { answers.push_back(confirmed); }, consequence,
                               hold.timer());
        auto* alert = over.findChild<QMessageBox*>(QStringLiteral("confirmation"));
        // EXPECT and not ASSERT, since gtest's ASSERT macros cannot be used in a function that
        // returns a value. Callers check for null themselves.
        EXPECT_NE(alert, nullptr);
        return alert;
    }
    QAbstractButton* titled(QMessageBox& alert, const char* title) {
        for (auto* button : alert.buttons()) {
            if (button->text() == QLatin1String(title)) {
                return button;
            }
        }
        return nullptr;
    }
    bool settleClosed(QMessageBox* alert) {
        // A QPointer turns null when its object is destroyed, so this waits for the deletion and
        // not just the closing. Otherwise the next ask() could find the old box under the same
        // object name.
        QPointer<QMessageBox> watched(alert);
        return testing::spinUntil([&] { return !watched; }, 2000);  // closed and deleted
    }
    // Comes before `over`, which as a QWidget needs the application object to exist.
    QApplication& app = offscreenApp();
    QWidget over;
    HeldTimer hold;
    std::vector<bool> answers;
};

TEST(SafeAnswersTest, ResetAllLeavesReturnWithCancelHoldsItsButtonsAndFitsItsMessage) {
    ResetScene scene;
    QMessageBox* alert = scene.ask(ConnectAlerts::Consequence::destructive);
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(testing::spinUntil([&] { return alert->isVisible(); }));
    ASSERT_NE(alert->defaultButton(), nullptr);
    EXPECT_EQ(alert->defaultButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(alert->buttons().size(), 2);

    const auto* message = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(message, nullptr);
    EXPECT_GT(alert->width(), 300) << "wider than its two buttons";
    // At a width of 4000 the message fits on one line, so an equal height at the real width means
    // that it does not wrap there either.
    EXPECT_EQ(message->heightForWidth(message->width()), message->heightForWidth(4000))
        << "the one-line message is not wrapped";

    tapKey(*alert, Qt::Key_Return);
    QTest::mouseClick(scene.titled(*alert, "Reset"), Qt::LeftButton);
    // Gives an answer that might still be queued the chance to arrive before its absence is
    // checked.
    offscreenApp().processEvents();
    EXPECT_TRUE(scene.answers.empty()) << "nothing counts at once";
    EXPECT_TRUE(alert->isVisible());

    sendKey(*alert, QEvent::KeyPress, Qt::Key_Return);
    scene.hold.pass();
    // The repeat arrives after the hold but belongs to the Return pressed during it, so neither it
    // nor the release may cancel.
    sendKey(*alert, QEvent::KeyPress, Qt::Key_Return, true);
    sendKey(*alert, QEvent::KeyRelease, Qt::Key_Return);
    offscreenApp().processEvents();
    EXPECT_TRUE(scene.answers.empty()) << "a Return held from before answers nothing";

    tapKey(*alert, Qt::Key_Return);
    ASSERT_TRUE(scene.settleClosed(alert));
    EXPECT_EQ(scene.answers, std::vector<bool>{false}) << "Return cancels";

    alert = scene.ask(ConnectAlerts::Consequence::destructive);
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(testing::spinUntil([&] { return alert->isVisible(); }));
    // This is a new box with a new hold; the earlier pass() opened only the first one.
    scene.hold.pass();
    QTest::mouseClick(scene.titled(*alert, "Reset"), Qt::LeftButton);
    ASSERT_TRUE(scene.settleClosed(alert));
    EXPECT_EQ(scene.answers, std::vector<bool>{true}) << "a click on Reset after the moment resets";
}

// ask() supplies a hold timer here too, but an ordinary confirmation must get no guard, so the
// click below counts without a pass().
TEST(SafeAnswersTest, AnOrdinaryConfirmationKeepsReturnOnItsConfirmButtonWithoutAHold) {
    ResetScene scene;
    QMessageBox* alert = scene.ask(ConnectAlerts::Consequence::ordinary);
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(testing::spinUntil([&] { return alert->isVisible(); }));
    EXPECT_EQ(alert->defaultButton()->text(), QStringLiteral("Reset"));
    EXPECT_EQ(AnswerGuard::of(*alert), nullptr);
    alert->defaultButton()->click();
    ASSERT_TRUE(scene.settleClosed(alert));
    EXPECT_EQ(scene.answers, std::vector<bool>{true});
}

} // namespace
} // namespace ov::ui::safe_answers_test
