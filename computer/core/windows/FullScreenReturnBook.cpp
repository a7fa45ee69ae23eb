/*
 * Keeps one list of full-screen window records and turns it into return steps by comparing it with
 * fresh window, process and screen listings. A record starts in remember without an evacuated
 * frame, gets one in evacuated, and is then judged by plan. Planning works on copies, so a record
 * stays in the list until end or forget removes it, or remember replaces it. Windows are matched
 * by identity throughout, with process start and bundle identifier guarding against a reused
 * identity.
 */
#include "computer/core/windows/FullScreenReturnBook.h"

#include <algorithm>

namespace ov::computer {

bool FullScreenReturnBook::hasRecords(const InstallationID& display) const {
    return std::any_of(records_.begin(), records_.end(), [&](const auto& r) { return r.display == display; });
}

std::unordered_set<WindowIdentity> FullScreenReturnBook::remember(const InstallationID& display,
                                                                  const ScreenArea& screen,
                                                                  std::span<const ListedWindow> windows,
                                                                  const Processes& processes,
                                                                  std::string_view ownBundleIdentifier) {
    std::unordered_set<WindowIdentity> remembered;
    std::vector<FullScreenWindowRecord> fresh;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const auto& window = windows[i];
        if (window.layer != 0 || !WindowGeometry::isClose(window.frame, screen.frame)) {
            continue;
        }
        const auto process = processes.find(window.identity.process);
        if (process == processes.end() || process->second.bundleIdentifier == ownBundleIdentifier) {
            continue;
        }
        // A window listed twice is one window: its first listing is its place in the order.
        if (!remembered.insert(window.identity).second) {
            continue;
        }
        // The listing index serves as the order. Skipped windows leave gaps, which do no harm
        // because plan compares orders and does not count with them.
        fresh.push_back({display, window.identity.number, window.identity.process, process->second.start,
                         process->second.bundleIdentifier, static_cast<std::int64_t>(i), std::nullopt});
    }
    // Drops older records of these windows, whichever display they name, so a window has one
    // record and its evacuated frame is read afresh. This must precede the insert, or the fresh
    // records would be erased as well.
    std::erase_if(records_, [&](const auto& r) { return remembered.contains(identity(r)); });
    records_.insert(records_.end(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    return remembered;
}

void FullScreenReturnBook::evacuated(std::span<const ListedWindow> windows, std::span<const ScreenArea> screens) {
    const auto index = currentWindows(windows);
    for (auto& record : records_) {
        if (record.evacuatedFrame) {
            continue;
        }
        const auto window = index.find(identity(record));
        // A window that lies on no listed screen leaves its record open, so a later call can still
        // fill it in.
        if (window != index.end() && WindowGeometry::screen(window->second.frame, screens)) {
            record.evacuatedFrame = window->second.frame;
        }
    }
}

std::vector<FullScreenReturnStep> FullScreenReturnBook::plan(const InstallationID& display, const ScreenArea& screen,
                                                             std::span<const ListedWindow> windows,
                                                             const Processes& processes,
                                                             std::span<const ScreenArea> screens) const {
    const auto index = currentWindows(windows);
    std::vector<FullScreenWindowRecord> ofDisplay;
    std::copy_if(records_.begin(), records_.end(), std::back_inserter(ofDisplay),
                 [&](const auto& r) { return r.display == display; });
    // Records from separate remember calls can share an order value; the stable sort leaves those
    // in list order.
    std::stable_sort(ofDisplay.begin(), ofDisplay.end(),
                     [](const auto& a, const auto& b) { return a.order < b.order; });

    std::vector<FullScreenReturnStep> steps;
    steps.reserve(ofDisplay.size());
    for (auto& record : ofDisplay) {
        const auto window = index.find(identity(record));
        const auto process = processes.find(record.process);
        // Window and process numbers can be reused, so a matching identity is not enough: the
        // process must also have the same start and bundle identifier, else the remembered window
        // counts as closed.
        if (window == index.end() || process == processes.end() || process->second.start != record.processStart ||
            process->second.bundleIdentifier != record.bundleIdentifier) {
            steps.push_back(FullScreenReturnStep::ending(std::move(record), FullScreenReturnEnd::closed));
            continue;
        }
        const auto& w = window->second;
        // The order of these tests matters. A window already filling the screen ends here even if
        // its evacuated frame was never read, and the missing frame must be ruled out before the
        // next branch dereferences it.
        if (WindowGeometry::isClose(w.frame, screen.frame)) {
            steps.push_back(FullScreenReturnStep::ending(std::move(record), FullScreenReturnEnd::alreadyBack));
        } else if (!record.evacuatedFrame) {
            steps.push_back(FullScreenReturnStep::waitForEvacuation(std::move(record)));
        } else if (!WindowGeometry::isClose(w.frame, *record.evacuatedFrame)) {
            steps.push_back(
                FullScreenReturnStep::ending(std::move(record), FullScreenReturnEnd::changedSinceEvacuation));
        } else if (process->second.isHidden) {
            steps.push_back(FullScreenReturnStep::ending(std::move(record), FullScreenReturnEnd::appHidden));
        } else {
            // Computed in its own statement because the next one moves the record away. It is
            // empty when the evacuated frame no longer touches a listed screen.
            auto from = WindowGeometry::screen(*record.evacuatedFrame, screens);
            steps.push_back(FullScreenReturnStep::restore(std::move(record), w, std::move(from)));
        }
    }
    return steps;
}

void FullScreenReturnBook::end(const FullScreenWindowRecord& record) {
    // Since the evacuated frame is part of the comparison, a copy taken before evacuated filled
    // that frame in no longer matches and removes nothing.
    std::erase(records_, record);
}

void FullScreenReturnBook::forget(const InstallationID& display) {
    std::erase_if(records_, [&](const auto& r) { return r.display == display; });
}

} // namespace ov::computer
