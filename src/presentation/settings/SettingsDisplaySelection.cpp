/*
 * Stores the last picked display and tells observers about each pick. Callbacks sit in a map under
 * rising ids; the selection owns the map and each observation refers to it weakly, so an
 * observation may outlive the selection.
 */
#include "presentation/settings/SettingsDisplaySelection.h"

#include <utility>
#include <vector>

namespace ov::presentation {

struct DisplaySelectionObservation::Observers {
    std::uint64_t lastID = 0;
    // Shared so an observer that ends its own observation while it is told stays alive until it returns.
    std::map<std::uint64_t, std::shared_ptr<std::function<void()>>> observers;
};

DisplaySelectionObservation::DisplaySelectionObservation(std::weak_ptr<Observers> observers, std::uint64_t id)
    : observers_(std::move(observers)), id_(id) {}

DisplaySelectionObservation::DisplaySelectionObservation(DisplaySelectionObservation&& other) noexcept
    : observers_(std::exchange(other.observers_, {})), id_(other.id_) {}

DisplaySelectionObservation& DisplaySelectionObservation::operator=(DisplaySelectionObservation&& other) noexcept {
    if (this != &other) {
        // Ends the observation held so far, which would otherwise stay registered with no handle
        // to remove it.
        cancel();
        observers_ = std::exchange(other.observers_, {});
        id_ = other.id_;
    }
    return *this;
}

DisplaySelectionObservation::~DisplaySelectionObservation() {
    cancel();
}

void DisplaySelectionObservation::cancel() {
    // Emptying the pointer first makes a second cancel do nothing.
    if (auto observers = std::exchange(observers_, {}).lock()) {
        observers->observers.erase(id_);
    }
}

SettingsDisplaySelection::SettingsDisplaySelection()
    : observers_(std::make_shared<DisplaySelectionObservation::Observers>()) {}

void SettingsDisplaySelection::select(InstallationID display) {
    // Stored before anyone is told, so observers read the new pick.
    chosen_ = display;
    // Observers may leave while they are told: tell those attached now that are still attached.
    std::vector<std::pair<std::uint64_t, std::shared_ptr<std::function<void()>>>> attached(
        observers_->observers.begin(), observers_->observers.end());
    // An observer cancelled earlier in this round is skipped; one added during it waits for the
    // next `select`.
    for (const auto& [id, observer] : attached) {
        if (observers_->observers.contains(id)) {
            (*observer)();
        }
    }
}

DisplaySelectionObservation SettingsDisplaySelection::observe(std::function<void()> changed) {
    const auto id = ++observers_->lastID;
    observers_->observers.emplace(id, std::make_shared<std::function<void()>>(std::move(changed)));
    return DisplaySelectionObservation(observers_, id);
}

} // namespace ov::presentation
