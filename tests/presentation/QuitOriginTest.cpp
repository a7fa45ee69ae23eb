/*
 * Checks how the cause of a quit is worked out and how a quit that needs no question is carried
 * through. QuitOriginMonitor reads the clock, the reason code and the sender through functions
 * given to it, so a changed QuitScene field counts from the next origin() call. QuitGate is tested
 * apart from it, by counting fresh quits and answers.
 */
#include "presentation/quit/QuitGate.h"
#include "presentation/quit/QuitOriginMonitor.h"

#include <gtest/gtest.h>

namespace ov::presentation::quit_origin_test {
namespace {

TEST(QuitOriginTest, ReasonsAndSessionEndings) {
    struct Case {
        std::optional<std::uint32_t> reason;
        QuitOrigin origin;
    };
    // A missing reason and the code "quia" both count as the user's own quit.
    const std::vector<Case> cases{
        {std::nullopt, QuitOrigin::user},         {fourCharCode("logo"), QuitOrigin::logOut},
        {fourCharCode("rlgo"), QuitOrigin::logOut}, {fourCharCode("rrst"), QuitOrigin::restart},
        {fourCharCode("rest"), QuitOrigin::restart}, {fourCharCode("rsdn"), QuitOrigin::system},
        {fourCharCode("shut"), QuitOrigin::system}, {fourCharCode("quia"), QuitOrigin::user},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(originOfQuitReason(c.reason), c.origin);
    }
    // The first character goes into the highest byte: l, o, g, o are 6C, 6F, 67, 6F.
    EXPECT_EQ(fourCharCode("logo"), 0x6C6F676Fu);
    EXPECT_EQ(sessionEnding(QuitOrigin::logOut), SessionEndCause::signingOut);
    EXPECT_EQ(sessionEnding(QuitOrigin::restart), SessionEndCause::restarting);
    for (auto origin : {QuitOrigin::user, QuitOrigin::system, QuitOrigin::updater, QuitOrigin::systemSettings}) {
        EXPECT_EQ(sessionEnding(origin), SessionEndCause::appQuit);
    }
}

// The monitor's functions capture this, so a scene must not be copied or moved after it is built.
struct QuitScene {
    double now = 1000;
    std::optional<std::uint32_t> reason;
    std::optional<std::string> sender;
    QuitOriginMonitor monitor{{[this] { return now; }, [this] { return reason; }, [this] { return sender; }}};
};

// Nothing is cleared between the steps, so every new signal has to beat those before it: reason
// over the default, sender over reason, updater over sender.
TEST(QuitOriginTest, MonitorOrderOfPrecedence) {
    QuitScene scene;
    EXPECT_EQ(scene.monitor.origin(), QuitOrigin::user);
    scene.reason = fourCharCode("rlgo");
    EXPECT_EQ(scene.monitor.origin(), QuitOrigin::logOut);
    scene.sender = std::string(QuitOriginMonitor::systemSettingsSender);
    EXPECT_EQ(scene.monitor.origin(), QuitOrigin::systemSettings);
    scene.monitor.setUpdaterRelaunching(true);
    EXPECT_EQ(scene.monitor.origin(), QuitOrigin::updater);
}

TEST(QuitOriginTest, PowerOffNoticeCountsForSixtySeconds) {
    QuitScene scene;
    int told = 0;
    scene.monitor.onPowerOff = [&] { ++told; };
    scene.monitor.powerOffNoticed();
    EXPECT_EQ(told, 1);
    // The notice came at 1000. At 1059.9 it still counts; at exactly 1060 it has expired, so the
    // limit itself is outside.
    scene.now += 59.9;
    EXPECT_EQ(scene.monitor.origin(), QuitOrigin::system);
    scene.now = 1060;
    EXPECT_EQ(scene.monitor.origin(), QuitOrigin::user);
}

TEST(QuitOriginTest, MonitorFollowsTheUpdaterRelaunch) {
    QuitScene scene;
    PublishedSnapshot<int> relaunch(0);
    // The predicate turns the published value into the flag: 0 reads as not relaunching, and 1
    // takes effect as soon as it is set.
    scene.monitor.followUpdaterRelaunch(relaunch.publisher(), [](int value) { return value == 1; });
    EXPECT_FALSE(scene.monitor.isUpdaterRelaunching());
    relaunch.setValue(1);
    EXPECT_EQ(scene.monitor.origin(), QuitOrigin::updater);
}

TEST(QuitOriginTest, QuitWithoutAskingAnswersOrSendsAFreshQuit) {
    int sent = 0;
    int answered = 0;
    QuitGate gate([&] { ++sent; });
    // No quit has begun, so there is nothing to answer: the gate sends a new quit and leaves the
    // callback uncalled.
    gate.quitWithoutAsking([&] { ++answered; });
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(answered, 0);
    EXPECT_TRUE(gate.quitsWithoutAsking());

    gate.begin();
    // Between begin and cancel a quit is pending; it is answered through the callback and no
    // second one is sent.
    gate.quitWithoutAsking([&] { ++answered; });
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(answered, 1);

    // After cancel nothing is pending, so the next call has to send a quit again.
    gate.cancel();
    gate.quitWithoutAsking([&] { ++answered; });
    EXPECT_EQ(sent, 2);
    EXPECT_TRUE(gate.quitsWithoutAsking());
}

} // namespace
} // namespace ov::presentation::quit_origin_test
