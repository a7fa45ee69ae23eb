#pragma once

#include "core/identity/Identifier.h"
#include "core/peer/RememberedPeer.h"

#include <optional>
#include <string>
#include <vector>

namespace ov::presentation {

/// The entries of the per-display picker and the one selected. The selection is the rule that also
/// decides where per-display changes go: the preferred display while it is listed, else the first
/// listed display that is connected, else the first display; none only without displays. Pure.
struct DisplayPickerState {
    struct Option {
        InstallationID id;
        std::string name;
        friend bool operator==(const Option&, const Option&) = default;
    };

    std::vector<Option> options;
    std::optional<InstallationID> selection;

    DisplayPickerState(const std::vector<RememberedPeer>& displays, const std::vector<InstallationID>& connected,
                       const std::optional<InstallationID>& preferred);

    /// More than one display to choose from.
    bool showsPicker() const noexcept { return options.size() > 1; }
    /// At least one display to show.
    bool showsDisplay() const noexcept { return !options.empty(); }

    friend bool operator==(const DisplayPickerState&, const DisplayPickerState&) = default;
};

} // namespace ov::presentation
