#pragma once

#include "application/services/FacadeProtocols.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ov::presentation {

/// The About tab's buttons, for busy flags.
enum class AboutIntent { checkForUpdates, installUpdate, website };

/// What the About tab shows: the version line, the update line and button, whether updates are off,
/// whether the web-site button is busy, the acknowledgements and whether their sheet is wanted. Pure.
struct AboutViewState {
    struct UpdateAction {
        enum class Kind { check, install };
        Kind kind = Kind::check;
        std::string title;
        /// Drawn in the accent colour.
        bool isProminent = false;
        /// Shows busy; pressing it does nothing.
        bool isBusy = false;
        friend bool operator==(const UpdateAction&, const UpdateAction&) = default;
    };

    std::string version;
    std::optional<std::string> updateLine;
    /// Absent exactly while updates are switched off.
    std::optional<UpdateAction> updateAction;
    bool isUpdateDisabled = false;
    bool isWebsiteBusy = false;
    /// The web-site button's title: the address the button opens, as a person reads it.
    std::string website;
    /// Shown under the button after a try that no browser took: what happened, and the address.
    std::optional<std::string> websiteProblem;
    std::vector<Acknowledgement> acknowledgements;
    bool isShowingAcknowledgements = false;

    /// `isRunning` tells which intents have not returned yet.
    AboutViewState(const AboutSnapshot& snapshot, const std::vector<Acknowledgement>& builtIn,
                   bool isShowingAcknowledgements, const std::function<bool(AboutIntent)>& isRunning);

    /// The built-in list, then every reported entry whose component no built-in entry has.
    static std::vector<Acknowledgement> acknowledgementsOf(const std::vector<Acknowledgement>& builtIn,
                                                           const std::vector<Acknowledgement>& reported);

    friend bool operator==(const AboutViewState&, const AboutViewState&) = default;
};

} // namespace ov::presentation
