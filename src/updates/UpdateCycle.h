#pragma once

#include "core/updates/UpdateStatus.h"

#include <optional>

namespace ov::updates {

/// The state of the current update cycle as the controller keeps it. Pure.
struct UpdateCycle {
    /// The answer the controller holds back for the engine until someone asks to install.
    enum class HeldAnswer { none, downloadChoice, resumeChoice, relaunchChoice, installOnQuit, retryTermination };
    /// Where a found item stands.
    enum class Stage { offered, alreadyDownloaded, alreadyInstalling };
    /// What to do with the engine's reply to a found item.
    enum class ChoiceAnswer { hold, dismissAtOnce };

    UpdateStatus status = UpdateStatus::notChecked();
    HeldAnswer held = HeldAnswer::none;
    std::optional<AppVersion> version;
    bool relaunchRequested = false;

    /// A found item starts a new cycle: information-only items are up to date, items without a
    /// readable version failed (both dismissed at once); any other is available to download, or
    /// ready to install when it was downloaded before (held).
    ChoiceAnswer updateFound(std::optional<AppVersion> found, Stage stage, bool isInformationOnly);
    /// No update was found: up to date, unless an answer is held or the status carries a version
    /// or is disabled.
    void notFound();

    bool operator==(const UpdateCycle&) const = default;
};

} // namespace ov::updates
