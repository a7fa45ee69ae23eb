/*
 * Derives what the About tab shows from one snapshot, the built-in acknowledgements and the
 * running intents. It keeps no link to its inputs, so a change in them needs a new value.
 */
#include "presentation/settings/AboutViewState.h"

#include "text/AboutWording.h"

#include <set>

namespace ov::presentation {

// Members are initialised in the order of their declaration: `website` must stay before
// `websiteProblem`, which falls back on it when the snapshot's address is empty.
AboutViewState::AboutViewState(const AboutSnapshot& snapshot, const std::vector<Acknowledgement>& builtIn,
                               bool showingAcknowledgements, const std::function<bool(AboutIntent)>& isRunning)
    : version(AboutWording::version(snapshot.version)), updateLine(AboutWording::updateLine(snapshot.update)),
      isUpdateDisabled(snapshot.update.kind() == UpdateStatus::Kind::disabled),
      isWebsiteBusy(isRunning(AboutIntent::website)), website(AboutWording::websiteAddress(snapshot.website)),
      websiteProblem(snapshot.websiteNotOpened ? std::optional(AboutWording::websiteNotOpened(
                                                     snapshot.website.empty() ? website : snapshot.website))
                                               : std::nullopt),
      acknowledgements(acknowledgementsOf(builtIn, snapshot.acknowledgements)),
      isShowingAcknowledgements(showingAcknowledgements) {
    // Without a title there is no button, and `updateAction` stays empty.
    const auto title = AboutWording::updateActionTitle(snapshot.update);
    if (!title) {
        return;
    }
    using Kind = UpdateStatus::Kind;
    const auto status = snapshot.update.kind();
    const bool installs = status == Kind::available || status == Kind::downloading || status == Kind::readyToInstall ||
                          status == Kind::installing;
    // Downloading, installing and checking are busy by themselves; the other statuses while their
    // intent has not returned.
    const bool busyByStatus = status == Kind::downloading || status == Kind::installing || status == Kind::checking;
    // Only the intent behind the button shown counts. With `readyToInstall`, a running
    // `installUpdate` makes it busy, while a running `checkForUpdates` does not; with
    // `downloading` it is busy with no intent at all.
    const bool busy = busyByStatus || isRunning(installs ? AboutIntent::installUpdate : AboutIntent::checkForUpdates);
    updateAction =
        UpdateAction{installs ? UpdateAction::Kind::install : UpdateAction::Kind::check, *title, installs, busy};
}

std::vector<Acknowledgement> AboutViewState::acknowledgementsOf(const std::vector<Acknowledgement>& builtIn,
                                                                const std::vector<Acknowledgement>& reported) {
    // Holds built-in components only and is not extended below, so repeats among the reported
    // entries stay: built-in A with reported A, B, B gives A, B, B.
    std::set<std::string> components;
    for (const auto& entry : builtIn) {
        components.insert(entry.component);
    }
    std::vector<Acknowledgement> merged = builtIn;
    for (const auto& entry : reported) {
        if (!components.contains(entry.component)) {
            merged.push_back(entry);
        }
    }
    return merged;
}

} // namespace ov::presentation
