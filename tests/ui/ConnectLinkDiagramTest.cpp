/*
 * Checks the connection picture by its pixels: a line widget is painted onto a white image, and
 * the tests read colours back at chosen points or along a row. Symbols are compared in the same
 * way, by drawing the expected and the shown one and comparing the two images. The motion setting
 * is overridden and the line's clock replaced where the flowing dots are tested, so their picture
 * does not depend on the machine or the moment. The later tests cover how a frame of fixed height
 * lays out taller content and how the animation switch is read from settings text.
 */
#include "UiTestSupport.h"

#include "presentation/link/FlowingDotsMotion.h"
#include "ui/kit/ConnectColours.h"
#include "ui/kit/ConnectSymbol.h"
#include "ui/kit/ConnectSymbolView.h"
#include "ui/kit/DesktopMotion.h"
#include "ui/onboarding/ConnectHeroFrame.h"
#include "ui/onboarding/ConnectLinkDiagram.h"

#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <vector>

#include <gtest/gtest.h>

namespace ov::ui {
namespace {

using presentation::LinkAppearance;
using Line = LinkAppearance::Line;
using Tone = LinkAppearance::Tone;
using Badge = LinkAppearance::Badge;

// The application has to exist before the first widget, so SetUp asks for it. The motion override
// is static and outlives a test, so TearDown clears it, even after a failed assertion; otherwise
// one test's choice would reach the next.
class ConnectLinkDiagramTest : public ::testing::Test {
protected:
    void SetUp() override { testing::offscreenApp(); }
    void TearDown() override { DesktopMotion::overrideForTesting(std::nullopt); }

    /// The line drawn over white, as a redraw draws it.
    static QImage drawn(ConnectLinkLine& line) {
        // A new QImage holds undefined pixels, hence the fill. Its pixel ratio is 1, so widget
        // coordinates serve as pixel coordinates in the tests.
        QImage image(line.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // Calling drawLine directly leaves child widgets out of the picture: the disc of a badge
        // is there, but its symbol, which is a child view, is not.
        line.drawLine(painter);
        return image;
    }
};

/// The symbol views among `parent`'s children (they carry no meta-object of their own, so Qt's
/// typed child search would match every widget).
std::vector<ConnectSymbolView*> symbolViews(const QWidget& parent) {
    std::vector<ConnectSymbolView*> views;
    // Looks at direct children alone, so a diagram's count leaves out a badge symbol that sits
    // deeper, inside its line.
    for (auto* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* view = dynamic_cast<ConnectSymbolView*>(child)) {
            views.push_back(view);
        }
    }
    return views;
}

/// A symbol image drawn in black on white at its own size.
QImage drawnSymbol(const ConnectSymbol::Image& image) {
    QImage drawn(image.size.toSize(), QImage::Format_ARGB32);
    drawn.fill(Qt::white);
    QPainter painter(&drawn);
    // Black on both sides of a comparison keeps a view's tint out of it, so the drawing itself
    // decides.
    image.draw(painter, QRectF(QPointF(0, 0), image.size), Qt::black);
    return drawn;
}

// The margin of 40 keeps out greys and weakly tinted edge pixels: (200, 245, 200) passes because
// 245 is over 240, while (210, 245, 210) does not.
bool isGreenish(QRgb p) { return qGreen(p) > qRed(p) + 40 && qGreen(p) > qBlue(p) + 40; }
// Blue under 90 asks for nearly full coverage: an orange without blue, at half opacity over white,
// has a blue near 128 and fails.
bool isOrangeish(QRgb p) { return qRed(p) > 200 && qGreen(p) > 100 && qGreen(p) < 190 && qBlue(p) < 90; }
// One channel under 245 is enough, so faint strokes count as ink while white and nearly white
// pixels do not.
bool isInked(QRgb p) { return qRed(p) < 245 || qGreen(p) < 245 || qBlue(p) < 245; }

/// Start columns of the inked runs along row `y`, outside the badge's middle.
std::vector<int> runStarts(const QImage& image, int y, const std::function<bool(QRgb)>& inked) {
    std::vector<int> starts;
    // Starting outside makes ink in column 0 count as a run of its own. A row of white, ink, ink,
    // white, ink gives the starts 1 and 4.
    bool inside = false;
    for (int x = 0; x < image.width(); ++x) {
        const bool now = inked(image.pixel(x, y));
        if (now && !inside) {
            starts.push_back(x);
        }
        inside = now;
    }
    return starts;
}

TEST_F(ConnectLinkDiagramTest, LinePatternsFollowTheirKind) {
    struct Case {
        const char* what;
        Line line;
        Tone tone;
        double period;
        std::function<bool(QRgb)> colour;
    };
    const Case cases[] = {
        {"a dotted positive line: green dots 4 points apart", Line::dotted, Tone::positive, 4.1, isGreenish},
        {"a dashed neutral line: 4 on, 3 off", Line::dashed, Tone::neutral, 7, isInked},
        {"a dashed warning line in orange", Line::dashed, Tone::warning, 7, isOrangeish},
    };
    for (const auto& c : cases) {
        ConnectLinkLine line({c.line, c.tone, Badge::none()});
        const QImage image = drawn(line);
        const auto starts = runStarts(image, ConnectLinkLine::lineHeight / 2, c.colour);
        // Stops the test here, because the next line reads both ends of the list and divides by
        // the number of gaps, which needs at least two runs.
        ASSERT_GT(starts.size(), 20u) << c.what;
        // The mean distance between starts evens out the rounding to whole columns, without which
        // a period of 4.1 could not be measured. Starts at 0, 7 and 14 give 14 / 2 = 7.
        const double measured = static_cast<double>(starts.back() - starts.front()) / static_cast<double>(starts.size() - 1);
        EXPECT_NEAR(measured, c.period, 0.3) << c.what;
        // Thin: nothing is drawn three points above the middle.
        EXPECT_TRUE(runStarts(image, ConnectLinkLine::lineHeight / 2 - 3, isInked).empty()) << c.what;
    }
}

TEST_F(ConnectLinkDiagramTest, NeutralLineIsDimmedAndThinnerThanASolidOne) {
    ConnectLinkLine dashed({Line::dashed, Tone::neutral, Badge::none()});
    ConnectLinkLine solid({Line::solid, Tone::positive, Badge::none()});
    const QImage dashedImage = drawn(dashed);
    const QImage solidImage = drawn(solid);
    const int mid = ConnectLinkLine::lineHeight / 2;
    // Lighter than half grey: the secondary label colour at 55 % of its alpha.
    EXPECT_GT(qGray(dashedImage.pixel(1, mid)), 128);
    int solidRows = 0;
    int dashedRows = 0;
    // Counts coloured rows among the seven around the middle, at a column inside the first dash
    // and at one well along the solid line. The dashed line is counted with the looser colour
    // test, so its pale edge rows count against it.
    for (int y = mid - 3; y <= mid + 3; ++y) {
        solidRows += isGreenish(solidImage.pixel(100, y)) ? 1 : 0;
        dashedRows += isInked(dashedImage.pixel(1, y)) ? 1 : 0;
    }
    EXPECT_GE(solidRows, 2);
    EXPECT_LE(dashedRows, solidRows);
}

TEST_F(ConnectLinkDiagramTest, BadgeDiscFollowsBadgeAndTone) {
    const int mid = ConnectLinkLine::lineHeight / 2;
    // The sample point below lies 12 left of the centre and 6 above it, about 13.4 away, so a disc
    // with a smaller radius would miss it.
    const int centre = ConnectLinkLine::lineWidth / 2;
    // Just inside the disc's left edge, away from the symbol in its middle and from the line.
    const QPoint discSample(centre - 12, mid - 6);
    struct Case {
        const char* what;
        LinkAppearance appearance;
        std::function<bool(QRgb)> fill;
    };
    const Case cases[] = {
        {"a warning symbol badge gets an orange disc", {Line::solid, Tone::warning, Badge::symbol("exclamationmark")},
         isOrangeish},
        {"a positive symbol badge gets a green disc", {Line::solid, Tone::positive, Badge::symbol("checkmark")},
         isGreenish},
        {"a progress badge gets the neutral disc whatever the tone", {Line::solid, Tone::positive, Badge::progress()},
         [](QRgb p) { return !isGreenish(p) && qGray(p) > 200; }},
        {"a neutral symbol badge gets the neutral disc", {Line::dashed, Tone::neutral, Badge::symbol("xmark")},
         [](QRgb p) { return !isOrangeish(p) && qGray(p) > 200; }},
    };
    for (const auto& c : cases) {
        ConnectLinkLine line(c.appearance);
        const QImage image = drawn(line);
        EXPECT_TRUE(c.fill(image.pixel(discSample))) << c.what;
    }
    // The neutral disc covers the line in its middle (the line stops at the disc's edge).
    ConnectLinkLine neutral({Line::solid, Tone::positive, Badge::progress()});
    // Ten points left of the centre is inside the disc and twenty is outside, so the two checks
    // place the edge between them. The second also proves that the green line was drawn at all.
    EXPECT_FALSE(isGreenish(drawn(neutral).pixel(centre - 10, mid)));
    EXPECT_TRUE(isGreenish(drawn(neutral).pixel(centre - 20, mid)));
}

TEST_F(ConnectLinkDiagramTest, SymbolBadgeIsWhiteAndBoldOnAColouredDisc) {
    ConnectLinkLine line({Line::solid, Tone::warning, Badge::symbol("exclamationmark")});
    const auto symbols = symbolViews(line);
    // Guards the indexing below if the badge made no symbol.
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0]->tint(), QColor(Qt::white));
    ASSERT_TRUE(symbols[0]->image().has_value());
    EXPECT_EQ(drawnSymbol(*symbols[0]->image()),
              drawnSymbol(*ConnectSymbol::symbol("exclamationmark", 13, ConnectSymbol::Weight::bold,
                                                 ConnectSymbol::Scale::medium)))
        << "the badge's symbol is the bold drawing";
    // Both sides use QRect's whole-number centre and so round alike: 243 / 2 gives 121 and 33 / 2
    // gives 16.
    EXPECT_EQ(symbols[0]->geometry().center(), QRect(0, 0, 244, 34).center());
}

TEST_F(ConnectLinkDiagramTest, FlowingDotsTakeTheirOpacityFromTheClock) {
    // Motion is allowed explicitly, since the machine's own setting could otherwise hold the dots
    // still.
    DesktopMotion::overrideForTesting(false);
    ConnectLinkLine line({Line::flowing, Tone::neutral, Badge::none()});
    // A date on a whole pulse: the phase is 0 and dot 0 is the brightest.
    line.setClock([] { return WallClockDate(1200.0 + 1e-9); });
    // The dots take the palette's highlight colour. Pure blue over white turns opacity into a red
    // value of 255 times (1 - opacity), so an opacity of 0.2 gives 204 and full opacity gives 0.
    QPalette palette = line.palette();
    palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
    line.setPalette(palette);
    const QImage image = drawn(line);
    const int mid = ConnectLinkLine::lineHeight / 2;
    // Seven dots, 7 wide and 20 apart from start to start, span 6 times 20 plus 7 = 127, centred
    // on the line. The 3.5 below aims at the middle of a dot.
    const double left = (ConnectLinkLine::lineWidth - 127) / 2.0;
    std::vector<int> reds;
    for (int i = 0; i < 7; ++i) {
        reds.push_back(qRed(image.pixel(static_cast<int>(left + 20 * i + 3.5), mid)));
    }
    // Blue over white: the lower the red, the more opaque the dot.
    EXPECT_LT(reds[0], 20);
    // The fade trails behind the brightest dot and wraps round the row: after dot 0 comes dot 6,
    // then dot 5. Dots 1 and 2, ahead of the pulse, are equally faint.
    EXPECT_LT(reds[0], reds[6]);
    EXPECT_LT(reds[6], reds[5]);
    EXPECT_EQ(reds[1], reds[2]);
}

TEST_F(ConnectLinkDiagramTest, DotsRestWithReducedMotion) {
    DesktopMotion::overrideForTesting(true);
    ConnectLinkLine line({Line::flowing, Tone::neutral, Badge::none()});
    QPalette palette = line.palette();
    palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
    line.setPalette(palette);
    // Counts the reads of the clock. At rest the picture must not depend on the time, so drawing
    // may not ask for it.
    int calls = 0;
    line.setClock([&] {
        ++calls;
        return WallClockDate(0.1);
    });
    const QImage image = drawn(line);
    EXPECT_EQ(calls, 0);
    const int mid = ConnectLinkLine::lineHeight / 2;
    const double left = (ConnectLinkLine::lineWidth - 127) / 2.0;
    // With the opacities listed below, the reds come to about 204, 204, 168, 110, 54, 204 and 204.
    // The comparisons check the order, not these exact values.
    std::vector<int> reds;
    for (int i = 0; i < 7; ++i) {
        reds.push_back(qRed(image.pixel(static_cast<int>(left + 20 * i + 3.5), mid)));
    }
    // 0.2, 0.2, 0.34, 0.57, 0.79, 0.2, 0.2
    EXPECT_EQ(reds[0], reds[1]);
    EXPECT_EQ(reds[0], reds[6]);
    EXPECT_GT(reds[1], reds[2]);
    EXPECT_GT(reds[2], reds[3]);
    EXPECT_GT(reds[3], reds[4]);
}

TEST_F(ConnectLinkDiagramTest, TimerRunsOnlyWhileAFlowingLineIsShownAndMotionIsAllowed) {
    struct Case {
        const char* what;
        Line line;
        bool reduces;
        bool ticks;
    };
    const Case cases[] = {
        {"flowing, motion allowed", Line::flowing, false, true},
        {"flowing, reduced motion", Line::flowing, true, false},
        {"solid never ticks", Line::solid, false, false},
    };
    for (const auto& c : cases) {
        // Set before the line is built, so that both its construction and its showing see this
        // case's setting.
        DesktopMotion::overrideForTesting(c.reduces);
        QWidget window;
        // The window owns the line and deletes it at the end of the round, so the next case starts
        // with a new one.
        auto* line = new ConnectLinkLine({c.line, Tone::neutral, Badge::none()}, &window);
        EXPECT_FALSE(line->isTicking()) << c.what << " before it is shown";
        // Showing and hiding send their events to child widgets before the call returns, so the
        // timer can be checked without running the event loop.
        window.show();
        EXPECT_EQ(line->isTicking(), c.ticks) << c.what;
        window.hide();
        EXPECT_FALSE(line->isTicking()) << c.what << " after it left the screen";
    }
}

TEST_F(ConnectLinkDiagramTest, DiagramIsOneImageWithLabelAndValue) {
    ConnectLinkDiagram diagram({Line::dashed, Tone::neutral, Badge::none()}, "Connection", "Not connected");
    EXPECT_EQ(diagram.accessibleName(), "Connection");
    EXPECT_EQ(diagram.accessibleDescription(), "Not connected");
    const auto symbols = symbolViews(diagram);
    ASSERT_EQ(symbols.size(), 2u);
    // The diagram is not on screen, so no event lays it out. A size and an explicit activate give
    // its children the positions that are read below.
    diagram.resize(diagram.sizeHint());
    diagram.layout()->activate();
    // Laptop, line, display from left to right, 16 points apart.
    ASSERT_TRUE(symbols[0]->image().has_value());
    EXPECT_EQ(drawnSymbol(*symbols[0]->image()),
              drawnSymbol(*ConnectSymbol::symbol("laptopcomputer", 52, ConnectSymbol::Weight::light,
                                                 ConnectSymbol::Scale::medium)));
    // QRect::right() is x + width - 1, hence the + 1. A symbol at 0 with a width of 60 ends at 59,
    // and the line then starts at 59 + 1 + 16 = 76.
    EXPECT_EQ(diagram.line().x(), symbols[0]->geometry().right() + 1 + 16);
    EXPECT_EQ(symbols[1]->x(), diagram.line().geometry().right() + 1 + 16);
}

TEST_F(ConnectLinkDiagramTest, HeroFrameLetsTallContentStickOutUnclipped) {
    struct Case {
        int contentHeight;
        double overflow;
    };
    // The overflow is what sticks out at one end, half of the excess over 62: (80 - 62) / 2 = 9.
    // Content of 40 or 62 fits and gives 0, not a negative number.
    const Case cases[] = {{80, 9}, {40, 0}, {62, 0}};
    for (const auto& c : cases) {
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(0, 100, 0, 0);
        layout->setSpacing(0);
        auto* content = new QWidget;
        content->setMinimumSize(200, c.contentHeight);
        auto* frame = new ConnectHeroFrame(content, 62);
        layout->addWidget(frame);
        layout->addStretch();
        page.resize(400, 400);
        page.show();
        // Lets the posted layout requests run; geometry read before this could be out of date.
        testing::offscreenApp().processEvents();
        EXPECT_EQ(frame->overflow(), c.overflow) << c.contentHeight;
        EXPECT_EQ(frame->height(), 62) << c.contentHeight;
        // The content is the page's child and the frame's sibling, because Qt clips a child to its
        // parent's rectangle and a parent 62 high would cut it off. It is also deleted with the
        // page.
        EXPECT_EQ(content->parentWidget(), &page);
        EXPECT_EQ(content->height(), c.contentHeight);
        // With a height of 80 the content covers rows 91 to 170 and the frame rows 100 to 161, so
        // both centres come to 130.
        EXPECT_EQ(content->geometry().center().y(), frame->geometry().center().y()) << c.contentHeight;
        EXPECT_EQ(content->width(), frame->width());
        EXPECT_TRUE(content->isVisible());
    }
}

// A switch outside [Settings], commented out, missing or with an unknown word gives no value. That
// is not the same as false: the text then decides nothing, and comparing optionals keeps the two
// apart.
TEST(DesktopMotionTest, ReadsTheAnimationSwitchOfAGtkSettingsFile) {
    struct Case {
        const char* text;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"[Settings]\ngtk-enable-animations=false\n", false},
        {"[Settings]\ngtk-theme-name = Adwaita\ngtk-enable-animations = 0\n", false},
        {"[Settings]\ngtk-enable-animations=true\n", true},
        {"[Other]\ngtk-enable-animations=false\n", std::nullopt},
        {"# gtk-enable-animations=false\n", std::nullopt},
        {"", std::nullopt},
        {"[Settings]\ngtk-enable-animations=maybe\n", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopMotion::enablesAnimations(c.text), c.expected) << c.text;
    }
}

} // namespace
} // namespace ov::ui
