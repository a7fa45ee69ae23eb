/*
 * Checks the snapshots, reload counts and side effects of LiveAdvancedSettingsFacade, with its
 * inputs replaced by scripted sources. A test plants stored values or publishes an overview or a
 * list of displays, then steps the executor by hand, so it decides when pending work runs.
 * Snapshots reach `seen` through a subscription, while `reloads()` tells how many reads were begun
 * and how far they got. Gates in the store hold a read halfway, which lets two reloads or a
 * cancelled caller overlap in a fixed order. The last three tests need no facade and check rules
 * of the snapshot types themselves.
 */
#include "application/settings/LiveAdvancedSettingsFacade.h"

#include "application/settings/SettingsFacadeFixture.h"

#include <functional>
#include <string>

namespace ov::advanced_settings_facade_test {
namespace {

using namespace settingsfacadetest;

// The ids differ only in their last digit, A before B. The display list test publishes B first, so
// a facade that sorted by id would fail it.
const InstallationID displayA = InstallationID::fromString("00000000-0000-0000-0000-00000000000A").value();
const InstallationID displayB = InstallationID::fromString("00000000-0000-0000-0000-00000000000B").value();

// Unwraps the result unchecked, so the number must be one that `fromNumber` accepts.
ListeningPort port(std::int64_t number) { return ListeningPort::fromNumber(number).value(); }

// Stands in for the source of known displays. Nothing is replayed to a new stream, so a test
// publishes to `lists` only after the facade has been started.
class ListedDisplays final : public KnownDisplaysSource {
public:
    AsyncQueue<std::vector<KnownDisplay>> knownDisplays() override { return lists.makeStream(); }
    Broadcast<std::vector<KnownDisplay>> lists{BroadcastReplay::nothing(), StreamBuffering::unbounded()};
};

// Owns the facade, its scripted inputs and the snapshots it published. `make` leaves the facade
// unstarted, for tests that need its defaults or an exact reload count; `started` also completes
// the first read.
class AdvancedFacadeTest : public SettingsFacadeFixture {
protected:
    // A facade's observations hold their tasks until it is let go and the queue runs once more.
    void TearDown() override { dropFacade(); }
    // Cancels the subscription first, so nothing is added to `seen` while the facade winds down.
    // It also runs before the first facade exists, when there is nothing to release.
    void dropFacade() {
        subscription.cancel();
        facade.reset();
        step.runReady();
    }
    // The returned reference is to the object held by `facade` and ends with the next `make` or
    // `dropFacade`. `seen` is not cleared here, so a test that loops over rows and counts
    // snapshots clears it itself.
    LiveAdvancedSettingsFacade& make(Role role, bool withDisplays = false) {
        // The previous facade and its tasks are finished before new settings are made, so two
        // facades never watch the same fixture at once.
        dropFacade();
        auto& controller = makeSettings(role);
        facade = LiveAdvancedSettingsFacade::make(
            step.executor(), {.settings = controller,
                              .overview = overview,
                              .displays = withDisplays ? &displays : nullptr,
                              .diagnostics = collector,
                              .analytics = analytics,
                              .protocolVersions = versions});
        // Subscribing delivers the current snapshot straight away, so after a `make` with an empty
        // `seen` the first entry holds the defaults.
        subscription = facade->snapshots().subscribe([this](const AdvancedSettingsSnapshot& s) { seen.push_back(s); });
        return *facade;
    }
    // Returns once `start()` has completed, so the first read is already in the snapshot. If that
    // read finds only defaults, `seen` still has just its one entry.
    LiveAdvancedSettingsFacade& started(Role role, bool withDisplays = false) {
        auto& made = make(role, withDisplays);
        EXPECT_TRUE(run(made.start()));
        return made;
    }
    // Gives one entry for each snapshot seen, repeats included, so the result shows how often
    // something was published as well as what. An entry is empty when the snapshot offers no
    // listening port, as in the computer role.
    std::vector<std::optional<ListeningPortChoice>> seenPorts() const {
        std::vector<std::optional<ListeningPortChoice>> ports;
        for (const auto& snapshot : seen) {
            ports.push_back(snapshot.port.listeningPort);
        }
        return ports;
    }

    ScriptedOverview overview;
    ListedDisplays displays;
    ScriptedExporter exporter;
    NoSessions sessions;
    int reveals = 0;
    // The collector keeps the display role even when a test builds the facade for the computer
    // role; only a display role test exports through it.
    DiagnosticsCollector collector{{.role = Role::display,
                                    .appVersion = AppVersion{},
                                    .exporter = exporter,
                                    .systemInformation = information,
                                    .settings = collectorSettings,
                                    .sessions = sessions,
                                    .analytics = analytics,
                                    .revealLogFiles = [this]() -> asio::awaitable<LogFilesReveal> {
                                        ++reveals;
                                        co_return LogFilesReveal{"/home/someone/logs", false};
                                    },
                                    .log = log}};
    struct NoFields final : SettingsDiagnosticsSource {
        asio::awaitable<std::vector<DiagnosticsField>> diagnosticsFields() override {
            co_return std::vector<DiagnosticsField>{};
        }
    } collectorSettings;
    // Handed to the facade in `make` and expected back unchanged in the default snapshot.
    ProtocolVersionRange versions = ProtocolVersionRange::make(ProtocolVersion{7}, ProtocolVersion{5}).value();
    std::shared_ptr<LiveAdvancedSettingsFacade> facade;
    SnapshotSubscription subscription;
    std::vector<AdvancedSettingsSnapshot> seen;
};

// MARK: - Reload order

// Two reloads overlap, each held at its read of the encryption setting with what it read so far;
// the older one read port 5000, the newer one port 6000.
TEST_F(AdvancedFacadeTest, OnlyTheNewestFinishedReloadPublishes) {
    // `releaseOrder` indexes the store's gates: 0 is the older reload, 1 the newer.
    // `publishedPorts` lists what follows the default snapshot.
    struct Row {
        const char* name;
        std::vector<std::size_t> releaseOrder;
        std::vector<std::int64_t> publishedPorts;
    };
    // With order {0, 1} the older result is still the newest finished one when it arrives, so 5000
    // is shown and then 6000. With {1, 0} the newer has already published 6000, and the older
    // result is dropped when it comes in, so 5000 never appears.
    for (const Row& row : {Row{"older finishes first", {0, 1}, {5000, 6000}},
                           Row{"newer finishes first", {1, 0}, {6000}}}) {
        SCOPED_TRACE(row.name);
        dropFacade();
        freshStore();
        seen.clear();
        auto& facade = make(Role::display);
        // From here on a read of this key stops at a gate until the test releases it. The facade
        // reads the port before this key, so a held reload already carries the port it found.
        store().gatedKey = SettingsCatalog::encryptsConnections().key;

        // Planted before the first `appeared()`, and the queue is run before the port changes
        // again. Without that run both reloads would read 6000 and the two orders could not be
        // told apart.
        plant(SettingsCatalog::listeningPort(), ListeningPortChoice::fixed(port(5000)));
        facade.appeared();
        step.runReady();
        plant(SettingsCatalog::listeningPort(), ListeningPortChoice::fixed(port(6000)));
        plant(SettingsCatalog::encryptsConnections(), true);
        facade.appeared();
        step.runReady();
        ASSERT_EQ(store().gates.size(), 2u);
        // Two reloads have begun and none has finished. Both release orders must end at {2, 2}, so
        // a late older reload does not take the second number back to 1.
        EXPECT_EQ(facade.reloads(), (ReloadSequence{2, 0}));

        for (const auto index : row.releaseOrder) {
            store().release(index);
            step.runReady();
        }
        // The leading automatic port is the default snapshot delivered on subscribing, before any
        // reload.
        std::vector<std::optional<ListeningPortChoice>> expected{ListeningPortChoice::automatic()};
        for (const auto number : row.publishedPorts) {
            expected.push_back(ListeningPortChoice::fixed(port(number)));
        }
        EXPECT_EQ(seenPorts(), expected);
        // Whichever order, what stays is the newest read.
        EXPECT_EQ(facade.snapshot().port.listeningPort, ListeningPortChoice::fixed(port(6000)));
        EXPECT_TRUE(facade.snapshot().encryptsConnections);
        EXPECT_EQ(facade.reloads(), (ReloadSequence{2, 2}));
    }
}

TEST_F(AdvancedFacadeTest, AReloadThatFindsNothingNewTellsNobody) {
    // The single entry is the default snapshot: the read made by `start()` found the same values
    // and published nothing.
    auto& facade = started(Role::display);
    ASSERT_EQ(seen.size(), 1u);
    const auto before = facade.reloads().started;
    facade.appeared();
    facade.appeared();
    step.runReady();
    // Both reloads really ran to their end; it is the unchanged result that keeps `seen` at one
    // entry, not a skipped read.
    EXPECT_EQ(facade.reloads(), (ReloadSequence{before + 2, before + 2}));
    EXPECT_EQ(seen.size(), 1u);
    // The screen is reported once per `appeared()`, whether or not the reload changes anything.
    EXPECT_EQ(screensAppeared(), (std::vector<AnalyticsScreen>(2, AnalyticsScreen::settings(SettingsTab::advanced))));
}

TEST_F(AdvancedFacadeTest, EveryValueOfABurstCausesItsOwnReloadInTurn) {
    auto& facade = started(Role::display);
    const auto before = facade.reloads().started;
    RunningSessionsOverview first{{}, {port(5001)}};
    RunningSessionsOverview second{{}, {port(5002)}};
    RunningSessionsOverview third{{}, {port(5003)}};
    // The three values are published before the queue runs, so they are waiting together. A facade
    // that took only the latest would reload once and show port 5003 alone.
    overview.overviews.publish(first);
    overview.overviews.publish(second);
    overview.overviews.publish(third);
    step.runReady();
    EXPECT_EQ(facade.reloads().started, before + 3);
    // The defaults plus one snapshot for each overview make at least four. Only the last three are
    // compared, so an extra snapshot from the start would not matter.
    ASSERT_GE(seen.size(), 4u);
    std::vector<std::vector<ListeningPort>> ports;
    for (std::size_t index = seen.size() - 3; index < seen.size(); ++index) {
        ports.push_back(seen[index].port.portsInUse);
    }
    EXPECT_EQ(ports, (std::vector<std::vector<ListeningPort>>{{port(5001)}, {port(5002)}, {port(5003)}}));
}

TEST_F(AdvancedFacadeTest, AChangeOfAnotherTabsSettingStillReloads) {
    auto& facade = started(Role::display);
    const auto before = facade.reloads().started;
    // This setting has no place in the advanced snapshot, yet its change costs one reload: the
    // facade does not filter changes by key.
    run(settings->set(true, SettingsCatalog::sharesFilesWithComputers()));
    EXPECT_EQ(facade.reloads().started, before + 1);
}

TEST_F(AdvancedFacadeTest, AReleasedFacadeIsNotReadAgain) {
    auto& facade = started(Role::display);
    facade.appeared();
    // The local `facade` reference hides the member, hence `this->`. After the reset below that
    // reference must not be used again; the weak pointer only watches whether the object is gone.
    const std::weak_ptr<LiveAdvancedSettingsFacade> weak = this->facade;
    this->facade.reset();
    subscription.cancel();
    // The reload asked for by `appeared()` is still pending at the release. This run lets the
    // tasks end, and only then is the facade expected to be gone.
    step.runReady();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(screensAppeared().size(), 1u);
    // Later changes and overviews reach nobody and break nothing.
    run(settings->set(true, SettingsCatalog::encryptsConnections()));
    overview.overviews.publish(RunningSessionsOverview{{}, {port(5001)}});
    step.runReady();
}

TEST_F(AdvancedFacadeTest, AnIntentWhoseCallerIsCancelledStillChangesAndReloads) {
    // Made but not started, so no first read reaches the gate ahead of the write, and the final
    // count of {1, 1} belongs to the write's reload alone.
    auto& facade = make(Role::display);
    store().gatedKey = SettingsCatalog::encryptsConnections().key;
    auto caller = spawnTask(step.executor(), [&facade]() -> asio::awaitable<void> {
        co_await facade.setEncryptsConnections(true);
    });
    step.runReady();
    ASSERT_EQ(store().gates.size(), 1u); // the write's own read of the old value waits
    // The caller ends while the write is still held at its gate. The write must therefore run on
    // its own and not as part of the caller's coroutine, or cancelling would lose the change.
    caller.cancel();
    step.runReady();
    EXPECT_TRUE(caller.isFinished());
    // Let every later read of the setting through: the write's and then its reload's.
    for (std::size_t released = 0; released < store().gates.size(); ++released) {
        // `gates` grows during the loop: releasing gate 0 lets the write finish, and its reload
        // then waits at gate 1. The size is read anew on each pass and the queue is run after each
        // release, so the new gate is reached too.
        store().release(released);
        step.runReady();
    }
    EXPECT_TRUE(facade.snapshot().encryptsConnections);
    EXPECT_EQ(facade.reloads(), (ReloadSequence{1, 1}));
}

// MARK: - What the display role publishes

TEST_F(AdvancedFacadeTest, TheDisplayRolesDefaultsAndFirstRead) {
    auto& facade = make(Role::display);
    const auto defaults = facade.snapshot();
    // The display role has no list of displays at all, which differs from the computer role's list
    // that is present but empty.
    EXPECT_FALSE(defaults.displays.has_value());
    EXPECT_EQ(defaults.port.listeningPort, ListeningPortChoice::automatic());
    EXPECT_EQ(defaults.stageLayout, StageLayout::separate);
    EXPECT_FALSE(defaults.diagnostics.showsMenuStatistics.has_value());
    EXPECT_EQ(defaults.protocolVersions, versions);

    // Stored values and the overview are in place before `start()`, so its completion alone must
    // bring them into the snapshot, with no further step by the test.
    plant(SettingsCatalog::stageLayout(), StageLayout::sideBySide);
    plant(SettingsCatalog::logVerbosity(), LogVerbosity::debug);
    PeerDescription peer;
    peer.name = "Studio";
    overview.overviews.publish(RunningSessionsOverview{{peer}, {port(4321)}});
    ASSERT_TRUE(run(facade.start()));
    EXPECT_EQ(facade.snapshot().stageLayout, StageLayout::sideBySide);
    EXPECT_EQ(facade.snapshot().diagnostics.logVerbosity, LogVerbosity::debug);
    EXPECT_EQ(facade.snapshot().connectedPeers, std::vector<PeerDescription>{peer});
    EXPECT_EQ(facade.snapshot().port.portsInUse, std::vector<ListeningPort>{port(4321)});
}

TEST_F(AdvancedFacadeTest, EachIntentsEffectOnTheDisplayRolesSnapshot) {
    using Edit = std::function<void(AdvancedSettingsSnapshot&)>;
    using Intent = std::function<asio::awaitable<void>(LiveAdvancedSettingsFacade&)>;
    // `expected` edits a copy of the snapshot taken before the intent, and whole snapshots are
    // compared. An intent that also changed some other field would fail its row.
    struct Row {
        const char* name;
        Intent intent;
        Edit expected; // applied to the snapshot before the intent
    };
    const Edit unchanged = [](AdvancedSettingsSnapshot&) {};
    // The last row is refused for another reason than the three before it: `make` hands the facade
    // nothing with which to forget trusted displays.
    const std::vector<Row> rows{
        {"encryption", [](auto& f) { return f.setEncryptsConnections(true); },
         [](auto& s) { s.encryptsConnections = true; }},
        {"statistics overlay", [](auto& f) { return f.setShowsStatisticsOverlay(true); },
         [](auto& s) { s.diagnostics.showsStatisticsOverlay = true; }},
        {"stage layout", [](auto& f) { return f.setStageLayout(StageLayout::sideBySide); },
         [](auto& s) { s.stageLayout = StageLayout::sideBySide; }},
        {"log verbosity", [](auto& f) { return f.setLogVerbosity(LogVerbosity::detailed); },
         [](auto& s) { s.diagnostics.logVerbosity = LogVerbosity::detailed; }},
        // The choice shows at once; the ports in use follow only the sessions' overview.
        {"listening port", [](auto& f) { return f.setListeningPort(ListeningPortChoice::fixed(port(5000))); },
         [](auto& s) { s.port.listeningPort = ListeningPortChoice::fixed(port(5000)); }},
        // Settings the display role does not own are refused and leave the snapshot as it was.
        {"a display's encoder", [](auto& f) { return f.setEncoder(EncoderPreference::bc7, displayA); }, unchanged},
        {"a display's colour", [](auto& f) { return f.setColour(ColourMode::full, displayA); }, unchanged},
        {"menu statistics", [](auto& f) { return f.setShowsMenuStatistics(false); }, unchanged},
        {"trusted displays, without a control", [](auto& f) { return f.forgetTrustedDisplays(); }, unchanged},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dropFacade();
        freshStore();
        seen.clear();
        auto& facade = started(Role::display);
        // Gives the ports in use a known value before the copy is taken. Choosing port 5000 must
        // leave it at 4000.
        overview.overviews.publish(RunningSessionsOverview{{}, {port(4000)}});
        step.runReady();
        auto expected = facade.snapshot();
        row.expected(expected);
        // A refused intent must also run to its end, so it neither hangs nor throws.
        EXPECT_TRUE(run(row.intent(facade)));
        EXPECT_EQ(facade.snapshot(), expected);
        EXPECT_EQ(facade.snapshot().port.portsInUse, std::vector<ListeningPort>{port(4000)});
    }
}

TEST_F(AdvancedFacadeTest, ResetsBringTheDefaultsBack) {
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "all settings" : "advanced defaults");
        dropFacade();
        freshStore();
        auto& facade = started(Role::display);
        // Both settings are moved away from their defaults, and the assertion below proves that
        // the encryption change took hold. Otherwise a reset that did nothing could pass.
        run(facade.setEncryptsConnections(true));
        run(facade.setStageLayout(StageLayout::sideBySide));
        ASSERT_TRUE(facade.snapshot().encryptsConnections);
        run(all ? facade.resetAllSettings() : facade.resetToDefaults(std::nullopt));
        EXPECT_FALSE(facade.snapshot().encryptsConnections);
        EXPECT_EQ(facade.snapshot().stageLayout, StageLayout::separate);
    }
}

TEST_F(AdvancedFacadeTest, ExportAnswersTheCollectorsOutcomeWithoutPublishing) {
    auto& facade = started(Role::display);
    const auto published = seen.size();
    const auto reloads = facade.reloads();
    EXPECT_EQ(run(facade.exportDiagnostics("/tmp/d.zip")), DiagnosticsExportOutcome::exported("/tmp/d.zip"));
    exporter.failure = DiagnosticsExportFailure{};
    EXPECT_EQ(run(facade.exportDiagnostics("/tmp/d.zip")), DiagnosticsExportOutcome::failed());
    // The reveal's outcome reaches the tab as it came, so it can say where the logs are.
    EXPECT_EQ(run(facade.revealLogs()), std::optional(std::optional(LogFilesReveal{"/home/someone/logs", false})));
    // Attempts are counted, not successes: one export that worked and one that failed make 2.
    EXPECT_EQ(exporter.exports, 2);
    EXPECT_EQ(reveals, 1);
    // Exports and reveals answer only their caller. Neither a snapshot nor a reload may come from
    // them.
    EXPECT_EQ(seen.size(), published);
    EXPECT_EQ(facade.reloads(), reloads);
}

// MARK: - The computer role's displays

TEST_F(AdvancedFacadeTest, KnownDisplaysAreListedInTheSourcesOrderWithTheirStreamFacts) {
    auto& facade = started(Role::computer, true);
    // An empty list, not an absent one: the role has displays, but the source has published none
    // yet.
    EXPECT_EQ(facade.snapshot().displays, std::vector<AdvancedDisplaySettings>{});
    EXPECT_FALSE(facade.snapshot().port.listeningPort.has_value());
    EXPECT_FALSE(facade.snapshot().stageLayout.has_value());
    EXPECT_EQ(facade.snapshot().diagnostics.showsMenuStatistics, true);

    // The record and the encoder choice are saved before the list is published, so the reload
    // which that list causes finds them for B. A gets neither and shows the defaults.
    PeerRecord record;
    record.peer = displayB;
    record.arrangement = ArrangementRecord{};
    run(peers.save(record));
    run(settings->set(EncoderPreference::bc7, SettingsCatalog::encoder(), displayB));

    KnownDisplay connected;
    connected.display.installationID = displayB;
    connected.display.name = "B";
    // The running level is what marks this display as connected. The idle one carries the same
    // encoder outcome but no level, which shows that its outcome is dropped for lack of a
    // connection.
    connected.runningLevel = QualityLevel::highest;
    connected.encoderOutcome = EncoderOutcome{TileLayerReason::linkTooSlow, CompressedCodec::hevc};
    KnownDisplay idle;
    idle.display.installationID = displayA;
    idle.display.name = "A";
    idle.encoderOutcome = EncoderOutcome{TileLayerReason::linkTooSlow, CompressedCodec::hevc};
    displays.lists.publish({connected, idle});
    step.runReady();

    const auto& listed = facade.snapshot().displays.value();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id(), displayB);
    EXPECT_TRUE(listed[0].isConnected);
    EXPECT_TRUE(listed[0].hasRememberedArrangement);
    EXPECT_EQ(listed[0].stream.encoder, EncoderPreference::bc7);
    EXPECT_EQ(listed[0].bc7Caption(), connected.encoderOutcome);
    // The uncompressed stream leaves no room for the cap, the limit or low latency.
    EXPECT_FALSE(listed[0].stream.isFrameRateCapAvailable);
    EXPECT_FALSE(listed[0].stream.isBitRateLimitAvailable);
    EXPECT_FALSE(listed[0].stream.isLowLatencyModeAvailable);

    EXPECT_EQ(listed[1].id(), displayA);
    EXPECT_FALSE(listed[1].isConnected);
    // The source did supply an outcome for A; it is left out because A is not connected.
    EXPECT_FALSE(listed[1].encoderOutcome.has_value());
    EXPECT_FALSE(listed[1].hasRememberedArrangement);
    EXPECT_TRUE(listed[1].stream.isFrameRateCapAvailable);
    EXPECT_TRUE(listed[1].stream.isBitRateLimitAvailable);
    EXPECT_TRUE(listed[1].stream.isLowLatencyModeAvailable);

    // A per-display write of the computer role shows in the next snapshot.
    run(facade.setColour(ColourMode::full, displayA));
    // Index 1 is A, since the source listed B first. No step is needed before this check, as
    // running the intent already includes its reload.
    EXPECT_EQ(facade.snapshot().displays.value()[1].stream.colour, ColourMode::full);

    // A new list replaces the old one. B disappears although its peer record and its encoder
    // setting are still stored.
    displays.lists.publish({idle});
    step.runReady();
    ASSERT_EQ(facade.snapshot().displays.value().size(), 1u);
    EXPECT_EQ(facade.snapshot().displays.value()[0].id(), displayA);
}

// MARK: - Snapshot rules

TEST(AdvancedSettingsSnapshotTest, TheCaptionUnderTheBlockCompressionChoice) {
    // A caption needs three things together: block compression chosen, a connected display, and a
    // reason that kept the choice from taking effect. The rows vary one of these at a time.
    struct Row {
        EncoderPreference encoder;
        TileLayerReason reason;
        bool isConnected;
        bool captioned;
    };
    for (const Row& row : {
             Row{EncoderPreference::bc7, TileLayerReason::notOffered, true, true},
             Row{EncoderPreference::bc7, TileLayerReason::linkTooSlow, true, true},
             Row{EncoderPreference::bc7, TileLayerReason::computerTooSlow, true, true},
             Row{EncoderPreference::bc7, TileLayerReason::fullNotCarried, true, true},
             Row{EncoderPreference::bc7, TileLayerReason::manualBC7, true, false},
             Row{EncoderPreference::bc7, TileLayerReason::adopted, true, false},
             Row{EncoderPreference::bc7, TileLayerReason::fullColour, true, false},
             Row{EncoderPreference::automatic, TileLayerReason::linkTooSlow, true, false},
             // Not connected: the outcome itself is not kept.
             Row{EncoderPreference::bc7, TileLayerReason::linkTooSlow, false, false},
         }) {
        AdvancedStreamSettings stream;
        stream.encoder = row.encoder;
        const EncoderOutcome outcome{row.reason, CompressedCodec::hevc};
        const AdvancedDisplaySettings display({}, DeviceKind::computer, stream, PreferredLinkClass::automatic, true, false,
                                              false, row.isConnected, outcome);
        EXPECT_EQ(display.bc7Caption().has_value(), row.captioned) << static_cast<int>(row.reason);
        // The outcome is dropped on construction when the display is not connected, so the last
        // row has nothing left to caption.
        EXPECT_EQ(display.encoderOutcome.has_value(), row.isConnected);
    }
}

TEST(AdvancedSettingsSnapshotTest, ColourIsOfferedUnlessFullColourIsUnavailable) {
    AdvancedStreamSettings stream;
    EXPECT_TRUE(stream.isColourAvailable());
    // Only `unavailable` withdraws the choice. `highestOnly` also carries a reason, the same one
    // as the first `unavailable` row, and is still offered, so the reason does not decide.
    for (const auto& [availability, offered] :
         std::vector<std::pair<FullColourAvailability, bool>>{
             {FullColourAvailability::everyLevel(), true},
             {FullColourAvailability::belowHighest(), true},
             {FullColourAvailability::pausedBesideHighest(), true},
             {FullColourAvailability::highestOnly(TileLayerReason::linkTooSlow), true},
             {FullColourAvailability::unavailable(TileLayerReason::linkTooSlow), false},
             {FullColourAvailability::unavailable(TileLayerReason::notOffered), false},
         }) {
        stream.fullColour = availability;
        EXPECT_EQ(stream.isColourAvailable(), offered);
    }
}

TEST(AdvancedSettingsSnapshotTest, PeersInAnotherOrderMakeAnotherSnapshot) {
    PeerDescription first;
    first.name = "first";
    PeerDescription second;
    second.name = "second";
    auto one = AdvancedSettingsSnapshot::defaults(Role::display, {});
    // Copied from the same defaults, so the order of the peers is the only difference between the
    // two.
    auto other = one;
    one.connectedPeers = {first, second};
    other.connectedPeers = {second, first};
    EXPECT_NE(one, other);
}

} // namespace
} // namespace ov::advanced_settings_facade_test
