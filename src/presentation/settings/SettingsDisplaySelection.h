#pragma once

#include "core/identity/Identifier.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace ov::presentation {

class SettingsDisplaySelection;

/// Keeps one observer of a `SettingsDisplaySelection`; dropping it ends the observation.
class DisplaySelectionObservation {
public:
    DisplaySelectionObservation() = default;
    DisplaySelectionObservation(DisplaySelectionObservation&& other) noexcept;
    DisplaySelectionObservation& operator=(DisplaySelectionObservation&& other) noexcept;
    DisplaySelectionObservation(const DisplaySelectionObservation&) = delete;
    DisplaySelectionObservation& operator=(const DisplaySelectionObservation&) = delete;
    ~DisplaySelectionObservation();

    void cancel();

private:
    friend class SettingsDisplaySelection;
    struct Observers;
    DisplaySelectionObservation(std::weak_ptr<Observers> observers, std::uint64_t id);

    std::weak_ptr<Observers> observers_;
    std::uint64_t id_ = 0;
};

/// The display the user picked last on the per-display settings tabs (none at first). A pick is a
/// preference: it stays stored while its display is not listed. Held by the Advanced view model
/// that reads and writes it. Main thread only.
class SettingsDisplaySelection {
public:
    SettingsDisplaySelection();
    SettingsDisplaySelection(const SettingsDisplaySelection&) = delete;
    SettingsDisplaySelection& operator=(const SettingsDisplaySelection&) = delete;

    const std::optional<InstallationID>& display() const noexcept { return chosen_; }
    /// Stores the pick and tells every observer before returning, also for a repeated pick.
    void select(InstallationID display);
    /// Calls `changed` after every later `select` (not for the pick held now) while the returned
    /// observation lasts.
    [[nodiscard]] DisplaySelectionObservation observe(std::function<void()> changed);

private:
    std::optional<InstallationID> chosen_;
    std::shared_ptr<DisplaySelectionObservation::Observers> observers_;
};

} // namespace ov::presentation
