/*
 * Tests the settings controller against fakes for the store, the peer records, the login item, the
 * program mover and the source of known displays. A test plants stored values directly, then calls
 * a controller method through run(), which spawns the coroutine and runs the step executor. The
 * effect is checked in the returned outcome, the store, the changes pushed to the propagation
 * target, the log and the analytics events. The fakes belong to the fixture, so their contents
 * survive a second make() within a test, while what the controller itself remembered does not.
 */
#include "application/settings/SettingsController.h"
#include "core/concurrency/Broadcast.h"
#include "core/concurrency/StepExecutor.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "core/settings/SettingsCatalog.h"
#include "ports/testing/FakePeerRecordStore.h"
#include "ports/testing/FakeSettingsStore.h"

#include "application/services/ServiceTestFakes.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>

#include <algorithm>

namespace ov::settings_controller_test {
namespace {

using namespace servicetest;
using Change = RunningSessionSettingChange;
using Status = LoginItemStatus;

// Fixed identifiers that differ in the last digit, so expected log lines and keys can be built
// from them.
const InstallationID displayA = InstallationID::fromString("00000000-0000-0000-0000-00000000000A").value();
const InstallationID displayB = InstallationID::fromString("00000000-0000-0000-0000-00000000000B").value();
const InstallationID displayC = InstallationID::fromString("00000000-0000-0000-0000-00000000000C").value();
const InstallationID displayD = InstallationID::fromString("00000000-0000-0000-0000-00000000000D").value();

// Keeps each pushed change in the order of arrival. Tests compare the whole list, so a missing,
// repeated or misplaced push fails them.
class RecordingPropagation final : public SettingsPropagationTarget {
public:
    asio::awaitable<void> apply(RunningSessionSettingChange change) override {
        applied.push_back(std::move(change));
        co_return;
    }
    std::vector<RunningSessionSettingChange> applied;
};

/// A login item whose status the test sets; a change either takes (the status follows) or fails
/// with the scripted failure and leaves the status as it is.
class ScriptedLoginItems final : public LoginItemService {
public:
    asio::awaitable<LoginItemStatus> status() override { co_return current; }
    asio::awaitable<void> setOpensAtLogin(bool opens) override {
        // Noted before the failure check, so a refused change still counts as asked for: with a
        // failure scripted, setOpensAtLogin(true) adds true to changes and leaves the status as it
        // was.
        changes.push_back(opens);
        if (failure) {
            throw LoginItemError(*failure);
        }
        current = opens ? Status::enabled : Status::disabled;
        co_return;
    }
    LoginItemStatus current = Status::disabled;
    std::optional<LoginItemFailure> failure;
    std::vector<bool> changes;
};

class ScriptedMover final : public ApplicationMover {
public:
    asio::awaitable<bool> isAlreadyInInstalledPlace() override { co_return hasInstalledCopy; }
    asio::awaitable<void> moveToInstalledPlace() override {
        // Counts attempts, failed ones included. A successful move leaves hasInstalledCopy alone;
        // a test that wants an installed copy sets it itself.
        ++moves;
        if (failure) {
            throw ApplicationMoveError(*failure);
        }
        co_return;
    }
    bool hasInstalledCopy = false;
    std::optional<ApplicationMoveFailure> failure;
    int moves = 0;
};

class ListedDisplays final : public KnownDisplaysSource {
public:
    AsyncQueue<std::vector<KnownDisplay>> knownDisplays() override {
        // Counts the streams asked for, which lets a test show that the controller never asked for
        // the list at all.
        ++streams;
        return lists.makeStream();
    }
    // Only the identifier is filled in, which is enough for a display that is just listed.
    KnownDisplay display(InstallationID id) {
        KnownDisplay known;
        known.display.installationID = id;
        return known;
    }
    // Nothing is replayed, so a list published before the controller has its stream is lost. Tests
    // have to call start() before they publish.
    Broadcast<std::vector<KnownDisplay>> lists{BroadcastReplay::nothing(), StreamBuffering::unbounded()};
    int streams = 0;
};

class SettingsControllerTest : public ::testing::Test {
protected:
    // Runs work that gives a value. When the coroutine throws, the handler gets the error together
    // with a value that means nothing, so the error is looked at first and rethrown in the test's
    // own call. Work that is still waiting after the queue has run leaves result empty, and
    // value() then throws instead of returning something made up.
    template <class T>
    T run(asio::awaitable<T> work) {
        std::optional<T> result;
        std::exception_ptr failure;
        asio::co_spawn(step.executor(), std::move(work), [&](std::exception_ptr error, T value) {
            failure = error;
            result = std::move(value);
        });
        step.runReady();
        if (failure) {
            std::rethrow_exception(failure);
        }
        return std::move(result).value();
    }
    void run(asio::awaitable<void> work) {
        bool done = false;
        asio::co_spawn(step.executor(), std::move(work), [&](std::exception_ptr error) {
            if (error) {
                std::rethrow_exception(error);
            }
            done = true;
        });
        step.runReady();
        // ASSERT leaves only this function, so the test goes on after work that did not finish,
        // though it is marked as failed.
        ASSERT_TRUE(done);
    }

    // Replaces the controller and leaves the fakes as they are, so values planted earlier are
    // found by the new one. The mover and the display source are null unless asked for, which is
    // how the tests show what the controller does without them.
    SettingsController& make(Role role, bool withMover = false, bool withDisplays = false) {
        controller.emplace(step.executor(), role,
                           SettingsController::Ports{store, peers, loginItems, withMover ? &mover : nullptr, propagation,
                                                     live, withDisplays ? &displays : nullptr, analytics, log});
        return *controller;
    }

    // Writes past the controller, so nothing is checked, pushed, logged or recorded on the way. A
    // test can thus store what set() would refuse, such as a limit of 600 megabits. The unnamed
    // definition serves only to fix the type: a value of another type does not compile.
    template <class Value, class Scope>
    void plant(const SettingDefinition<Value, Scope>&, SettingAddress at, const Value& value) {
        store.plant(at, *settingValueCoding::storedValue(value));
    }
    void remember(InstallationID display, std::optional<std::string> name = std::nullopt) {
        PeerRecord record;
        record.peer = display;
        record.name = std::move(name);
        run(peers.save(record));
    }
    // Both settings are needed: mirrorScreen names the target, but it counts only while screenUse
    // is mirror. The chain test plants the first without the second to show the difference.
    void mirrors(InstallationID display, InstallationID shown) {
        plant(SettingsCatalog::screenUse(), SettingsCatalog::screenUse().address(display), ScreenUse::mirror);
        plant(SettingsCatalog::mirrorScreen(), SettingsCatalog::mirrorScreen().address(display),
              MirrorMember::display(shown));
    }
    // Reads through the current controller, so a display with nothing stored gives the default,
    // extended.
    ScreenUse screenUseOf(InstallationID display) { return run(controller->value(SettingsCatalog::screenUse(), display)); }
    MirrorMember mirrorScreenOf(InstallationID display) {
        return run(controller->value(SettingsCatalog::mirrorScreen(), display));
    }

    StepExecutor step;
    testing::FakeSettingsStore store;
    testing::FakePeerRecordStore peers;
    ScriptedLoginItems loginItems;
    ScriptedMover mover;
    ListedDisplays displays;
    RecordingPropagation propagation;
    RecordingLiveSettings live;
    RecordingAnalytics recorder;
    FakeSystemInformation information;
    // Built from the recorder and the information, which have to stay declared above it.
    ProductAnalytics analytics{recorder, information, AppVersion{}, DeviceKind::computer};
    RecordingLogSink log;
    // Declared last, so that it is destroyed before the fakes that were handed to it.
    std::optional<SettingsController> controller;
};

// MARK: - Reads and writes

TEST_F(SettingsControllerTest, PerDisplayReadsResolveAgainstTheDefault) {
    // The values are planted, not set, so the checks here are the ones made on reading: a stored
    // value may be one that set() would have refused.
    auto& settings = make(Role::computer);
    const auto& limit = SettingsCatalog::bitRateLimit();
    EXPECT_EQ(run(settings.value(limit, displayA)), BitRateLimit::automatic());
    struct Row {
        double megabits;
        bool kept;
    };
    // 4 and 600 lie outside the allowed range and read as automatic; 5 and 500 are still inside it
    // and come back as stored.
    for (const Row row : {Row{4, false}, Row{5, true}, Row{500, true}, Row{600, false}}) {
        const auto stored = BitRateLimit::limitOf(BitRate::megabitsPerSecond(row.megabits));
        plant(limit, limit.address(displayA), stored);
        EXPECT_EQ(run(settings.value(limit, displayA)), row.kept ? stored : BitRateLimit::automatic()) << row.megabits;
    }
    // A value that is not of the setting's type reads as the default too.
    store.plant(SettingsCatalog::colour().address(displayA), *settingValueCoding::storedValue(std::string("vivid")));
    EXPECT_EQ(run(settings.value(SettingsCatalog::colour(), displayA)), ColourMode::standard);

    // Quality is addressed by display and link together, so the level stored for ethernet must
    // leave wifi at the recommendation.
    const auto& quality = SettingsCatalog::quality();
    EXPECT_EQ(run(settings.qualityChoice(displayA, LinkKind::wifi)), QualityChoice::recommended());
    plant(quality, quality.address(displayA, LinkKind::ethernet), QualityChoice::level(QualityLevel::high));
    EXPECT_EQ(run(settings.qualityChoice(displayA, LinkKind::wifi)), QualityChoice::recommended());
    EXPECT_EQ(run(settings.qualityChoice(displayA, LinkKind::ethernet)), QualityChoice::level(QualityLevel::high));
}

TEST_F(SettingsControllerTest, PerDisplayWritesPushTheLiveChangeOfTheirKey) {
    auto& settings = make(Role::computer);
    const auto& colour = SettingsCatalog::colour();
    EXPECT_EQ(run(settings.set(ColourMode::full, colour, displayA)), SettingWriteOutcome::applied(SettingChangeTiming::live));
    // The pushed change carries the display's whole set of Advanced overrides, not the one key
    // that was written; here colour is the only one filled in.
    AdvancedOverrides expected;
    expected.colour = ColourMode::full;
    ASSERT_EQ(propagation.applied, (std::vector<Change>{{Change::AdvancedOverridesChanged{expected, displayA}}}));
    EXPECT_EQ(log.messages(LogCategory::settings), std::vector<std::string>{"advanced.colour set to full"});

    // The same value again: nothing recorded, nothing pushed.
    const auto events = recorder.events.size();
    EXPECT_EQ(run(settings.set(ColourMode::full, colour, displayA)), SettingWriteOutcome::unchanged());
    EXPECT_EQ(propagation.applied.size(), 1u);
    EXPECT_EQ(recorder.events.size(), events);

    // The default over a stored value removes it.
    EXPECT_EQ(run(settings.set(ColourMode::standard, colour, displayA)), SettingWriteOutcome::applied(SettingChangeTiming::live));
    // A default is kept as the absence of a value, so the write counts as applied and yet the
    // store ends up empty.
    EXPECT_TRUE(store.storedValues().empty());

    // Keys the sessions take elsewhere, or not at all, push nothing.
    propagation.applied.clear();
    // Negating the default makes this a real change whatever the default is; an unchanged value
    // would push nothing for another reason and prove little.
    EXPECT_TRUE(run(settings.set(!SettingsCatalog::playsSound().defaultValue, SettingsCatalog::playsSound(), displayA)).isApplied());
    EXPECT_TRUE(propagation.applied.empty());

    // An out-of-range value is refused before the store sees it.
    EXPECT_EQ(run(settings.set(BitRateLimit::limitOf(BitRate::megabitsPerSecond(600)), SettingsCatalog::bitRateLimit(),
                               displayA)),
              SettingWriteOutcome::rejected(SettingRejection::invalidValue));
}

TEST_F(SettingsControllerTest, DisplayChangesFollowTheKeyTable) {
    auto& settings = make(Role::computer);
    // Planted so that the expected changes show the stored values being read: the row for
    // prefersThunderbolt, for example, has to come back with allowsNetworkMode false, although
    // that is a different key.
    plant(SettingsCatalog::allowsNetworkMode(), SettingsCatalog::allowsNetworkMode().address(displayA), false);
    plant(SettingsCatalog::keepsDisplayWhenDisconnected(),
          SettingsCatalog::keepsDisplayWhenDisconnected().address(displayA), true);
    LinkPreferences preferences;
    preferences.allowsNetworkMode = false;
    const auto advanced = Change{Change::AdvancedOverridesChanged{AdvancedOverrides{}, displayA}};
    const auto link = Change{Change::LinkPreferencesChanged{preferences, displayA}};
    struct Row {
        const SettingKey& key;
        std::optional<Change> expected;
    };
    // Related keys share one change that carries the whole group, so encoder and keepsMotionSmooth
    // give the same one. Screen use maps to a change that names no display. Quality and scale give
    // none here; chooseQuality and setScaleOption push changes of their own.
    const Row rows[] = {
        {SettingsCatalog::encoder().key, advanced},
        {SettingsCatalog::keepsMotionSmooth().key, advanced},
        {SettingsCatalog::prefersThunderbolt().key, link},
        {SettingsCatalog::preferredLink().key, link},
        {SettingsCatalog::keepsDisplayWhenDisconnected().key, Change{Change::KeepsDisplayWhenDisconnected{true, displayA}}},
        {SettingsCatalog::remembersArrangement().key, Change{Change::RemembersArrangement{true, displayA}}},
        {SettingsCatalog::screenUse().key, Change{Change::MirrorChoicesChanged{}}},
        {SettingsCatalog::scaleOption().key, std::nullopt},
        {SettingsCatalog::quality().key, std::nullopt},
        {SettingsCatalog::usesCamera().key, std::nullopt},
        {SettingsCatalog::stageLayout().key, std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(run(settings.displayChange(row.key, displayA)), row.expected) << row.key.rawValue();
    }
}

TEST_F(SettingsControllerTest, TheDisplayRoleRefusesEveryComputerSettingAndChangesNothing) {
    auto& settings = make(Role::display);
    const auto refused = SettingWriteOutcome::rejected(SettingRejection::notOwnedByThisRole);
    // B mirrors A, and gets a record further down, so setExtended(displayA) would have something
    // to undo if the role allowed it.
    mirrors(displayB, displayA);
    const auto before = store.storedValues();
    EXPECT_EQ(run(settings.set(EncoderPreference::hevc, SettingsCatalog::encoder(), displayA)), refused);
    EXPECT_EQ(run(settings.set(false, SettingsCatalog::showsMenuBarItem())), refused);
    EXPECT_EQ(run(settings.setScaleOption(ScaleOption::moreSpace, displayA)), refused);
    EXPECT_EQ(run(settings.chooseScreenUse(ScreenUse::mirror, displayA, displayB)), refused);
    EXPECT_EQ(run(settings.chooseMirrorScreen(MirrorMember::display(displayB), MirrorMemberKind::display, displayA)), refused);
    EXPECT_EQ(run(settings.chooseMirrorMaster(MirrorMember::automatic(), MirrorMemberKind::display, {displayA})), refused);
    EXPECT_EQ(run(settings.chooseQuality(QualityChoice::level(QualityLevel::low), displayA, LinkKind::wifi,
                                         QualityLevel::high, QualityChangeCause::userChoice)),
              refused);
    remember(displayB);
    EXPECT_FALSE(run(settings.setExtended(displayA)));
    // Compared as a whole, so a partial write by one of the compound calls above would show.
    EXPECT_EQ(store.storedValues(), before);
    EXPECT_TRUE(propagation.applied.empty());
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_TRUE(log.messages(LogCategory::settings).empty());

    // What the display owns is written.
    EXPECT_TRUE(run(settings.set(StageLayout::sideBySide, SettingsCatalog::stageLayout())).isApplied());
}

// MARK: - Resets

TEST_F(SettingsControllerTest, ResettingOneDisplaysAdvancedValuesPushesEachChangeOnce) {
    auto& settings = make(Role::computer);
    // Both displays get the same values, so a reset that reaches beyond A shows up in what B
    // reads.
    for (const auto display : {displayA, displayB}) {
        plant(SettingsCatalog::encoder(), SettingsCatalog::encoder().address(display), EncoderPreference::hevc);
        plant(SettingsCatalog::colour(), SettingsCatalog::colour().address(display), ColourMode::full);
        plant(SettingsCatalog::remembersArrangement(), SettingsCatalog::remembersArrangement().address(display), false);
    }
    run(settings.resetAdvanced(displayA));
    EXPECT_EQ(run(settings.value(SettingsCatalog::encoder(), displayA)), EncoderPreference::automatic);
    EXPECT_EQ(run(settings.value(SettingsCatalog::encoder(), displayB)), EncoderPreference::hevc);
    EXPECT_EQ(run(settings.value(SettingsCatalog::colour(), displayB)), ColourMode::full);
    // All four groups are pushed, in this order, although nothing was stored for the link
    // preferences or for keeping the display. Encoder and colour belong to one group and give one
    // change between them.
    EXPECT_EQ(propagation.applied,
              (std::vector<Change>{{Change::AdvancedOverridesChanged{AdvancedOverrides{}, displayA}},
                                   {Change::LinkPreferencesChanged{LinkPreferences{}, displayA}},
                                   {Change::KeepsDisplayWhenDisconnected{false, displayA}},
                                   {Change::RemembersArrangement{true, displayA}}}));
    EXPECT_EQ(log.messages(LogCategory::settings),
              std::vector<std::string>{"reset the Advanced values of " + displayA.uuidString()});
    EXPECT_EQ(recorder.events, std::vector<AnalyticsEvent>{AnalyticsEvent::settingChanged(
                                   SettingChange::reset(SettingsReset::advancedDefaults))});

    // No display: nothing.
    propagation.applied.clear();
    // Without a display there is no address to reset, so none of the four groups is pushed.
    run(settings.resetAdvanced(std::nullopt));
    EXPECT_TRUE(propagation.applied.empty());
}

TEST_F(SettingsControllerTest, ResettingEverySettingTurnsTheLoginItemBackOn) {
    auto& settings = make(Role::display);
    // Writing the setting through set() does not touch the login item, and the Advanced reset
    // leaves it alone too. The reset of all settings then asks for it exactly once.
    run(settings.set(false, SettingsCatalog::opensAtLogin()));
    run(settings.reset(SettingsReset::advancedDefaults));
    EXPECT_TRUE(loginItems.changes.empty());
    run(settings.reset(SettingsReset::allSettings));
    EXPECT_EQ(loginItems.changes, std::vector<bool>{true});
    EXPECT_TRUE(run(settings.value(SettingsCatalog::opensAtLogin())));

    // In the display role the Advanced reset of a display is the global one.
    run(settings.set(StageLayout::sideBySide, SettingsCatalog::stageLayout()));
    // The display argument does not narrow the reset in this role: the stage layout, stored
    // without a display, goes back to its default.
    run(settings.resetAdvanced(displayA));
    EXPECT_EQ(run(settings.value(SettingsCatalog::stageLayout())), SettingsCatalog::stageLayout().defaultValue);
}

// MARK: - Mirroring, scale and quality

TEST_F(SettingsControllerTest, ExtendingADisplayUndoesTheMirrorsOfItThroughTheChain) {
    auto& settings = make(Role::computer);
    for (const auto display : {displayA, displayB, displayC, displayD}) {
        remember(display);
    }
    // A mirrors too, with no screen named, so extending it is a real change. B shows A and C shows
    // B, which makes C reachable only through B.
    plant(SettingsCatalog::screenUse(), SettingsCatalog::screenUse().address(displayA), ScreenUse::mirror);
    mirrors(displayB, displayA);
    mirrors(displayC, displayB);
    // D names A but is already extended: left alone.
    plant(SettingsCatalog::mirrorScreen(), SettingsCatalog::mirrorScreen().address(displayD), MirrorMember::display(displayA));

    EXPECT_TRUE(run(settings.chooseScreenUse(ScreenUse::extended, displayA, std::nullopt)).isApplied());
    for (const auto display : {displayA, displayB, displayC, displayD}) {
        EXPECT_EQ(screenUseOf(display), ScreenUse::extended) << display.uuidString();
    }
    // Three displays are written and logged, A, B and C, but one push is enough: the change names
    // no display and stands for the mirror choices as a whole.
    EXPECT_EQ(propagation.applied, std::vector<Change>{{Change::MirrorChoicesChanged{}}});
    EXPECT_EQ(log.messages(LogCategory::settings),
              (std::vector<std::string>{"display.screenUse set to extended", "display.screenUse set to extended",
                                        "display.screenUse set to extended"}));
}

TEST_F(SettingsControllerTest, MirroringJoinsTheDisplayItShows) {
    // One choice of mirroring for D: what its mirrorScreen holds before, which display is passed
    // as screenless, what D shows afterwards, and which display is set to mirror D in return.
    struct Row {
        const char* name;
        MirrorMember before;
        std::optional<InstallationID> screenless;
        MirrorMember shownAfter;
        std::optional<InstallationID> joined;
    };
    const Row rows[] = {
        {"automatic takes the screenless display", MirrorMember::automatic(), displayB, MirrorMember::display(displayB),
         displayB},
        {"a named display is kept and joined", MirrorMember::display(displayC), displayB, MirrorMember::display(displayC),
         displayC},
        {"a screen of the computer joins nobody", MirrorMember::screen(Uuid::random()), std::nullopt, MirrorMember::automatic(),
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The store outlives the controller made for each row, so the choices of the row before
        // have to be removed first.
        for (const auto display : {displayB, displayC, displayD}) {
            run(store.removeValuesForDisplay(display));
        }
        auto& settings = make(Role::computer);
        plant(SettingsCatalog::mirrorScreen(), SettingsCatalog::mirrorScreen().address(displayD), row.before);
        EXPECT_TRUE(run(settings.chooseScreenUse(ScreenUse::mirror, displayD, row.screenless)).isApplied());
        // A screen of the computer is a random identifier that names no display; for that row the
        // check is that nobody was joined.
        if (!std::holds_alternative<MirrorMember::Screen>(row.before.member)) {
            EXPECT_EQ(mirrorScreenOf(displayD), row.shownAfter);
        }
        for (const auto other : {displayB, displayC}) {
            // An empty optional equals no identifier, so with nobody joined both displays have to
            // be untouched. In the first row B is joined: it mirrors and names D, while C stays
            // extended and automatic.
            const bool joined = row.joined == other;
            EXPECT_EQ(screenUseOf(other), joined ? ScreenUse::mirror : ScreenUse::extended);
            EXPECT_EQ(mirrorScreenOf(other), joined ? MirrorMember::display(displayD) : MirrorMember::automatic());
        }
    }
}

TEST_F(SettingsControllerTest, MirrorMasterAndQualityRecordOnlyRealChanges) {
    auto& settings = make(Role::computer);
    // With no displays to write to, the outcome is unchanged rather than applied.
    EXPECT_EQ(run(settings.chooseMirrorMaster(MirrorMember::automatic(), MirrorMemberKind::display, {})),
              SettingWriteOutcome::unchanged());
    const auto master = MirrorMember::display(displayC);
    // A already has this master and B does not, so only one of the two writes changes something.
    // That is enough for applied, and the call gives one event and one push however many displays
    // it names.
    plant(SettingsCatalog::mirrorMaster(), SettingsCatalog::mirrorMaster().address(displayA), master);
    EXPECT_TRUE(run(settings.chooseMirrorMaster(master, MirrorMemberKind::display, {displayA, displayB})).isApplied());
    EXPECT_EQ(recorder.events, std::vector<AnalyticsEvent>{AnalyticsEvent::settingChanged(
                                   SettingChange::mirrorMaster(MirrorMemberKind::display))});
    EXPECT_EQ(propagation.applied, std::vector<Change>{{Change::MirrorChoicesChanged{}}});

    recorder.events.clear();
    propagation.applied.clear();
    const auto& quality = SettingsCatalog::quality();
    plant(quality, quality.address(displayA, LinkKind::wifi), QualityChoice::level(QualityLevel::high));
    // Back to the recommendation, which is the same level: pushed, not recorded.
    EXPECT_TRUE(run(settings.chooseQuality(QualityChoice::recommended(), displayA, LinkKind::wifi, QualityLevel::high,
                                           QualityChangeCause::followedRecommendation))
                    .isApplied());
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(propagation.applied, (std::vector<Change>{{Change::QualityChoiceChanged{QualityChoice::recommended(), displayA,
                                                                                      LinkKind::wifi}}}));
    // Without a recommendation nothing is recorded either; with two levels the change is.
    run(settings.chooseQuality(QualityChoice::level(QualityLevel::low), displayA, LinkKind::wifi, std::nullopt,
                               QualityChangeCause::userChoice));
    EXPECT_TRUE(recorder.events.empty());
    // The choice before this one is now the fixed level low, so both ends are known without a
    // recommendation: low to high. The call above started from recommended, whose level could not
    // be told.
    run(settings.chooseQuality(QualityChoice::level(QualityLevel::high), displayA, LinkKind::wifi, std::nullopt,
                               QualityChangeCause::userChoice));
    EXPECT_EQ(recorder.events, std::vector<AnalyticsEvent>{AnalyticsEvent::qualityChanged(
                                   {QualityLevel::low, QualityLevel::high, QualityChangeCause::userChoice})});

    propagation.applied.clear();
    EXPECT_TRUE(run(settings.setScaleOption(ScaleOption::moreSpace, displayA)).isApplied());
    EXPECT_EQ(propagation.applied, (std::vector<Change>{{Change::ScaleOptionChanged{ScaleOption::moreSpace, displayA}}}));
    // The quality event is still in the list, so only the last entry is compared.
    EXPECT_EQ(recorder.events.back(), AnalyticsEvent::scaleOptionChanged(ScaleOption::moreSpace));
}

TEST_F(SettingsControllerTest, ForgettingADisplayAndItsArrangement) {
    auto& settings = make(Role::computer);
    // No record, or a record without an arrangement: nothing happens.
    run(settings.forgetRememberedArrangement(displayA));
    remember(displayA);
    run(settings.forgetRememberedArrangement(displayA));
    EXPECT_TRUE(propagation.applied.empty());
    // The arrangement is added by hand, as remember() saves a record without one.
    auto record = run(peers.record(displayA)).value();
    record.arrangement = ArrangementRecord{};
    run(peers.save(record));
    run(settings.forgetRememberedArrangement(displayA));
    // The record itself has to stay; only its arrangement goes.
    EXPECT_FALSE(run(peers.record(displayA))->arrangement);
    EXPECT_EQ(propagation.applied, std::vector<Change>{{Change::ArrangementForgotten{displayA}}});

    // Forgetting A: its values and record go; B, which mirrored it, goes back to extended.
    remember(displayB);
    remember(displayC);
    plant(SettingsCatalog::encoder(), SettingsCatalog::encoder().address(displayA), EncoderPreference::hevc);
    mirrors(displayB, displayA);
    propagation.applied.clear();
    run(settings.forgetDisplay(displayA));
    EXPECT_FALSE(run(peers.record(displayA)));
    EXPECT_EQ(run(settings.value(SettingsCatalog::encoder(), displayA)), EncoderPreference::automatic);
    EXPECT_EQ(screenUseOf(displayB), ScreenUse::extended);
    // The order is part of the check: the forgotten display is pushed first, then the mirror
    // choices that changed because of it.
    EXPECT_EQ(propagation.applied,
              (std::vector<Change>{{Change::DisplayForgotten{displayA}}, {Change::MirrorChoicesChanged{}}}));
    const auto lines = log.messages(LogCategory::settings);
    // Searched for and not compared as a list, so other lines in the log do not matter.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "forgot display " + displayA.uuidString()), lines.end());

    // A display nobody mirrors: one change only.
    propagation.applied.clear();
    run(settings.forgetDisplay(displayC));
    EXPECT_EQ(propagation.applied, std::vector<Change>{{Change::DisplayForgotten{displayC}}});
}

TEST_F(SettingsControllerTest, AKnownDisplayWithoutAStreamHasNoEncoderOutcome) {
    // withInvariants takes the value over and returns it with what cannot be true removed: an
    // encoder outcome goes when there is no connection. The scale selection likewise has no
    // previews, yet it keeps the option it was asked about.
    KnownDisplay known;
    known.encoderOutcome = EncoderOutcome{};
    known = std::move(known).withInvariants();
    EXPECT_FALSE(known.isConnected());
    EXPECT_FALSE(known.encoderOutcome);
    EXPECT_TRUE(known.scaleSelection(ScaleOption::moreSpace).previews.empty());
    EXPECT_EQ(known.scaleSelection(ScaleOption::moreSpace).option, ScaleOption::moreSpace);
}

// MARK: - Open at login

TEST_F(SettingsControllerTest, TheLoginItemFollowsTheWantedValue) {
    // status is what the login item says beforehand, changes the calls it should receive, and
    // state the answer with its problem, if any. An empty changes list means that no change is
    // asked of the service, not even one that would alter nothing.
    struct Row {
        const char* name;
        Status status;
        bool wanted;
        std::optional<LoginItemFailure> failure;
        std::vector<bool> changes;
        OpenAtLoginState state;
    };
    const Row rows[] = {
        {"enabled and wanted: untouched", Status::enabled, true, std::nullopt, {}, {OpenAtLoginStatus::enabled(), {}}},
        {"disabled and wanted: turned on", Status::disabled, true, std::nullopt, {true}, {OpenAtLoginStatus::enabled(), {}}},
        {"waiting for approval and wanted: untouched", Status::requiresApproval, true, std::nullopt, {},
         {OpenAtLoginStatus::requiresApproval(), {}}},
        {"waiting for approval, not wanted: unregistered", Status::requiresApproval, false, std::nullopt, {false},
         {OpenAtLoginStatus::disabled(), {}}},
        {"a refused change is a problem", Status::disabled, true, LoginItemFailure::failed, {true},
         {OpenAtLoginStatus::disabled(), OpenAtLoginProblem::notTurnedOn}},
        {"a refused turn-off is a problem", Status::enabled, false, LoginItemFailure::failed, {false},
         {OpenAtLoginStatus::enabled(), OpenAtLoginProblem::notTurnedOff}},
        {"unsupported: never asked", Status::notSupported, true, std::nullopt, {}, {OpenAtLoginStatus::unsupported(), {}}},
        {"outside the installed place: never asked", Status::needsInstalledPlace, true, std::nullopt, {},
         {OpenAtLoginStatus::needsInstalledPlace(false), {}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new controller for each row, so a problem remembered in one cannot show in the next.
        // The login item fake and the log are shared and have to be set back by hand.
        auto& settings = make(Role::display);
        loginItems.current = row.status;
        loginItems.failure = row.failure;
        loginItems.changes.clear();
        log.clear();
        EXPECT_EQ(run(settings.applyLoginItem(row.wanted)), row.state);
        EXPECT_EQ(loginItems.changes, row.changes);
        // The setting says what the login item does afterwards, a refused change included; with
        // no login item to agree with, it is left as it was.
        const bool stored = run(settings.value(SettingsCatalog::opensAtLogin()));
        if (row.state.status == OpenAtLoginStatus::enabled() || row.state.status == OpenAtLoginStatus::disabled() ||
            row.state.status == OpenAtLoginStatus::requiresApproval()) {
            // After a refused turn-on the status is disabled, so the setting has to read false
            // although true was wanted; after a refused turn-off it has to read true.
            EXPECT_EQ(stored, row.state.status.isRequested());
        }
        if (row.failure) {
            EXPECT_EQ(log.messages(LogCategory::settings).front(),
                      std::string("open at login could not change to ") + (row.wanted ? "true" : "false") + ": failed");
            // The problem lasts while the status does, and goes for good once it changes.
            EXPECT_EQ(run(settings.openAtLogin()), row.state);
            // The status first moves to what was wanted, which clears the problem, then back to
            // where the refusal left it. A problem that was only hidden would return at that
            // point.
            loginItems.current = row.wanted ? Status::enabled : Status::disabled;
            EXPECT_FALSE(run(settings.openAtLogin()).problem);
            loginItems.current = row.status;
            EXPECT_FALSE(run(settings.openAtLogin()).problem);
        }
    }
}

TEST_F(SettingsControllerTest, HoldWinsOverKeepAndOverTheSetting) {
    // Three wishes are ranked: hold first, then keep, then the setting. While held, the item stays
    // disabled against a wanted true and against keep; once the hold is released it comes back on.
    auto& settings = make(Role::display);
    loginItems.current = Status::enabled;
    run(settings.holdOpenAtLogin(true));
    EXPECT_EQ(loginItems.current, Status::disabled);
    EXPECT_EQ(run(settings.applyLoginItem(true)).status, OpenAtLoginStatus::disabled());
    run(settings.keepOpenAtLogin(true));
    EXPECT_EQ(loginItems.current, Status::disabled);
    run(settings.holdOpenAtLogin(false));
    EXPECT_EQ(loginItems.current, Status::enabled);

    // Kept on while the setting is off.
    run(settings.set(false, SettingsCatalog::opensAtLogin()));
    // The setting is off and keep is on, so applying false still gives enabled. When keep ends,
    // the setting is all that is left and the item is turned off.
    EXPECT_EQ(run(settings.applyLoginItem(false)).status, OpenAtLoginStatus::enabled());
    run(settings.keepOpenAtLogin(false));
    EXPECT_EQ(loginItems.current, Status::disabled);
}

TEST_F(SettingsControllerTest, MovingIntoTheInstalledPlace) {
    // No mover: nothing is offered or moved.
    auto& without = make(Role::display);
    loginItems.current = Status::needsInstalledPlace;
    // The flag in this status is false without a mover, true while a move can be made, and false
    // again after a successful one, as the checks below show.
    EXPECT_EQ(run(without.moveToInstalledPlace()).status, OpenAtLoginStatus::needsInstalledPlace(false));
    EXPECT_EQ(mover.moves, 0);

    auto& settings = make(Role::display, true);
    // The login item still reports needsInstalledPlace; an installed copy turns that into a need
    // to reopen instead of a need to move.
    mover.hasInstalledCopy = true;
    EXPECT_EQ(run(settings.openAtLogin()).status, OpenAtLoginStatus::needsReopening(true));
    mover.hasInstalledCopy = false;
    mover.failure = ApplicationMoveFailure::anotherCopyRunning;
    EXPECT_EQ(run(settings.moveToInstalledPlace()),
              (OpenAtLoginState{OpenAtLoginStatus::needsInstalledPlace(true), OpenAtLoginProblem::anotherCopyOpen}));
    EXPECT_EQ(log.messages(LogCategory::settings),
              std::vector<std::string>{"the program could not move to its installed place: anotherCopyRunning"});
    // A plain read repeats the problem, so the failure is remembered between calls. The successful
    // move below clears it.
    EXPECT_EQ(run(settings.openAtLogin()).problem, OpenAtLoginProblem::anotherCopyOpen);

    mover.failure.reset();
    EXPECT_EQ(run(settings.moveToInstalledPlace()),
              (OpenAtLoginState{OpenAtLoginStatus::needsInstalledPlace(false), std::nullopt}));
    // The program has already been moved, so the mover is not called again: the failed attempt and
    // the successful one make two. The event is recorded for the success alone.
    EXPECT_EQ(run(settings.moveToInstalledPlace()).status, OpenAtLoginStatus::needsInstalledPlace(false));
    EXPECT_EQ(mover.moves, 2);
    EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), AnalyticsEvent::movedToInstalledPlace()), 1);
}

// MARK: - Values chosen before any display

TEST_F(SettingsControllerTest, WaitingValuesGoToTheFirstKnownDisplayOnly) {
    auto& settings = make(Role::computer, false, true);
    const auto& encoder = SettingsCatalog::encoder();
    const auto& colour = SettingsCatalog::colour();
    const auto& smooth = SettingsCatalog::keepsMotionSmooth();
    const auto& thunderbolt = SettingsCatalog::prefersThunderbolt();
    const auto& network = SettingsCatalog::allowsNetworkMode();
    const auto& link = SettingsCatalog::preferredLink();
    // Six values wait without a display. Encoder, prefersThunderbolt, allowsNetworkMode and
    // preferredLink are taken by the first display; colour gives way to the one B already has, and
    // keepsMotionSmooth is dropped.
    plant(encoder, encoder.waitingAddress(), EncoderPreference::hevc);
    plant(colour, colour.waitingAddress(), ColourMode::full);
    plant(colour, colour.address(displayB), ColourMode::standard);  // B's own, though the default
    plant(smooth, smooth.waitingAddress(), false);                    // the default: dropped
    plant(thunderbolt, thunderbolt.waitingAddress(), false);
    plant(network, network.waitingAddress(), false);
    plant(link, link.waitingAddress(), PreferredLinkClass::thunderbolt);

    settings.start();
    // A second start() has to add nothing; a doubled effect would show in the exact lists of
    // pushes and log lines below.
    settings.start();
    step.runReady();
    // An empty list names nobody, so the values go on waiting. In the next one B comes first and
    // takes them; C, second in that list and alone in the last, gets none.
    displays.lists.publish({});
    displays.lists.publish({displays.display(displayB), displays.display(displayC)});
    displays.lists.publish({displays.display(displayC)});
    step.runReady();

    EXPECT_EQ(run(settings.value(encoder, displayB)), EncoderPreference::hevc);
    EXPECT_EQ(run(settings.value(colour, displayB)), ColourMode::standard);
    EXPECT_EQ(run(settings.value(encoder, displayC)), EncoderPreference::automatic);
    // An address without a display is a waiting one. None may be left, whether its value was taken
    // or dropped, or a display that turns up later could still receive it.
    for (const auto& [address, value] : store.storedValues()) {
        EXPECT_TRUE(address.display) << address.key.rawValue() << " still waits";
    }
    AdvancedOverrides overrides;
    overrides.encoder = EncoderPreference::hevc;
    overrides.preferredLink = PreferredLinkClass::thunderbolt;
    // The preferred link belongs to both groups, so it appears in each of the two changes. Colour
    // is missing from the overrides, since B keeps its own value and that is the default.
    LinkPreferences preferences{false, false, PreferredLinkClass::thunderbolt, false};
    EXPECT_EQ(propagation.applied, (std::vector<Change>{{Change::LinkPreferencesChanged{preferences, displayB}},
                                                        {Change::AdvancedOverridesChanged{overrides, displayB}}}));
    EXPECT_EQ(log.messages(LogCategory::settings),
              std::vector<std::string>{displayB.uuidString() +
                                       " takes the Connection and Advanced values kept before any Display"});
}

TEST_F(SettingsControllerTest, NoWatchWithoutTheComputerRoleOrASource) {
    struct Row {
        Role role;
        bool withSource;
    };
    // Each row lacks one of the two conditions: the first has a source but the wrong role, the
    // second the right role but no source.
    for (const Row row : {Row{Role::display, true}, Row{Role::computer, false}}) {
        auto& settings = make(row.role, false, row.withSource);
        settings.start();
        step.runReady();
        EXPECT_FALSE(run(settings.isWatchingDisplays()));
    }
    // Counted over both controllers: neither asked for a stream, which is more than having one and
    // ignoring its lists.
    EXPECT_EQ(displays.streams, 0);

    // Only defaults waiting: removed, nothing logged or pushed.
    auto& settings = make(Role::computer, false, true);
    plant(SettingsCatalog::keepsMotionSmooth(), SettingsCatalog::keepsMotionSmooth().waitingAddress(), false);
    settings.start();
    // Published without running the queue first, and lists replays nothing, so this works only if
    // start() itself takes the stream before it returns.
    displays.lists.publish({displays.display(displayA)});
    step.runReady();
    EXPECT_TRUE(run(settings.isWatchingDisplays()));
    EXPECT_TRUE(store.storedValues().empty());
    EXPECT_TRUE(log.messages(LogCategory::settings).empty());
    EXPECT_TRUE(propagation.applied.empty());
}

// MARK: - Diagnostics

TEST_F(SettingsControllerTest, DiagnosticsFieldsPerRole) {
    // A has a name and B has none, which decides what follows the @ in each key: the name, or else
    // the identifier.
    remember(displayA, "Studio");
    remember(displayB);
    plant(SettingsCatalog::bitRateLimit(), SettingsCatalog::bitRateLimit().address(displayA),
          BitRateLimit::limitOf(BitRate::megabitsPerSecond(600)));
    plant(SettingsCatalog::bitRateLimit(), SettingsCatalog::bitRateLimit().address(displayB),
          BitRateLimit::limitOf(BitRate::megabitsPerSecond(50)));
    plant(SettingsCatalog::frameRateCap(), SettingsCatalog::frameRateCap().address(displayB), FrameRateCap::fortyFive);

    RoleSettings displaySettings{Role::display, store, propagation, live, analytics, log};
    // In the display role the controller adds nothing per display, so its fields have to equal
    // those of a RoleSettings built over the same store.
    EXPECT_EQ(run(make(Role::display).diagnosticsFields()), run(displaySettings.diagnosticsFields()));

    RoleSettings computerSettings{Role::computer, store, propagation, live, analytics, log};
    const auto global = run(computerSettings.diagnosticsFields());
    const auto fields = run(make(Role::computer).diagnosticsFields());
    // Eleven fields for each of two displays follow the global ones. A's have the offsets 0 to 10
    // and B's 11 to 21, so B's frame rate cap is at 11 + 4 = 15 and its bit rate limit at 11 + 5 =
    // 16.
    ASSERT_EQ(fields.size(), global.size() + 22);
    const auto at = [&](std::size_t index) { return fields[global.size() + index]; };
    EXPECT_EQ(at(0).key, "connection.prefersThunderbolt@Studio");
    EXPECT_EQ(at(0).value, "true");
    EXPECT_EQ(at(2).key, "advanced.encoder@Studio");
    EXPECT_EQ(at(2).value, "automatic");
    // Nothing is stored for A's frame rate cap, so this is the default; B's own choice is at
    // offset 15.
    EXPECT_EQ(at(4).value, "sixty");
    EXPECT_EQ(at(5).key, "advanced.bitRateLimit@Studio");
    EXPECT_EQ(at(5).value, "automatic");  // out of range reads as the default
    EXPECT_EQ(at(10).key, "advanced.remembersArrangement@Studio");
    EXPECT_EQ(at(11).key, "connection.prefersThunderbolt@" + displayB.uuidString());
    EXPECT_EQ(at(15).value, "fortyFive");
    EXPECT_EQ(at(16).value, "limit(" + BitRate::megabitsPerSecond(50).description() + ")");
}

} // namespace
} // namespace ov::settings_controller_test
