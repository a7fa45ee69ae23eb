/*
 * Checks what the stage's overlay draws and which clicks it takes, by rendering widgets to images
 * and reading pixels, and by sending pointer events to the stage window. A test builds a
 * ShellScene, sends it a snapshot through firstOverlay and inspects the overlay of the first tile.
 * Two kinds of time are in play: the scene's own clock, moved by hand, decides when the gear's
 * visible time is over, while fades run on real timers and have to be waited for. Changes made
 * through the scene or the view model are followed by settle() before the overlay is read.
 */
#include "UiTestSupport.h"
#include "ui/stage/ConnectToastView.h"
#include "ui/stage/StageCompactScreen.h"
#include "ui/stage/StageOverlayView.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <utility>

namespace ov::ui::stage_overlay_screens_test {
namespace {

using namespace testing;
using presentation::testing::computerID;
using presentation::testing::stageWindow;

/// The overlay of the first tile after `snapshot`, sized 800 × 600.
StageOverlayView& firstOverlay(ShellScene& scene, StageSnapshot snapshot) {
    scene.shell->showStage();
    scene.send(std::move(snapshot));
    auto& tile = *scene.shell->windows().controllers()[0]->tiles()[0];
    tile.slot.reset();
    // Expectations further down are worked out from this size: the middle at (400, 300) and the
    // gear's corner at (740, 540).
    tile.resize(800, 600);
    scene.settle();
    // A cast to a reference throws std::bad_cast when the tile holds another kind of overlay, so
    // the test fails here and never goes on with a wrong type.
    return dynamic_cast<StageOverlayView&>(tile.overlay());
}

// A snapshot with a single window, whose phase alone decides between a pill and a bare picture.
StageSnapshot oneWindow(StagePhase phase) {
    StageSnapshot snapshot;
    snapshot.windows = {stageWindow(1, "Studio", phase)};
    return snapshot;
}

// Leaves the window list untouched, so the stage has no picture to show and falls back to its
// waiting screen with these notices.
StageSnapshot waitingWith(std::vector<WaitingScreenNotice> notices) {
    StageSnapshot snapshot;
    snapshot.waitingScreen.notices = std::move(notices);
    return snapshot;
}

// Paints over a known mid grey, so that translucent layers can be measured: black at half strength
// over 200 leaves 100, and a pixel nothing has painted stays at 200.
QImage rendered(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(QColor(200, 200, 200));
    widget.render(&image);
    return image;
}

TEST(StageOverlayScreensTest, DimLayerShowsExactlyWhileAPillShows) {
    struct Case {
        const char* what;
        StagePhase phase;
        bool pill;
        bool spinner;
    };
    const Case cases[] = {
        {"a lost link: a pill with a spinner", StagePhase::lost(LossCause::linkLost), true, true},
        {"a picture: no pill, no dim", StagePhase::connected(), false, false},
    };
    for (const auto& c : cases) {
        // A fresh scene for each case, so that no pill or fade of the previous one is left in the
        // picture.
        ShellScene scene;
        auto& overlay = firstOverlay(scene, oneWindow(c.phase));
        const auto frame = overlay.pillFrame();
        // Has to be an ASSERT: the block for the pill dereferences frame on the strength of c.pill
        // alone.
        ASSERT_EQ(frame.has_value(), c.pill) << c.what;
        const QImage image = rendered(overlay);
        // A corner far from the pill: dimmed to half while the pill shows, untouched otherwise.
        EXPECT_EQ(qRed(image.pixel(5, 5)), c.pill ? 100 : 200) << c.what;
        if (c.pill) {
            EXPECT_NEAR(frame->center().x(), 400, 1) << c.what << ": the pill sits in the middle";
            EXPECT_NEAR(frame->center().y(), 300, 1) << c.what;
        }
        const auto spinners = overlay.findChildren<QWidget*>();
        // Looks for a visible widget lying wholly inside the pill. With no pill, frame is empty
        // and the && stops before the dereference, so nothing matches and the search ends at
        // end(), which is what the picture case expects.
        const auto spinner = std::find_if(spinners.begin(), spinners.end(), [&](QWidget* w) {
            return w->isVisible() && frame && frame->contains(QRectF(w->geometry()));
        });
        EXPECT_EQ(spinner != spinners.end(), c.spinner) << c.what;
        if (spinner != spinners.end()) {
            // Its arc stands out from the pill's dark plate.
            int brightest = 0;
            // The arc covers only part of the widget's square, so the brightest pixel is taken; an
            // average would be pulled down by the plate around it.
            const QRect area = (*spinner)->geometry();
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    brightest = std::max(brightest, qGray(image.pixel(x, y)));
                }
            }
            EXPECT_GT(brightest, 120) << c.what << ": the spinner vanishes into the plate";
        }
    }
}

/// Waits until the gear's fade has ended: shown whole, or gone.
bool gearSettles(const StageOverlayView& overlay, bool shown) {
    // The two ends are read differently: fading in is over when the opacity is exactly 1.0, fading
    // out only when the button itself has been hidden. Low opacity alone does not count as gone.
    const auto settled = [&] { return shown ? overlay.gearOpacity() == 1.0 : !overlay.gearButton()->isVisible(); };
    // The fade runs on the application's own timers, which only its events move on.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Advancing the scene's clock does not end a fade, so this loop spends real time, at most
    // about ten seconds. The limit turns a fade that never ends into a failed expectation where
    // the test would otherwise hang.
    while (!settled() && std::chrono::steady_clock::now() < until) {
        offscreenApp().processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Asked once more after the loop, so a fade that ended in the last round still counts even
    // though the time is up.
    return settled();
}

TEST(StageOverlayScreensTest, GearSitsInTheBottomRightFadesInAndOutAndTakesNoClickWhileHidden) {
    ShellScene scene;
    auto& overlay = firstOverlay(scene, StageSnapshot{});
    auto* gear = overlay.gearButton();
    // Worked out, the gear is a 32 pixel square at (740, 540), which leaves 28 pixels to the right
    // and bottom edges of the 800 × 600 overlay.
    EXPECT_EQ(gear->geometry(), QRect(800 - 28 - 32, 600 - 28 - 32, 32, 32));
    ASSERT_TRUE(gearSettles(overlay, true)) << "the revealed gear never showed whole";
    // Its visible time (3 s) passes without another reveal: it fades out, taking no click from the start.
    scene.clock.advance(TimeSpan::seconds(4));
    scene.settle();
    EXPECT_TRUE(gear->isVisible()) << "the gear went at once instead of fading out";
    // QWidget::childAt passes over hidden children and those transparent for mouse events. The
    // gear is still visible at this point, so the check shows that a click would already go past
    // it while it fades.
    EXPECT_NE(overlay.childAt(gear->geometry().center()), gear) << "a fading gear is not under the pointer";
    ASSERT_TRUE(gearSettles(overlay, false)) << "the gear did not fade out";
    EXPECT_NE(overlay.childAt(gear->geometry().center()), gear) << "a hidden gear is not under the pointer";
    scene.shell->viewModel().revealGear();
    scene.settle();
    EXPECT_TRUE(gear->isVisible());
    // Must be read before gearSettles is called, as that would let the fade run to its end and
    // hide a gear that had jumped straight to full opacity.
    EXPECT_LT(overlay.gearOpacity(), 1.0) << "the gear showed whole at once instead of fading in";
    ASSERT_TRUE(gearSettles(overlay, true));
    // A reveal that repeats the state runs no new fade.
    scene.shell->viewModel().revealGear();
    scene.settle();
    // Read without waiting: a fade started again by the second reveal would show here as an
    // opacity below 1.0.
    EXPECT_EQ(overlay.gearOpacity(), 1.0);
    EXPECT_FALSE(gear->toolTip().isEmpty()) << "the gear carries the settings label";
    EXPECT_EQ(gear->accessibleName(), gear->toolTip());
    gear->click();
    EXPECT_EQ(scene.settingsOpened, 1);
}

/// The overlay's stage window shown at 800 × 600, its gear hidden after its visible time.
QWidget& shownWithHiddenGear(ShellScene& scene, StageOverlayView& overlay) {
    // The overlay is resized by way of its window, which is also shown for real, because pointer
    // events need a native window handle and that exists only from then on.
    QWidget& window = *overlay.window();
    window.resize(800, 600);
    window.show();
    scene.settle();
    // Four seconds are past the gear's three seconds of visible time. This only starts the fade;
    // gearSettles below waits for it to finish.
    scene.clock.advance(TimeSpan::seconds(4));
    scene.settle();
    // An EXPECT, since a gtest ASSERT can only be used in a function returning void. A failure
    // here is recorded, but the calling test goes on, so callers that depend on the hidden gear
    // check it again.
    EXPECT_TRUE(gearSettles(overlay, false)) << "the gear did not fade out";
    return window;
}

/// How many pixels of the gear's square are drawn lighter than the black background.
int gearPixelsDrawn(QWidget& window, const StageOverlayView& overlay) {
    // Grabs the whole window, so that the gear is judged as it appears among everything else drawn
    // there. Its position therefore has to be mapped from the overlay to the window before pixels
    // are read.
    const QImage image = window.grab().toImage();
    const QRect square(overlay.mapTo(&window, overlay.gearButton()->geometry().topLeft()),
                       overlay.gearButton()->size());
    int drawn = 0;
    for (int y = square.top(); y <= square.bottom(); ++y) {
        for (int x = square.left(); x <= square.right(); ++x) {
            // The margin of 40 keeps near-black shades from counting as drawing. A hidden gear is
            // expected to give 0, a shown one more than 20 of the square's 32 × 32 = 1024 pixels.
            drawn += qGray(image.pixel(x, y)) > 40 ? 1 : 0;
        }
    }
    return drawn;
}

TEST(StageOverlayScreensTest, PointerMovesAnywhereOnTheWaitingScreenShowTheGearAndItsClickOpensSettings) {
    // The pointer as the window system hands it to the stage window: over the screen's title, over
    // the bare background, and dragging with a button held. Whatever lies under it, the gear shows
    // and is drawn inside its square.
    struct Case {
        const char* what;
        QPoint at;
        bool drags;
    };
    const Case cases[] = {
        {"a move over the title in the middle", QPoint(400, 300), false},
        {"a move over the bare background near a corner", QPoint(20, 20), false},
        {"a drag from the middle", QPoint(400, 300), true},
    };
    for (const auto& c : cases) {
        ShellScene scene;
        auto& overlay = firstOverlay(scene, StageSnapshot{});
        QWidget& window = shownWithHiddenGear(scene, overlay);
        ASSERT_FALSE(overlay.gearButton()->isVisible()) << c.what << ": the gear hid after its time";
        // The zero before the move gives the count after it its meaning: whatever is lighter then
        // was drawn by the gear and not by the screen behind it.
        ASSERT_EQ(gearPixelsDrawn(window, overlay), 0) << c.what;
        QWindow* handle = window.windowHandle();
        ASSERT_NE(handle, nullptr);
        const QPoint at = overlay.mapTo(&window, c.at);
        if (c.drags) {
            QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at);
            scene.clock.advance(TimeSpan::seconds(4));  // the press itself is no move
            scene.settle();
        }
        // The target differs from the press position, so the event is a real move: the case at
        // (20, 20) goes to (50, 40), the drag from (400, 300) to (430, 320).
        const QPoint to = at + QPoint(30, 20);
        // A move event names no button as its cause, even in a drag; the held button shows only in
        // the set of pressed buttons. This is where the drag case differs from the plain moves.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(window.mapToGlobal(to)), Qt::NoButton,
                         c.drags ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QGuiApplication::sendEvent(handle, &move);
        scene.settle();
        EXPECT_TRUE(overlay.gearButton()->isVisible()) << c.what;
        EXPECT_TRUE(gearSettles(overlay, true)) << c.what << ": the gear did not fade in";
        // Counted only after the fade has ended, as a half-faded gear could stay under the
        // brightness limit.
        EXPECT_GT(gearPixelsDrawn(window, overlay), 20) << c.what << ": the gear's drawing lies inside its button";
        if (c.drags) {
            // Pairs the press above, so that no button stays held when the next case starts.
            QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, to);
        }
    }
    // The pointer goes to the gear's corner and clicks: the settings window opens.
    ShellScene scene;
    auto& overlay = firstOverlay(scene, StageSnapshot{});
    QWidget& window = shownWithHiddenGear(scene, overlay);
    const QPoint corner = overlay.mapTo(&window, overlay.gearButton()->geometry().center());
    // The move has to come first: a hidden gear takes no click, and it is the move that reveals
    // it.
    QTest::mouseMove(window.windowHandle(), corner);
    scene.settle();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, corner);
    scene.settle();
    EXPECT_EQ(scene.settingsOpened, 1);
}

TEST(StageOverlayScreensTest, TheKiosksWaitingScreenHidesThePointerUntilItMoves) {
    ShellScene scene;
    StageSnapshot kiosk;
    kiosk.presentation = StagePresentation::kiosk;
    auto& overlay = firstOverlay(scene, kiosk);
    QWidget& window = shownWithHiddenGear(scene, overlay);
    // The cursor is read from the window, after the helper has waited out the gear's fade; the
    // move below must then bring back both the gear and the pointer.
    EXPECT_EQ(window.cursor().shape(), Qt::BlankCursor) << "the gear hid: so does the pointer";
    const QPoint at = overlay.mapTo(&window, QPoint(400, 300));
    QTest::mouseMove(window.windowHandle(), at);
    scene.settle();
    EXPECT_TRUE(overlay.gearButton()->isVisible());
    EXPECT_NE(window.cursor().shape(), Qt::BlankCursor) << "a moved pointer shows again";
}

TEST(StageOverlayScreensTest, NoticeButtonsStandSecondaryFirstAndSettingsOpensTheWindow) {
    ShellScene scene;
    // This notice carries two actions, which makes the order of the buttons something that can be
    // checked.
    auto& overlay = firstOverlay(scene, waitingWith({WaitingScreenNotice{WaitingScreenNotice::SafeStart{}}}));
    overlay.show();
    scene.settle();
    const auto buttons = overlay.noticeButtons();
    ASSERT_EQ(buttons.size(), 2u);
    // The expected titles come from the view model's state, so the test pins the order of the
    // buttons and stays valid when their wording changes.
    const auto& notice = *scene.shell->viewModel().state().waiting.notice;
    EXPECT_EQ(buttons[0]->text().toStdString(), notice.secondaryAction->title);
    EXPECT_EQ(buttons[1]->text().toStdString(), notice.action->title);
    // The secondary action asks for the settings window: it opens it, the view model is not asked.
    buttons[0]->click();
    scene.settle();
    EXPECT_EQ(scene.settingsOpened, 1);
}

TEST(StageOverlayScreensTest, ThePressedNetworkSettingsButtonSaysBeneathItWhenNothingOpened) {
    ShellScene scene;
    auto& overlay = firstOverlay(scene, waitingWith({WaitingScreenNotice{WaitingScreenNotice::LinkLocalMissing{
                                            LinkLocalCause{LinkLocalCause::IPv6Off{{"Wired connection 1"}}}}}}));
    overlay.window()->resize(800, 600);
    overlay.window()->show();
    scene.settle();
    // Fetches the buttons again at each press, as the screen may have been rebuilt since the last
    // one. The ASSERT leaves only this lambda and not the test, which goes on with the checks
    // after the call.
    const auto press = [&] {
        const auto buttons = overlay.noticeButtons();
        ASSERT_EQ(buttons.size(), 1u);
        EXPECT_EQ(buttons[0]->text().toStdString(), "Open Network Settings");
        QTest::mouseClick(buttons[0], Qt::LeftButton);
        scene.settle();
    };
    // The desktop's settings program opened them: the screen says nothing more.
    press();
    EXPECT_EQ(scene.facade.opened, std::vector<SystemSettingsPane>{SystemSettingsPane::network});
    EXPECT_EQ(overlay.noticeProblem(), nullptr);

    // Nothing opened: the line beneath the button says so, below the button and inside the screen.
    scene.facade.settingsOpen = false;
    press();
    ASSERT_NE(overlay.noticeProblem(), nullptr);
    // Good only until the next press, after which the overlay is expected to have no such label;
    // the reference is not used beyond that point.
    QLabel& problem = *overlay.noticeProblem();
    EXPECT_EQ(problem.text().toStdString(), "No settings program on this desktop opened the network settings.");
    EXPECT_TRUE(problem.isVisible());
    // The button and the line may have different parents, so both are brought into the overlay's
    // coordinates before they are compared.
    const auto inOverlay = [&](QWidget& widget) { return widget.rect().translated(widget.mapTo(&overlay, QPoint())); };
    const QRect button = inOverlay(*overlay.noticeButtons()[0]);
    const QRect line = inOverlay(problem);
    // QRect::bottom() is the last row inside the rectangle: a button at row 100 that is 30 high
    // ends at 129, so a line starting at 130 passes and one at 129 overlaps.
    EXPECT_GT(line.top(), button.bottom());
    EXPECT_TRUE(overlay.rect().contains(line));
    testing::keepShot(*overlay.window(), QStringLiteral("stage-network-settings-not-opened"));

    // Opened at the next press: the line goes.
    scene.facade.settingsOpen = true;
    press();
    EXPECT_EQ(overlay.noticeProblem(), nullptr);
    EXPECT_EQ(scene.facade.opened.size(), 3u);
}

/// The columns of `image` inside `area` that hold lettering: the leftmost and rightmost, or none.
std::optional<std::pair<int, int>> letteringColumns(const QImage& image, const QRect& area, const QColor& background) {
    std::optional<std::pair<int, int>> found;
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const QColor pixel = image.pixelColor(x, y);
            // Compares lightness on a scale of 0 to 255 in either direction, so it finds light
            // lettering on a dark face as well as dark on light. Faint edge pixels of the glyphs
            // stay within 80 and are left out.
            if (std::abs(pixel.lightness() - background.lightness()) > 80) {
                // Columns are visited from left to right, so the first hit sets both ends and
                // later ones move only the right end: hits at 20, 21 and 40 give the pair 20 and
                // 40.
                found = found ? std::pair{found->first, x} : std::pair{x, x};
                // One pixel is enough to count the column, so the rest of it is skipped.
                break;
            }
        }
    }
    return found;
}

TEST(StageOverlayScreensTest, TheStagesButtonsKeepRoomBetweenTheirTitleAndTheirEdges) {
    ShellScene scene;
    // Set before the overlay is fetched, because the button this test measures belongs to the
    // unfinished set-up.
    scene.shell->setSetUpUnfinished(true);
    auto& overlay = firstOverlay(scene, StageSnapshot{});
    overlay.window()->resize(800, 600);
    overlay.window()->show();
    scene.settle();
    const auto buttons = overlay.noticeButtons();
    ASSERT_FALSE(buttons.empty()) << "no Continue Set-Up button";
    for (QPushButton* button : buttons) {
        SCOPED_TRACE(button->text().toStdString());
        const QImage image = button->grab().toImage();
        // The bezel's face, halfway down and just inside its left edge.
        const QColor face = image.pixelColor(6, image.height() / 2);
        // Scans 4 pixels inside each edge, so that the bezel's outline is not taken for lettering.
        // For a button 100 wide that means columns 4 to 95.
        const auto columns = letteringColumns(image, QRect(4, 4, image.width() - 8, image.height() - 8), face);
        ASSERT_TRUE(columns) << "no title drawn";
        EXPECT_GE(columns->first, 14) << "the title nearly touches the bezel's left edge";
        // Counts the free columns to the right of the title, the mirror of the check on the left:
        // in a button 100 wide whose title ends at column 85, 100 - 1 - 85 = 14 are free, which
        // just passes.
        EXPECT_GE(image.width() - 1 - columns->second, 14) << "the title nearly touches the bezel's right edge";
        EXPECT_GE(button->height(), button->fontMetrics().height() + 12) << "the title nearly touches the bezel's top and bottom";
    }
    testing::keepShot(*overlay.window(), QStringLiteral("stage-continue-set-up"));
}

TEST(StageOverlayScreensTest, TheSmallWindowsLinesBreakOnlyBetweenWords) {
    // The application is fetched first, as fonts and their metrics need one to exist.
    QFont font = offscreenApp().font();
    font.setPixelSize(StageCompactScreen::smallestTextPixels);
    const QFontMetrics metrics(font);
    // The widths of the cases are multiples of this measured word, so they hold whichever font the
    // machine supplies.
    const int connection = metrics.horizontalAdvance(QStringLiteral("Connection"));
    const QString ellipsis(QChar(0x2026));
    struct Case {
        const char* what;
        std::string words;
        int width;
        int lines;
        // A predicate and not a fixed string, as the place where a word is cut depends on the
        // font's widths.
        std::function<bool(const QString&)> holds;
    };
    // With W the width of "Connection": W + 2 holds that word but not a second one beside it, 4 W
    // holds both, and two thirds of W cannot hold even the one, which forces the cut.
    const Case cases[]{
        {"room for each word", "Connection lost", connection + 2, 2,
         [](const QString& s) { return s == QStringLiteral("Connection\nlost"); }},
        {"room for both on one line", "Connection lost", 4 * connection, 2,
         [](const QString& s) { return s == QStringLiteral("Connection lost"); }},
        {"a word wider than the line is cut short, not broken", "Connection lost", connection * 2 / 3, 2,
         [&](const QString& s) {
             const auto lines = s.split(QLatin1Char('\n'));
             // chopped(1) removes the ellipsis, a single character, and what is left must be the
             // beginning of the word. The second line stays whole: a word cut short does not carry
             // its rest over.
             return lines.size() == 2 && lines[0].endsWith(ellipsis) &&
                    QStringLiteral("Connection").startsWith(lines[0].chopped(1)) && lines[1] == QStringLiteral("lost");
         }},
        {"words that run on end the last line with an ellipsis", "Connection lost to Studio again", connection + 2, 2,
         [&](const QString& s) { return s.startsWith(QStringLiteral("Connection\n")) && s.endsWith(ellipsis); }},
    };
    for (const Case& c : cases) {
        const QString fitted = StageCompactScreen::fittedLines(c.words, font, c.width, c.lines);
        EXPECT_TRUE(c.holds(fitted)) << c.what << ": \"" << fitted.toStdString() << "\"";
        // Measured line by line, ellipsis included, so a text broken at the right place still
        // fails when one of its lines is too wide.
        for (const QString& line : fitted.split(QLatin1Char('\n'))) {
            EXPECT_LE(metrics.horizontalAdvance(line), c.width)
                << c.what << ": \"" << line.toStdString() << "\" runs over";
        }
    }
}

TEST(StageOverlayScreensTest, TheWaitingScreenAndItsGearReadInA320By200SmallWindow) {
    ShellScene scene;
    scene.shell->setSetUpUnfinished(true);
    auto& overlay = firstOverlay(
        scene, waitingWith({WaitingScreenNotice{WaitingScreenNotice::NotVisible{DisplayHiddenReason::localNetworkDenied}}}));
    overlay.window()->resize(320, 200);
    overlay.window()->show();
    scene.settle();
    // The small window's zoom over a 1280 x 800 screen.
    auto& tile = *scene.shell->windows().controllers()[0]->tiles()[0];
    tile.resize(320, 200);
    // A quarter of 1280 × 800 is 320 × 200, which matches the size given to the tile just above.
    overlay.setScale(0.25);
    scene.shell->viewModel().revealGear();
    scene.settle();
    // Taken once, after the reveal has settled. The label and gear checks below read this image,
    // so their rectangles are mapped into the overlay's coordinates.
    const QImage image = overlay.grab().toImage();
    // Lines drawn at least 9 pixels tall: the glyph, the title and the notice's lines.
    const auto bands = letteringBands(image, image.rect(), 60);
    EXPECT_GE(std::count_if(bands.begin(), bands.end(), [](int height) { return height >= 9; }), 3);
    StageCompactScreen& compact = overlay.compactScreen();
    ASSERT_TRUE(compact.isVisible());
    // Counts the labels really checked. Without it the loop would pass when no label is visible at
    // all.
    int words = 0;
    for (QLabel* label : compact.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) {
            continue;
        }
        ++words;
        const QRect frame(label->mapTo(&overlay, QPoint()), label->size());
        EXPECT_TRUE(overlay.rect().contains(frame)) << label->text().toStdString() << ": runs out of the window";
        const auto lines = letteringBands(image, frame, 60);
        // Has to stop the test, since max_element on an empty list gives end(), which must not be
        // dereferenced.
        ASSERT_FALSE(lines.empty()) << label->text().toStdString() << ": not drawn";
        EXPECT_GE(*std::max_element(lines.begin(), lines.end()), 9) << label->text().toStdString() << ": too small to read";
    }
    EXPECT_GE(words, 2) << "the title and the notice";
    ASSERT_TRUE(compact.gear()->isVisible()) << "the gear the stage shows";
    const QRect gear(compact.gear()->mapTo(&overlay, QPoint()), compact.gear()->size());
    EXPECT_TRUE(overlay.rect().contains(gear));
    EXPECT_GE(gear.width(), 12) << "the gear drawn too small to see";
    EXPECT_FALSE(letteringBands(image, gear, 60).empty()) << "the gear is not drawn";
    // The search covers the overlay's whole tree, so buttons of the full-size screen that still
    // exist are allowed as long as they are hidden.
    for (QPushButton* button : overlay.findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isVisible()) << "a button the small window cannot press";
    }
    testing::keepShot(*overlay.window(), QStringLiteral("pip-waiting-320x200"));
}

TEST(StageOverlayScreensTest, EqualScreenKeepsItsViewsAndNoWindowShowsNothing) {
    ShellScene scene;
    auto& overlay = firstOverlay(scene, waitingWith({WaitingScreenNotice{WaitingScreenNotice::SafeStart{}}}));
    const auto before = overlay.noticeButtons();
    ASSERT_FALSE(before.empty());
    scene.send(waitingWith({WaitingScreenNotice{WaitingScreenNotice::SafeStart{}}}));
    // The lists hold pointers, so equality means the very same button objects survived; rebuilt
    // buttons with equal titles would fail.
    EXPECT_EQ(overlay.noticeButtons(), before) << "the same screen is not rebuilt";

    // The snapshot holds no windows, so there is none for this computer, and the overlay must drop
    // the notice it showed until now.
    overlay.bind(computerID(9));
    scene.settle();
    EXPECT_FALSE(overlay.shownContent().has_value());
    EXPECT_FALSE(overlay.showsToast());
    EXPECT_TRUE(overlay.noticeButtons().empty());
}

TEST(StageOverlayScreensTest, ToastLivesOverThePictureOnlyAndTakesNoClicks) {
    ShellScene scene;
    auto window = stageWindow(1, "Studio", StagePhase::connected());
    window.toast = StageToast{StageToast::Connected{LinkKind::wifi, QualityLevel::high}};
    StageSnapshot snapshot;
    snapshot.windows = {window};
    auto& overlay = firstOverlay(scene, snapshot);
    // Both levels are checked before the next line goes through them to the toast.
    ASSERT_TRUE(overlay.shownContent() && overlay.shownContent()->picture());
    ASSERT_TRUE(overlay.shownContent()->picture()->toast);
    EXPECT_TRUE(overlay.showsToast());
    EXPECT_TRUE(overlay.toast().testAttribute(Qt::WA_TransparentForMouseEvents));
    // The toast's geometry is in its parent's coordinates, so the parent is asked. A null answer
    // means that neither the toast nor any other child would catch a click at its centre.
    EXPECT_EQ(overlay.toast().parentWidget()->childAt(overlay.toast().geometry().center()), nullptr);
}

} // namespace
} // namespace ov::ui::stage_overlay_screens_test
