/*
 * Stores one entry per computer with a connected toast, keyed to the toast's ledger sequence, so
 * the ledger must have recorded the same snapshot before this runs.
 */
#include "presentation/stage/StageToastHints.h"

#include "text/CommonWording.h"
namespace ov::presentation {

void StageToastHints::fix(const StageSnapshot& snapshot, const StageToastLedger& toasts,
                          const std::set<InstallationID>& inFullScreen, bool isKeyboardMouseKeptHere) {
    const auto showing = snapshot.computersShowingPicture();
    for (const auto& window : snapshot.windows) {
        if (!window.toast || !std::holds_alternative<StageToast::Connected>(window.toast->value)) {
            continue;
        }
        const InstallationID id = window.computer.installationID;
        const std::int64_t sequence = toasts.sequence(id);
        // Facts already captured for this sequence stay untouched; a new toast, say sequence 5
        // over a stored 4, falls through and replaces the entry.
        if (const auto found = fixed.find(id); found != fixed.end() && found->second.sequence == sequence) {
            continue;
        }
        std::vector<std::string> otherNames;
        if (snapshot.layout == StageLayout::separate) {
            for (const auto& peer : showing) {
                if (peer.installationID != id) {
                    otherNames.push_back(CommonWording::computerName(peer.name));
                }
            }
        }
        // Nothing is stored here, so a later call tries again once the window has settled.
        if (!otherNames.empty() && !inFullScreen.contains(id)) {
            continue;
        }
        fixed[id] = Fixed{sequence, std::move(otherNames), window.keyboardMouse, window.canCloseApp,
                          isKeyboardMouseKeptHere};
    }
}

} // namespace ov::presentation
