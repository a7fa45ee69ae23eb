// The offer to install a copy run from elsewhere: when it asks, what an answer moves and remembers,
// when the second alert tells of an open-at-login problem; and the question alert itself.

#include "OffscreenApp.h"

#include "application/settings/GeneralSettingsPreviewFacade.h"
#include "core/concurrency/MainQueue.h"
#include "text/SettingsWording.h"
#include "ui/shell/ConnectMoveAlerts.h"
#include "ui/shell/ConnectMoveOffer.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ov::ui::connect_move_offer_test {
namespace {

using Reply = ConnectMoveOffer::Reply;
using Kind = GeneralSettingsPreviewFacade::Intent::Kind;

// The fields down to problemAfterMove set the scene, and the four flags at the end are what the
// test expects. The table fills them by position, so a change of order here changes the meaning of
// its rows.
struct Case {
    const char* name;
    bool declinedBefore;
    bool outside;
    Reply reply;
    std::optional<OpenAtLoginProblem> problemAfterMove;
    // What the offer did.
    bool asks;
    bool moves;
    bool remembers;
    bool reports;
};

class ConnectMoveOfferTable : public ::testing::TestWithParam<Case> {};

// Runs one whole offer against a preview facade that records the intents it receives. The
// question, the memory of a refusal and the second alert are lambdas, so no window opens and their
// calls can be counted.
TEST_P(ConnectMoveOfferTable, AsksMovesRemembersAndReportsAsTheAnswerSays) {
    const Case& c = GetParam();
    asio::io_context work;
    ManualMainQueue main;
    GeneralSettingsSnapshot snapshot;
    snapshot.opensAtLogin = OpenAtLoginStatus::needsInstalledPlace(true);
    auto general = std::make_shared<GeneralSettingsPreviewFacade>(snapshot);
    if (c.problemAfterMove) {
        // The preview keeps its snapshot; the problem the move left behind is in it when it returns.
        auto after = snapshot;
        after.openAtLoginProblem = c.problemAfterMove;
        general->setSnapshot(after);
    }
    bool declined = c.declinedBefore;
    int asked = 0;
    // Kept apart from declined: in the row declinedForGoodBefore, declined starts as true, yet the
    // offer writes nothing, so this stays false.
    bool remembered = false;
    std::vector<std::string> reports;
    // The callbacks refer to the locals above, which are declared first so that they outlive the
    // offer.
    ConnectMoveOffer offer(
        *general, [outside = c.outside]() -> asio::awaitable<bool> { co_return outside; },
        {.isDeclinedForGood = [&] { return declined; }, .declineForGood = [&] { remembered = declined = true; }}, main,
        [&] {
            ++asked;
            return c.reply;
        },
        [&](const std::string& text) { reports.push_back(text); });

    bool finished = false;
    // This only queues the coroutine; nothing in it runs until the context is polled below.
    asio::co_spawn(
        work,
        [&]() -> asio::awaitable<void> {
            co_await offer.offer();
            finished = true;
        },
        asio::detached);
    // The work context and the main queue take turns, since a step on one can lead to a step on
    // the other. The limit of 100 turns makes a stuck offer fail at the assertion below instead of
    // hanging the run.
    for (int turn = 0; turn < 100 && !finished; ++turn) {
        // A context that has run out of work counts as stopped, and poll would then return at once
        // without this restart.
        work.restart();
        work.poll();
        main.pump();
    }
    ASSERT_TRUE(finished);
    EXPECT_EQ(asked, c.asks ? 1 : 0);
    const bool moved = std::ranges::any_of(general->receivedIntents(),
                                           [](const auto& intent) { return intent.kind == Kind::moveToInstalledPlace; });
    EXPECT_EQ(moved, c.moves);
    EXPECT_EQ(remembered, c.remembers);
    EXPECT_EQ(reports.size(), c.reports ? 1u : 0u);
    // The expectation above does not end the test when it fails, so front() needs its own check
    // for an empty list.
    if (c.reports && !reports.empty()) {
        EXPECT_FALSE(reports.front().empty());
    }
}

// A reply is {moves, asksAgain}, and the two parts are independent: {true, false} moves and is
// remembered, {false, true} does neither. The first two rows carry a reply that would move, which
// shows that it is not acted on when nothing is asked. The names become part of the test names, so
// they have to be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Offers, ConnectMoveOfferTable,
    ::testing::Values(
        Case{"declinedForGoodBefore", true, true, {true, true}, std::nullopt, false, false, false, false},
        Case{"alreadyInstalled", false, false, {true, true}, std::nullopt, false, false, false, false},
        Case{"moves", false, true, {true, true}, std::nullopt, true, true, false, false},
        Case{"movesAndStopsAsking", false, true, {true, false}, std::nullopt, true, true, true, false},
        Case{"declinesOnce", false, true, {false, true}, std::nullopt, true, false, false, false},
        Case{"declinesForGood", false, true, {false, false}, std::nullopt, true, false, true, false},
        Case{"moveLeavesAProblem", false, true, {true, true}, OpenAtLoginProblem::notMoved, true, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Compares the whole text, and gives nullptr when no button has that title or when the one found
// is not a push button.
QPushButton* buttonTitled(QMessageBox& alert, const std::string& title) {
    for (QAbstractButton* button : alert.buttons()) {
        if (button->text().toStdString() == title) {
            return qobject_cast<QPushButton*>(button);
        }
    }
    return nullptr;
}

TEST(ConnectMoveAlerts, TheQuestionMovesOnItsFirstButtonDeclinesOnEscapeAndIsCutShortWithoutAnAnswer) {
    testing::offscreenApp();
    {
        const auto alert = ConnectMoveAlerts::question();
        EXPECT_EQ(alert->text().toStdString(), SettingsWording::moveQuestionTitle());
        EXPECT_EQ(alert->informativeText().toStdString(), SettingsWording::moveOfferMessage());
        ASSERT_NE(alert->checkBox(), nullptr);
        EXPECT_EQ(alert->checkBox()->text().toStdString(), SettingsWording::doNotAskAgainTitle());
        QPushButton* moves = buttonTitled(*alert, SettingsWording::moveQuestionButtonTitle());
        ASSERT_NE(moves, nullptr);
        EXPECT_EQ(alert->defaultButton(), moves);
        // Queued before run() blocks, so the click happens inside the alert's own event loop.
        // Without it the test would wait for a user.
        QTimer::singleShot(0, moves, [moves] { moves->click(); });
        EXPECT_EQ(ConnectMoveAlerts::run(*alert), ConnectMoveAlerts::Response::firstButton);
    }
    {
        const auto alert = ConnectMoveAlerts::question();
        // Capturing the alert by reference works because run() returns before the alert leaves
        // this scope.
        QTimer::singleShot(0, alert.get(), [&alert] { QTest::keyClick(alert.get(), Qt::Key_Escape); });
        EXPECT_EQ(ConnectMoveAlerts::run(*alert), ConnectMoveAlerts::Response::secondButton);
    }
    {
        // A power-off ends the program's modal dialogs: no button was pressed.
        const auto alert = ConnectMoveAlerts::question();
        // The tick is set to show that it does not turn a cut-short alert into an answer. Unlike
        // Escape, which counts as the second button, reject() leaves no button pressed.
        alert->checkBox()->setChecked(true);
        QTimer::singleShot(0, alert.get(), [&alert] { alert->reject(); });
        EXPECT_EQ(ConnectMoveAlerts::run(*alert), ConnectMoveAlerts::Response::aborted);
    }
}

TEST(ConnectMoveAlerts, TheDefaultQuestionRemembersOnlyATickedBoxOfAnAnswer) {
    testing::offscreenApp();
    // The question creates its own alert and blocks, so the answer is planned beforehand: the
    // timer fires in the alert's event loop and finds the visible message box among the top-level
    // widgets. The three flags are captured by value.
    const auto answer = [](bool tick, bool move, bool cutShort) {
        QTimer::singleShot(0, [=] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* alert = qobject_cast<QMessageBox*>(top);
                if (!alert || !alert->isVisible()) {
                    continue;
                }
                alert->checkBox()->setChecked(tick);
                if (cutShort) {
                    alert->reject();
                } else {
                    buttonTitled(*alert, move ? SettingsWording::moveQuestionButtonTitle()
                                              : SettingsWording::doNotMoveTitle())
                        ->click();
                }
            }
        });
        return ConnectMoveAlerts::ask();
    };
    // A tick is the opposite of asksAgain, whichever button is pressed. The cut-short case passes
    // a tick and a move as well, and both are dropped, so the offer may come again.
    EXPECT_EQ(answer(true, true, false), (Reply{.moves = true, .asksAgain = false}));
    EXPECT_EQ(answer(false, false, false), (Reply{.moves = false, .asksAgain = true}));
    EXPECT_EQ(answer(true, false, false), (Reply{.moves = false, .asksAgain = false}));
    EXPECT_EQ(answer(true, true, true), (Reply{.moves = false, .asksAgain = true})) << "cut short: neither";
}

} // namespace
} // namespace ov::ui::connect_move_offer_test
