/*
 * Checks two sets of wording: the status line that says why nothing is connected, and the names
 * and sentences for each kind of link. Both are tested with tables that pair an input with its
 * exact English text, with "Studio" as the display's name. The name is passed in each time, but
 * the text decides whether it appears.
 */
#include "text/LinkWording.h"
#include "text/StatusWording.h"
#include "text/TextCatalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::status_and_link_wording_test {
namespace {

TEST(StatusWordingTest, KeyTablesHaveTheirCountsAndEnglishTexts) {
    EXPECT_EQ(StatusWording::keys().size(), 32u);
    EXPECT_EQ(StatusWording::keys().front(), "status.notConnected");
    EXPECT_EQ(StatusWording::keys().back(), "status.notAnsweringBlockedHint");
    EXPECT_EQ(LinkWording::keys().size(), 15u);
    EXPECT_EQ(LinkWording::keys().front(), "link.thunderbolt");
    EXPECT_EQ(LinkWording::keys().back(), "link.connectedVia");
    // Iterating over both tables in one braced list needs keys() to return the same type for each.
    for (const auto& keys : {StatusWording::keys(), LinkWording::keys()}) {
        for (const auto key : keys) {
            EXPECT_NE(TextCatalog::own().string(key), key);
        }
    }
}

TEST(StatusWordingTest, IdleReasonsPickTheirLines) {
    struct Case {
        IdleReason reason;
        bool compact;
        const char* text;
    };
    using C = SessionEndCause;
    using F = SessionFailure;
    // An idle state is either a plain reason, an incompatibility, an ended session or a failed
    // start, and the last three carry a cause that picks the line. The compact flag selects a
    // shorter text where there is one: a sleeping display reads "Studio went to sleep" in full and
    // "Asleep" when compact. Some causes share a line, such as a restart and a disconnection by
    // the user, so the text cannot be used to tell causes apart.
    const std::vector<Case> cases{
        {IdleReason::notStarted(), false, "Not connected"},
        {IdleReason::notFound(), false, "Studio wasn’t found"},
        {IdleReason::incompatible(UpdateRequirement::peer), false, "The other computer needs an update"},
        {IdleReason::incompatible(UpdateRequirement::thisMachine), false, "This computer needs an update"},
        {IdleReason::ended(C::disconnectedByUser), false, "Disconnected"},
        {IdleReason::ended(C::stoppedFromRecordingIndicator), false, "Stopped from the menu bar"},
        {IdleReason::ended(C::displayQuit), false, "Orvane quit on Studio"},
        {IdleReason::ended(C::displayAsleep), false, "Studio went to sleep"},
        {IdleReason::ended(C::displayAsleep), true, "Asleep"},
        {IdleReason::ended(C::displayRemovedRepeatedly), true, "The screen stopped being shared"},
        {IdleReason::ended(C::encoderFailed), false, "The picture stopped"},
        {IdleReason::ended(C::restarting), false, "Disconnected"},
        {IdleReason::ended(C::computerAsleep), false, "This computer went to sleep"},
        {IdleReason::startFailed(F::displayUnreachable), false, "Couldn’t reach Studio"},
        {IdleReason::startFailed(F::encoderUnavailable), false, "Couldn’t start"},
        {IdleReason::startFailed(F::virtualDisplayNeverAppeared), false,
         "Couldn’t start. If this keeps happening, restart this computer."},
        {IdleReason::startFailed(F::noCapturableDisplays), false, "Unlock this computer to continue"},
        {IdleReason::startFailed(F::displayIdentityChanged), false, "Couldn’t verify Studio"},
        {IdleReason::startFailed(F::encryptionFailed), false, "Couldn’t set up encryption with Studio"},
        {IdleReason::startFailed(F::secureStorageUnavailable), false, "Orvane couldn’t read its saved keys"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The case number is added to the message because several rows differ only in their flag
        // or share the same text.
        EXPECT_EQ(StatusWording::line(cases[i].reason, "Studio", cases[i].compact), cases[i].text) << "case " << i;
    }
}

TEST(StatusWordingTest, NotAnsweringHintNamesTheDisplayOnlyWhenItAnswersTheNetwork) {
    // Only a reply from the network supports the claim that the display is there, and so the
    // mention of a firewall. Silence leads to the general advice, which does not name the display.
    EXPECT_EQ(StatusWording::notAnsweringHint(NeighborReply::answering, "Studio"),
              "Studio is on the network but doesn’t answer. A firewall may be blocking Orvane.");
    EXPECT_EQ(StatusWording::notAnsweringHint(NeighborReply::silent, "Studio"),
              "Make sure both are on the same network and awake.");
    // An unknown reply must be treated like silence, since nothing shows that the display can be
    // reached. Comparing the two results keeps them equal even if the sentence changes.
    EXPECT_EQ(StatusWording::notAnsweringHint(NeighborReply::unknown, "Studio"),
              StatusWording::notAnsweringHint(NeighborReply::silent, "Studio"));
    EXPECT_EQ(StatusWording::notAnswering("Studio"), "Studio isn’t answering");
}

TEST(LinkWordingTest, LinksHaveNamesAndFoundSentences) {
    struct Case {
        LinkKind link;
        const char* name;
        const char* found;
    };
    // Name and sentence are chosen separately. A remote link has a name of its own but is left out
    // of the found sentence, just like an unknown one. A device cable is "Cable" as a name and "a
    // cable" within the sentence, so the sentence cannot be made by inserting the name.
    const std::vector<Case> cases{
        {LinkKind::unknown, "Unknown connection", "Found Studio"},
        {LinkKind::deviceCable, "Cable", "Found Studio over a cable"},
        {LinkKind::usbNetwork, "USB", "Found Studio over USB"},
        {LinkKind::wifi, "Wi-Fi", "Found Studio over Wi-Fi"},
        {LinkKind::ethernet, "Ethernet", "Found Studio over Ethernet"},
        {LinkKind::thunderbolt, "Thunderbolt", "Found Studio over Thunderbolt"},
        {LinkKind::remote, "Remote", "Found Studio"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LinkWording::name(c.link), c.name);
        EXPECT_EQ(LinkWording::found(c.link, "Studio"), c.found);
    }
    EXPECT_EQ(LinkWording::connectedVia(LinkKind::wifi), "Connected via Wi-Fi");
    // Inserting the name here would give "Connected via Unknown connection", so the second half is
    // dropped.
    EXPECT_EQ(LinkWording::connectedVia(LinkKind::unknown), "Connected") << "a link of no kind is not named";
}

} // namespace
} // namespace ov::status_and_link_wording_test
