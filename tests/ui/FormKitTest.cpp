/*
 * Checks the spacing, hairlines and caption layout of the settings form. Each test fills a
 * FormScene with sections, items and rows made around plain blocks, and the geometry tests then
 * call layOut once and measure by mapping widgets into a common ancestor. Sizes and positions mean
 * nothing before layOut has run. The recurring width of 580 is the form's 600 less an inset of 10
 * at each side.
 */
#include "RowTextChecks.h"
#include "UiTestSupport.h"

#include "ui/form/ConnectForm.h"
#include "ui/form/ConnectFormGroup.h"
#include "ui/form/ConnectFormItem.h"
#include "ui/form/ConnectFormRow.h"
#include "ui/form/ConnectFormSection.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::ui::form_kit_test {
namespace {

/// A control of a fixed size standing in for a switch or a button.
QWidget* block(int width, int height) {
    // Made without a parent: the section, item or row it is handed to has to adopt it.
    auto* view = new QWidget();
    view->setFixedSize(width, height);
    return view;
}

/// Lays a form out at the settings page's width and shows it offscreen.
struct FormScene {
    // Puts the form's stack inside the host, so showing the host shows the whole form and
    // isVisible can be true for its widgets.
    FormScene() {
        host.setFixedWidth(600);
        form.stack()->setParent(&host);
    }
    // The host is shown first because Qt puts off layout for hidden widgets. The width is then
    // fixed before adjustSize, since the height of wrapped text depends on it, and processEvents
    // delivers the layout requests still queued.
    void layOut() {
        host.show();
        form.stack()->setFixedWidth(600);
        form.stack()->adjustSize();
        testing::offscreenApp().processEvents();
    }
    // Must stay the first member: members are built in declaration order, and the application has
    // to exist before the host and the form create widgets. The comma operator drops the call's
    // result and stores true.
    bool app = (testing::offscreenApp(), true);
    QWidget host;
    ConnectForm form;
};

// Qt's mapTo needs the reference to be an ancestor of the view, so callers pass the stack, the row
// or its content.
int topIn(const QWidget& view, const QWidget& reference) { return view.mapTo(&reference, QPoint(0, 0)).y(); }
// Gives the first y below the view, so a top minus a bottom is the exact gap: a view at 5 with
// height 20 ends at 25, and one starting at 55 is 30 away.
int bottomIn(const QWidget& view, const QWidget& reference) { return topIn(view, reference) + view.height(); }

TEST(ConnectFormTest, PutsThirtyPointsBeforeATitledSectionAndTenBeforeAnUntitledOne) {
    FormScene scene;
    ConnectFormSection* first = scene.form.section(std::nullopt, std::nullopt);
    first->content(block(100, 20));
    ConnectFormSection* titled = scene.form.section(std::string("Diagnostics"), std::string("A footer"));
    titled->content(block(100, 20));
    ConnectFormSection* plain = scene.form.section(std::nullopt, std::nullopt);
    plain->content(block(100, 20));
    scene.layOut();

    QWidget* stack = scene.form.stack();
    EXPECT_EQ(topIn(*first->group(), *stack), 0) << "the first section gets no space above";
    // The gap is measured to the title, the topmost part of a titled section. The next one starts
    // from the footer, the lowest part, so neither counts a section's own contents.
    EXPECT_EQ(topIn(*titled->title(), *stack) - bottomIn(*first->group(), *stack), 30);
    EXPECT_EQ(topIn(*plain->group(), *stack) - bottomIn(*titled->footer(), *stack), 10);
    EXPECT_EQ(titled->width(), 600);
    EXPECT_EQ(titled->group()->width(), 600);
    EXPECT_EQ(titled->title()->mapTo(titled, QPoint(0, 0)).x(), 10) << "title inset";
}

TEST(ConnectFormGroupTest, GivesTheFirstVisibleItemNoHairlineWhateverWasHiddenBeforeIt) {
    FormScene scene;
    ConnectFormSection* section = scene.form.section(std::nullopt, std::nullopt);
    ConnectFormItem* a = section->content(block(100, 20));
    ConnectFormItem* b = section->content(block(100, 20));
    // Added through the group instead of through content, so it is a plain row: it gets a hairline
    // like the others but no extra gap under it.
    auto* c = new ConnectFormRow("Third", std::nullopt, nullptr);
    section->group()->add(c);
    scene.layOut();

    struct Expect {
        bool hairline;
        int contentTop;
    };
    // Compares the item's own answer, the hairline widget and the content offset, which must
    // agree. isVisibleTo asks whether the line would show if the item did, so the result does not
    // depend on the host being visible.
    const auto check = [](ConnectFormItem* item, Expect expected, const char* what) {
        EXPECT_EQ(item->showsHairline(), expected.hairline) << what;
        EXPECT_EQ(item->hairline()->isVisibleTo(item), expected.hairline) << what;
        EXPECT_EQ(item->contentTop(), expected.contentTop) << what;
    };
    check(a, {false, 10}, "first");
    // The gap adds one point: 10 becomes 11 while the hairline shows, and falls back to 10 once
    // this item is first.
    check(b, {true, 11}, "content item below a hairline moves down its gap");
    check(c, {true, 10}, "a row has no gap");

    // No layOut follows any hide or show from here on, so the group must update its hairlines and
    // offsets as part of the call.
    a->hide();
    check(b, {false, 10}, "now first");
    check(c, {true, 10}, "still below");
    b->hide();
    check(c, {false, 10}, "the only visible one");
    a->show();
    check(a, {false, 10}, "first again");
    check(c, {true, 10}, "below again");
}

TEST(ConnectFormGroupTest, InsertsBeforeAnItemOfItsOwnAndAppendsOtherwise) {
    FormScene scene;
    ConnectFormSection* section = scene.form.section(std::nullopt, std::nullopt);
    ConnectFormItem* first = section->content(block(10, 10));
    ConnectFormItem* last = section->content(block(10, 10));
    auto* before = new ConnectFormItem(block(10, 10), 1);
    section->group()->add(before, last);
    // Belongs to no group and lives on the test's stack. As an anchor it is unknown to the group,
    // so the add below must append: first, last becomes first, before, last, and the new item goes
    // to the end.
    ConnectFormItem stranger(block(10, 10), 1);
    auto* appended = new ConnectFormItem(block(10, 10), 1);
    section->group()->add(appended, &stranger);
    EXPECT_EQ(section->group()->items(), (std::vector<ConnectFormItem*>{first, before, last, appended}));
}

TEST(ConnectFormRowTest, HidesAnAbsentOrEmptyCaptionAndWrapsItBesideTheControl) {
    FormScene scene;
    ConnectFormSection* section = scene.form.section(std::nullopt, std::nullopt);
    auto* none = new ConnectFormRow("Title", std::nullopt, nullptr);
    // An empty string is a present caption, unlike nullopt above it, and both must end up hidden.
    auto* empty = new ConnectFormRow("Title", std::string(), nullptr);
    auto* beside = new ConnectFormRow("Title", "a caption that wraps " + std::string(60, 'x') + " and more words here",
                                      block(40, 16));
    auto* alone = new ConnectFormRow("Title", "a caption " + std::string(70, 'y') + " and more words here", nullptr);
    for (ConnectFormRow* row : {none, empty, beside, alone}) {
        section->group()->add(row);
    }
    scene.layOut();
    EXPECT_TRUE(none->caption()->isHidden());
    EXPECT_TRUE(empty->caption()->isHidden());
    // The control's 40 and a space of 16 are taken from the 580 available, leaving 524. The row
    // without a control gives its caption the full 580.
    EXPECT_EQ(beside->caption()->width(), 580 - (40 + 16));
    EXPECT_EQ(alone->caption()->width(), 580);
    beside->setCaption(std::nullopt);
    EXPECT_TRUE(beside->caption()->isHidden());
}

TEST(ConnectFormRowTest, TakesItsHeightFromTheTallerSideAndCentresTheControlOnTheTitleLine) {
    FormScene scene;
    ConnectFormSection* section = scene.form.section(std::nullopt, std::nullopt);
    // 44 is meant to exceed the title's height, so here the control decides the row's height; in
    // the second row the three caption lines do.
    QWidget* tall = block(40, 44);
    auto* byControl = new ConnectFormRow("Switch row", std::nullopt, tall);
    QWidget* small = block(30, 16);
    auto* byText = new ConnectFormRow("Caption row", "first line\nsecond line\nthird line", small);
    section->group()->add(byControl);
    section->group()->add(byText);
    scene.layOut();

    EXPECT_EQ(byControl->content()->height(), 44) << "the switch sets the height";
    // The content must exceed the title's height by more than 32, twice the control's 16, so
    // neither the title nor the control can account for it.
    EXPECT_GT(byText->content()->height(), byText->titleLabel()->height() + 2 * small->height())
        << "the labels set the height";
    const auto centreY = [](const QWidget* view, const QWidget* reference) {
        return view->mapTo(reference, QPoint(0, view->height() / 2)).y();
    };
    // One point of tolerance covers the halving of odd heights in whole numbers.
    EXPECT_NEAR(centreY(small, byText), centreY(byText->titleLabel(), byText), 1) << "on the title line";
    EXPECT_NEAR(centreY(tall, byControl), centreY(byControl->titleLabel(), byControl), 1);
    EXPECT_EQ(small->mapTo(byText, QPoint(small->width(), 0)).x(), byText->width() - 10) << "at the trailing edge";
}

TEST(ConnectFormRowTest, PutsTheCaptionTwoPointsUnderItsTitleWhateverControlTheRowHas) {
    FormScene scene;
    ConnectFormSection* section = scene.form.section(std::nullopt, std::nullopt);
    struct Case {
        const char* what;
        QWidget* control;
    };
    // Heights from 10 to 60 put the control below, around and above the height of the text; the
    // description doubles as the row's title.
    const Case cases[] = {
        {"no control", nullptr},
        {"a switch taller than the title", block(30, 22)},
        {"a button taller than the title", block(90, 26)},
        {"a control shorter than the title", block(30, 10)},
        {"a control taller than title and caption", block(40, 60)},
        // A one-line title of a third of the row, which its own size hint would give two lines.
        {"Show statistics over the picture", block(30, 22)},
    };
    std::vector<ConnectFormRow*> rows;
    for (const Case& c : cases) {
        rows.push_back(new ConnectFormRow(c.what, std::string("A caption under a row with ") + c.what, c.control));
        section->group()->add(rows.back());
    }
    scene.layOut();
    const auto centre = [](const QWidget& view, const QWidget& reference) {
        return view.mapTo(&reference, QPoint(0, view.height() / 2)).y();
    };
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const ConnectFormRow& row = *rows[index];
        const QWidget& content = *row.content();
        testing::expectCaptionTwoPointsUnderItsTitle(*row.titleLabel(), *row.caption(), cases[index].what);
        EXPECT_LE(bottomIn(*row.caption(), content), content.height()) << cases[index].what << ": below the row";
        // The first case has no control, so the checks on its position are skipped.
        if (const QWidget* control = cases[index].control) {
            EXPECT_NEAR(centre(*control, content), centre(*row.titleLabel(), content), 1) << cases[index].what;
            // Centring a tall control on the title must not push it out of the row. With a title
            // centre at 8, a control of 60 would start at 8 - 30 = -22, so the title has to move
            // down instead.
            EXPECT_GE(topIn(*control, content), 0) << cases[index].what << ": above the row";
            EXPECT_LE(bottomIn(*control, content), content.height()) << cases[index].what << ": below the row";
        }
    }
}

TEST(ConnectFormRowTest, KeepsTheControlInsideTheRowWhenTheTitleIsMuchLongerThanEnglish) {
    FormScene scene;
    ConnectFormSection* section = scene.form.section(std::nullopt, std::nullopt);
    QWidget* control = block(52, 20);
    // Forty long words serve as both title and caption, far more than one line holds, so the text
    // must wrap instead of pushing the control out.
    std::string title;
    for (int word = 0; word < 40; ++word) {
        title += "Bildschirmfreigabeeinstellung ";
    }
    auto* row = new ConnectFormRow(title, title, control);
    section->group()->add(row);
    scene.layOut();
    EXPECT_EQ(row->width(), 600);
    EXPECT_LE(control->mapTo(row, QPoint(control->width(), 0)).x(), row->width() - 10);
    EXPECT_TRUE(control->isVisible());
    // 580 less the control's 52 and the space of 16 leaves the title at most 512.
    EXPECT_LE(row->titleLabel()->width(), 580 - 52 - 16);
}

} // namespace
} // namespace ov::ui::form_kit_test
