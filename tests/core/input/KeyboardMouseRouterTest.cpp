/*
 * Feeds hand-built local inputs to a KeyboardMouseRouter and checks which computer receives which
 * events, whether the input is consumed here, and what is echoed. The facts about tiles and
 * windows are passed anew with each call, while the router remembers who owns the keyboard, press,
 * scroll and pinch, and what is held down. The order of calls in a test therefore matters: earlier
 * inputs set up the ownership that later ones rely on. route handles an input, and refresh applies
 * changed facts without one; both can return releases for things still held. A randomised test
 * near the end checks that forwarded presses and releases stay paired.
 */
#include "core/input/KeyboardMouseRouter.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace ov::keyboard_mouse_router_test {
namespace {

using Router = KeyboardMouseRouter;
using Event = KeyboardMouseEvent;
// Time stands still in these tests, so no expectation depends on elapsed time between inputs.
const MonotonicInstant now{5'000'000'000};
// A sorts before B, which the tests of release order rely on. fromString returns an optional that
// is dereferenced during static initialisation, so the text has to be a valid identifier.
const InstallationID A = *InstallationID::fromString("00000000-0000-4000-8000-00000000000A");
const InstallationID B = *InstallationID::fromString("00000000-0000-4000-8000-00000000000B");
const KeyModifiers switchCombo = KeyModifiers::control | KeyModifiers::option | KeyModifiers::command;

// Two side-by-side tiles: A spans x 0..100, B spans x 100..200; pictures fill the frames.
Router::Tile tileA(PointerMotion motion = PointerMotion::points) {
    // Frame and picture rectangles are the same, so a position in the tile is also a position in
    // the picture: x = 25 is 0.25. The tile is ready and does not take the caps lock key; tests
    // that need otherwise change their own copy.
    return {A, {{0, 0, 100, 100}, {0, 0, 100, 100}}, true, motion, false};
}
Router::Tile tileB(PointerMotion motion = PointerMotion::points) {
    return {B, {{100, 0, 100, 100}, {100, 0, 100, 100}}, true, motion, false};
}
// Forwarding is allowed, both tiles share one window, and the space keys are not kept. It returns
// a fresh value, so a test can alter its facts without touching another's.
Router::Facts shared() { return {true, {tileA(), tileB()}, false, false}; }

LocalInput moved(double x, double y, std::optional<StageVector> motion = std::nullopt) {
    // The position and the relative motion are independent: a test can hold the pointer still and
    // yet report motion, as happens when it is pushed against an edge.
    return {LocalInput::Moved{}, x, y, {}, motion};
}
LocalInput down(DesktopPointerButton b, double x, double y) { return {LocalInput::ButtonDown{b}, x, y}; }
LocalInput up(DesktopPointerButton b, double x, double y) { return {LocalInput::ButtonUp{b}, x, y}; }
// The default position lies on tile A. It matters while there is no keyboard owner, because in a
// shared window the key then goes to the tile under the pointer.
LocalInput keyDown(std::uint16_t key, double x = 50, double y = 50, KeyModifiers m = {}, bool repeat = false) {
    return {LocalInput::KeyDown{KeyUsage(key), repeat}, x, y, m};
}
LocalInput keyUp(std::uint16_t key, double x = 50, double y = 50) { return {LocalInput::KeyUp{KeyUsage(key)}, x, y}; }
LocalInput scrolled(std::optional<GesturePhase> phase, MomentumPhase momentum, double x, double y) {
    // The deltas are non-zero so that a forwarded scroll cannot be mistaken for the zero-delta
    // scroll the router makes up to end a gesture.
    return {LocalInput::Scroll{DesktopScroll{DesktopScrollUnit::pixel, 10, 20, phase, momentum}}, x, y};
}
constexpr auto left = DesktopPointerButton::left;

// Collects one computer's events in delivery order. Modifiers and times are dropped, so tests that
// care about those look at the samples themselves.
std::vector<Event> eventsFor(const Router::Outcome& o, const InstallationID& c) {
    std::vector<Event> events;
    for (const auto& d : o.deliveries) {
        if (d.computer == c) {
            for (const auto& s : d.samples) {
                events.push_back(s.event);
            }
        }
    }
    return events;
}
// Ignores which computer a delivery is for, so an empty result proves that nothing was sent
// anywhere.
std::vector<Event> allEvents(const Router::Outcome& o) {
    std::vector<Event> events;
    for (const auto& d : o.deliveries) {
        for (const auto& s : d.samples) {
            events.push_back(s.event);
        }
    }
    return events;
}

TEST(StageRectConversions, ClampAndSurviveZeroSizes) {
    // A position is measured from the rectangle's origin and clamped to 0..1: (60 - 10) / 100 =
    // 0.5 and (45 - 20) / 50 = 0.5.
    const StageRect r{10, 20, 100, 50};
    EXPECT_EQ(r.normalized(0, 0), (NormalizedPoint{0, 0}));
    EXPECT_EQ(r.normalized(500, 500), (NormalizedPoint{1, 1}));
    EXPECT_EQ(r.normalized(60, 45), (NormalizedPoint{0.5, 0.5}));
    // A zero width has no meaningful fraction, so that axis falls back to the middle instead of
    // dividing by zero. The other axis is still computed.
    EXPECT_EQ((StageRect{10, 20, 0, 50}).normalized(10, 45), (NormalizedPoint{0.5, 0.5}));
    // A delta is divided by the size without subtracting the origin, and clamped to -1..1: 300 /
    // 100 = 3 becomes 1, and -25 / 50 stays -0.5. With a zero size it becomes 0, meaning no
    // motion.
    EXPECT_EQ(r.fraction({300, -25}), (PictureDelta{1, -0.5}));
    EXPECT_EQ((StageRect{0, 0, 0, 0}).fraction({3, 0}), (PictureDelta{0, 0}));
}

TEST(KeyboardMouseRouter, TilesAreHalfOpen) {
    const auto facts = shared();
    // The lookup is static and ignores ownership, so it answers what lies under the pointer, not
    // who would receive the input. It gives a null pointer when no tile is there.
    EXPECT_EQ(Router::tile(moved(0, 0), facts)->computer, A);
    EXPECT_EQ(Router::tile(moved(100, 50), facts)->computer, B) << "A's right edge is B's left";
    EXPECT_EQ(Router::tile(moved(200, 50), facts), nullptr);
    EXPECT_EQ(Router::tile(moved(50, 100), facts), nullptr);
}

TEST(KeyboardMouseRouter, MovesPlacePointsOnceAndEchoEveryTime) {
    Router router;
    const auto facts = shared();
    auto first = router.route(moved(25, 50), facts, now);
    EXPECT_TRUE(first.consumes);
    EXPECT_EQ(first.over, A);
    EXPECT_EQ(allEvents(first), (std::vector<Event>{Event::Point{{0.25, 0.5}}}));
    auto second = router.route(moved(25, 50), facts, now);
    // The computer already has its pointer at this place, so the point is not sent twice. The echo
    // is reported all the same, since it describes where the pointer is and not what was sent.
    EXPECT_TRUE(allEvents(second).empty());
    EXPECT_EQ(second.echo, (Router::Echo{A, PointerEcho::at({0.25, 0.5})}));
}

TEST(KeyboardMouseRouter, EdgePushSendsRelativeMotionPastThePictureEdge) {
    struct Case {
        const char* name;
        std::optional<double> previousX;
        StageVector motion;
        bool relative;
    };
    // Relative motion takes three things: a pointer at the picture's edge, motion that points
    // outward, and an earlier position showing that the pointer has stopped advancing. Going from
    // 97.0 to 98.9 is still progress, so a point is enough there. Without an earlier position the
    // stop cannot be known.
    const Case cases[] = {
        {"pushing outward at the edge", 98.9, {3, 0}, true},
        {"moving back inward", 98.9, {-3, 0}, false},
        {"no previous pointer", std::nullopt, {3, 0}, false},
        {"still moving outward", 97.0, {3, 0}, false},
    };
    for (const Case& c : cases) {
        Router router;
        const Router::Facts facts{true, {tileA()}, false, false};
        // Gives the fresh router its previous pointer position. It also places the first point, so
        // the next input is judged on its motion alone.
        if (c.previousX) {
            router.route(moved(*c.previousX, 50), facts, now);
        }
        const auto o = router.route(moved(98.9, 50, c.motion), facts, now);
        const auto events = allEvents(o);
        const bool sentMove = !events.empty() && std::holds_alternative<Event::Move>(events.back().value);
        EXPECT_EQ(sentMove, c.relative) << c.name;
        EXPECT_EQ(o.echo->pointer.isMotion(), c.relative) << c.name;
        if (c.relative) {
            // The motion is sent as a fraction of the picture: 3 / 100 = 0.03.
            EXPECT_EQ(events.back(), Event(Event::Move{{0.03, 0}})) << c.name;
        }
    }
}

TEST(KeyboardMouseRouter, AwayTilesPlaceOnePointThenMove) {
    Router router;
    const Router::Facts facts{true, {tileA(PointerMotion::away)}, false, false};
    // The first input places a point even though it carries motion, because the computer's pointer
    // needs a starting place. Later inputs send the motion and not the position.
    EXPECT_EQ(allEvents(router.route(moved(10, 10, StageVector{1, 0}), facts, now)),
              (std::vector<Event>{Event::Point{{0.1, 0.1}}}));
    // 500 / 100 would be five pictures, and the clamp brings it to 1.
    EXPECT_EQ(allEvents(router.route(moved(11, 10, StageVector{500, 0}), facts, now)),
              (std::vector<Event>{Event::Move{{1, 0}}})) << "clamped to one picture";
    // Without relative motion there is nothing to send to such a tile, but the echo still follows
    // the pointer's position.
    const auto noMotion = router.route(moved(12, 10), facts, now);
    EXPECT_TRUE(allEvents(noMotion).empty());
    EXPECT_EQ(noMotion.echo, (Router::Echo{A, PointerEcho::motion(StageVector{12, 10})}));
}

TEST(KeyboardMouseRouter, DragAcrossTilesStaysWithThePressOwner) {
    Router router;
    const auto facts = shared();
    router.route(moved(50, 50), facts, now);
    const auto press = router.route(down(left, 50, 50), facts, now);
    // No point comes before the button here, because the move above already placed it at the same
    // spot.
    EXPECT_EQ(allEvents(press), (std::vector<Event>{Event::ButtonDown{left}}));
    // The pointer is over tile B, but A owns the press. The position is clamped to A's picture, so
    // x = 150 becomes 1.
    const auto drag = router.route(moved(150, 50), facts, now);
    EXPECT_EQ(drag.over, A);
    EXPECT_EQ(eventsFor(drag, A), (std::vector<Event>{Event::Point{{1, 0.5}}}));
    const auto release = router.route(up(left, 160, 40), facts, now);
    EXPECT_TRUE(release.consumes);
    // The height changed from 0.5 to 0.4 since the last point, so a new point has to go out before
    // the button is lifted. In the other order the drag would end at the old place.
    EXPECT_EQ(eventsFor(release, A), (std::vector<Event>{Event::Point{{1, 0.4}}, Event::ButtonUp{left}}));
    EXPECT_TRUE(eventsFor(release, B).empty());
    EXPECT_EQ(router.pressOwner(), std::nullopt);
    // With no press owner the pointer reaches B again.
    EXPECT_EQ(router.route(moved(150, 50), facts, now).over, B);
}

TEST(KeyboardMouseRouter, ReleaseWhosePressStayedHereIsNotConsumed) {
    Router router;
    const auto facts = shared();
    // x = 300 lies beyond both tiles, so the press belongs to this machine. Its release over tile
    // A must stay here too, or A would get a release without a press.
    EXPECT_FALSE(router.route(down(left, 300, 50), facts, now).consumes);
    const auto release = router.route(up(left, 50, 50), facts, now);
    EXPECT_FALSE(release.consumes);
    EXPECT_TRUE(allEvents(release).empty());
}

// A small window of this machine's stands over tile A at x 60..90, y 60..90 (half-open): a click
// or a drag that begins on it is its own, and while its button is down nothing of the pointer
// reaches a computer, whatever the pointer crosses and whichever way the tiles take motion.
TEST(KeyboardMouseRouter, AWindowOverTheTilesTakesItsOwnPressesAndTheirDrags) {
    struct Case {
        const char* name;
        PointerMotion motion;
        bool onThisMachine;
        /// The pointer's way after the press at (70, 70): moves, then the release at the last.
        std::vector<std::pair<double, double>> path;
    };
    const Case cases[] = {
        {"a click without travel", PointerMotion::points, false, {{70, 70}}},
        {"a drag out over tile A and onto tile B", PointerMotion::points, false, {{50, 50}, {30, 20}, {150, 50}}},
        {"a drag over tiles that take relative motion", PointerMotion::moves, false, {{75, 75}, {20, 20}}},
        {"a click while the keyboard and mouse are on this machine", PointerMotion::points, true, {{70, 70}}},
    };
    for (const Case& c : cases) {
        Router router;
        // The window over the tiles is given by a number and a rectangle of origin and size: 60
        // plus 30 puts its right and bottom edges at 90.
        Router::Facts facts{true, {tileA(c.motion), tileB()}, false, false, {{1, {60, 60, 30, 30}}}};
        if (c.onThisMachine) {
            // The shortcut is the way into the state where input stays on this machine. The
            // assertion stops the test if that fails, as the rest of the case would then prove
            // nothing.
            router.route(keyDown(0x0E, 10, 10, switchCombo), facts, now);
            ASSERT_TRUE(router.isOnThisMachine()) << c.name;
        }
        const auto press = router.route(down(left, 70, 70), facts, now);
        EXPECT_FALSE(press.consumes) << c.name << ": the press is withheld from the window";
        EXPECT_TRUE(allEvents(press).empty()) << c.name;
        // Stops before the last place, which is where the button is lifted. With a path of one
        // place the loop does not run at all.
        for (std::size_t i = 0; i + 1 < c.path.size(); ++i) {
            const auto [x, y] = c.path[i];
            // The motion is the distance from the press at (70, 70), so tiles that take relative
            // motion would have something to send if the hold were ignored.
            const auto o = router.route(moved(x, y, StageVector{x - 70, y - 70}), facts, now);
            EXPECT_FALSE(o.consumes) << c.name << ": a move at " << x << ", " << y << " is kept from the window";
            EXPECT_TRUE(allEvents(o).empty()) << c.name << ": a move at " << x << ", " << y << " reached a computer";
        }
        const auto [x, y] = c.path.back();
        const auto release = router.route(up(left, x, y), facts, now);
        EXPECT_FALSE(release.consumes) << c.name;
        EXPECT_TRUE(allEvents(release).empty()) << c.name;
        // A left click on a ready tile would switch back to the computers in this state. The
        // window covers the tile, so its click must not.
        EXPECT_FALSE(release.switched) << c.name << ": a click on the window is no click back";
        EXPECT_TRUE(router.buttonsOnWindowOver().empty()) << c.name;
        // While input stays on this machine a move is not consumed anyway, so the check would say
        // nothing about the hold there.
        if (!c.onThisMachine) {
            // Lifted, the pointer is the tiles' again.
            EXPECT_TRUE(router.route(moved(150, 50), facts, now).consumes) << c.name;
        }
    }
    // Beside the window, tile A takes the press as ever; the window's edges are half-open.
    Router router;
    const Router::Facts facts{true, {tileA(), tileB()}, false, false, {{1, {60, 60, 30, 30}}}};
    // The window hides the tile beneath it from the lookup. Its near edge at 60 belongs to it and
    // its far edge at 90 does not, the same half-open rule the tiles follow.
    EXPECT_EQ(Router::tile(moved(59.5, 70), facts)->computer, A);
    EXPECT_EQ(Router::tile(moved(60, 60), facts), nullptr);
    EXPECT_EQ(Router::tile(moved(90, 70), facts)->computer, A);
    EXPECT_TRUE(router.route(down(left, 20, 20), facts, now).consumes);
    // A drag that began on A keeps going to A over the window.
    const auto over = router.route(moved(70, 70), facts, now);
    // A press already owned by a computer outranks the window, just as a press on the window
    // outranks the tiles. Whoever got the press keeps the drag.
    EXPECT_EQ(eventsFor(over, A), (std::vector<Event>{Event::Point{{0.7, 0.7}}}));
    EXPECT_EQ(eventsFor(router.route(up(left, 70, 70), facts, now), A), (std::vector<Event>{Event::ButtonUp{left}}));
}

TEST(KeyboardMouseRouter, AHoldOnAWindowOverTheTilesEndsWithItsButtonsOrWithTheWindow) {
    // Two small windows over tile A: window 1 at 60..90, window 2 at 10..30.
    constexpr auto right = DesktopPointerButton::right;
    constexpr auto middle = DesktopPointerButton::middle;
    const KeyboardMouseWindowOver one{1, {60, 60, 30, 30}};
    const KeyboardMouseWindowOver two{2, {10, 10, 20, 20}};
    struct Step {
        // The first three kinds are routed as inputs; windowsNow replaces the list of windows and
        // calls refresh, so its button and position are ignored.
        enum Kind { press, lift, move, windowsNow } kind;
        DesktopPointerButton button = left;
        double x = 0;
        double y = 0;
        std::vector<KeyboardMouseWindowOver> windows = {};
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        /// A press on tile A once the steps are done reaches A (else the pointer is still held).
        bool pointerIsTheTilesAgain;
    };
    // The hold follows a set of buttons and the window's number. A button pressed during the hold
    // joins it even over a tile, and the hold ends when the last of them is lifted. It also ends
    // when that window is missing from the facts, since the release may then not arrive. A window
    // that only moved keeps its number, and so its hold.
    const Case cases[] = {
        {"a left click on the window", {{Step::press, left, 70, 70}, {Step::lift, left, 70, 70}}, true},
        {"a right click on the window", {{Step::press, right, 70, 70}, {Step::lift, right, 70, 70}}, true},
        {"a middle click on the window", {{Step::press, middle, 70, 70}, {Step::lift, middle, 70, 70}}, true},
        {"left held, right pressed and lifted on the window, left lifted",
         {{Step::press, left, 70, 70}, {Step::press, right, 72, 72}, {Step::lift, right, 72, 72},
          {Step::lift, left, 72, 72}},
         true},
        {"left held, right pressed over tile A beside the window (the window's grab has it)",
         {{Step::press, left, 70, 70}, {Step::move, left, 50, 50}, {Step::press, right, 50, 50},
          {Step::lift, left, 50, 50}, {Step::move, left, 45, 45}, {Step::lift, right, 45, 45}},
         true},
        {"left held, right still down after left is lifted",
         {{Step::press, left, 70, 70}, {Step::press, right, 70, 70}, {Step::lift, left, 70, 70},
          {Step::move, left, 40, 40}},
         false},
        {"a drag out of the window, lifted over tile A",
         {{Step::press, left, 70, 70}, {Step::move, left, 40, 40}, {Step::lift, left, 40, 40}},
         true},
        {"the window goes mid-drag; its button is lifted where this machine does not hear it",
         {{Step::press, left, 70, 70}, {Step::move, left, 75, 75}, {Step::windowsNow, left, 0, 0, {two}}},
         true},
        {"no window is left mid-drag",
         {{Step::press, left, 70, 70}, {Step::windowsNow, left, 0, 0, {}}},
         true},
        {"the other window goes mid-drag: the hold stays",
         {{Step::press, left, 70, 70}, {Step::windowsNow, left, 0, 0, {one}}},
         false},
        {"held on, moved and then gone",
         {{Step::press, right, 70, 70}, {Step::windowsNow, left, 0, 0, {KeyboardMouseWindowOver{1, {200, 200, 30, 30}}}},
          {Step::windowsNow, left, 0, 0, {}}},
         true},
    };
    for (const Case& c : cases) {
        Router router;
        // Not const, because a windowsNow step changes the windows for the steps after it.
        Router::Facts facts{true, {tileA(), tileB()}, false, false, {one, two}};
        for (const Step& step : c.steps) {
            Router::Outcome o;
            switch (step.kind) {
            case Step::press: o = router.route(down(step.button, step.x, step.y), facts, now); break;
            case Step::lift: o = router.route(up(step.button, step.x, step.y), facts, now); break;
            case Step::move: o = router.route(moved(step.x, step.y, StageVector{1, 1}), facts, now); break;
            case Step::windowsNow:
                facts.windowsOver = step.windows;
                // refresh returns bare deliveries, so they are put into an outcome to go through
                // the same checks as a routed input.
                o.deliveries = router.refresh(facts, now);
                break;
            }
            EXPECT_FALSE(o.consumes) << c.name << ": what the window's own pointer does stays with it";
            EXPECT_TRUE(allEvents(o).empty()) << c.name << ": the window's own pointer reached a computer";
        }
        // The person goes on over tile A: a move, a middle press.
        const auto move = router.route(moved(40, 45, StageVector{-1, 0}), facts, now);
        // (40, 45) lies outside both windows, so only a remaining hold can keep this press from
        // tile A. The middle button makes it distinct from buttons still held in the cases that
        // expect one.
        const auto press = router.route(down(middle, 40, 45), facts, now);
        if (c.pointerIsTheTilesAgain) {
            EXPECT_TRUE(router.buttonsOnWindowOver().empty()) << c.name;
            EXPECT_FALSE(router.holdingWindow()) << c.name;
            // Nothing reached A during the steps, so this move has to place a point: 40 / 100 and
            // 45 / 100. The press after it then needs no point of its own.
            EXPECT_EQ(eventsFor(move, A), (std::vector<Event>{Event::Point{{0.4, 0.45}}})) << c.name;
            EXPECT_EQ(eventsFor(press, A), (std::vector<Event>{Event::ButtonDown{middle}})) << c.name;
        } else {
            EXPECT_TRUE(allEvents(move).empty()) << c.name << ": the window still holds the pointer";
            EXPECT_TRUE(allEvents(press).empty()) << c.name << ": the window still holds the pointer";
        }
    }
}

TEST(KeyboardMouseRouter, GesturesStayWhereTheyBegan) {
    Router router;
    const auto facts = shared();
    router.route(scrolled(GesturePhase::began, MomentumPhase::none, 50, 50), facts, now);
    // The pointer has moved to tile B, but the gesture began on A. Splitting it would leave A with
    // a beginning and no end.
    const auto changed = router.route(scrolled(GesturePhase::changed, MomentumPhase::none, 150, 50), facts, now);
    EXPECT_EQ(changed.over, A);
    // Momentum arrives without a gesture phase and still follows the scroll's owner. Scrolling and
    // coasting are tracked apart: the end of the momentum clears isCoasting, and the cancelled
    // phase clears isScrolling.
    const auto coasting = router.route(scrolled(std::nullopt, MomentumPhase::began, 150, 50), facts, now);
    EXPECT_EQ(coasting.over, A);
    EXPECT_TRUE(router.held(A)->isCoasting);
    router.route(scrolled(std::nullopt, MomentumPhase::ended, 150, 50), facts, now);
    EXPECT_FALSE(router.held(A)->isCoasting);
    router.route(scrolled(GesturePhase::cancelled, MomentumPhase::none, 150, 50), facts, now);
    EXPECT_FALSE(router.held(A)->isScrolling);
    // A scroll with neither phase nor momentum belongs to no gesture, so with the scroll over it
    // goes to the tile under the pointer.
    EXPECT_EQ(router.route(scrolled(std::nullopt, MomentumPhase::none, 150, 50), facts, now).over, B) << "wheel step";

    const LocalInput pinchBegan{LocalInput::Magnify{GesturePhase::began, 0.1}, 50, 50};
    const LocalInput pinchEnded{LocalInput::Magnify{GesturePhase::ended, 0.1}, 150, 50};
    const LocalInput pinchAgain{LocalInput::Magnify{GesturePhase::began, 0.1}, 150, 50};
    router.route(pinchBegan, facts, now);
    // The ending itself still goes to A, and ownership is dropped after that. The next pinch is
    // then free to begin on B.
    EXPECT_EQ(router.route(pinchEnded, facts, now).over, A);
    EXPECT_EQ(router.magnifyOwner(), std::nullopt);
    EXPECT_EQ(router.route(pinchAgain, facts, now).over, B);
}

TEST(KeyboardMouseRouter, KeyboardMovesWithAClickInASharedWindow) {
    Router router;
    const auto facts = shared();
    router.route(keyDown(0xE1, 50), facts, now); // shift on A
    router.route(keyDown(0x04, 50), facts, now); // a on A
    const auto press = router.route(down(left, 150, 50), facts, now);
    ASSERT_GE(press.deliveries.size(), 2u);
    EXPECT_EQ(press.deliveries[0].computer, A);
    // A's keys go up before B receives anything, so no key stays down on the computer that loses
    // the keyboard. The letter is released ahead of shift.
    EXPECT_EQ(eventsFor(press, A), (std::vector<Event>{Event::KeyUp{KeyUsage(0x04)}, Event::KeyUp{KeyUsage(0xE1)}}));
    // The releases carry no modifiers, although shift was among the held keys when the click came.
    for (const auto& s : press.deliveries[0].samples) {
        EXPECT_TRUE(s.modifiers.isEmpty());
    }
    EXPECT_EQ(router.keyboardOwner(), B);
    EXPECT_EQ(router.swallowedKeys().size(), 2u) << "the physical key-ups are still taken";
    // The key is still physically down when A is told it was released. Its real key-up is
    // therefore taken without being sent, or a computer would get a second release.
    const auto lateUp = router.route(keyUp(0x04, 150), facts, now);
    EXPECT_TRUE(lateUp.consumes);
    EXPECT_TRUE(allEvents(lateUp).empty());
    // Keys now reach B wherever the pointer is.
    EXPECT_EQ(router.route(keyDown(0x05, 50), facts, now).over, B);
}

TEST(KeyboardMouseRouter, KeyRoutingRules) {
    struct Case {
        const char* name;
        Router::Facts facts;
        LocalInput input;
        bool consumes;
        std::optional<InstallationID> over;
    };
    auto separate = shared();
    separate.isSeparate = true;
    auto spaces = separate;
    spaces.keepsSpaceKeys = true;
    auto caps = shared();
    caps.tiles[1].takesCapsLockKey = true;
    auto unready = shared();
    unready.tiles[0].isReady = false;
    // A new router has no keyboard owner, so separate windows use the first tile and a shared
    // window uses the one under the pointer. An unready tile is still named in over, although the
    // key is not consumed. A repeat is judged by its first press: since that was not forwarded,
    // neither is the repeat.
    const Case cases[] = {
        {"separate windows: first tile", separate, keyDown(0x04, 150), true, A},
        {"shared window: tile under pointer", shared(), keyDown(0x04, 150), true, B},
        {"caps lock over a tile that does not take it", shared(), keyDown(0x39, 50), false, std::nullopt},
        {"caps lock over no tile", shared(), keyDown(0x39, 500), false, std::nullopt},
        {"caps lock over a tile that takes it", caps, keyDown(0x39, 150), true, B},
        {"control left arrow keeps spaces", spaces, keyDown(0x50, 50, 50, KeyModifiers::control), false, std::nullopt},
        {"left arrow without control", spaces, keyDown(0x50, 50), true, A},
        {"control arrow without kept spaces", separate, keyDown(0x50, 50, 50, KeyModifiers::control), true, A},
        {"unready tile", unready, keyDown(0x04, 50), false, A},
        {"repeat of a key that stayed here", shared(), keyDown(0x04, 50, 50, {}, true), false, std::nullopt},
    };
    for (const Case& c : cases) {
        Router router;
        const auto o = router.route(c.input, c.facts, now);
        EXPECT_EQ(o.consumes, c.consumes) << c.name;
        EXPECT_EQ(o.over, c.over) << c.name;
    }
}

TEST(KeyboardMouseRouter, KeysAreHeldOnceAndReleasedByTheirKeyUp) {
    Router router;
    const auto facts = shared();
    router.route(keyDown(0x04), facts, now);
    // A second key-down that is not marked as a repeat leaves one held entry, so a single key-up
    // is enough to clear it.
    router.route(keyDown(0x04), facts, now);
    EXPECT_EQ(router.held(A)->keys.size(), 1u);
    // A repeat of a forwarded key is taken from this machine but not sent on.
    const auto repeat = router.route(keyDown(0x04, 50, 50, {}, true), facts, now);
    EXPECT_TRUE(repeat.consumes);
    EXPECT_TRUE(allEvents(repeat).empty());
    // The key-up goes to the computer that holds the key, even with the pointer over B by now.
    const auto release = router.route(keyUp(0x04, 150), facts, now);
    EXPECT_EQ(eventsFor(release, A), (std::vector<Event>{Event::KeyUp{KeyUsage(0x04)}}));
    EXPECT_TRUE(router.held(A)->keys.empty());
    EXPECT_FALSE(router.route(keyUp(0x04), facts, now).consumes) << "not swallowed any more";
}

TEST(KeyboardMouseRouter, SwitchShortcut) {
    const auto facts = shared();
    {
        Router router;
        router.route(keyDown(0x04, 50), facts, now);
        router.route(keyDown(0x05, 150, 50), facts, now); // keyboard owner is none: goes to B
        // Caps lock is left out when the modifiers are compared, so the shortcut works with it on.
        // Other extra modifiers, such as shift in the cases below, prevent it.
        const auto o = router.route(keyDown(0x0E, 50, 50, switchCombo | KeyModifiers::capsLock), facts, now);
        EXPECT_TRUE(o.consumes);
        EXPECT_EQ(o.switched, (KeyboardMouseSwitch{false, KeyboardMouseSwitchSource::shortcut}));
        // A holds one key and B another, so both need a release before input stays on this
        // machine. They come in identifier order.
        ASSERT_EQ(o.deliveries.size(), 2u);
        EXPECT_EQ(o.deliveries[0].computer, A);
        EXPECT_EQ(o.deliveries[1].computer, B);
        EXPECT_TRUE(router.isOnThisMachine());
        // The shortcut's key-down was consumed, so its key-up is too; otherwise this machine would
        // see a release without a press.
        const auto keyUpAfter = router.route(keyUp(0x0E), facts, now);
        EXPECT_TRUE(keyUpAfter.consumes);
        EXPECT_TRUE(allEvents(keyUpAfter).empty());
        // Everything stays here now.
        EXPECT_FALSE(router.route(keyDown(0x04, 50), facts, now).consumes);
        EXPECT_FALSE(router.route(moved(50, 50), facts, now).consumes);
        // The same shortcut switches in both directions. On the way back nothing is held on a
        // computer, so there is nothing to release.
        const auto back = router.route(keyDown(0x0E, 50, 50, switchCombo), facts, now);
        EXPECT_EQ(back.switched, (KeyboardMouseSwitch{true, KeyboardMouseSwitchSource::shortcut}));
        EXPECT_TRUE(back.deliveries.empty());
        EXPECT_FALSE(router.isOnThisMachine());
    }
    struct Case {
        const char* name;
        LocalInput input;
        Router::Facts facts;
    };
    auto noneReady = shared();
    noneReady.tiles[0].isReady = false;
    noneReady.tiles[1].isReady = false;
    // The rows each spoil one condition. A repeat must not count, or holding the shortcut down
    // would keep switching back and forth, and without a ready tile there is no computer to switch
    // from.
    const Case notShortcut[] = {
        {"shift added", keyDown(0x0E, 50, 50, switchCombo | KeyModifiers::shift), shared()},
        {"a repeat", keyDown(0x0E, 50, 50, switchCombo, true), shared()},
        {"option missing", keyDown(0x0E, 50, 50, KeyModifiers::control | KeyModifiers::command), shared()},
        {"no ready tile", keyDown(0x0E, 50, 50, switchCombo), noneReady},
    };
    for (const Case& c : notShortcut) {
        Router router;
        const auto o = router.route(c.input, c.facts, now);
        EXPECT_EQ(o.switched, std::nullopt) << c.name;
        EXPECT_FALSE(router.isOnThisMachine()) << c.name;
    }
}

TEST(KeyboardMouseRouter, ClickBackNeedsAShortClickOnAReadyTile) {
    struct Case {
        double releaseX;
        bool switches;
    };
    // The press is at x = 150, so the releases have travelled 4 and 4.5. A travel of 4 still
    // counts as a click, while 4.5 is a drag and leaves the input on this machine.
    for (const Case c : {Case{154, true}, Case{154.5, false}}) {
        Router router;
        const auto facts = shared();
        router.route(keyDown(0x0E, 50, 50, switchCombo), facts, now);
        ASSERT_TRUE(router.isOnThisMachine());
        // The press is consumed before it is known whether it becomes a click, and its release is
        // consumed in both cases, so this machine does not see half of a click.
        EXPECT_TRUE(router.route(down(left, 150, 50), facts, now).consumes);
        const auto release = router.route(up(left, c.releaseX, 50), facts, now);
        EXPECT_TRUE(release.consumes);
        EXPECT_EQ(release.switched.has_value(), c.switches);
        EXPECT_EQ(router.isOnThisMachine(), !c.switches);
        if (c.switches) {
            // The click chooses the computer as well as switching: the tile that was clicked gets
            // the keyboard.
            EXPECT_EQ(router.keyboardOwner(), B);
        }
    }
    Router router;
    const auto facts = shared();
    router.route(keyDown(0x0E, 50, 50, switchCombo), facts, now);
    // These inputs cannot start a click back, so they stay with this machine: a press outside the
    // tiles, a right button and a scroll.
    EXPECT_FALSE(router.route(down(left, 500, 50), facts, now).consumes) << "outside every tile";
    EXPECT_FALSE(router.route(down(DesktopPointerButton::right, 50, 50), facts, now).consumes);
    EXPECT_FALSE(router.route(scrolled(std::nullopt, MomentumPhase::none, 50, 50), facts, now).consumes);
}

TEST(KeyboardMouseRouter, ForwardingRevokedMidPress) {
    Router router;
    auto facts = shared();
    router.route(keyDown(0xE1, 50), facts, now);
    router.route(keyDown(0x04, 50), facts, now);
    router.route(down(left, 50, 50), facts, now);
    router.route(scrolled(GesturePhase::began, MomentumPhase::none, 50, 50), facts, now);
    facts.allowsForwarding = false;
    // The facts changed without a refresh, so the next input has to trigger the releases, whatever
    // it is.
    const auto o = router.route(keyUp(0x04), facts, now);
    ASSERT_EQ(o.deliveries.size(), 1u);
    // Order of release: ordinary keys, modifier keys, buttons, and then a zero scroll that ends
    // the gesture. The key whose release is the input appears once, so it is not released a second
    // time for its own key-up.
    EXPECT_EQ(allEvents(o), (std::vector<Event>{
                                Event::KeyUp{KeyUsage(0x04)},
                                Event::KeyUp{KeyUsage(0xE1)},
                                Event::ButtonUp{left},
                                Event::Scroll{DesktopScroll{DesktopScrollUnit::pixel, 0, 0, GesturePhase::ended, MomentumPhase::none}},
                            }));
    EXPECT_TRUE(o.consumes) << "its key-down had been sent";
    EXPECT_EQ(router.keyboardOwner(), std::nullopt);
    EXPECT_EQ(router.pressOwner(), std::nullopt);
    EXPECT_EQ(router.scrollOwner(), std::nullopt);
    // The computer was already told that the button is up, but the press was consumed here, so its
    // physical release has to be consumed as well.
    EXPECT_TRUE(router.route(up(left, 50, 50), facts, now).consumes);
    EXPECT_FALSE(router.route(keyDown(0x06), facts, now).consumes);
    EXPECT_FALSE(router.route(keyUp(0x06), facts, now).consumes) << "pressed while not forwarding";
    // Once forwarding returns, the next press sends a fresh point.
    facts.allowsForwarding = true;
    // The point is the same as before forwarding stopped. It is sent again because the place
    // remembered for the computer does not outlive the interruption.
    EXPECT_EQ(allEvents(router.route(down(left, 50, 50), facts, now)),
              (std::vector<Event>{Event::Point{{0.5, 0.5}}, Event::ButtonDown{left}}));
}

TEST(KeyboardMouseRouter, RefreshReleasesInIdentifierOrderAndKeepsReadyTiles) {
    Router router;
    auto facts = shared();
    // There is no keyboard owner yet, so the keys go to the tile under the pointer: 0x04 to B and
    // 0x05 to A.
    router.route(keyDown(0x04, 150), facts, now);
    router.route(keyDown(0x05, 50), facts, now);
    // While the tiles stay ready, refresh leaves held keys alone. It can be called repeatedly
    // without releasing anything.
    EXPECT_TRUE(router.refresh(facts, now).empty());
    auto coasting = facts;
    // B gets momentum without a scroll that began, while A gets both. The two therefore need
    // different endings below.
    router.route(scrolled(std::nullopt, MomentumPhase::began, 150, 50), facts, now);
    router.route(scrolled(GesturePhase::began, MomentumPhase::none, 50, 50), facts, now);
    router.route(scrolled(std::nullopt, MomentumPhase::began, 50, 50), facts, now);
    facts.tiles.clear();
    // The tiles are listed B first, so releases in tile order would fail the checks that expect A
    // first.
    facts.tiles.push_back(tileB());
    facts.tiles.push_back(tileA());
    facts.tiles[0].isReady = false;
    facts.tiles[1].isReady = false;
    const auto released = router.refresh(facts, now);
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[0].computer, A);
    EXPECT_EQ(released[1].computer, B);
    // refresh returns the deliveries without an outcome; wrapping them lets eventsFor pick them
    // apart by computer.
    Router::Outcome asOutcome;
    asOutcome.deliveries = released;
    // A was scrolling and coasting, so it gets two endings: one for the gesture phase and one for
    // the momentum. B was only coasting and gets the second kind alone.
    EXPECT_EQ(eventsFor(asOutcome, A),
              (std::vector<Event>{Event::KeyUp{KeyUsage(0x05)},
                                  Event::Scroll{DesktopScroll{DesktopScrollUnit::pixel, 0, 0, GesturePhase::ended, MomentumPhase::none}},
                                  Event::Scroll{DesktopScroll{DesktopScrollUnit::pixel, 0, 0, std::nullopt, MomentumPhase::ended}}}));
    EXPECT_EQ(eventsFor(asOutcome, B),
              (std::vector<Event>{Event::KeyUp{KeyUsage(0x04)},
                                  Event::Scroll{DesktopScroll{DesktopScrollUnit::pixel, 0, 0, std::nullopt, MomentumPhase::ended}}}));
    EXPECT_TRUE(router.heldEntries().empty());
}

// Every press forwarded to a computer is matched by exactly one release, whatever happens, and
// no release is sent for something that is not down.
TEST(KeyboardMouseRouter, EveryForwardedPressGetsExactlyOneRelease) {
    // The fixed seed makes a build repeat the same sequence, so the run and step in a failure
    // message lead back to it.
    std::mt19937 random(2024);
    for (int run = 0; run < 200; ++run) {
        Router router;
        // Buttons are stored as negative numbers, the left one as -1, so they cannot collide with
        // key usages, which are not negative.
        std::map<std::pair<InstallationID, int>, int> pressed; // (computer, key or -1-button) -> count held
        int step = 0;
        // Replays the deliveries as the receiving computers would see them. An ASSERT inside a
        // lambda leaves just the lambda, which is why the loop below checks for a fatal failure
        // itself.
        const auto track = [&](const Router::Outcome& o) {
            for (const auto& d : o.deliveries) {
                for (const auto& s : d.samples) {
                    std::optional<std::pair<int, int>> change;
                    if (auto* k = std::get_if<Event::KeyDown>(&s.event.value)) change = {{k->key.rawValue, +1}};
                    if (auto* k = std::get_if<Event::KeyUp>(&s.event.value)) change = {{k->key.rawValue, -1}};
                    if (auto* b = std::get_if<Event::ButtonDown>(&s.event.value)) change = {{-1 - int(b->button), +1}};
                    if (auto* b = std::get_if<Event::ButtonUp>(&s.event.value)) change = {{-1 - int(b->button), -1}};
                    if (!change) continue;
                    // The first look at a key creates its entry with a count of 0, so a release
                    // that comes before its press fails the assertion below.
                    int& held = pressed[{d.computer, change->first}];
                    // A second key-down of a key already down is allowed (the computer sees it as
                    // still down); a release needs a press.
                    if (change->second < 0) {
                        ASSERT_EQ(held, 1) << "a release without a press: key " << change->first << " run " << run << " step " << step;
                    }
                    // Held is a state and not a tally: two presses in a row still need one
                    // release.
                    held = change->second > 0 ? 1 : 0;
                }
            }
        };
        for (step = 0; step < 80; ++step) {
            // The facts change at random from step to step with no refresh between. Releases that
            // become due, such as those for a tile that vanished or is no longer ready, have to
            // come out of route itself.
            Router::Facts facts{random() % 6 != 0, {}, random() % 3 == 0, random() % 2 == 0};
            auto a = tileA(PointerMotion(random() % 4));
            auto b = tileB(PointerMotion(random() % 4));
            a.isReady = random() % 5 != 0;
            b.isReady = random() % 5 != 0;
            if (random() % 8 != 0) facts.tiles.push_back(a);
            if (random() % 8 != 0) facts.tiles.push_back(b);
            // x runs from -30 to 229 and y from -15 to 114, so some inputs fall outside the two
            // tiles on each side.
            const double x = double(random() % 260) - 30;
            const double y = double(random() % 130) - 15;
            // A short list makes presses, repeats and releases of the same key meet often. It
            // mixes letters and modifier keys with the caps lock, arrow and shortcut keys that
            // have rules of their own.
            const std::uint16_t keys[] = {0x04, 0x05, 0xE1, 0xE0, 0x39, 0x50, 0x0E};
            const auto key = keys[random() % 7];
            const auto button = DesktopPointerButton(random() % 3);
            // 14 is the raw value of the shortcut's modifiers. Using it half the time makes
            // switches to and from this machine frequent.
            const KeyModifiers mods(random() % 2 ? 14 : std::int64_t(random() % 32));
            LocalInput input;
            switch (random() % 7) {
            case 0: input = moved(x, y, StageVector{double(random() % 7) - 3, 0}); break;
            case 1: input = down(button, x, y); break;
            case 2: input = up(button, x, y); break;
            case 3: input = keyDown(key, x, y, mods, random() % 4 == 0); break;
            case 4: input = keyUp(key, x, y); break;
            case 5: input = scrolled(std::optional<GesturePhase>(GesturePhase(random() % 4)), MomentumPhase(random() % 4), x, y); break;
            default: input = LocalInput{LocalInput::Magnify{GesturePhase(random() % 4), 0.1}, x, y}; break;
            }
            track(router.route(input, facts, now));
            // Once a release has gone wrong the counts no longer mean anything, so the test stops
            // at the first failure.
            if (HasFatalFailure()) return;
        }
        // With forwarding off and no tiles, this refresh has to release whatever the random steps
        // left down. After it the replayed counts and the router's own held entries must both be
        // empty.
        Router::Facts off{false, {}, false, false};
        Router::Outcome last;
        last.deliveries = router.refresh(off, now);
        track(last);
        for (const auto& [which, count] : pressed) {
            EXPECT_EQ(count, 0) << "run " << run << " left something held";
        }
        EXPECT_TRUE(router.heldEntries().empty());
    }
}

} // namespace
} // namespace ov::keyboard_mouse_router_test

namespace ov::keyboard_mouse_router_test {
namespace {

TEST(KeyboardMouseRouter, ButtonPressedTwiceIsReleasedOnce) {
    Router router;
    auto facts = shared();
    router.route(down(left, 50, 50), facts, now);
    // A second press without a release between leaves the button held once. When forwarding is
    // then withdrawn, the next move yields a single ButtonUp and is not forwarded itself.
    router.route(down(left, 50, 50), facts, now);
    facts.allowsForwarding = false;
    EXPECT_EQ(allEvents(router.route(moved(50, 50), facts, now)), (std::vector<Event>{Event::ButtonUp{left}}));
}

} // namespace
} // namespace ov::keyboard_mouse_router_test
