/*
 * Exercises the small value types and rules that session handling is built from: tagged timers,
 * silence detection, version and encryption decisions, end causes, waiting notices and two kinds
 * of settings. Time is always passed in as an instant, so the limits are tested to the exact tick
 * without a clock. Decision rules are mostly checked as tables of input and expected verdict.
 * Stored tokens and JSON keys are spelled out literally, so renaming one breaks a test here as
 * well as previously saved data.
 */
#include "core/common/StoredForm.h"
#include "core/session/ConnectionLiveness.h"
#include "core/session/ConnectionSecurityPolicy.h"
#include "core/session/DeviceSettings.h"
#include "core/session/DisplaySessionEvent.h"
#include "core/session/EffectTag.h"
#include "core/session/Permissions.h"
#include "core/session/ReconnectPolicy.h"
#include "core/session/SessionEndCause.h"
#include "core/session/StagePhase.h"
#include "core/session/TimerBook.h"
#include "core/session/TouchSessionSettings.h"
#include "core/session/WaitingScreenNotice.h"

#include <gtest/gtest.h>

#include <limits>

namespace ov::session_vocabulary_test {
namespace {

using T = DisplaySessionTimer;

// Generation 0 matches a fresh issuer, so tests that ignore generations can leave it out.
EffectTag tag(std::uint64_t id, std::uint64_t generation = 0) { return {EffectID{id}, SessionStateGeneration(generation)}; }
// The newest version comes first and the oldest second. The result of make is dereferenced
// unchecked, so callers must pass a pair that forms a valid range.
ProtocolVersionRange range(std::int64_t current, std::int64_t oldest) {
    return *ProtocolVersionRange::make(ProtocolVersion{current}, ProtocolVersion{oldest});
}
// Instants count nanoseconds, so 1'000 ms becomes 1,000,000,000. The cast would turn a negative
// argument into a huge instant.
MonotonicInstant vocabularyAt(std::int64_t ms) { return MonotonicInstant(static_cast<std::uint64_t>(ms) * 1'000'000ULL); }

TEST(TimerBookTest, OnlyTheCurrentArmingFires) {
    TimerBook<T> book;
    book.arm(T::lingerEnd, tag(1));
    book.arm(T::lingerEnd, tag(2));
    EXPECT_FALSE(book.fire(T::lingerEnd, tag(1))) << "re-armed: the first firing is stale";
    EXPECT_FALSE(book.fire(T::lingerEnd, tag(2, 1))) << "right id, other generation";
    EXPECT_TRUE(book.fire(T::lingerEnd, tag(2)));
    EXPECT_FALSE(book.fire(T::lingerEnd, tag(2))) << "a firing empties the entry";
    // Disarming a timer that was not armed changes nothing and reports false.
    EXPECT_FALSE(book.disarm(T::livenessCheck));
    // The timers are armed in a shuffled order, so the expected list below shows that armedTimers
    // has a fixed order independent of arming.
    for (const T timer : {T::pictureLasted, T::lingerQuiet, T::livenessCheck, T::lingerEnd}) {
        book.arm(timer, tag(9));
    }
    EXPECT_EQ(book.armedTimers(), (std::vector<T>{T::livenessCheck, T::lingerQuiet, T::lingerEnd, T::pictureLasted}));
}

TEST(EffectTagTest, IssuerCountsUpAndStopsAtTheTop) {
    EffectTagIssuer issuer;
    EXPECT_EQ(issuer.issue(), tag(1));
    // A new generation does not restart the ids: the second tag is id 2 in generation 1, written
    // "2@1".
    issuer.advanceGeneration();
    EXPECT_EQ(issuer.issue().description(), "2@1");
    // At the largest id the issuer repeats that id instead of wrapping round to 0.
    issuer.lastID = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(issuer.issue().id.value, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(fromToken<T>("lingerQuiet"), T::lingerQuiet);
    EXPECT_EQ(fromToken<T>("linger"), std::nullopt);
}

TEST(ConnectionLivenessTest, SilenceSuspensionAndPatience) {
    auto liveness = ConnectionLiveness::heardAt(vocabularyAt(1'000));
    // Last heard at 1'000 ms, the connection may be quiet for five seconds: 6'000 is still within
    // the limit and one nanosecond more is silence.
    EXPECT_FALSE(liveness.isSilent(vocabularyAt(6'000)));
    EXPECT_TRUE(liveness.isSilent(vocabularyAt(6'000) + TimeSpan(1)));
    EXPECT_FALSE(liveness.isSilent(vocabularyAt(0))) << "an earlier instant is never silent";

    // Twenty seconds of patience from 7'000 replace the usual five, so the connection holds until
    // 27'000. Here the end instant itself already counts as silent, unlike the five second limit
    // above.
    liveness.resume(vocabularyAt(7'000), TimeSpan::seconds(std::int64_t{20}));
    EXPECT_FALSE(liveness.isSilent(vocabularyAt(26'999)));
    EXPECT_TRUE(liveness.isSilent(vocabularyAt(27'000)));
    liveness.hear(vocabularyAt(7'000));
    EXPECT_TRUE(liveness.patientUntil) << "hearing at the same instant keeps the patience";
    // Only something heard after the resume proves the connection works again and ends the
    // patience.
    liveness.hear(vocabularyAt(8'000));
    EXPECT_FALSE(liveness.patientUntil);

    // Zero patience is stored as none, not as a deadline that has already passed.
    liveness.resume(vocabularyAt(9'000), TimeSpan::zero);
    EXPECT_FALSE(liveness.patientUntil);
    liveness.suspend();
    // While suspended, no length of quiet counts as silence; 99 seconds would otherwise be far
    // past the limit.
    EXPECT_FALSE(liveness.isSilent(vocabularyAt(99'000)));
    // Adding the check interval this close to the top would overflow, so the next check is clamped
    // to the largest instant.
    EXPECT_EQ(ConnectionLiveness::nextCheck(MonotonicInstant(std::numeric_limits<std::uint64_t>::max() - 1)),
              MonotonicInstant(std::numeric_limits<std::uint64_t>::max()));
    for (const LinkKind link : {LinkKind::thunderbolt, LinkKind::usbNetwork, LinkKind::deviceCable, LinkKind::remote, LinkKind::unknown}) {
        EXPECT_FALSE(ReconnectPolicy::reportsUnansweredDials(link));
    }
    EXPECT_TRUE(ReconnectPolicy::reportsUnansweredDials(LinkKind::wifi));
}

TEST(ConnectionSecurityPolicyTest, RangesVerdictsAndAdmission) {
    using P = ConnectionSecurityPolicy;
    // Requiring encryption raises both ends of the range to at least 2: 1 to 1 becomes 2 to 2, 3
    // to 1 becomes 3 to 2, and 5 to 4 already lies above. Without the requirement the range is
    // untouched.
    EXPECT_EQ(P::effectiveRange(range(1, 1), true), range(2, 2));
    EXPECT_EQ(P::effectiveRange(range(3, 1), true), range(3, 2));
    EXPECT_EQ(P::effectiveRange(range(5, 4), true), range(5, 4));
    EXPECT_EQ(P::effectiveRange(range(1, 1), false), range(1, 1));

    struct Case {
        ProtocolVersionRange peer;
        bool needsTouch;
        bool offersTouch;
        CompatibilityVerdict verdict;
    };
    // Each peer is judged against an own range of 3 down to 1. A peer ending at 0 is too old and
    // must update; one starting at 4 is too new, so this machine must. Missing touch support
    // blames the peer only when the versions overlap: the last row still names this machine.
    const Case cases[] = {
        {range(0, 0), false, false, CompatibilityVerdict::incompatible(UpdateRequirement::peer)},
        {range(5, 4), false, false, CompatibilityVerdict::incompatible(UpdateRequirement::thisMachine)},
        {range(3, 3), false, false, CompatibilityVerdict::compatible()},
        {range(3, 3), true, false, CompatibilityVerdict::incompatible(UpdateRequirement::peer)},
        {range(5, 4), true, false, CompatibilityVerdict::incompatible(UpdateRequirement::thisMachine)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompatibilityVerdict::judge(range(3, 1), c.peer, c.needsTouch, c.offersTouch), c.verdict);
    }
    // Version 1 passes only while neither flag is set; either one alone makes the peer too old. An
    // unknown version gives no verdict, so dialing goes ahead even with both flags.
    EXPECT_EQ(P::beforeDialing(range(3, 1), ProtocolVersion{1}, false, false), std::nullopt);
    EXPECT_EQ(P::beforeDialing(range(3, 1), ProtocolVersion{1}, true, false), CompatibilityVerdict::incompatible(UpdateRequirement::peer));
    EXPECT_EQ(P::beforeDialing(range(3, 1), ProtocolVersion{1}, false, true), CompatibilityVerdict::incompatible(UpdateRequirement::peer));
    EXPECT_EQ(P::beforeDialing(range(3, 1), std::nullopt, true, true), std::nullopt);

    // Only a demand for encryption leads to another dial, and that one is sealed. The other
    // failures give no mode, so there is no fallback to plain.
    EXPECT_EQ(P::redialMode(ConnectionFailure::Kind::encryptionRequired), ConnectionSecurityMode::sealed);
    EXPECT_EQ(P::redialMode(ConnectionFailure::Kind::peerCannotEncrypt), std::nullopt);
    EXPECT_EQ(P::redialMode(ConnectionFailure::Kind::encryptionFailed), std::nullopt);

    struct Admission {
        SealingOffer offer;
        ProtocolVersionRange peer;
        bool required;
        DisplayAdmission result;
    };
    // When encryption is required, a plain offer from a peer limited to version 1 is refused as
    // incompatible, while a peer that reaches 2 is told to encrypt. Sealing just the control
    // connection is enough only when encryption is not required.
    const Admission admissions[] = {
        {SealingOffer::plain, range(1, 1), false, DisplayAdmission::admitPlain},
        {SealingOffer::plain, range(1, 1), true, DisplayAdmission::refuseIncompatible},
        {SealingOffer::plain, range(2, 1), true, DisplayAdmission::answerEncryptionRequired},
        {SealingOffer::everyConnection, range(1, 1), true, DisplayAdmission::admitSealed},
        {SealingOffer::controlConnection, range(3, 1), false, DisplayAdmission::admitSealed},
        {SealingOffer::controlConnection, range(3, 1), true, DisplayAdmission::answerEncryptionRequired},
    };
    for (const auto& a : admissions) {
        EXPECT_EQ(P::displayAdmission(a.offer, a.peer, a.required), a.result);
    }
    using M = ConnectionSecurityMode;
    // The first mode follows the mode passed in. The second stays plain only for a computer with
    // the flag off and a plain first mode; an iPad, the flag or a sealed first mode each seal it.
    EXPECT_EQ(DisplayInputSealing::modes(DeviceKind::computer, false, M::plain), (DisplayInputSealing::Modes{M::plain, M::plain}));
    EXPECT_EQ(DisplayInputSealing::modes(DeviceKind::iPad, false, M::plain), (DisplayInputSealing::Modes{M::plain, M::sealed}));
    EXPECT_EQ(DisplayInputSealing::modes(DeviceKind::computer, true, M::plain), (DisplayInputSealing::Modes{M::plain, M::sealed}));
    EXPECT_EQ(DisplayInputSealing::modes(DeviceKind::computer, false, M::sealed), (DisplayInputSealing::Modes{M::sealed, M::sealed}));
}

TEST(SessionEndCauseTest, MappingsAndStoredTokens) {
    for (const auto cause : {SessionEndCause::cableUnplugged, SessionEndCause::connectionLost, SessionEndCause::displayQuit,
                             SessionEndCause::displayAsleep}) {
        EXPECT_EQ(farewellToDisplay(cause), std::nullopt);
    }
    EXPECT_EQ(farewellToDisplay(SessionEndCause::stoppedFromRecordingIndicator), PeerFarewell::stoppedSharing);
    EXPECT_TRUE(optsOutOfAutomaticConnection(SessionEndCause::displayRemovedRepeatedly));
    // The token is the stored form and must match in full; a near miss such as "appQuitting" gives
    // no value.
    EXPECT_EQ(stored::read<SessionEndCause>(nlohmann::json("appQuit")), SessionEndCause::appQuit);
    EXPECT_EQ(fromToken<SessionEndCause>("appQuitting"), std::nullopt);
    // Distinct loss causes may share one end cause, so signing out is reported as a quit although
    // a loss phase can still tell them apart.
    EXPECT_EQ(displaySessionEndCause(LossCause::computerSigningOut), DisplaySessionEndCause::computerQuit);
    EXPECT_TRUE(isHandOver(LossCause::computerRestarting));
    EXPECT_FALSE(isHandOver(LossCause::computerQuit));
    // Showing a picture and streaming are independent: a restarting computer leaves a picture
    // without a stream, a locked one streams without a picture. Neither can be derived from the
    // other.
    EXPECT_TRUE(StagePhase::lost(LossCause::computerRestarting).showsPicture());
    EXPECT_FALSE(StagePhase::lost(LossCause::computerRestarting).isStreaming());
    EXPECT_TRUE(StagePhase::computerLocked().isStreaming());
    EXPECT_FALSE(StagePhase::computerLocked().showsPicture());
    EXPECT_EQ(problem(ScreenRecordingPermission::granted), std::nullopt);
}

TEST(WaitingScreenNoticeTest, MostProminentKindWinsFirstOfItsKind) {
    using N = WaitingScreenNotice;
    // The speed test stands first but loses, because the kind is ranked before the position.
    // Position decides only between the two notices of the same kind, where the peer update comes
    // first.
    const std::vector<N> notices{N{N::SpeedTest{ProgressFraction(0.5)}}, N{N::Incompatible{UpdateRequirement::peer}},
                                 N{N::Incompatible{UpdateRequirement::thisMachine}}};
    EXPECT_EQ(N::prominent(notices), N{N::Incompatible{UpdateRequirement::peer}});
    const std::vector<N> quiet{N{N::SafeStart{}}, N{N::ScaledDisplayMode{}}};
    EXPECT_EQ(N::prominent(quiet), N{N::SafeStart{}});
    EXPECT_EQ(N::prominent({}), std::nullopt);
}

TEST(TouchSessionSettingsTest, SuggestionAndAvailability) {
    TouchSessionSettings settings;
    settings.level = QualityLevel::high;
    // With the level at high, only a lower recommendation is worth suggesting. An equal, higher or
    // absent one gives nothing.
    const std::pair<std::optional<QualityLevel>, std::optional<QualityLevel>> cases[] = {
        {QualityLevel::medium, QualityLevel::medium}, {QualityLevel::high, std::nullopt},
        {QualityLevel::highest, std::nullopt},         {std::nullopt, std::nullopt}};
    for (const auto& [recommended, suggestion] : cases) {
        settings.recommended = recommended;
        EXPECT_EQ(settings.slowConnectionSuggestion(), suggestion);
    }
    EXPECT_TRUE(settings.availability(QualityLevel::highest).isAvailable());
    settings.restrictions[QualityLevel::highest] = QualityRestriction::linkTooSlowForLossless;
    EXPECT_EQ(settings.availability(QualityLevel::highest).restriction(), QualityRestriction::linkTooSlowForLossless);

    // Both values get the same switches and notes in opposite order. Equality and hash must not
    // depend on insertion order, and equal values must hash alike to work as keys in unordered
    // containers.
    TouchSessionSettings a;
    TouchSessionSettings b;
    a.computerSwitches = {ConsentFeature::sound, ConsentFeature::camera};
    b.computerSwitches = {ConsentFeature::camera, ConsentFeature::sound};
    a.notes[QualityLevel::low] = QualityNote::linkMeasuredSlower;
    a.notes[QualityLevel::high] = QualityNote::linkMeasuredSlower;
    b.notes[QualityLevel::high] = QualityNote::linkMeasuredSlower;
    b.notes[QualityLevel::low] = QualityNote::linkMeasuredSlower;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<TouchSessionSettings>{}(a), std::hash<TouchSessionSettings>{}(b));
}

TEST(DeviceSettingsTest, TolerantStoredForm) {
    EXPECT_EQ(stored::read<DeviceSettings>(nlohmann::json::object()), DeviceSettings::standard());
    // An unknown token and a number in place of a token each fall back to their default, while the
    // valid keyboard entry beside them is kept.
    const nlohmann::json damaged{{"touch.mode", "hover"}, {"pencil.squeeze", 3}, {"keyboard.onScreen", true}};
    const auto read = stored::read<DeviceSettings>(damaged);
    EXPECT_EQ(read.touchMode, TouchMode::direct);
    EXPECT_EQ(read.squeeze, PencilAction::showControls);
    EXPECT_TRUE(read.showsKeyboard);

    // Consent is stored as one boolean per feature and a missing key means yes, so a single
    // explicit false removes just that feature.
    EXPECT_EQ(stored::read<DeviceSettings>(nlohmann::json{{"consent.camera", false}}).consent,
              (std::set<ConsentFeature>{ConsentFeature::sound, ConsentFeature::microphone}));
    // A value that is not a boolean does not count as a refusal, so all three features remain.
    EXPECT_EQ(stored::read<DeviceSettings>(nlohmann::json{{"consent.camera", "no"}}).consent.size(), 3U);

    const nlohmann::json written = DeviceSettings::standard();
    // The standard settings are written out in full, defaults included. A setting added to the
    // stored form changes this count.
    EXPECT_EQ(written.size(), 16U);
    EXPECT_EQ(written.at("consent.microphone"), true);
    EXPECT_EQ(written.at("touch.mode"), "direct");
    auto changed = DeviceSettings::standard();
    changed.touchMode = TouchMode::trackpad;
    changed.consent.erase(ConsentFeature::sound);
    EXPECT_EQ(stored::read<DeviceSettings>(nlohmann::json(changed)), changed);
    // Even an empty array throws, whereas an empty object reads as the standard settings.
    EXPECT_ANY_THROW(stored::read<DeviceSettings>(nlohmann::json::array()));
}

} // namespace
} // namespace ov::session_vocabulary_test
