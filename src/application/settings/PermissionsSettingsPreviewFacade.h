/*
 * Answers the Permissions tab without any system behind it: an intent becomes one entry in a list,
 * and the displayed values change through `setSnapshot` alone. A test can thus set a snapshot,
 * drive the tab, and compare the recorded entries with the expected ones.
 */
#pragma once

#include "application/services/PublishedSnapshot.h"
#include "application/settings/PermissionsSettingsFacade.h"

#include <optional>
#include <vector>

namespace ov {

/// A stand-in for the Permissions tab's facade: it shows the snapshot it is given and records every
/// intent, in order, changing nothing. The repair's prompt is not recorded. No start-up path makes
/// one; it serves views and tests of the tab.
class PermissionsSettingsPreviewFacade final : public PermissionsSettingsFacade {
public:
    // One recorded call. An optional field is filled only by the intent that carries such an
    // argument, so comparing two entries checks the kind and its argument together.
    struct Intent {
        enum class Kind {
            setSharesFiles, openSystemSettings, appeared, disappeared, requestScreenRecording, requestAccessibility,
            requestDesktopControl, requestCamera, requestMicrophone, relaunchApp, repairLinkLocalAddresses,
            forgetDesktopControlComputer,
        };
        // The field order matters: the intents below fill this aggregate by position, kind first,
        // then `sharesFiles`, `pane` and `computer`.
        Kind kind = Kind::appeared;
        std::optional<bool> sharesFiles;
        std::optional<SystemSettingsPane> pane;
        std::optional<PeerIdentityKey> computer;

        friend bool operator==(const Intent&, const Intent&) = default;
    };

    explicit PermissionsSettingsPreviewFacade(PermissionsSettingsSnapshot snapshot) : published_(std::move(snapshot)) {}

    const PermissionsSettingsSnapshot& snapshot() const override { return published_.value(); }
    void setSnapshot(PermissionsSettingsSnapshot snapshot) { published_.setValue(std::move(snapshot)); }
    SnapshotPublisher<PermissionsSettingsSnapshot> snapshots() const override { return published_.publisher(); }
    const std::vector<Intent>& receivedIntents() const noexcept { return received_; }

    void appeared() override { received_.push_back({Intent::Kind::appeared}); }
    void disappeared() override { received_.push_back({Intent::Kind::disappeared}); }
    asio::awaitable<void> requestScreenRecording() override { return recorded({Intent::Kind::requestScreenRecording}); }
    asio::awaitable<void> requestAccessibility() override { return recorded({Intent::Kind::requestAccessibility}); }
    asio::awaitable<void> requestDesktopControl() override { return recorded({Intent::Kind::requestDesktopControl}); }
    asio::awaitable<void> requestCamera() override { return recorded({Intent::Kind::requestCamera}); }
    asio::awaitable<void> requestMicrophone() override { return recorded({Intent::Kind::requestMicrophone}); }
    asio::awaitable<void> setSharesFiles(bool sharesFiles) override {
        return recorded({Intent::Kind::setSharesFiles, sharesFiles});
    }
    asio::awaitable<void> openSystemSettings(SystemSettingsPane pane) override {
        return recorded({Intent::Kind::openSystemSettings, std::nullopt, pane});
    }
    asio::awaitable<void> relaunchApp() override { return recorded({Intent::Kind::relaunchApp}); }
    asio::awaitable<void> repairLinkLocalAddresses(PrivilegedPrompt) override {
        return recorded({Intent::Kind::repairLinkLocalAddresses});
    }
    asio::awaitable<void> forgetDesktopControlComputer(PeerIdentityKey computer) override {
        // The two empty values hold the places of `sharesFiles` and `pane`, so that the key lands
        // in the fourth field.
        return recorded({Intent::Kind::forgetDesktopControlComputer, std::nullopt, std::nullopt, std::move(computer)});
    }

private:
    // A plain function, not a coroutine: the entry is stored as soon as the intent is called, even
    // before the returned awaitable is awaited. Making this a coroutine would delay the entry
    // until then.
    asio::awaitable<void> recorded(Intent intent) {
        received_.push_back(std::move(intent));
        return done();
    }
    // Gives the intents something to await that finishes without suspending for outside work.
    static asio::awaitable<void> done() { co_return; }

    std::vector<Intent> received_;
    PublishedSnapshot<PermissionsSettingsSnapshot> published_;
};

} // namespace ov
