/*
 * Keeps a list of the calls made to it and a published snapshot, so a view can run and a test can
 * check what was asked. A setter packs its arguments into an `Intent`, appends it and hands back
 * an awaitable that has nothing left to do. The setters are plain functions, not coroutines, so an
 * intent is recorded at the call, even if the awaitable is never awaited. Nothing here locks, so
 * calls must not overlap across threads.
 */
#pragma once

#include "application/services/PublishedSnapshot.h"
#include "application/settings/AdvancedSettingsFacade.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace ov {

/// A stand-in for the Advanced tab's facade: it shows the snapshot it is given and records every
/// intent, in order, without reading or changing any setting. Only `setStageLayout` also shows the
/// chosen layout; `exportDiagnostics` answers that it exported to the address given and writes
/// nothing; `revealLogs` answers what `setLogsReveal` last gave (at first: shown, in a folder of its
/// own). No start-up path makes one; it serves views and tests of the tab.
class AdvancedSettingsPreviewFacade final : public AdvancedSettingsFacade {
public:
    /// One received intent: the operation and its arguments (absent where it takes none).
    struct Intent {
        // Tells apart intents that fill the same fields: `setLowLatencyMode` and
        // `setKeepsMotionSmooth` both carry just a display and a flag.
        enum class Kind {
            setEncoder, setColour, setFrameRateCap, setBitRateLimit, setLowLatencyMode, setPreferredLink,
            setListeningPort, setKeepsDisplayWhenDisconnected, setKeepsMotionSmooth, setEncryptsConnections,
            setRemembersArrangement, forgetRememberedArrangement, setShowsStatisticsOverlay, setStageLayout,
            setShowsMenuStatistics, setLogVerbosity, resetToDefaults, exportDiagnostics, appeared,
            forgetTrustedDisplays, resetAllSettings, revealLogs,
        };
        // The setters name these fields in designated initialisers, which C++ requires in
        // declaration order, so moving a field can stop them compiling.
        Kind kind = Kind::appeared;
        std::optional<InstallationID> display;
        std::optional<bool> flag;
        std::optional<EncoderPreference> encoder;
        std::optional<ColourMode> colour;
        std::optional<FrameRateCap> frameRateCap;
        std::optional<BitRateLimit> bitRateLimit;
        std::optional<PreferredLinkClass> link;
        std::optional<ListeningPortChoice> port;
        std::optional<StageLayout> layout;
        std::optional<LogVerbosity> verbosity;
        std::optional<std::filesystem::path> destination;

        // Compares every field, so a test can match a whole list of intents. An absent flag
        // differs from a false one: an expected `setLowLatencyMode` without its flag does not
        // equal a recorded one that was switched off.
        friend bool operator==(const Intent&, const Intent&) = default;
    };

    explicit AdvancedSettingsPreviewFacade(AdvancedSettingsSnapshot snapshot) : published_(std::move(snapshot)) {}

    const AdvancedSettingsSnapshot& snapshot() const override { return published_.value(); }
    /// Shows `snapshot`; subscribers hear of it only when it differs. Records nothing.
    void setSnapshot(AdvancedSettingsSnapshot snapshot) { published_.setValue(std::move(snapshot)); }
    SnapshotPublisher<AdvancedSettingsSnapshot> snapshots() const override { return published_.publisher(); }
    // Refers to the live list, which grows with each intent and is never cleared. Adding an intent
    // may move the elements, so do not hold a reference to one across a call.
    const std::vector<Intent>& receivedIntents() const noexcept { return received_; }
    void setLogsReveal(std::optional<LogFilesReveal> reveal) { logsReveal_ = std::move(reveal); }

    void appeared() override { record({.kind = Intent::Kind::appeared}); }
    // Repeats are kept: choosing the same encoder twice adds two equal entries, as nothing is
    // compared with the snapshot.
    asio::awaitable<void> setEncoder(EncoderPreference encoder, InstallationID display) override {
        return recorded({.kind = Intent::Kind::setEncoder, .display = display, .encoder = encoder});
    }
    asio::awaitable<void> setColour(ColourMode colour, InstallationID display) override {
        return recorded({.kind = Intent::Kind::setColour, .display = display, .colour = colour});
    }
    asio::awaitable<void> setFrameRateCap(FrameRateCap cap, InstallationID display) override {
        return recorded({.kind = Intent::Kind::setFrameRateCap, .display = display, .frameRateCap = cap});
    }
    asio::awaitable<void> setBitRateLimit(BitRateLimit limit, InstallationID display) override {
        return recorded({.kind = Intent::Kind::setBitRateLimit, .display = display, .bitRateLimit = limit});
    }
    asio::awaitable<void> setLowLatencyMode(bool on, InstallationID display) override {
        return recorded({.kind = Intent::Kind::setLowLatencyMode, .display = display, .flag = on});
    }
    asio::awaitable<void> setKeepsMotionSmooth(bool on, InstallationID display) override {
        return recorded({.kind = Intent::Kind::setKeepsMotionSmooth, .display = display, .flag = on});
    }
    asio::awaitable<void> setPreferredLink(PreferredLinkClass link, InstallationID display) override {
        return recorded({.kind = Intent::Kind::setPreferredLink, .display = display, .link = link});
    }
    asio::awaitable<void> setListeningPort(ListeningPortChoice port) override {
        return recorded({.kind = Intent::Kind::setListeningPort, .port = port});
    }
    asio::awaitable<void> setKeepsDisplayWhenDisconnected(bool keeps, InstallationID display) override {
        return recorded({.kind = Intent::Kind::setKeepsDisplayWhenDisconnected, .display = display, .flag = keeps});
    }
    asio::awaitable<void> forgetTrustedDisplays() override { return recorded({.kind = Intent::Kind::forgetTrustedDisplays}); }
    asio::awaitable<void> setRemembersArrangement(bool remembers, InstallationID display) override {
        return recorded({.kind = Intent::Kind::setRemembersArrangement, .display = display, .flag = remembers});
    }
    asio::awaitable<void> forgetRememberedArrangement(InstallationID display) override {
        return recorded({.kind = Intent::Kind::forgetRememberedArrangement, .display = display});
    }
    asio::awaitable<void> setShowsMenuStatistics(bool shows) override {
        return recorded({.kind = Intent::Kind::setShowsMenuStatistics, .flag = shows});
    }
    // The optional goes through unchanged, so a reset without a display is recorded with `display`
    // absent.
    asio::awaitable<void> resetToDefaults(std::optional<InstallationID> display) override {
        return recorded({.kind = Intent::Kind::resetToDefaults, .display = display});
    }
    asio::awaitable<void> setEncryptsConnections(bool encrypts) override {
        return recorded({.kind = Intent::Kind::setEncryptsConnections, .flag = encrypts});
    }
    asio::awaitable<void> setShowsStatisticsOverlay(bool shows) override {
        return recorded({.kind = Intent::Kind::setShowsStatisticsOverlay, .flag = shows});
    }
    /// The one intent that shows its effect: the chosen layout.
    asio::awaitable<void> setStageLayout(StageLayout layout) override {
        // Recorded before the snapshot changes, so whoever sees the new layout already finds its
        // intent in the list.
        record({.kind = Intent::Kind::setStageLayout, .layout = layout});
        published_.modify([layout](AdvancedSettingsSnapshot& snapshot) { snapshot.stageLayout = layout; });
        return done();
    }
    asio::awaitable<void> setLogVerbosity(LogVerbosity verbosity) override {
        return recorded({.kind = Intent::Kind::setLogVerbosity, .verbosity = verbosity});
    }
    asio::awaitable<void> resetAllSettings() override { return recorded({.kind = Intent::Kind::resetAllSettings}); }
    asio::awaitable<DiagnosticsExportOutcome> exportDiagnostics(std::filesystem::path destination) override {
        // Copies the path; the move in the next line must stay after it, or the record would hold
        // a moved-from path.
        record({.kind = Intent::Kind::exportDiagnostics, .destination = destination});
        return exportedTo(std::move(destination));
    }
    asio::awaitable<std::optional<LogFilesReveal>> revealLogs() override {
        record({.kind = Intent::Kind::revealLogs});
        // The answer is copied at the call, so a `setLogsReveal` made before the awaitable is
        // awaited does not alter it.
        return answered(logsReveal_);
    }

private:
    void record(Intent intent) { received_.push_back(std::move(intent)); }
    asio::awaitable<void> recorded(Intent intent) {
        record(std::move(intent));
        return done();
    }
    // An asio awaitable starts only when awaited. Being static, this coroutine holds no pointer to
    // the facade, so its awaitable may be awaited even after the facade is gone.
    static asio::awaitable<void> done() { co_return; }
    static asio::awaitable<std::optional<LogFilesReveal>> answered(std::optional<LogFilesReveal> reveal) {
        co_return reveal;
    }
    // Takes the path by value because the body runs later: a reference to the caller's parameter
    // would dangle by then.
    static asio::awaitable<DiagnosticsExportOutcome> exportedTo(std::filesystem::path destination) {
        co_return DiagnosticsExportOutcome::exported(std::move(destination));
    }

    std::vector<Intent> received_;
    // The folder is only an answer to hand back; nothing here creates or opens it.
    std::optional<LogFilesReveal> logsReveal_ = LogFilesReveal{"/preview/logs", true};
    // Changed in two places only, `setSnapshot` and `setStageLayout`; the other intents leave it
    // as it was.
    PublishedSnapshot<AdvancedSettingsSnapshot> published_;
};

} // namespace ov
