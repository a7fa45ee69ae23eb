/*
 * Lets the Camera tab be driven without a real camera: intents go into a list, and the shown
 * snapshot is replaced only through setSnapshot(). Recording happens in the plain call, so the
 * awaitable handed back has nothing left to do. List and snapshot are separate state, and neither
 * is derived from the other.
 */
#pragma once

#include "application/services/PublishedSnapshot.h"
#include "application/settings/CameraSettingsFacade.h"

#include <optional>
#include <vector>

namespace ov {

/// A stand-in for the Camera tab's facade: it shows the snapshot it is given and records every
/// intent, in order, changing nothing. No start-up path makes one.
class CameraSettingsPreviewFacade final : public CameraSettingsFacade {
public:
    // The camera intents are built by position, so kind has to stay the first field and chosen the
    // second.
    struct Intent {
        enum class Kind {
            chooseCamera, appeared, installExtension, tryAgain, removeExtension, openApprovalPane,
            moveToInstalledPlace, learnMore,
        };
        Kind kind = Kind::appeared;
        /// `chooseCamera` only; absent there means no display's camera.
        std::optional<InstallationID> chosen;

        friend bool operator==(const Intent&, const Intent&) = default;
    };

    explicit CameraSettingsPreviewFacade(CameraSettingsSnapshot snapshot) : published_(std::move(snapshot)) {}

    const CameraSettingsSnapshot& snapshot() const override { return published_.value(); }
    void setSnapshot(CameraSettingsSnapshot snapshot) { published_.setValue(std::move(snapshot)); }
    SnapshotPublisher<CameraSettingsSnapshot> snapshots() const override { return published_.publisher(); }
    // Refers to the live list, which grows with later intents; copy it to keep an earlier state.
    const std::vector<Intent>& receivedIntents() const noexcept { return received_; }

    void appeared() override { received_.push_back({Intent::Kind::appeared}); }
    asio::awaitable<void> chooseCamera(std::optional<InstallationID> chosen) override {
        return recorded({Intent::Kind::chooseCamera, chosen});
    }
    asio::awaitable<void> installExtension() override { return recorded({Intent::Kind::installExtension}); }
    asio::awaitable<void> tryAgain() override { return recorded({Intent::Kind::tryAgain}); }
    asio::awaitable<void> removeExtension() override { return recorded({Intent::Kind::removeExtension}); }
    asio::awaitable<void> openApprovalPane() override { return recorded({Intent::Kind::openApprovalPane}); }
    asio::awaitable<void> moveToInstalledPlace() override {
        return recorded({Intent::Kind::moveToInstalledPlace});
    }
    asio::awaitable<void> learnMore() override { return recorded({Intent::Kind::learnMore}); }

private:
    // Not a coroutine: the intent is in the list as soon as the method is called, even if the
    // result is never awaited. A coroutine would record only once awaited, since asio's awaitables
    // start lazily.
    asio::awaitable<void> recorded(Intent intent) {
        received_.push_back(std::move(intent));
        return done();
    }
    static asio::awaitable<void> done() { co_return; }

    std::vector<Intent> received_;
    PublishedSnapshot<CameraSettingsSnapshot> published_;
};

} // namespace ov
