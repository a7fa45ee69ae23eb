/*
 * Builds the quit question's widgets under the offscreen application and reads back their
 * geometry, texts and icon pixels. The view tests put a state from texts() and a set of actions
 * into ConnectQuitContent::make, own the returned view through a unique_ptr, and show it before
 * measuring so that its layout has run. Children are looked up by object name, so renaming one in
 * the view breaks these tests. The icon tests go through AppIcon instead, and its install()
 * changes the icon of the whole application, not of one widget.
 */
#include "OffscreenApp.h"

#include "ui/kit/AppIcon.h"
#include "ui/stage/ConnectQuitContent.h"

#include <QApplication>
#include <QIcon>
#include <QImage>

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace ov::ui::connect_quit_content_test {
namespace {

using presentation::StageQuitActions;
using presentation::StageQuitState;

// The button titles "Quit" and "Cancel" are fixed here, and the press test compares the buttons
// with them. Leaving logOut at nullopt describes a question with no log-out title.
StageQuitState texts(std::string title, std::string message, std::optional<std::string> logOut = std::nullopt) {
    return StageQuitState{std::move(title), std::move(message), "Quit", "Cancel", std::move(logOut)};
}

// Joins the copies with single spaces, so the result has places to wrap: "Orvane" 12 times is 12 *
// 6 + 11 = 83 characters. Zero times gives an empty string.
std::string repeated(const std::string& word, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += (i ? " " : "") + word;
    }
    return text;
}

/// The pushed buttons' names from top to bottom.
std::vector<std::string> buttonsTopDown(QWidget& view) {
    auto buttons = view.findChildren<QPushButton*>();
    std::sort(buttons.begin(), buttons.end(), [&](QPushButton* a, QPushButton* b) {
        // y() alone is relative to a button's own parent, so both positions are mapped into the
        // view before they are compared. They mean something only after layout, which is why
        // callers show the view first.
        return a->mapTo(&view, QPoint()).y() < b->mapTo(&view, QPoint()).y();
    });
    std::vector<std::string> names;
    for (auto* button : buttons) {
        names.push_back(button->objectName().toStdString());
    }
    return names;
}

TEST(ConnectQuitContentTest, IsAlways260WideAndLongTextsWrapAndMakeItTaller) {
    testing::offscreenApp();
    struct Case {
        const char* what;
        StageQuitState state;
    };
    const Case cases[] = {
        {"short texts", texts("Orvane", "Quit?")},
        {"a long title", texts(repeated("Orvane", 12), "Quit?")},
        {"a long message", texts("Orvane", repeated("computers", 40))},
        {"one word wider than the column", texts(std::string(80, 'W'), "Quit?")},
    };
    // Zero means that no height has been taken yet. The first case sets the baseline, so the short
    // texts must stay first in the table.
    int shortHeight = 0;
    for (const auto& c : cases) {
        const auto content = ConnectQuitContent::make(c.state, {});
        // content.view is a raw pointer that the test takes over here; the widget is destroyed at
        // the end of each round.
        std::unique_ptr<QWidget> view(content.view);
        view->show();
        EXPECT_EQ(content.size.width(), 260) << c.what;
        EXPECT_EQ(view->width(), 260) << c.what;
        EXPECT_EQ(view->height(), content.size.height()) << c.what;
        for (const char* name : {"quitTitle", "quitMessage"}) {
            auto* label = view->findChild<QLabel*>(name);
            ASSERT_NE(label, nullptr) << c.what;
            EXPECT_LE(label->width(), ConnectQuitContent::columnWidth) << c.what << " " << name;
            // heightForWidth gives the height the wrapped text needs at the width the label really
            // got, so a smaller label would lose its last lines.
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << c.what << ": " << name << " is cut";
        }
        auto* icon = view->findChild<QLabel*>("quitIcon");
        ASSERT_NE(icon, nullptr) << c.what;
        EXPECT_EQ(icon->size(), QSize(64, 64)) << c.what << ": the icon's square is kept without an icon";
        if (shortHeight == 0) {
            // Eighty letters without a space offer no word boundary to wrap at, so that case is
            // held to the width and to an uncut label but not to a greater height.
            shortHeight = content.size.height();
        } else if (std::string(c.what) != "one word wider than the column") {
            EXPECT_GT(content.size.height(), shortHeight) << c.what;
        }
    }
}

TEST(ConnectQuitContentTest, KeepsItsSpacingBetweenIconTextsAndButtons) {
    testing::offscreenApp();
    // The actions stand in the order quit, cancel, log out; the null third one keeps the log-out
    // button from coming between the two measured here.
    const auto content = ConnectQuitContent::make(texts("Orvane", repeated("computers", 20)), {[] {}, [] {}, nullptr});
    std::unique_ptr<QWidget> view(content.view);
    view->show();
    // Gives a child's rectangle in the view's coordinates, so that frames can be subtracted
    // whatever their parents are. A missing child is recorded as a failure and yields an empty
    // rectangle, because gtest's ASSERT macros cannot be used in a function that returns a value.
    const auto frame = [&](const char* name) {
        auto* widget = view->findChild<QWidget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget ? QRect(widget->mapTo(view.get(), QPoint()), widget->size()) : QRect();
    };
    const QRect icon = frame("quitIcon");
    const QRect title = frame("quitTitle");
    const QRect message = frame("quitMessage");
    const QRect quit = frame("quitButton");
    const QRect cancel = frame("cancelButton");
    EXPECT_EQ(icon.top(), 24);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. An icon from 24 with a
    // height of 64 ends at row 87, the row after it is 88, and the title has to start at 88 + 16 =
    // 104.
    EXPECT_EQ(title.top() - (icon.bottom() + 1), 16) << "after the icon";
    EXPECT_EQ(message.top() - (title.bottom() + 1), 6) << "between title and message";
    EXPECT_EQ(quit.top() - (message.bottom() + 1), 20) << "after the message";
    EXPECT_EQ(cancel.top() - (quit.bottom() + 1), 10) << "between the buttons";
    EXPECT_EQ(content.size.height() - (cancel.bottom() + 1), 24) << "the bottom margin";
    EXPECT_EQ(quit.left(), 24);
}

// A title without an action, or an action without a title, counts as no log-out at all, so the
// middle two cases expect the same buttons as the first.
TEST(ConnectQuitContentTest, QuitStandsAboveCancelAndLogOutOnlyWithItsTitleAndAction) {
    testing::offscreenApp();
    struct Case {
        const char* what;
        std::optional<std::string> logOutTitle;
        bool logOutAction;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"no log-out", std::nullopt, false, {"quitButton", "cancelButton"}},
        {"a title without an action", "Log Out", false, {"quitButton", "cancelButton"}},
        {"an action without a title", std::nullopt, true, {"quitButton", "cancelButton"}},
        {"both", "Log Out", true, {"quitButton", "logOutButton", "cancelButton"}},
    };
    for (const auto& c : cases) {
        // The lambda is wrapped in std::function so that both branches of the conditional have a
        // common type; nullptr then becomes an empty function.
        StageQuitActions actions{[] {}, [] {}, c.logOutAction ? std::function<void()>([] {}) : nullptr};
        const auto content = ConnectQuitContent::make(texts("Orvane", "Quit?", c.logOutTitle), actions);
        std::unique_ptr<QWidget> view(content.view);
        view->show();
        EXPECT_EQ(buttonsTopDown(*view), c.expected) << c.what;
        for (auto* button : view->findChildren<QPushButton*>()) {
            EXPECT_EQ(button->width(), ConnectQuitContent::columnWidth) << c.what << " " << button->objectName().toStdString();
        }
        // Only the case with both parts has this button, so the lookup is dereferenced under the
        // same condition.
        if (c.logOutTitle && c.logOutAction) {
            EXPECT_EQ(view->findChild<QPushButton*>("logOutButton")->text().toStdString(), *c.logOutTitle);
        }
    }
}

TEST(ConnectQuitContentTest, EachButtonPerformsItsOwnActionOncePerPress) {
    testing::offscreenApp();
    // The actions write here by reference, so the vector is declared before the view and outlives
    // it.
    std::vector<std::string> ran;
    const StageQuitActions actions{[&] { ran.push_back("quit"); }, [&] { ran.push_back("cancel"); },
                                   [&] { ran.push_back("logOut"); }};
    const auto content = ConnectQuitContent::make(texts("Orvane", "Quit?", "Log Out"), actions);
    std::unique_ptr<QWidget> view(content.view);
    view->show();
    struct Press {
        const char* button;
        const char* title;
        const char* action;
    };
    const Press presses[] = {
        {"quitButton", "Quit", "quit"}, {"cancelButton", "Cancel", "cancel"}, {"logOutButton", "Log Out", "logOut"}};
    for (const auto& press : presses) {
        // Clearing before each press makes the comparison strict: exactly one entry means that the
        // action ran once and that no other action ran with it.
        ran.clear();
        auto* found = view->findChild<QPushButton*>(press.button);
        ASSERT_NE(found, nullptr) << press.button;
        EXPECT_EQ(found->text().toStdString(), press.title);
        // click() emits its signal before it returns, so the result can be read on the next line
        // without running the event loop.
        found->click();
        EXPECT_EQ(ran, std::vector<std::string>{press.action}) << press.button;
    }
    EXPECT_TRUE(view->findChild<QPushButton*>("quitButton")->isDefault()) << "Return presses Quit";
}


TEST(ConnectQuitContentTest, TheProgramsIconShowsInTheQuitQuestionAndOnEveryWindow) {
    testing::offscreenApp();
    AppIcon::install();
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull()) << "windows show the window manager a generic icon";
    for (const int side : AppIcon::themeSizes()) {
        // QIcon may return a smaller pixmap than asked for rather than enlarge one, so the size
        // check shows that the icon really serves this size.
        const QImage image = icon.pixmap(QSize(side, side)).toImage();
        EXPECT_EQ(image.size(), QSize(side, side));
        // Alpha runs from 0 to 255. The centre must be nearly opaque and the corner fully
        // transparent, which tells a drawn plate from both an empty image and a filled square.
        EXPECT_GT(qAlpha(image.pixel(side / 2, side / 2)), 200) << side << ": nothing drawn";
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << side << ": the plate's corners are round";
    }
    QWidget window;
    // This widget is given no icon of its own, so what it reports comes from the application.
    EXPECT_FALSE(window.windowIcon().isNull());

    const auto content = ConnectQuitContent::make(texts("Orvane", "Quit?"), {[] {}, [] {}, nullptr});
    std::unique_ptr<QWidget> view(content.view);
    auto* square = view->findChild<QLabel*>("quitIcon");
    ASSERT_NE(square, nullptr);
    EXPECT_FALSE(square->pixmap().isNull()) << "the icon square is empty";
}

TEST(ConnectQuitContentTest, TheIconThemeGetsTheDrawingAndPicturesOfItAtTheThemeSizes) {
    // What the per-user install places in the icon theme: the drawing as the scalable icon, and PNG
    // files a desktop reads back at their size, drawn where the window icon is.
    const std::string drawing = AppIcon::drawing();
    ASSERT_FALSE(drawing.empty());
    EXPECT_NE(drawing.find("<svg"), std::string::npos);
    for (const int side : {16, 48, 512}) {
        const auto png = AppIcon::picture(side);
        ASSERT_TRUE(png) << side;
        QImage image;
        const auto* bytes = reinterpret_cast<const uchar*>(png->data());
        // Naming the format makes Qt read the bytes as PNG and nothing else; other data fails here
        // instead of being detected as another type.
        ASSERT_TRUE(image.loadFromData(bytes, static_cast<int>(png->size()), "PNG")) << side;
        EXPECT_EQ(image.size(), QSize(side, side));
        EXPECT_GT(qAlpha(image.pixel(side / 2, side / 2)), 200) << side << ": nothing drawn";
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << side;
    }
    // A side of zero has no picture, and the result is empty rather than an image without pixels.
    EXPECT_FALSE(AppIcon::picture(0));
}

} // namespace
} // namespace ov::ui::connect_quit_content_test
