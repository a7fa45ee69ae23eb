/*
 * Checks which windows the switcher offers, in what order, which one is selected first, and how a
 * list already shown is corrected by a later one. Windows on screen come from a listing, the
 * others arrive as extras, and both are matched by process number against a map of known
 * applications. The result keeps the listing's order and puts the extras after it. Small builders
 * supply valid windows, so that a case departs from them only in the property it tests.
 */
#include "computer/core/switcher/SwitcherAdmission.h"

#include <gtest/gtest.h>

namespace ov::computer::switcher_admission_test {
namespace {

DesktopRect switcherFrame(std::int64_t w, std::int64_t h) {
    return {{0, 0}, {w, h}};
}
// The defaults describe an ordinary window: layer 0 and fully opaque. The title is derived from
// the number, so window 2 is "W2", which lets a later check prove that titles are carried over.
ListedWindow listedOnScreen(std::uint32_t number, std::int32_t process, DesktopRect frame, std::int64_t layer = 0,
                            double alpha = 1) {
    return {{number, process}, frame, true, layer, alpha, "W" + std::to_string(number)};
}
SwitcherExtra extraWindow(std::uint32_t number, std::int32_t process, SwitcherWindowKind kind) {
    return {{number, process}, switcherFrame(400, 300), std::nullopt, kind};
}
std::vector<std::uint32_t> numbersOf(const std::vector<SwitcherWindow>& windows) {
    std::vector<std::uint32_t> numbers;
    for (const auto& window : windows) {
        numbers.push_back(window.identity.number);
    }
    return numbers;
}

// Process 30 is the one passed as the switcher's own. Process 20 has its flag set to false, which
// keeps out its minimised window but not one on screen. Process 99 is left out on purpose, to
// stand for an application that is not running.
const std::unordered_map<std::int32_t, SwitcherApp> switcherApps{
    {10, {10, "Editor", true}}, {20, {20, "Helper", false}}, {30, {30, "Orvane", true}}};

TEST(SwitcherAdmission, WhichOnScreenWindowsAreOffered) {
    struct Case {
        const char* what;
        ListedWindow window;
        bool offered;
    };
    // Each refused row breaks one condition and keeps the others valid, so a failure points at a
    // single rule. The size limit lies between 63 and 64: a 64 by 64 window is admitted, while 63
    // by 200 fails on width alone.
    const Case cases[] = {
        {"too narrow", listedOnScreen(1, 10, switcherFrame(63, 200)), false},
        {"smallest admitted", listedOnScreen(1, 10, switcherFrame(64, 64)), true},
        {"on a menu layer", listedOnScreen(1, 10, switcherFrame(400, 300), 25), false},
        {"transparent", listedOnScreen(1, 10, switcherFrame(400, 300), 0, 0), false},
        {"application not running", listedOnScreen(1, 99, switcherFrame(400, 300)), false},
        {"accessory application on screen", listedOnScreen(1, 20, switcherFrame(400, 300)), true},
    };
    for (const auto& c : cases) {
        const std::vector<ListedWindow> listed{c.window};
        EXPECT_EQ(SwitcherAdmission::windows(listed, {}, switcherApps, 30).size(), c.offered ? 1u : 0u) << c.what;
    }
    // The same window that would pass above is refused once the application map is empty, so an
    // unknown owner excludes a window whatever its size or layer.
    const std::vector<ListedWindow> listed{listedOnScreen(1, 10, switcherFrame(400, 300))};
    EXPECT_TRUE(SwitcherAdmission::windows(listed, {}, {}, 30).empty()) << "no applications known";
}

TEST(SwitcherAdmission, OrderOwnershipAndExtras) {
    using K = SwitcherWindowKind;
    const std::vector<ListedWindow> listed{listedOnScreen(2, 30, switcherFrame(400, 300)),
                                           listedOnScreen(1, 10, switcherFrame(400, 300))};
    // Window 1 is dropped because the listing already has it, 7 because its application's flag is
    // false, and 8 because an extra may not claim to be on screen. Hidden windows go before
    // minimised ones whatever their input order, so 6 and 9 precede 5. Window 6 is given twice and
    // stays twice: repeats among the extras are not merged.
    const std::vector<SwitcherExtra> extras{
        extraWindow(5, 10, K::minimized), extraWindow(6, 10, K::hiddenApp), extraWindow(1, 10, K::hiddenApp),
        extraWindow(7, 20, K::minimized), extraWindow(8, 10, K::onScreen),  extraWindow(9, 30, K::hiddenApp),
        extraWindow(6, 10, K::hiddenApp)};
    const auto windows = SwitcherAdmission::windows(listed, extras, switcherApps, 30);
    EXPECT_EQ(numbersOf(windows), (std::vector<std::uint32_t>{2, 1, 6, 9, 6, 5}));
    EXPECT_TRUE(windows[0].isOwn);
    EXPECT_FALSE(windows[1].isOwn);
    EXPECT_TRUE(windows[3].isOwn);
    EXPECT_EQ(windows[5].kind, K::minimized);
    EXPECT_EQ(windows[0].title, "W2");
}

TEST(SwitcherAdmission, FirstSelection) {
    const SwitcherWindow a{{1, 10}, switcherFrame(400, 300), std::nullopt, SwitcherWindowKind::onScreen, false};
    const SwitcherWindow b{{2, 20}, switcherFrame(400, 300), std::nullopt, SwitcherWindowKind::onScreen, false};
    // The second argument is the process in front. If it owns the first window, selection starts
    // at the second, so a quick switch leads away from the current window. With a single window,
    // another process in front or none known, it starts at 0. An empty list gives no selection.
    EXPECT_EQ(SwitcherAdmission::firstSelection({}, 10), std::nullopt);
    EXPECT_EQ(SwitcherAdmission::firstSelection(std::vector{a}, 10), 0u);
    EXPECT_EQ(SwitcherAdmission::firstSelection(std::vector{a, b}, 10), 1u);
    EXPECT_EQ(SwitcherAdmission::firstSelection(std::vector{a, b}, 20), 0u);
    EXPECT_EQ(SwitcherAdmission::firstSelection(std::vector{a, b}, std::nullopt), 0u);
}

TEST(SwitcherAdmission, ScriptedCorrectionByAFullerListing) {
    using K = SwitcherWindowKind;
    const std::vector<SwitcherWindow> shown{
        {{1, 10}, switcherFrame(400, 300), "shown title", K::onScreen, false},
        {{2, 10}, switcherFrame(400, 300), std::nullopt, K::minimized, false},
        {{3, 10}, switcherFrame(400, 300), std::nullopt, K::hiddenApp, false},
    };
    const std::vector<SwitcherWindow> fresh{
        {{4, 10}, switcherFrame(500, 300), std::nullopt, K::onScreen, false},
        {{3, 10}, switcherFrame(900, 900), "fresh title", K::hiddenApp, false},
    };
    const auto merged = SwitcherAdmission::corrected(shown, fresh);
    // 1 stays though missing (on screen), 2 goes (minimised and missing), 3 keeps its shown data,
    // 4 joins at the end.
    EXPECT_EQ(numbersOf(merged), (std::vector<std::uint32_t>{1, 3, 4}));
    EXPECT_EQ(merged[0].title, "shown title");
    // Window 3 keeps its 400 by 300 frame and its missing title although the fresh listing has 900
    // by 900 and a title. The fresh data decides only whether it stays.
    EXPECT_EQ(merged[1], shown[2]);
}

} // namespace
} // namespace ov::computer::switcher_admission_test
