/*
 * Lets the General tab be driven without touching the system: a call becomes one record in a list,
 * and the caller gets an awaitable that finishes at once. The snapshot is separate state, replaced
 * only through setSnapshot(), so a switch flipped in the tab keeps its old value until a new
 * snapshot is set. That is also how a refused change looks to the tab.
 */
#pragma once

#include "application/services/PublishedSnapshot.h"
#include "application/settings/GeneralSettingsFacade.h"

#include <optional>
#include <vector>

namespace ov {

/// A stand-in for the General tab's facade: it shows the snapshot it is given and records every
/// intent, in order, changing nothing; the Display account's stop keeps its prompt. No start-up
/// path makes one; it serves views and tests of the tab.
class GeneralSettingsPreviewFacade final : public GeneralSettingsFacade {
public:
    // One flat record serves all the kinds; a call fills the fields for its own arguments and
    // leaves the rest absent. setKeyboardMouse(true, id) gives flag true and display id, with
    // role, pane, prompt and computer absent, so two records compare equal only if kind and
    // arguments agree.
    struct Intent {
        enum class Kind {
            changeRole, setOpensAtLogin, setShowsMenuBarItem, setReturnsWindows, setKeyboardMouse, openSystemSettings,
            stopUsingDisplayAccount, setSharesFiles, setSharesExternalDisks, removeAllowedComputer, appeared,
            moveToInstalledPlace, setUpDisplayAccount,
        };
        Kind kind = Kind::appeared;
        // Designated initialisers must follow the declaration order: moving display above flag
        // would stop setKeyboardMouse from compiling.
        std::optional<Role> role;
        // The position of whichever switch kind names. Off is stored as false, which differs from
        // absent.
        std::optional<bool> flag;
        std::optional<InstallationID> display;
        std::optional<SystemSettingsPane> pane;
        std::optional<PrivilegedPrompt> prompt;
        std::optional<AllowedComputer> computer;

        friend bool operator==(const Intent&, const Intent&) = default;
    };

    explicit GeneralSettingsPreviewFacade(GeneralSettingsSnapshot snapshot) : published_(std::move(snapshot)) {}

    const GeneralSettingsSnapshot& snapshot() const override { return published_.value(); }
    void setSnapshot(GeneralSettingsSnapshot snapshot) { published_.setValue(std::move(snapshot)); }
    SnapshotPublisher<GeneralSettingsSnapshot> snapshots() const override { return published_.publisher(); }
    const std::vector<Intent>& receivedIntents() const noexcept { return received_; }

    void appeared() override { received_.push_back({.kind = Intent::Kind::appeared}); }
    asio::awaitable<void> changeRole(Role role) override { return recorded({.kind = Intent::Kind::changeRole, .role = role}); }
    asio::awaitable<void> setOpensAtLogin(bool on) override {
        return recorded({.kind = Intent::Kind::setOpensAtLogin, .flag = on});
    }
    asio::awaitable<void> moveToInstalledPlace() override {
        return recorded({.kind = Intent::Kind::moveToInstalledPlace});
    }
    asio::awaitable<void> setShowsMenuBarItem(bool on) override {
        return recorded({.kind = Intent::Kind::setShowsMenuBarItem, .flag = on});
    }
    asio::awaitable<void> setReturnsWindows(bool on) override {
        return recorded({.kind = Intent::Kind::setReturnsWindows, .flag = on});
    }
    asio::awaitable<void> setKeyboardMouse(bool on, InstallationID display) override {
        return recorded({.kind = Intent::Kind::setKeyboardMouse, .flag = on, .display = display});
    }
    // showLoginItems() is not overridden, so it arrives here as openSystemSettings with the
    // loginItems pane and answers no folder. The inherited method is a coroutine, so that intent
    // is recorded only once its result is awaited.
    asio::awaitable<void> openSystemSettings(SystemSettingsPane pane) override {
        return recorded({.kind = Intent::Kind::openSystemSettings, .pane = pane});
    }
    asio::awaitable<void> setUpDisplayAccount() override { return recorded({.kind = Intent::Kind::setUpDisplayAccount}); }
    asio::awaitable<void> stopUsingDisplayAccount(PrivilegedPrompt prompt) override {
        return recorded({.kind = Intent::Kind::stopUsingDisplayAccount, .prompt = std::move(prompt)});
    }
    asio::awaitable<void> setSharesFiles(bool on) override {
        return recorded({.kind = Intent::Kind::setSharesFiles, .flag = on});
    }
    asio::awaitable<void> setSharesExternalDisks(bool on) override {
        return recorded({.kind = Intent::Kind::setSharesExternalDisks, .flag = on});
    }
    asio::awaitable<void> removeAllowedComputer(AllowedComputer computer) override {
        return recorded({.kind = Intent::Kind::removeAllowedComputer, .computer = std::move(computer)});
    }

private:
    // Appends during the call itself, before anything is awaited, so the list keeps the order of
    // the calls and not the order in which their results are awaited.
    asio::awaitable<void> recorded(Intent intent) {
        received_.push_back(std::move(intent));
        return done();
    }
    static asio::awaitable<void> done() { co_return; }

    std::vector<Intent> received_;
    PublishedSnapshot<GeneralSettingsSnapshot> published_;
};

} // namespace ov
