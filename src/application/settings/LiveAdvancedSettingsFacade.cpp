/*
 * Keeps the Advanced tab's snapshot in step with the stored settings, the running sessions and the
 * known displays. Once start() has run, a new session overview, display list or setting change
 * leads to a full reload, which reads a fresh snapshot and publishes it if no rule of the reload
 * counter forbids it. Intents that write a setting go through one helper that changes first and
 * reloads after. The latest overview and display list are kept as members, because a read combines
 * them with values fetched asynchronously from the settings.
 */
#include "application/settings/LiveAdvancedSettingsFacade.h"

#include "application/settings/SettingsFacadeTasks.h"
#include "core/settings/SettingsCatalog.h"

namespace ov {

using settingsfacade::follow;
using settingsfacade::resultToEnd;
using settingsfacade::runToEnd;

// Follows nothing yet: the defaults are shown until a first reload publishes. The shared pointer
// is required, since start() and appeared() take weak pointers to the facade and the intents take
// strong ones.
std::shared_ptr<LiveAdvancedSettingsFacade> LiveAdvancedSettingsFacade::make(asio::any_io_executor executor,
                                                                             Parts parts) {
    return std::shared_ptr<LiveAdvancedSettingsFacade>(new LiveAdvancedSettingsFacade(std::move(executor), parts));
}

// The defaults are taken from the parameter and not from parts_, so they do not depend on the
// order in which the members are initialised.
LiveAdvancedSettingsFacade::LiveAdvancedSettingsFacade(asio::any_io_executor executor, Parts parts)
    : executor_(std::move(executor)), parts_(parts),
      published_(AdvancedSettingsSnapshot::defaults(parts.settings.role(), parts.protocolVersions)) {}

// Meant to be called once, as a further call would add a second set of followers. They get a weak
// pointer because the facade owns observations_; a strong one would let the facade keep itself
// alive.
asio::awaitable<void> LiveAdvancedSettingsFacade::start() {
    const std::weak_ptr<LiveAdvancedSettingsFacade> weak = weak_from_this();
    // The streams exist before the first read suspends, so a change during that read reloads again.
    observations_.push_back(follow(executor_, weak, parts_.overview.overviewUpdates(),
                                   [](LiveAdvancedSettingsFacade& facade, const RunningSessionsOverview& overview) {
                                       // Stored before the reload is made, so that the read it
                                       // starts already sees this overview.
                                       facade.running_ = overview;
                                       return facade.reload();
                                   }));
    // The source is optional; without one known_ is never filled here, and a computer's snapshot
    // lists no displays.
    if (parts_.displays) {
        observations_.push_back(follow(executor_, weak, parts_.displays->knownDisplays(),
                                       [](LiveAdvancedSettingsFacade& facade, const std::vector<KnownDisplay>& list) {
                                           facade.known_ = list;
                                           return facade.reload();
                                       }));
    }
    // The address is ignored: whichever setting changed, the whole snapshot is read again. This
    // also picks up changes made outside this facade.
    observations_.push_back(follow(executor_, weak, parts_.settings.changes(),
                                   [](LiveAdvancedSettingsFacade& facade, const SettingAddress&) { return facade.reload(); }));
    co_await reload();
}

// Answers without waiting for the reload. The task holds only a weak pointer until it runs, so a
// facade dropped before then is not revived; once locked, the pointer keeps it alive to the end of
// the reload.
void LiveAdvancedSettingsFacade::appeared() {
    parts_.analytics.screenAppeared(AnalyticsScreen::settings(SettingsTab::advanced));
    spawnTask(executor_, [weak = weak_from_this()]() -> asio::awaitable<void> {
        if (auto facade = weak.lock()) {
            co_await facade->reload();
        }
    }).release();
}

// Reloads can overlap, since a follower, an intent and appeared() may all be suspended in read()
// together. The number is therefore taken before the read and checked after it, and a snapshot
// that may no longer be published is dropped.
asio::awaitable<void> LiveAdvancedSettingsFacade::reload() {
    const auto number = reloads_.begin();
    auto snapshot = co_await read();
    if (reloads_.mayPublish(number)) {
        published_.setValue(std::move(snapshot));
    }
}

asio::awaitable<AdvancedSettingsSnapshot> LiveAdvancedSettingsFacade::read() {
    auto& settings = parts_.settings;
    // Asked once, so the later role checks agree with each other across the suspensions between
    // them.
    const bool isDisplay = settings.role() == Role::display;
    AdvancedSettingsSnapshot snapshot;
    if (isDisplay) {
        snapshot.port.listeningPort = co_await settings.value(SettingsCatalog::listeningPort());
    } else {
        std::vector<AdvancedDisplaySettings> displays;
        // A copy: the list may be replaced while a display's values are read.
        const auto known = known_;
        // One display after another, which keeps the snapshot's list in the order of the source.
        for (const auto& display : known) {
            displays.push_back(co_await displaySettings(display));
        }
        // With no known display this is a present, empty list; it stays absent only in the display
        // role.
        snapshot.displays = std::move(displays);
    }
    // These come from the last session overview and not from the settings, so a port just chosen
    // can stand beside the ports still in use.
    snapshot.port.portsInUse = running_.listeningPorts;
    snapshot.port.takenPort = running_.takenPort;
    snapshot.encryptsConnections = co_await settings.value(SettingsCatalog::encryptsConnections());
    if (isDisplay) {
        snapshot.stageLayout = co_await settings.value(SettingsCatalog::stageLayout());
    }
    snapshot.diagnostics.showsStatisticsOverlay = co_await settings.value(SettingsCatalog::showsStatisticsOverlay());
    if (!isDisplay) {
        snapshot.diagnostics.showsMenuStatistics = co_await settings.value(SettingsCatalog::showsMenuStatistics());
    }
    snapshot.diagnostics.logVerbosity = co_await settings.value(SettingsCatalog::logVerbosity());
    snapshot.protocolVersions = parts_.protocolVersions;
    // No await lies between these two reads, so the peers and their keys belong to the same
    // overview.
    snapshot.connectedPeers = running_.peers;
    snapshot.connectedKeys = running_.statedKeys;
    co_return snapshot;
}

// The argument is a reference used across many suspensions, so the caller has to keep the display
// alive until the result arrives; read() does so with its own copy of the list.
asio::awaitable<AdvancedDisplaySettings> LiveAdvancedSettingsFacade::displaySettings(const KnownDisplay& known) {
    auto& settings = parts_.settings;
    const auto id = known.display.installationID;
    // Holds one level or none. A connected display gives its single running level; one that is not
    // connected gives an empty list, for which the settings below count as available.
    std::vector<QualityLevel> running;
    if (known.runningLevel) {
        running.push_back(*known.runningLevel);
    }
    AdvancedStreamSettings stream;
    stream.encoder = co_await settings.value(SettingsCatalog::encoder(), id);
    stream.encoderRestrictions = known.encoderRestrictions;
    stream.colour = co_await settings.value(SettingsCatalog::colour(), id);
    stream.fullColour = known.fullColour;
    stream.frameRateCap = co_await settings.value(SettingsCatalog::frameRateCap(), id);
    // Availability is kept beside the value and does not alter it: a cap that cannot apply now is
    // still reported as chosen.
    stream.isFrameRateCapAvailable = isAvailableForRunningLevels(SettingsCatalog::frameRateCap().descriptor(), running);
    stream.bitRateLimit = co_await settings.value(SettingsCatalog::bitRateLimit(), id);
    stream.isBitRateLimitAvailable = isAvailableForRunningLevels(SettingsCatalog::bitRateLimit().descriptor(), running);
    stream.lowLatencyMode = co_await settings.value(SettingsCatalog::lowLatencyMode(), id);
    stream.isLowLatencyModeAvailable =
        isAvailableForRunningLevels(SettingsCatalog::lowLatencyMode().descriptor(), running);
    stream.keepsMotionSmooth = co_await settings.value(SettingsCatalog::keepsMotionSmooth(), id);
    const auto preferredLink = co_await settings.value(SettingsCatalog::preferredLink(), id);
    const auto remembersArrangement = co_await settings.value(SettingsCatalog::remembersArrangement(), id);
    const auto keepsDisplay = co_await settings.value(SettingsCatalog::keepsDisplayWhenDisconnected(), id);
    const auto record = co_await settings.peerRecords().record(id);
    // A display without a record counts as having no arrangement. This tells whether one is
    // stored, while remembersArrangement is the switch, so either can be true without the other.
    const bool hasArrangement = record && record->arrangement.has_value();
    co_return AdvancedDisplaySettings(known.display, known.device, std::move(stream), preferredLink,
                                      remembersArrangement, keepsDisplay, hasArrangement, known.isConnected(),
                                      known.encoderOutcome);
}

// Runs a change and then a reload as one piece of work, so the new snapshot has been read before
// the work ends. The strong pointer keeps the facade alive meanwhile. The change is stored in the
// closure because a coroutine lambda reads its captures from the lambda object, which must outlive
// the suspension.
template <class Change>
asio::awaitable<void> LiveAdvancedSettingsFacade::changeThenReload(Change change) {
    auto work = [self = shared_from_this(), change = std::move(change)]() mutable -> asio::awaitable<void> {
        co_await change(self->parts_.settings);
        co_await self->reload();
    };
    return runToEnd(executor_, std::move(work));
}

// The definition is held by reference until the write has run, so it must live longer than this
// call. The value is moved out when written, which is why the lambda is mutable and good for one
// run only.
template <SettingValue Value>
asio::awaitable<void> LiveAdvancedSettingsFacade::writeGlobal(const SettingDefinition<Value, GlobalSettingScope>& definition,
                                                              Value value) {
    // The write's outcome is not passed on: a refused write shows as the unchanged snapshot.
    auto write = [&definition, value = std::move(value)](SettingsController& settings) mutable -> asio::awaitable<void> {
        co_await settings.set(std::move(value), definition);
    };
    return changeThenReload(std::move(write));
}

// The scope in the definition's type separates this from writeGlobal: a per-display setting cannot
// be written without naming its display.
template <SettingValue Value>
asio::awaitable<void> LiveAdvancedSettingsFacade::writeForDisplay(
    const SettingDefinition<Value, DisplaySettingScope>& definition, Value value, InstallationID display) {
    auto write = [&definition, value = std::move(value), display](SettingsController& settings) mutable
        -> asio::awaitable<void> { co_await settings.set(std::move(value), definition, display); };
    return changeThenReload(std::move(write));
}

// The choice is not compared with the display's encoder restrictions here; the snapshot carries
// both, so the tab can explain a choice that cannot be honoured.
asio::awaitable<void> LiveAdvancedSettingsFacade::setEncoder(EncoderPreference encoder, InstallationID display) {
    return writeForDisplay(SettingsCatalog::encoder(), encoder, display);
}

asio::awaitable<void> LiveAdvancedSettingsFacade::setColour(ColourMode colour, InstallationID display) {
    return writeForDisplay(SettingsCatalog::colour(), colour, display);
}

asio::awaitable<void> LiveAdvancedSettingsFacade::setFrameRateCap(FrameRateCap cap, InstallationID display) {
    return writeForDisplay(SettingsCatalog::frameRateCap(), cap, display);
}

asio::awaitable<void> LiveAdvancedSettingsFacade::setBitRateLimit(BitRateLimit limit, InstallationID display) {
    return writeForDisplay(SettingsCatalog::bitRateLimit(), limit, display);
}

asio::awaitable<void> LiveAdvancedSettingsFacade::setLowLatencyMode(bool on, InstallationID display) {
    return writeForDisplay(SettingsCatalog::lowLatencyMode(), on, display);
}

asio::awaitable<void> LiveAdvancedSettingsFacade::setKeepsMotionSmooth(bool on, InstallationID display) {
    return writeForDisplay(SettingsCatalog::keepsMotionSmooth(), on, display);
}

asio::awaitable<void> LiveAdvancedSettingsFacade::setPreferredLink(PreferredLinkClass link, InstallationID display) {
    return writeForDisplay(SettingsCatalog::preferredLink(), link, display);
}

asio::awaitable<void> LiveAdvancedSettingsFacade::setListeningPort(ListeningPortChoice port) {
    return writeGlobal(SettingsCatalog::listeningPort(), port);
}

asio::awaitable<void> LiveAdvancedSettingsFacade::setKeepsDisplayWhenDisconnected(bool keeps, InstallationID display) {
    return writeForDisplay(SettingsCatalog::keepsDisplayWhenDisconnected(), keeps, display);
}

// No reload follows, because read() takes nothing from the trusted displays. Where there is no
// such store the intent finishes without doing anything.
asio::awaitable<void> LiveAdvancedSettingsFacade::forgetTrustedDisplays() {
    auto work = [self = shared_from_this(), trusted = parts_.trustedDisplays]() -> asio::awaitable<void> {
        if (trusted) {
            co_await trusted->forgetTrustedDisplays();
        }
    };
    return runToEnd(executor_, std::move(work));
}

asio::awaitable<void> LiveAdvancedSettingsFacade::setRemembersArrangement(bool remembers, InstallationID display) {
    return writeForDisplay(SettingsCatalog::remembersArrangement(), remembers, display);
}

// Whether an arrangement exists is read from the peer record, so the reload is what brings the
// result to the tab.
asio::awaitable<void> LiveAdvancedSettingsFacade::forgetRememberedArrangement(InstallationID display) {
    auto forget = [display](SettingsController& settings) -> asio::awaitable<void> {
        co_await settings.forgetRememberedArrangement(display);
    };
    return changeThenReload(std::move(forget));
}

asio::awaitable<void> LiveAdvancedSettingsFacade::setShowsMenuStatistics(bool shows) {
    return writeGlobal(SettingsCatalog::showsMenuStatistics(), shows);
}

// An absent display is passed on as it is; resetAdvanced() settles what that covers.
asio::awaitable<void> LiveAdvancedSettingsFacade::resetToDefaults(std::optional<InstallationID> display) {
    auto reset = [display](SettingsController& settings) -> asio::awaitable<void> {
        co_await settings.resetAdvanced(display);
    };
    return changeThenReload(std::move(reset));
}

asio::awaitable<void> LiveAdvancedSettingsFacade::setEncryptsConnections(bool encrypts) {
    return writeGlobal(SettingsCatalog::encryptsConnections(), encrypts);
}

asio::awaitable<void> LiveAdvancedSettingsFacade::setShowsStatisticsOverlay(bool shows) {
    return writeGlobal(SettingsCatalog::showsStatisticsOverlay(), shows);
}

asio::awaitable<void> LiveAdvancedSettingsFacade::setStageLayout(StageLayout layout) {
    return writeGlobal(SettingsCatalog::stageLayout(), layout);
}

asio::awaitable<void> LiveAdvancedSettingsFacade::setLogVerbosity(LogVerbosity verbosity) {
    return writeGlobal(SettingsCatalog::logVerbosity(), verbosity);
}

asio::awaitable<void> LiveAdvancedSettingsFacade::resetAllSettings() {
    auto reset = [](SettingsController& settings) -> asio::awaitable<void> {
        co_await settings.reset(SettingsReset::allSettings);
    };
    return changeThenReload(std::move(reset));
}

// An export alters no setting, so there is no reload and the outcome goes back to the caller
// instead. The closure owns the path, so the caller's copy need not last until the export ends.
asio::awaitable<DiagnosticsExportOutcome> LiveAdvancedSettingsFacade::exportDiagnostics(std::filesystem::path destination) {
    auto work = [self = shared_from_this(),
                 destination = std::move(destination)]() -> asio::awaitable<DiagnosticsExportOutcome> {
        co_return co_await self->parts_.diagnostics.exportTo(destination);
    };
    return resultToEnd(executor_, std::move(work));
}

// An absent answer is handed on unchanged, so the caller has to allow for it.
asio::awaitable<std::optional<LogFilesReveal>> LiveAdvancedSettingsFacade::revealLogs() {
    auto work = [self = shared_from_this()]() -> asio::awaitable<std::optional<LogFilesReveal>> {
        co_return co_await self->parts_.diagnostics.revealLogs();
    };
    return resultToEnd(executor_, std::move(work));
}

} // namespace ov
