/*
 * Checks the small enumerations and value types that the computer ports share: which keys an
 * action holds, when a dial's control mode is sealed, which tokens parse, and what makes two
 * screenshot records equal. The tests keep no common state. The key test goes through fixedKeysOf,
 * which turns an action family into a list of keys that can be compared in one step.
 */
#include "computer/ports/DiallingContracts.h"
#include "computer/ports/ScreenshotContracts.h"
#include "computer/ports/WindowContracts.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::computer_contracts_test {
namespace {

// Walks allCases in its own order and keeps repeated keys, so a comparison with the result also
// pins the order of the cases and their number.
template <FixedKeyAction Action>
std::vector<ShortcutKey> fixedKeysOf() {
    std::vector<ShortcutKey> keys;
    for (const Action action : allCases<Action>()) {
        keys.push_back(key(action));
    }
    return keys;
}

TEST(FixedKeyAction, EachActionFamilyHasItsKeys) {
    using K = ShortcutKey;
    EXPECT_EQ(fixedKeysOf<MoveDirection>(), (std::vector{K::leftArrow, K::rightArrow, K::upArrow, K::downArrow}));
    EXPECT_EQ(fixedKeysOf<SnapPosition>(),
              (std::vector{K::leftArrow, K::rightArrow, K::u, K::i, K::j, K::k, K::upArrow, K::downArrow}));
    EXPECT_EQ(fixedKeysOf<DisplayTool>(), (std::vector{K::p, K::k}));
    EXPECT_EQ(fixedKeysOf<DisplayAppCloseKey>(), (std::vector{K::q}));
    // Both steps use tab, so the key alone does not tell them apart.
    EXPECT_EQ(fixedKeysOf<SwitcherStep>(), (std::vector{K::tab, K::tab}));
    EXPECT_EQ(fixedKeysOf<WorkspaceNumber>(), (std::vector{K::digit1, K::digit2, K::digit3, K::digit4, K::digit5,
                                                           K::digit6, K::digit7, K::digit8, K::digit9}));
}

TEST(DialSecurity, ControlModeIsSealedWhenControlIsSealedOrTheSessionIs) {
    using Mode = ConnectionSecurityMode;
    EXPECT_EQ(DialSecurity::plain().controlMode(), Mode::plain);
    // The last argument seals control on its own: a plain session with true still gives a sealed
    // control mode, and only plain with false stays plain.
    EXPECT_EQ(DialSecurity::make(Mode::plain, std::nullopt, std::nullopt, true).controlMode(), Mode::sealed);
    EXPECT_EQ(DialSecurity::make(Mode::sealed, std::nullopt, std::nullopt, false).controlMode(), Mode::sealed);
    EXPECT_EQ(DialSecurity::make(Mode::sealed, std::nullopt, std::nullopt, true).controlMode(), Mode::sealed);
    EXPECT_EQ(DialSecurity::make(Mode::plain, std::nullopt, std::nullopt, false), DialSecurity::plain());
}

TEST(ComputerContractTokens, RawValuesRebuildTheirCasesOnly) {
    EXPECT_EQ(fromToken<PeerBrowserState>("localNetworkAllowed"), PeerBrowserState::localNetworkAllowed);
    // An unknown token gives nullopt instead of a fallback case. Matching is case sensitive, as
    // "Failed" further down shows.
    EXPECT_EQ(fromToken<PeerBrowserState>("paused"), std::nullopt);
    EXPECT_EQ(fromToken<ResolutionFailureCase>("timedOut"), ResolutionFailureCase::timedOut);
    EXPECT_EQ(fromToken<ScreenFreezeFailureCase>("notPermitted"), ScreenFreezeFailureCase::notPermitted);
    EXPECT_EQ(fromToken<ScreenFreezeFailureCase>("failed"), ScreenFreezeFailureCase::failed);
    EXPECT_EQ(fromToken<ScreenFreezeFailureCase>("Failed"), std::nullopt);
    EXPECT_EQ(fromToken<WindowMoveFailureCase>("accessibilityDenied"), WindowMoveFailureCase::accessibilityDenied);
    EXPECT_EQ(fromToken<HotKeyRegistration>("takenByAnotherApp"), HotKeyRegistration::takenByAnotherApp);
}

TEST(ScreenshotRecords, ExcludedWindowOrderAndAnEmptyReasonMakeADifference) {
    RecordingRequest request;
    request.display = computer::SystemDisplayID{3};
    request.area = computer::PointRect{{10, 20}, {300, 200}};
    request.excludedWindowIDs = {7, 9};
    request.fileURL = "file:///tmp/recording.mov";
    RecordingRequest reordered = request;
    // The same two windows in another order make a different request, so the IDs are compared as a
    // sequence, not as a set.
    reordered.excludedWindowIDs = {9, 7};
    EXPECT_NE(request, reordered);
    EXPECT_EQ(request, RecordingRequest(request));

    // No reason and an empty reason are distinct states: a default error equals one built from
    // nullopt, but not one that holds an empty string.
    EXPECT_EQ(PictureWriteError(), PictureWriteError(std::nullopt));
    EXPECT_NE(PictureWriteError(), PictureWriteError(std::string()));
    EXPECT_EQ(PictureWriteError("disk full"), PictureWriteError("disk full"));
}

} // namespace
} // namespace ov::computer_contracts_test
