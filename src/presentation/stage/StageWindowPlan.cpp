/*
 * Matches the windows on stage to the wanted computers in two passes, and separately splits a
 * rectangle into tiles and ranks them. The constructor first lets windows keep a computer that is
 * still wanted, then gives leftover windows to computers without one; what stays undecided closes.
 * Entries of `fates` line up with `current` by index.
 */
#include "presentation/stage/StageWindowPlan.h"

#include <algorithm>
#include <cmath>

namespace ov::presentation {

StageWindowPlan::StageWindowPlan(const std::vector<std::optional<InstallationID>>& current,
                                 const std::vector<InstallationID>& computers) {
    std::vector<std::optional<InstallationID>> wanted(computers.begin(), computers.end());
    if (wanted.empty()) {
        wanted.push_back(std::nullopt);
    }
    std::vector<std::optional<Fate>> decided(current.size());
    std::vector<std::optional<InstallationID>> kept;
    const auto contains = [](const auto& list, const std::optional<InstallationID>& entry) {
        return std::find(list.begin(), list.end(), entry) != list.end();
    };
    // With A and B on stage and B and C wanted, B keeps its window here and the next loop gives
    // A's to C, so nothing is created. A second window for the same computer stays undecided.
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (contains(wanted, current[i]) && !contains(kept, current[i])) {
            decided[i] = Fate::show(current[i]);
            kept.push_back(current[i]);
        }
    }
    for (const auto& entry : wanted) {
        if (contains(kept, entry)) {
            continue;
        }
        const auto free = std::find_if(decided.begin(), decided.end(), [](const auto& fate) { return !fate; });
        if (free != decided.end()) {
            *free = Fate::show(entry);
        } else {
            created.push_back(entry);
        }
    }
    fates.reserve(decided.size());
    for (const auto& fate : decided) {
        fates.push_back(fate.value_or(Fate::close()));
    }
}

namespace StageWindowLayout {

std::vector<ShellRect> tiledFrames(int count, const ShellRect& r) {
    // The negated test also refuses a NaN height.
    if (count <= 0 || r.width < static_cast<double>(count) || !(r.height > 0)) {
        return {};
    }
    const double w = std::floor(r.width / count);
    std::vector<ShellRect> frames;
    frames.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count - 1; ++i) {
        frames.push_back({r.minX() + i * w, r.minY(), w, r.height});
    }
    // A width of 100 for 3 tiles gives 33, 33 and a last tile of 34 starting at 66.
    const double lastX = r.minX() + (count - 1) * w;
    frames.push_back({lastX, r.minY(), r.maxX() - lastX, r.height});
    return frames;
}

int order(const std::optional<InstallationID>& computer, const std::vector<InstallationID>& computers) {
    if (!computer) {
        return -1;
    }
    const auto found = std::find(computers.begin(), computers.end(), *computer);
    return found == computers.end() ? -1 : static_cast<int>(found - computers.begin());
}

} // namespace StageWindowLayout

} // namespace ov::presentation
