/*
 * Checks the texts for sound output and for the microphone: menu lines, titles for changing the
 * sound device, and the short reasons added to a choice in a list. The menu tests are tables of a
 * fact, one further condition and the expected line, where a line is a text with an optional
 * action. An empty result means that there is nothing to say, and the tables pin those cases as
 * firmly as the sentences. All names passed in are “Tab”, so a text that leaves out the display's
 * name is easy to tell.
 */
#include "text/SoundWording.h"
#include "text/TextCatalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::sound_wording_test {
namespace {

using SoundLine = std::optional<SoundWording::Line>;

TEST(SoundWordingTest, KeyTablesHaveTheirCountsAndEnglishTexts) {
    EXPECT_EQ(SoundWording::keys().size(), 28u);
    EXPECT_EQ(SoundWording::keys().front(), "sound.switchTitle");
    EXPECT_EQ(SoundWording::keys().back(), "sound.removePrompt");
    EXPECT_EQ(MicrophoneWording::keys().size(), 11u);
    EXPECT_EQ(MicrophoneWording::keys().back(), "microphone.updateFailedLine");
    // Sound and microphone keys live in two tables but must all have a text in the same catalogue.
    for (const auto& keys : {SoundWording::keys(), MicrophoneWording::keys()}) {
        for (const auto key : keys) {
            EXPECT_NE(TextCatalog::own().string(key), key);
        }
    }
}

TEST(SoundWordingTest, MenuLinesBySoundFact) {
    using R = SoundUnavailableReason;
    using A = SoundWording::LineAction;
    // An empty line stands for a menu without one. Empty braces as a line's second value mean a
    // text without an action.
    struct Case {
        SoundFact fact;
        bool muted;
        SoundLine line;
    };
    // The flag of a missing connection decides whether the line promises sound once the display
    // connects. Muting is mentioned only when sound is on: the starting and off rows are muted too
    // and give no line. Trouble with the display is told without an action, while trouble with the
    // sound device carries one, to update it or to try again.
    const std::vector<Case> cases{
        {SoundFact::notConnected(false), false, std::nullopt},
        {SoundFact::notConnected(true), false, SoundWording::Line{"Sound plays on Tab when it connects.", {}}},
        {SoundFact::starting(SoundStartStep::installing), true, std::nullopt},
        {SoundFact::unavailable(R::displayNeedsUpdate), false,
         SoundWording::Line{"Update Orvane on Tab to play sound.", {}}},
        {SoundFact::unavailable(R::failed), false, SoundWording::Line{"Tab can’t play sound.", {}}},
        {SoundFact::unavailable(R::deviceNeedsUpdate), false,
         SoundWording::Line{"The sound device needs an update.", A::updateDevice}},
        {SoundFact::unavailable(R::installFailed), false,
         SoundWording::Line{"The sound device couldn’t be installed.", A::tryAgain}},
        {SoundFact::on(), true, SoundWording::Line{"Tab is muted.", {}}},
        {SoundFact::on(), false, std::nullopt},
        {SoundFact::off(), true, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The row's index is printed, because the facts themselves may not read well in a failure.
        EXPECT_EQ(SoundWording::menuLine(cases[i].fact, cases[i].muted, "Tab"), cases[i].line) << "case " << i;
    }
}

TEST(SoundWordingTest, DeviceChangeTitlesDifferBetweenButtonAndAction) {
    using C = SoundDeviceChange;
    // The first title of an update or a removal ends in an ellipsis, and the confirming one drops
    // it. Install reads the same in both places, so a shared text would be wrong for two of the
    // three changes.
    EXPECT_EQ(SoundWording::changeTitle(C::update), "Update…");
    EXPECT_EQ(SoundWording::confirmTitle(C::update), "Update");
    EXPECT_EQ(SoundWording::changeTitle(C::remove), "Remove…");
    EXPECT_EQ(SoundWording::confirmTitle(C::remove), "Remove");
    EXPECT_EQ(SoundWording::changeTitle(C::install), "Install");
    EXPECT_EQ(SoundWording::confirmTitle(C::install), "Install");
    EXPECT_EQ(SoundWording::question(C::remove), "Remove the sound device?");
    EXPECT_EQ(SoundWording::promptText(C::update), "Orvane wants to update its sound device.");
    // A device in the middle of a change has no status text, unlike one that needs an update.
    EXPECT_EQ(SoundWording::status(SoundDeviceStatus::changing), std::nullopt);
    EXPECT_EQ(SoundWording::status(SoundDeviceStatus::needsUpdate), "Needs update");
    EXPECT_EQ(SoundWording::actionTitle(SoundWording::LineAction::tryAgain), "Try Again");
}

TEST(SoundWordingTest, UnavailableReasonsAndOptions) {
    // These reasons are fragments in lower case, because they follow a name instead of standing as
    // sentences.
    EXPECT_EQ(SoundWording::outputUnavailableReason(SoundFact::notConnected(true)), "not connected");
    // A failed installation gives no reason here, although the menu has a line with an action for
    // it.
    EXPECT_EQ(SoundWording::outputUnavailableReason(SoundFact::unavailable(SoundUnavailableReason::installFailed)),
              std::nullopt);
    EXPECT_EQ(SoundWording::outputUnavailableReason(SoundFact::on()), std::nullopt);
    // A missing reason leaves the bare name; a present one is joined to it with a spaced em dash.
    EXPECT_EQ(SoundWording::outputOption("Tab", std::nullopt), "Tab");
    EXPECT_EQ(SoundWording::outputOption("Tab", std::string("not connected")), "Tab — not connected");
    EXPECT_EQ(MicrophoneWording::inputUnavailableReason(MicrophoneFact::notConnected(true)), "not connected");
    // The microphone has wordings of its own: a display that can't play it is “unavailable”, while
    // a missing input is named as such.
    EXPECT_EQ(MicrophoneWording::inputUnavailableReason(
                  MicrophoneFact::unavailable(MicrophoneUnavailableReason::displayCannotPlay)),
              "microphone unavailable");
    EXPECT_EQ(MicrophoneWording::inputUnavailableReason(MicrophoneFact::unavailable(MicrophoneUnavailableReason::noInput)),
              "no microphone");
}

TEST(MicrophoneWordingTest, MenuLinesByFactAndPermission) {
    using Av = DisplayMicrophoneAvailability;
    using R = MicrophoneUnavailableReason;
    using A = SoundWording::LineAction;
    // The permission is optional, so a row can also stand for a display whose permission isn't
    // known.
    struct Case {
        MicrophoneFact fact;
        std::optional<Av> availability;
        SoundLine line;
    };
    // Permission matters only beside certain facts. An undecided one asks for Allow while the
    // microphone is on or starting, but not while it is off. A denied one is told even when off,
    // yet not when the display is disconnected. Unavailable rows go by their reason, and only a
    // failed installation or update of the device offers another try.
    const std::vector<Case> cases{
        {MicrophoneFact::notConnected(false), Av::denied, std::nullopt},
        {MicrophoneFact::notConnected(true), std::nullopt,
         SoundWording::Line{"The microphone of Tab is used when it connects.", {}}},
        {MicrophoneFact::on(), Av::notDetermined,
         SoundWording::Line{"Choose Allow on Tab when asked to use the microphone.", {}}},
        {MicrophoneFact::starting(MicrophoneStartStep::waitingForDevice), Av::notDetermined,
         SoundWording::Line{"Choose Allow on Tab when asked to use the microphone.", {}}},
        {MicrophoneFact::off(), Av::notDetermined, std::nullopt},
        {MicrophoneFact::off(), Av::denied, SoundWording::Line{"The microphone isn’t allowed on Tab.", {}}},
        {MicrophoneFact::on(), Av::ready, std::nullopt},
        {MicrophoneFact::on(), std::nullopt, std::nullopt},
        {MicrophoneFact::unavailable(R::displayNeedsUpdate), Av::ready,
         SoundWording::Line{"Update Orvane on Tab to use its microphone.", {}}},
        {MicrophoneFact::unavailable(R::failed), std::nullopt,
         SoundWording::Line{"The microphone of Tab is unavailable.", {}}},
        {MicrophoneFact::unavailable(R::noInput), std::nullopt, SoundWording::Line{"Tab has no microphone.", {}}},
        {MicrophoneFact::unavailable(R::installFailed), std::nullopt,
         SoundWording::Line{"The sound device couldn’t be installed.", A::tryAgain}},
        {MicrophoneFact::unavailable(R::updateFailed), std::nullopt,
         SoundWording::Line{"The microphone device couldn’t be updated.", A::tryAgain}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(MicrophoneWording::menuLine(cases[i].fact, cases[i].availability, "Tab"), cases[i].line)
            << "case " << i;
    }
}

} // namespace
} // namespace ov::sound_wording_test
