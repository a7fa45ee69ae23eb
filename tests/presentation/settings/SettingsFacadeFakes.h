/*
 * Stands in for the settings facades in tests: the fakes write down the calls they receive and
 * answer with values held in their public fields. An intent method builds a short text and hands
 * it to record, whose coroutine stores the text, waits at the gate and then counts the intent as
 * finished. asio starts an awaitable only when it is awaited, so a text reaches the list at that
 * moment and not at the call. Reading goes another way: snapshot and snapshots both draw on the
 * fake's published object, which a test can change to play a new state.
 */
#pragma once

#include "IntentGate.h"
#include "application/services/FacadeProtocols.h"
#include "application/services/PublishedSnapshot.h"
#include "application/settings/AdvancedSettingsFacade.h"
#include "application/settings/GeneralSettingsFacade.h"
#include "application/settings/PermissionsSettingsFacade.h"

#include <fmt/format.h>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ov::presentation::testing {

/// What every fake facade shares: the calls it was given, in order, as short texts, and a gate each
/// intent passes after it was recorded (open unless the test closes it).
class FacadeLog {
public:
    explicit FacadeLog(asio::any_io_executor executor) : gate(std::move(executor)) {}

    // The text goes in before the gate and the count rises after it, so a test that closes the
    // gate can look at the state in between: with two intents held, calls has two texts and
    // finished is still 0. The string is taken by value because the coroutine may run after the
    // caller's temporary is gone.
    asio::awaitable<void> record(std::string call) {
        calls.push_back(std::move(call));
        co_await gate.pass();
        // Touches the log after a wait, so the fake must outlive the awaitables it has handed out.
        // If the wait ends in an exception, the count stays as it was.
        ++finished;
    }

    IntentGate gate;
    // In the order the intents were awaited, which can differ from the order the methods were
    // called in.
    std::vector<std::string> calls;
    // The size of calls minus this number is how many intents have been recorded but not
    // completed.
    int finished = 0;
    // Raised by the appeared overrides, which are plain functions: they return at once, pass no
    // gate and leave no text in calls.
    int appearances = 0;
};

// Shortens an id to its first eight characters to keep the expected texts readable. Ids that agree
// in those characters read alike in the log.
inline std::string text(const InstallationID& id) {
    return id.uuidString().substr(0, 8);
}

// The two bases serve two users: code under test sees the facade interface, while the test reaches
// the gate, the log and the prepared answers on the same object.
class GeneralFacadeFake final : public GeneralSettingsFacade, public FacadeLog {
public:
    // The first snapshot is moved into published, so there is a state to read before the test sets
    // another.
    GeneralFacadeFake(asio::any_io_executor executor, GeneralSettingsSnapshot first)
        : FacadeLog(std::move(executor)), published(std::move(first)) {}

    const GeneralSettingsSnapshot& snapshot() const override { return published.value(); }
    SnapshotPublisher<GeneralSettingsSnapshot> snapshots() const override { return published.publisher(); }
    void appeared() override { ++appearances; }

    asio::awaitable<void> changeRole(Role role) override {
        // Only display is tested for, so another value of Role would be logged as computer.
        return record(role == Role::display ? "changeRole(display)" : "changeRole(computer)");
    }
    // fmt writes a bool as a word, so true is logged as "setOpensAtLogin(true)". The method is no
    // coroutine itself: it formats at the call and returns the awaitable of record, which stores
    // the text later.
    asio::awaitable<void> setOpensAtLogin(bool on) override { return record(fmt::format("setOpensAtLogin({})", on)); }
    asio::awaitable<void> moveToInstalledPlace() override { return record("moveToInstalledPlace"); }
    asio::awaitable<void> setShowsMenuBarItem(bool on) override {
        return record(fmt::format("setShowsMenuBarItem({})", on));
    }
    asio::awaitable<void> setReturnsWindows(bool on) override {
        return record(fmt::format("setReturnsWindows({})", on));
    }
    asio::awaitable<void> setKeyboardMouse(bool on, InstallationID display) override {
        return record(fmt::format("setKeyboardMouse({}, {})", on, text(display)));
    }
    asio::awaitable<void> openSystemSettings(SystemSettingsPane pane) override {
        // The pane appears as its underlying number, so reordering the enumerators changes the
        // text a test has to expect.
        return record(fmt::format("openSystemSettings({})", static_cast<int>(pane)));
    }
    // Leaves the text of openSystemSettings with the number of loginItems, and none under its own
    // name. As a coroutine it does nothing at all until awaited.
    asio::awaitable<std::optional<std::filesystem::path>> showLoginItems() override {
        co_await openSystemSettings(SystemSettingsPane::loginItems);
        // Read after the gate has let the call through, so a test may still choose the answer
        // while the intent is held.
        co_return loginItemsFolder;
    }
    /// What `showLoginItems` answers: the folder when nothing showed the login items.
    std::optional<std::filesystem::path> loginItemsFolder;
    asio::awaitable<void> setUpDisplayAccount() override { return record("setUpDisplayAccount"); }
    asio::awaitable<void> stopUsingDisplayAccount(PrivilegedPrompt prompt) override {
        // Happens at the call, before the returned awaitable is awaited, so prompts can be one
        // entry ahead of calls. The text does not mention the prompt; a test that cares about it
        // looks here.
        prompts.push_back(prompt);
        return record("stopUsingDisplayAccount");
    }
    asio::awaitable<void> setSharesFiles(bool on) override { return record(fmt::format("setSharesFiles({})", on)); }
    asio::awaitable<void> setSharesExternalDisks(bool on) override {
        return record(fmt::format("setSharesExternalDisks({})", on));
    }
    asio::awaitable<void> removeAllowedComputer(AllowedComputer computer) override {
        // The id is written whole, not cut to eight characters like an installation id.
        return record("removeAllowedComputer(" + computer.id + ")");
    }

    // Public so that a test can set a new value and have both snapshot and the publisher follow
    // it.
    PublishedSnapshot<GeneralSettingsSnapshot> published;
    std::vector<PrivilegedPrompt> prompts;
};

// Intents that concern one display put its shortened id last in the text; those without a display
// argument log their value alone. Enum values are logged as numbers throughout.
class AdvancedFacadeFake final : public AdvancedSettingsFacade, public FacadeLog {
public:
    AdvancedFacadeFake(asio::any_io_executor executor, AdvancedSettingsSnapshot first)
        : FacadeLog(std::move(executor)), published(std::move(first)) {}

    const AdvancedSettingsSnapshot& snapshot() const override { return published.value(); }
    SnapshotPublisher<AdvancedSettingsSnapshot> snapshots() const override { return published.publisher(); }
    void appeared() override { ++appearances; }

    asio::awaitable<void> setEncoder(EncoderPreference encoder, InstallationID display) override {
        return record(fmt::format("setEncoder({}, {})", static_cast<int>(encoder), text(display)));
    }
    asio::awaitable<void> setColour(ColourMode colour, InstallationID display) override {
        return record(fmt::format("setColour({}, {})", static_cast<int>(colour), text(display)));
    }
    asio::awaitable<void> setFrameRateCap(FrameRateCap cap, InstallationID display) override {
        return record(fmt::format("setFrameRateCap({}, {})", static_cast<int>(cap), text(display)));
    }
    asio::awaitable<void> setBitRateLimit(BitRateLimit limit, InstallationID display) override {
        // The limit is dereferenced only when it is not automatic, since only then is a value
        // expected in it. A limit of 20000000 bits per second for an id starting with 00000000
        // gives "setBitRateLimit(20000000, 00000000)"; an automatic one has the word "automatic"
        // in place of the number.
        return record(
            fmt::format("setBitRateLimit({}, {})",
                        limit.isAutomatic() ? std::string("automatic") : std::to_string(limit.limit()->bitsPerSecond()),
                        text(display)));
    }
    asio::awaitable<void> setLowLatencyMode(bool on, InstallationID display) override {
        return record(fmt::format("setLowLatencyMode({}, {})", on, text(display)));
    }
    asio::awaitable<void> setKeepsMotionSmooth(bool on, InstallationID display) override {
        return record(fmt::format("setKeepsMotionSmooth({}, {})", on, text(display)));
    }
    asio::awaitable<void> setPreferredLink(PreferredLinkClass link, InstallationID display) override {
        return record(fmt::format("setPreferredLink({}, {})", static_cast<int>(link), text(display)));
    }
    asio::awaitable<void> setListeningPort(ListeningPortChoice port) override {
        // Same rule as for the bit rate: the fixed port is looked at only after isAutomatic has
        // answered no.
        return record(fmt::format("setListeningPort({})",
                                  port.isAutomatic() ? std::string("automatic") : port.fixedPort()->description()));
    }
    asio::awaitable<void> setKeepsDisplayWhenDisconnected(bool keeps, InstallationID display) override {
        return record(fmt::format("setKeepsDisplayWhenDisconnected({}, {})", keeps, text(display)));
    }
    asio::awaitable<void> forgetTrustedDisplays() override { return record("forgetTrustedDisplays"); }
    asio::awaitable<void> setRemembersArrangement(bool remembers, InstallationID display) override {
        return record(fmt::format("setRemembersArrangement({}, {})", remembers, text(display)));
    }
    asio::awaitable<void> forgetRememberedArrangement(InstallationID display) override {
        return record(fmt::format("forgetRememberedArrangement({})", text(display)));
    }
    asio::awaitable<void> setShowsMenuStatistics(bool shows) override {
        return record(fmt::format("setShowsMenuStatistics({})", shows));
    }
    asio::awaitable<void> resetToDefaults(std::optional<InstallationID> display) override {
        // An absent display is logged as "none", which keeps a reset without a display apart from
        // one for a given display.
        return record(fmt::format("resetToDefaults({})", display ? text(*display) : std::string("none")));
    }
    asio::awaitable<void> setEncryptsConnections(bool encrypts) override {
        return record(fmt::format("setEncryptsConnections({})", encrypts));
    }
    asio::awaitable<void> setShowsStatisticsOverlay(bool shows) override {
        return record(fmt::format("setShowsStatisticsOverlay({})", shows));
    }
    asio::awaitable<void> setStageLayout(StageLayout layout) override {
        return record(fmt::format("setStageLayout({})", static_cast<int>(layout)));
    }
    asio::awaitable<void> setLogVerbosity(LogVerbosity verbosity) override {
        return record(fmt::format("setLogVerbosity({})", static_cast<int>(verbosity)));
    }
    asio::awaitable<void> resetAllSettings() override { return record("resetAllSettings"); }
    asio::awaitable<DiagnosticsExportOutcome> exportDiagnostics(std::filesystem::path destination) override {
        // The path is written as string() gives it, in the platform's native form, so an expected
        // text should be built from the same path object.
        std::string call = "exportDiagnostics(" + destination.string() + ")";
        co_await record(std::move(call));
        // Taken from the field once the gate has opened, not when the export was asked for.
        co_return exportOutcome;
    }
    asio::awaitable<std::optional<LogFilesReveal>> revealLogs() override {
        co_await record("revealLogs");
        co_return logsReveal;
    }

    PublishedSnapshot<AdvancedSettingsSnapshot> published;
    // Starts as a failure, so a test of a successful export must set it before the gate lets the
    // call through.
    DiagnosticsExportOutcome exportOutcome = DiagnosticsExportOutcome::failed();
    // Starts filled; a test of the empty answer has to reset it.
    std::optional<LogFilesReveal> logsReveal = LogFilesReveal{"/home/someone/logs", true};
};

// Besides the log it keeps two lists of arguments that the texts leave out, the prompts and the
// forgotten computers.
class PermissionsFacadeFake final : public PermissionsSettingsFacade, public FacadeLog {
public:
    PermissionsFacadeFake(asio::any_io_executor executor, PermissionsSettingsSnapshot first)
        : FacadeLog(std::move(executor)), published(std::move(first)) {}

    const PermissionsSettingsSnapshot& snapshot() const override { return published.value(); }
    SnapshotPublisher<PermissionsSettingsSnapshot> snapshots() const override { return published.publisher(); }
    void appeared() override { ++appearances; }
    // Counted apart from appearances, so a test can check that the two calls come in pairs.
    void disappeared() override { ++disappearances; }

    asio::awaitable<void> requestScreenRecording() override { return record("requestScreenRecording"); }
    asio::awaitable<void> requestAccessibility() override { return record("requestAccessibility"); }
    asio::awaitable<void> requestDesktopControl() override { return record("requestDesktopControl"); }
    asio::awaitable<void> requestCamera() override { return record("requestCamera"); }
    asio::awaitable<void> requestMicrophone() override { return record("requestMicrophone"); }
    asio::awaitable<void> setSharesFiles(bool on) override { return record(fmt::format("setSharesFiles({})", on)); }
    asio::awaitable<void> openSystemSettings(SystemSettingsPane pane) override {
        return record(fmt::format("openSystemSettings({})", static_cast<int>(pane)));
    }
    asio::awaitable<void> relaunchApp() override { return record("relaunchApp"); }
    asio::awaitable<void> repairLinkLocalAddresses(PrivilegedPrompt prompt) override {
        prompts.push_back(prompt);
        return record("repairLinkLocalAddresses");
    }
    asio::awaitable<void> forgetDesktopControlComputer(PeerIdentityKey computer) override {
        // Stored at the call, while the text follows on awaiting. The text carries no key, so this
        // list is the only place that tells which computer was meant.
        forgotten.push_back(std::move(computer));
        return record("forgetDesktopControlComputer");
    }

    PublishedSnapshot<PermissionsSettingsSnapshot> published;
    std::vector<PrivilegedPrompt> prompts;
    std::vector<PeerIdentityKey> forgotten;
    int disappearances = 0;
};

// None of its intents takes an argument or gives a result, so the text is the bare method name.
class AboutFacadeFake final : public AboutFacade, public FacadeLog {
public:
    AboutFacadeFake(asio::any_io_executor executor, AboutSnapshot first)
        : FacadeLog(std::move(executor)), published(std::move(first)) {}

    const AboutSnapshot& snapshot() const override { return published.value(); }
    SnapshotPublisher<AboutSnapshot> snapshots() const override { return published.publisher(); }
    void appeared() override { ++appearances; }
    // Has its own counter, so showing the acknowledgements does not pass for another appearance of
    // the tab.
    void acknowledgementsAppeared() override { ++acknowledgementViews; }
    asio::awaitable<void> checkForUpdates() override { return record("checkForUpdates"); }
    asio::awaitable<void> installUpdate() override { return record("installUpdate"); }
    asio::awaitable<void> openWebsite() override { return record("openWebsite"); }

    PublishedSnapshot<AboutSnapshot> published;
    int acknowledgementViews = 0;
};

} // namespace ov::presentation::testing
