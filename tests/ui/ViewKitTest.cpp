/*
 * Checks the small building blocks of the interface: symbols and their baselines, the progress
 * bar, status and wrapping labels, text spacing and light or dark colours. Most symbol tests write
 * plain drawings and a baseline table into a temporary folder and open a library on it, so the
 * expected sizes can be worked out by hand; the others use the drawings the program carries.
 * Widgets are measured without being shown, through their size hints, baselines and accessible
 * texts. Tests that need fonts or widgets call offscreenApp() first, because Qt requires an
 * application object for them.
 */
#include "UiTestSupport.h"

#include "ui/kit/Appearance.h"
#include "ui/kit/ConnectSymbol.h"
#include "ui/kit/ConnectSymbolView.h"
#include "ui/kit/ConnectText.h"
#include "ui/kit/ConnectWrappingLabel.h"
#include "ui/kit/ConnectViews.h"
#include "ui/kit/ViewLayout.h"

#include <QAccessible>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <cmath>

namespace ov::ui::view_kit_test {
namespace {

using ConnectSymbol::Scale;
using ConnectSymbol::Weight;

/// A square drawing of `side` points, filled black.
void writeDrawing(const QString& folder, const QString& name, int width, int height) {
    // The name has to be the symbol, its weight and its scale joined by hyphens, since that is how
    // the library finds the file. ASSERT_TRUE returns from the function it stands in, so this
    // helper has to return void.
    QFile file(folder + "/" + name + ".svg");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // QString::arg() fills every place that carries the lowest marker number, so one call sets all
    // the widths and the next all the heights.
    file.write(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                              "viewBox=\"0 0 %1 %2\"><rect width=\"%1\" height=\"%2\" fill=\"#000\"/></svg>")
                   .arg(width)
                   .arg(height)
                   .toUtf8());
}

// The table maps a drawing's name, without its ending, to its baseline in the drawing's own units.
// Opening with WriteOnly empties an existing file, so a second call replaces the table.
void writeTable(const QString& folder, const QByteArray& text) {
    QFile file(folder + "/Symbols.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(ConnectSymbolTest, ScalesTheHundredPointDrawingAndItsBaselineToTheSizeAskedFor) {
    testing::offscreenApp();
    QTemporaryDir folder;
    writeDrawing(folder.path(), "gearshape-regular-large", 125, 125);
    writeDrawing(folder.path(), "display-light-medium", 100, 80);
    writeTable(folder.path(), R"({"display-light-medium": 20})");
    ConnectSymbol::Library library(folder.path());

    // Drawings are made for a size of 100 points, so at 16 points the 125 wide gear becomes 125 *
    // 16 / 100 = 20.
    const auto gear = library.symbol("gearshape", 16, Weight::regular, Scale::large);
    ASSERT_TRUE(gear.has_value());
    EXPECT_DOUBLE_EQ(gear->size.width(), 20.0);
    EXPECT_DOUBLE_EQ(gear->baseline, 0.0) << "no table entry: on the baseline";
    // At 40 points the factor is 0.4: the height of 80 becomes 32 and the table's 20 becomes a
    // baseline of 8.
    const auto display = library.symbol("display", 40, Weight::light, Scale::medium);
    ASSERT_TRUE(display.has_value());
    EXPECT_DOUBLE_EQ(display->size.height(), 32.0);
    EXPECT_DOUBLE_EQ(display->baseline, 8.0);
    EXPECT_FALSE(library.symbol("display", 40, Weight::bold, Scale::medium).has_value()) << "another weight's file";
    EXPECT_FALSE(library.symbol("missing", 13, Weight::regular, Scale::medium).has_value());
    // Four lookups, two of them without a result, share a single reading of the table.
    EXPECT_EQ(library.tableReads(), 1);
}

TEST(ConnectSymbolTest, ADamagedBaselineTableMakesEveryBaselineZeroAndIsNotReadAgain) {
    testing::offscreenApp();
    // Four kinds of damage: text that is not JSON, a list in place of an object, a number written
    // as a string, and no table at all, for which the empty entry stands.
    for (const QByteArray& table : {QByteArray("{not json"), QByteArray(R"(["display-light-medium"])"),
                                   QByteArray(R"({"display-light-medium": "20"})"), QByteArray()}) {
        QTemporaryDir folder;
        writeDrawing(folder.path(), "display-light-medium", 100, 100);
        if (!table.isEmpty()) {
            writeTable(folder.path(), table);
        }
        ConnectSymbol::Library library(folder.path());
        EXPECT_DOUBLE_EQ(library.symbol("display", 40, Weight::light, Scale::medium)->baseline, 0.0) << table.data();
        // A sound table now lies in the folder and would give 20 * 0.4 = 8. The baseline has to
        // stay 0, because the first reading, failed or not, is the one that counts.
        writeTable(folder.path(), R"({"display-light-medium": 20})");
        EXPECT_DOUBLE_EQ(library.symbol("display", 40, Weight::light, Scale::medium)->baseline, 0.0) << table.data();
        EXPECT_EQ(library.tableReads(), 1);
    }
}

TEST(ConnectSymbolTest, ProgramCarriesEveryDrawingItsWindowsAskFor) {
    testing::offscreenApp();
    const std::vector<std::tuple<std::string, Weight, Scale>> used{
        {"gearshape", Weight::regular, Scale::large},
        {"hand.raised", Weight::regular, Scale::large},
        {"slider.horizontal.3", Weight::regular, Scale::large},
        {"info.circle", Weight::regular, Scale::large},
        {"checkmark.circle.fill", Weight::regular, Scale::medium},
        {"exclamationmark.triangle.fill", Weight::regular, Scale::medium},
        {"chevron.up.chevron.down", Weight::bold, Scale::medium},
        {"rectangle.stack", Weight::regular, Scale::medium},
        {"rectangle.split.2x1", Weight::regular, Scale::medium},
        {"laptopcomputer", Weight::light, Scale::medium},
        {"display", Weight::light, Scale::medium},
        {"accessibility", Weight::regular, Scale::medium},
        {"camera", Weight::regular, Scale::medium},
        {"mic", Weight::regular, Scale::medium},
        {"folder", Weight::regular, Scale::medium},
        {"network", Weight::regular, Scale::medium},
        {"point.3.connected.trianglepath.dotted", Weight::regular, Scale::medium},
        {"rectangle.inset.filled.badge.record", Weight::regular, Scale::medium},
        {"lock", Weight::regular, Scale::medium},
        {"person.crop.circle.badge.minus", Weight::regular, Scale::medium},
    };
    // Asks the program's own set and not a folder written by the test. A symbol that a window
    // starts to use belongs in the list above, or its absence would go unnoticed here.
    for (const auto& [name, weight, scale] : used) {
        const auto symbol = ConnectSymbol::symbol(name, 13, weight, scale);
        ASSERT_TRUE(symbol.has_value()) << name;
        // A drawing without a table entry gets the baseline 0, as the first test shows, so a value
        // above 0 proves that the entry exists.
        EXPECT_GT(symbol->baseline, 0.0) << name << ": the table knows it";
    }
}

TEST(ConnectSymbolTest, DrawsEveryOpaquePixelInTheTintAndNothingElse) {
    testing::offscreenApp();
    const auto symbol = ConnectSymbol::symbol("checkmark.circle.fill", 40, Weight::regular, Scale::medium);
    ASSERT_TRUE(symbol.has_value());
    QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The inner block ends the painter before the canvas is read, so the drawing is finished
        // by then.
        QPainter painter(&canvas);
        symbol->draw(painter, QRectF(0, 0, 40, 40), QColor(255, 0, 0));
    }
    int opaque = 0;
    int clear = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const QColor pixel = canvas.pixelColor(x, y);
            // Exact colour is asked of fully opaque pixels alone. Along the smoothed edges the
            // premultiplied format rounds the colour, so those pixels count as neither opaque nor
            // clear.
            if (pixel.alpha() == 255) {
                ++opaque;
                EXPECT_EQ(pixel.rgb(), qRgb(255, 0, 0)) << x << "," << y;
            } else if (pixel.alpha() == 0) {
                ++clear;
            }
        }
    }
    // Both limits are loose lower bounds. Of the 1600 pixels a circle 40 wide covers about 1257
    // and leaves some 343 in the corners, before the tick is cut out.
    EXPECT_GT(opaque, 200) << "the filled circle";
    EXPECT_GT(clear, 100) << "the corners and the tick's cut-out";
}

TEST(ConnectSymbolViewTest, ReportsItsImageSizeOrFixedWidthAndWhereItsBaselineLies) {
    testing::offscreenApp();
    QTemporaryDir folder;
    writeDrawing(folder.path(), "dot-regular-medium", 100, 100);
    writeTable(folder.path(), R"({"dot-regular-medium": 25})");
    ConnectSymbol::Library library(folder.path());

    ConnectSymbolView fixed;
    // At 12 points the drawing is 12 high and its baseline is 25 * 0.12 = 3 from the bottom, hence
    // 9 from the top. The fixed width of 18 replaces the width and leaves the height alone.
    fixed.setImage(library.symbol("dot", 12, Weight::regular, Scale::medium));
    fixed.setFixedWidthHint(18);
    EXPECT_EQ(fixed.sizeHint(), QSize(18, 12));
    EXPECT_DOUBLE_EQ(fixed.baseline(), 3.0);
    EXPECT_DOUBLE_EQ(fixed.firstBaselineOffsetFromTop(), 9.0);

    ConnectSymbolView empty;
    // A symbol that is not found arrives as an empty optional, and the view then takes no room.
    // With a fixed width it still keeps its 18 points, so a column of symbols stays aligned.
    empty.setImage(library.symbol("absent", 12, Weight::regular, Scale::medium));
    EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
    EXPECT_DOUBLE_EQ(empty.baseline(), 0.0);
    empty.setFixedWidthHint(18);
    EXPECT_EQ(empty.sizeHint(), QSize(18, 0));
}

TEST(ConnectProgressBarTest, ClampsTheFractionAndReadsItOutInWholePercent) {
    testing::offscreenApp();
    // The fraction as given, the value after clamping to 0 to 1, and the percentage a screen
    // reader gets, which has no percent sign.
    struct Case {
        double fraction;
        double shown;
        const char* spoken;
    };
    // Halves round away from zero: 0.425 is 42.5 percent and reads 43, 0.005 is 0.5 percent and
    // reads 1. NaN needs its own care, since comparisons with it are false and a plain clamp would
    // let it through; it has to show as 0.
    for (const Case& c : {Case{0.425, 0.425, "43"}, Case{1.7, 1.0, "100"}, Case{-0.2, 0.0, "0"},
                          Case{std::nan(""), 0.0, "0"}, Case{0.005, 0.005, "1"}}) {
        std::unique_ptr<QProgressBar> bar(ConnectProgressBar::make(c.fraction, 120, "Speed test"));
        EXPECT_DOUBLE_EQ(ConnectProgressBar::shownValue(c.fraction), c.shown) << c.fraction;
        EXPECT_EQ(bar->value(), static_cast<int>(std::lround(c.shown * 100))) << c.fraction;
        EXPECT_EQ(bar->width(), 120);
        // Qt keeps and frees this interface itself, so it is held as a plain pointer and not
        // deleted here.
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(bar.get());
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->text(QAccessible::Name).toStdString(), "Speed test");
        EXPECT_EQ(spoken->text(QAccessible::Value).toStdString(), c.spoken) << c.fraction;
    }
}

TEST(ConnectStatusLabelTest, IsTheBareLabelWithoutSymbolAndSitsOnTheSymbolsBaselineWithOne) {
    testing::offscreenApp();
    std::unique_ptr<QWidget> bare(ConnectStatusLabel::make("Allowed", std::nullopt, Appearance::green()));
    // Without a symbol the function returns the label itself. With one it returns a widget that
    // holds symbol and label, which is why the second cast has to fail.
    EXPECT_NE(qobject_cast<QLabel*>(bare.get()), nullptr);

    std::unique_ptr<QWidget> marked(ConnectStatusLabel::make("Allowed", "checkmark.circle.fill", Appearance::green()));
    ASSERT_EQ(qobject_cast<QLabel*>(marked.get()), nullptr);
    // The widget is not shown, so it is given its size here, before the positions of its children
    // are read.
    marked->adjustSize();
    auto* symbol = marked->findChild<ConnectSymbolView*>();
    auto* label = marked->findChild<QLabel*>();
    ASSERT_TRUE(symbol && label);
    EXPECT_EQ(symbol->tint(), Appearance::green());
    // Adding the child's y to the baseline offset inside it brings both lines into the parent's
    // coordinates, where they can be compared. Widgets sit on whole points while baselines may be
    // fractional, hence the tolerance of 1.
    const double symbolLine = symbol->y() + ViewLayout::firstBaselineOffsetFromTop(*symbol);
    const double textLine = label->y() + ViewLayout::firstBaselineOffsetFromTop(*label);
    EXPECT_NEAR(symbolLine, textLine, 1.0);
    EXPECT_LT(symbol->geometry().right(), label->x()) << "the symbol before the text";
}

TEST(ConnectTextTest, SpacesTheLinesApartInTheLabelsOwnLookAndShowsTheTextAsItIs) {
    testing::offscreenApp();
    const std::string text = "First line <b>not bold</b> & more\nSecond line";
    const QColor grey(90, 91, 92);
    // The yardstick: same text, font, colour, alignment and width, but without the spacing call.
    // Differences in the measurements below can then come from that call alone.
    ConnectWrappingLabel plain(text, 14, false, grey, Qt::AlignHCenter, 480);
    ConnectWrappingLabel spaced(text, 14, false, grey, Qt::AlignHCenter, 480);
    ConnectText::setText(text, spaced, 3.5);

    // Spacing is done with markup, so the text has to be escaped on the way in. Turning it back
    // into plain text has to give the tag, the ampersand and the line break unchanged.
    EXPECT_EQ(QTextDocumentFragment::fromHtml(spaced.text()).toPlainText().toStdString(), text)
        << "markup in the text is shown, not obeyed";
    // HexArgb puts the alpha first, so this grey is looked for as #ff5a5b5c.
    EXPECT_NE(spaced.text().indexOf(grey.name(QColor::HexArgb)), -1) << "the label's colour";
    EXPECT_EQ(spaced.alignment(), plain.alignment());
    EXPECT_EQ(spaced.sizeHint().width(), plain.sizeHint().width()) << "measured by its words, not its markup";
    // Two lines at 3.5 points make 7 in all. The limits 3 and 10 leave room for rounding and for
    // how the layout counts the space around the first line.
    const int extra = spaced.sizeHint().height() - plain.sizeHint().height();
    EXPECT_GE(extra, 3) << "two lines, each 3.5 points further apart";
    EXPECT_LE(extra, 10);

    ConnectWrappingLabel unspaced(text, 14, false, grey, Qt::AlignHCenter, 480);
    ConnectText::setText(text, unspaced, -2);
    EXPECT_EQ(unspaced.sizeHint().height(), plain.sizeHint().height()) << "no spacing below the font's own";
}

TEST(AppearanceTest, TellsDarkFromLightByTheWindowColour) {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QPalette light;
    light.setColor(QPalette::Window, QColor(236, 236, 236));
    EXPECT_TRUE(Appearance::isDark(dark));
    EXPECT_FALSE(Appearance::isDark(light));
    // A dark window gets a white overlay and a light one a black overlay. rgb() reports full
    // opacity whatever the alpha is, so this compares the colour alone.
    EXPECT_EQ(Appearance::overlay(dark, 0.03, 0.05).rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(Appearance::overlay(light, 0.03, 0.05).rgb(), QColor(Qt::black).rgb());
    // For a light window the last argument is the opacity; 0.03 would fall outside the tolerance.
    EXPECT_NEAR(Appearance::overlay(light, 0.03, 0.05).alphaF(), 0.05, 0.005);
}

TEST(ConnectWrappingLabelTest, ABalancedLabelLeavesNoWordAloneOnItsLastLine) {
    testing::offscreenApp();
    // The Advanced page's header: a little too long for one line at its width.
    const std::string text = "These settings are for troubleshooting. Most people never need them.";
    ConnectWrappingLabel label(text, 13, false, QColor(), Qt::AlignLeading, 432);
    const QFontMetrics metrics(label.font());
    ASSERT_GT(metrics.horizontalAdvance(QString::fromStdString(text)), 432) << "the fixture needs two lines";
    label.setBalanced(true);
    const int width = label.sizeHint().width();
    // The height at the full 432 points is the fewest lines the text can have. Balancing may
    // narrow the label until just before another line would be needed, and no further.
    EXPECT_EQ(label.sizeHint().height(), label.heightForWidth(432)) << "no line more than at its widest";
    // Two lines of about half the words each, not a full one and a word: as narrow as two lines allow.
    EXPECT_LT(width, 432 * 3 / 4) << "the lines were not evened out";
    label.setBalanced(false);
    EXPECT_EQ(label.sizeHint().width(), 432) << "unbalanced, it takes its whole width";
}

} // namespace
} // namespace ov::ui::view_kit_test
