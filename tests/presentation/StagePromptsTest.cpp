/*
 * Covers the prompts that ask before quitting, before giving control of the desktop and before
 * sharing files, plus the table of kiosk options. Recorders take the place of the panel and the
 * alert: they keep the last texts and callbacks, and a test presses a button by calling one. Quit
 * and desktop answers arrive during that call. File answers are sent through an executor, so they
 * reach the facade after runReady.
 */
#include "presentation/files/FilesApprovalPrompt.h"
#include "presentation/prompts/DesktopControlQuestion.h"
#include "presentation/prompts/StageQuitPrompt.h"
#include "presentation/stage/StageKioskOptions.h"

#include "core/concurrency/StepExecutor.h"
#include "text/CommonWording.h"
#include "text/TextCatalog.h"

#include <gtest/gtest.h>

namespace ov::presentation::stage_prompts_test {
namespace {

// An empty shown means no panel is up. replace changes the texts and keeps the actions from open,
// so waiters are still answered through the first set.
class QuitPanelRecorder final : public StageQuitPanelHost {
public:
    void open(const StageQuitState& texts, const StageQuitActions& given) override {
        ++opened;
        shown = texts;
        actions = given;
    }
    void replace(const StageQuitState& texts) override { shown = texts; }
    void bringToFront() override { ++fronted; }
    void close() override { shown.reset(); }
    int opened = 0;
    int fronted = 0;
    std::optional<StageQuitState> shown;
    StageQuitActions actions;
};

// The log-out title is optional; without it the texts offer no such button.
StageQuitState quitTexts(std::string message, bool logOut = false) {
    return {"Quit?", std::move(message), "Quit", "Cancel", logOut ? std::optional<std::string>("Log Out") : std::nullopt};
}

TEST(StagePromptsTest, OneQuitPanelForEveryWaiterWithOneAnswer) {
    QuitPanelRecorder panel;
    auto prompt = std::make_shared<StageQuitPrompt>(panel);
    std::vector<bool> answers;
    prompt->ask(quitTexts("A"), nullptr, [&](bool quits) { answers.push_back(quits); });
    // A second request while the panel is open joins the first: the panel comes to the front, its
    // texts stay "A", and one press answers both callers.
    prompt->ask(quitTexts("B"), nullptr, [&](bool quits) { answers.push_back(quits); });
    EXPECT_EQ(panel.opened, 1);
    EXPECT_EQ(panel.fronted, 1);
    EXPECT_EQ(panel.shown->message, "A");
    prompt->follow(quitTexts("C"));
    EXPECT_EQ(panel.shown->message, "C") << "new texts, same panel";
    panel.actions.cancel();
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
    EXPECT_FALSE(panel.shown);
}

TEST(StagePromptsTest, VanishingTextsAnswerEveryWaiterWithQuit) {
    QuitPanelRecorder panel;
    auto prompt = std::make_shared<StageQuitPrompt>(panel);
    std::vector<bool> answers;
    // The order of the steps matters: follow without a panel does nothing, equal texts do nothing,
    // and missing texts while callers wait answer them all with true.
    prompt->follow(std::nullopt);
    EXPECT_TRUE(answers.empty()) << "nothing is asked while no panel is up";
    prompt->ask(quitTexts("A"), nullptr, [&](bool quits) { answers.push_back(quits); });
    prompt->ask(quitTexts("A"), nullptr, [&](bool quits) { answers.push_back(quits); });
    prompt->follow(quitTexts("A"));
    EXPECT_TRUE(answers.empty()) << "the same texts change nothing";
    prompt->follow(std::nullopt);
    EXPECT_EQ(answers, (std::vector<bool>{true, true})) << "the last picture went: the quit goes ahead";
    EXPECT_FALSE(panel.shown) << "the panel is closed";
    EXPECT_FALSE(prompt->isOpen());
    // The waiters were let go with their answer, so a repeated empty update reaches nobody.
    prompt->follow(std::nullopt);
    EXPECT_EQ(answers.size(), 2U) << "answered once";
}

TEST(StagePromptsTest, OtherOriginsQuitAndLogOutAnswersNoThenAsks) {
    QuitPanelRecorder panel;
    auto prompt = std::make_shared<StageQuitPrompt>(panel);
    std::vector<bool> answers;
    int logOuts = 0;
    prompt->ask(quitTexts("A", true), [&] { ++logOuts; }, [&](bool quits) { answers.push_back(quits); });
    ASSERT_TRUE(panel.actions.logOut);
    // Logging out refuses the pending quit, so the waiter gets false, and the log-out action runs
    // once.
    panel.actions.logOut();
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(logOuts, 1);

    prompt->ask(quitTexts("A"), nullptr, [&](bool quits) { answers.push_back(quits); });
    // A restart must not wait for a question: the open panel's waiter is answered with true and no
    // texts come back. For the user's own quit the same texts are returned to be asked.
    EXPECT_FALSE(prompt->confirmation(quitTexts("A"), QuitOrigin::restart));
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    EXPECT_EQ(prompt->confirmation(quitTexts("A"), QuitOrigin::user), quitTexts("A"));
}

// An alert can end in two ways. dismiss drops it silently, while cancel reports
// StageAlert::cancelled to whoever asked. press delivers a button but leaves the alert up, so
// closing it is the job of the code that receives the answer.
class AlertRecorder final : public StageAlertHost {
public:
    void show(const StageAlert& alert, std::function<void(int)> answer) override {
        ++shows;
        shown = alert;
        answer_ = std::move(answer);
    }
    void dismiss() override {
        shown.reset();
        answer_ = nullptr;
    }
    void cancel() override {
        // The callback is taken out and shown cleared before the call, so an answer that shows a
        // new alert is not wiped afterwards, and a second cancel finds nothing to call.
        auto answer = std::exchange(answer_, nullptr);
        shown.reset();
        if (answer) {
            answer(StageAlert::cancelled);
        }
    }
    bool isShowing() const override { return shown.has_value(); }
    void press(int response) {
        // Works on a copy because the answer may call dismiss, which clears answer_ while the
        // function is still running. The stored one stays usable, so a test can press again.
        auto answer = answer_;
        answer(response);
    }
    int shows = 0;
    std::optional<StageAlert> shown;

private:
    std::function<void(int)> answer_;
};

TEST(StagePromptsTest, DesktopControlQuestionFollowsTheViewState) {
    AlertRecorder host;
    DesktopControlQuestion question(host);
    std::vector<bool> answers;
    std::vector<std::int64_t> claims;
    const auto record = [&](std::int64_t claim, bool allows) {
        claims.push_back(claim);
        answers.push_back(allows);
    };
    // The last field is the claim, which is handed back with each answer.
    const DesktopControlPermissionState asking{"May Studio control?", "Body", "Not Now", "Open Settings", 1};
    question.update(asking, record);
    question.update(asking, record);
    EXPECT_EQ(host.shows, 1) << "unchanged question does not flicker";
    // The granting button comes first and the refusal second, so firstButton + 1 is the refusal,
    // the same button Escape uses.
    EXPECT_EQ(host.shown->buttons, (std::vector<std::string>{"Open Settings", "Not Now"}));
    EXPECT_EQ(host.shown->escapeButton, 1u);
    host.press(StageAlert::firstButton);
    EXPECT_TRUE(host.isShowing()) << "yes leaves it up until the state drops it";
    host.press(StageAlert::firstButton + 1);
    EXPECT_FALSE(host.isShowing());
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    // The question was already refused and closed; dropping the state afterwards must not add
    // another answer.
    question.update(std::nullopt, record);
    EXPECT_EQ(answers.size(), 2u);

    // Another claim under the same words is a new alert, and its answers name it.
    question.update(asking, record);
    auto twin = asking;
    twin.claim = 2;
    // Equal words are not enough to keep the old alert, since the claim differs. shows goes from 2
    // to 3, and the replaced question adds no answer: the claims are 1 and 1 from before and 2
    // from the press.
    question.update(twin, record);
    EXPECT_EQ(host.shows, 3) << "the twin's question replaces the first one";
    host.press(StageAlert::firstButton);
    EXPECT_EQ(claims, (std::vector<std::int64_t>{1, 1, 2}));
}

TEST(StagePromptsTest, KioskOptionsTable) {
    using K = StageKioskOptions;
    const K hidden{KioskBar::hidden, KioskBar::hidden, true};
    const K autoHide{KioskBar::autoHide, KioskBar::autoHide, true};
    // In the kiosk rows both bars are hidden when the first flag is on and the second off; the
    // other two rows fall back to autoHide. The standard rows give options just once, with the
    // first and third flags on and the second off, and with the last option field false.
    EXPECT_EQ(K::forStage(StagePresentation::kiosk, true, false, false), hidden);
    EXPECT_EQ(K::forStage(StagePresentation::kiosk, true, true, false), autoHide);
    EXPECT_EQ(K::forStage(StagePresentation::kiosk, false, false, true), autoHide);
    EXPECT_EQ(K::forStage(StagePresentation::standard, true, false, true), (K{KioskBar::hidden, KioskBar::hidden, false}));
    EXPECT_EQ(K::forStage(StagePresentation::standard, true, false, false), std::nullopt);
    EXPECT_EQ(K::forStage(StagePresentation::standard, true, true, true), std::nullopt);
}

class FilesFacadeFake final : public FilesApprovalFacade {
public:
    const std::optional<FilesApprovalQuestion>& snapshot() const override { return published.value(); }
    SnapshotPublisher<std::optional<FilesApprovalQuestion>> snapshots() const override { return published.publisher(); }
    // The question is taken by value, so the coroutine holds its own copy even if another question
    // is published before it runs. Answers are recorded under the computer's name, not its key.
    asio::awaitable<void> answer(FilesApprovalQuestion question, bool allows) override {
        answers.emplace_back(question.computerName, allows);
        co_return;
    }
    PublishedSnapshot<std::optional<FilesApprovalQuestion>> published{std::nullopt};
    std::vector<std::pair<std::string, bool>> answers;
};

TEST(StagePromptsTest, FilesQuestionsAnswerOnceAndWithdrawnOnesNever) {
    StepExecutor step;
    FilesFacadeFake facade;
    AlertRecorder host;
    // The prompt works with the facade, the host and the executor declared above it; that order
    // keeps them alive until the prompt is gone.
    auto prompt = std::make_shared<FilesApprovalPrompt>(
        facade, [&](const StageAlert& alert, std::function<void(int)> answer) { host.show(alert, std::move(answer)); },
        [&] { host.cancel(); }, step.executor());
    prompt->start();
    const FilesApprovalQuestion studio{{1, 2, 3}, "Studio", false};
    const FilesApprovalQuestion laptop{{4, 5, 6}, "Laptop", true};
    facade.published.setValue(studio);
    // Publishing an equal question again must not show a second alert.
    facade.published.setValue(std::optional<FilesApprovalQuestion>(studio));
    EXPECT_EQ(host.shows, 1);
    // Replacing the question cancels Studio's alert, and that cancellation must not be sent as a
    // refusal.
    facade.published.setValue(laptop);
    // Answers go out through the executor, so without this run the check for no answers would pass
    // even if one were waiting.
    step.runReady();
    EXPECT_TRUE(facade.answers.empty()) << "a replaced question sends no answer";
    EXPECT_EQ(host.shows, 2);
    EXPECT_EQ(host.shown->buttons.front(), CommonWording::shareTitle());
    host.press(StageAlert::firstButton + 1);  // Escape's button
    step.runReady();
    EXPECT_EQ(facade.answers, (std::vector<std::pair<std::string, bool>>{{"Laptop", false}}));

    // An answered question may come back later: Studio was shown and withdrawn before, and is
    // asked anew here.
    facade.published.setValue(studio);
    host.press(StageAlert::firstButton);
    step.runReady();
    EXPECT_EQ(facade.answers.back(), (std::pair<std::string, bool>{"Studio", true}));
}

/// A question that gives a computer this machine's files or its desktop leaves Return with the
/// refusal, in the buttons' own order.
TEST(StagePromptsTest, QuestionsThatGiveAComputerSomethingNameTheirRefusalAsSafe) {
    AlertRecorder host;
    DesktopControlQuestion desktop(host);
    desktop.update(DesktopControlPermissionState{"May Studio control?", "Body", "Not Now", "Open Settings"},
                   [](std::int64_t, bool) {});
    ASSERT_TRUE(host.shown);
    // A null refusal skips the comparison of the wording; the files row is checked by position
    // alone.
    const struct {
        const char* question;
        StageAlert alert;
        const char* refusal;
    } cases[] = {
        {"desktop control", *host.shown, "Not Now"},
        {"files", FilesApprovalPrompt::alert({{1, 2, 3}, "Studio", false}), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        // Stops before the index is dereferenced, and the bound check after it protects the lookup
        // in buttons.
        ASSERT_TRUE(c.alert.safeButton);
        ASSERT_LT(*c.alert.safeButton, c.alert.buttons.size());
        EXPECT_NE(*c.alert.safeButton, 0u) << "the first button grants";
        EXPECT_EQ(c.alert.safeButton, c.alert.escapeButton);
        if (c.refusal) {
            EXPECT_EQ(c.alert.buttons[*c.alert.safeButton], c.refusal);
        }
    }
    EXPECT_EQ(FilesApprovalPrompt::alert({{1, 2, 3}, "Studio", false}).buttons[0], CommonWording::shareTitle());
}

TEST(StagePromptsTest, FilesAlertShowsAFingerprintOfTheProvenKey) {
    const FilesApprovalQuestion genuine{{1, 2, 3}, "Studio", false};
    // Carries the same name with a different key, so the name in the message cannot tell the two
    // apart but the fingerprint can.
    const FilesApprovalQuestion impostor{{9, 9, 9}, "Studio", true};
    const auto a = FilesApprovalPrompt::alert(genuine);
    const auto b = FilesApprovalPrompt::alert(impostor);
    const auto print = FilesApprovalPrompt::fingerprint(genuine.computerKey);
    EXPECT_EQ(print, "0390\u00A058C6\u00A0F2C0\u00A0CB49") << "SHA-256 of 01 02 03, first eight bytes";
    EXPECT_NE(a.informative.find(print), std::string::npos);
    EXPECT_EQ(b.informative.find(print), std::string::npos);
    EXPECT_NE(a.message.find("Studio"), std::string::npos);
    EXPECT_NE(a.informative, b.informative);
}

} // namespace
} // namespace ov::presentation::stage_prompts_test
