/*
 * Keeps two sets of window records: `records_`, windows waiting to go back to a display, and
 * `snapshots_`, the latest view of each connected display. `remember` fills the first and drops
 * the display's snapshot, `evacuated` and `followed` add the frame the system gave each window,
 * and `plan` weighs that frame against the present one to choose a step. `stored` merges both sets
 * into one list, and the constructor turns such a list into waiting records. `plan` removes
 * nothing, so its caller ends a record through `end`.
 */
#include "computer/core/windows/WindowReturnBook.h"

#include <algorithm>

namespace ov::computer {

namespace {

/// Nobody has been seen since the record was remembered.
bool isUnattended(const WindowReturnRecord& record, std::optional<WallClockDate> personSeenAt) {
    // A sighting at the very moment of remembering still counts as unattended. With a record from
    // second 100, a person seen at 100 gives true and at 101 gives false.
    return !personSeenAt || !(*personSeenAt > record.rememberedAt);
}

// The hash maps have no fixed order, so lists built from them are sorted with this to come out the
// same each time.
bool byIdentity(const WindowReturnRecord& a, const WindowReturnRecord& b) {
    return identity(a) < identity(b);
}

/// The window sits where the record would put it back on its present screen.
bool sitsWhereRecordReturnsIt(const WindowReturnRecord& record, const DesktopRect& frame,
                              std::span<const ScreenArea> screens) {
    const auto screen = WindowGeometry::screen(frame, screens);
    // A frame for which no screen is found gives false, since there is nothing to place the record
    // on.
    return screen && WindowGeometry::isClose(frame, WindowGeometry::returned(placement(record), *screen));
}

} // namespace

WindowReturnBook::WindowReturnBook(const WindowReturnRecords& carried, WallClockDate now) {
    for (const auto& record : carried.records) {
        // An age of exactly 1800 seconds is still accepted.
        if (now.secondsSince(record.rememberedAt) > carriedLifetime) {
            continue;
        }
        const auto [entry, inserted] = records_.try_emplace(identity(record), record);
        // The later date wins whatever the input order; on equal dates the first record stays.
        if (!inserted && record.rememberedAt > entry->second.rememberedAt) {
            entry->second = record;
        }
    }
}

WindowReturnRecords WindowReturnBook::stored() const {
    std::unordered_map<WindowIdentity, WindowReturnRecord> collected;
    for (const auto& [display, snapshot] : snapshots_) {
        for (const auto& [id, record] : snapshot) {
            const auto [entry, inserted] = collected.try_emplace(id, record);
            // A window that moved between displays can be in both snapshots; the later view of it
            // is kept.
            if (!inserted && record.rememberedAt > entry->second.rememberedAt) {
                entry->second = record;
            }
        }
    }
    for (const auto& [id, record] : records_) {
        // A waiting record replaces even a newer snapshot, because it holds the display to return
        // to and the evacuated frame.
        collected.insert_or_assign(id, record);
    }
    WindowReturnRecords result;
    result.schemaVersion = 1;
    result.records.reserve(collected.size());
    for (auto& [id, record] : collected) {
        result.records.push_back(std::move(record));
    }
    std::sort(result.records.begin(), result.records.end(), byIdentity);
    return result;
}

std::unordered_set<WindowIdentity> WindowReturnBook::waitingWindows() const {
    std::unordered_set<WindowIdentity> result;
    for (const auto& [id, record] : records_) {
        result.insert(id);
    }
    return result;
}

std::vector<WindowReturnRecord> WindowReturnBook::records(const InstallationID& display) const {
    std::vector<WindowReturnRecord> result;
    for (const auto& [id, record] : records_) {
        if (record.display == display) {
            result.push_back(record);
        }
    }
    // Numbers are unique per window in practice; the process breaks a tie so the order is fixed.
    std::sort(result.begin(), result.end(), byIdentity);
    return result;
}

std::vector<WindowReturnRecord> WindowReturnBook::candidates(const InstallationID& display, const ScreenArea& screen,
                                                             const WindowReturnContext& context) {
    std::vector<WindowReturnRecord> result;
    for (const auto& window : context.windows) {
        const auto on = WindowGeometry::screen(window.frame, context.screens);
        // Windows are picked by `screen.display`; `display` is just written into the records.
        if (!on || on->display != screen.display) {
            continue;
        }
        const auto process = context.processes.find(window.identity.process);
        // Without its process there is no start time or bundle identifier, which `plan` needs to
        // recognise the window later.
        if (process == context.processes.end()) {
            continue;
        }
        // The evacuated frame starts unset and is filled in by `read`.
        result.push_back({display, window.identity.number, window.identity.process, process->second.start,
                          process->second.bundleIdentifier, window.frame, screen.frame, std::nullopt, context.now});
    }
    return result;
}

std::int64_t WindowReturnBook::remember(const InstallationID& display, const ScreenArea& screen,
                                        const WindowReturnContext& context) {
    // Left in place, the old snapshot would still be merged by `stored`, with windows that have
    // since left this display.
    snapshots_.erase(display);
    std::int64_t count = 0;
    std::unordered_set<WindowIdentity> seen;
    for (auto& candidate : candidates(display, screen, context)) {
        const auto id = identity(candidate);
        // A window listed twice is one window: its first listing counts.
        if (!seen.insert(id).second) {
            continue;
        }
        const auto existing = records_.find(id);
        // A new window, or one already waiting for this same display, takes its present frame and
        // loses any evacuated frame read before.
        if (existing == records_.end() || existing->second.display == display) {
            records_.insert_or_assign(id, std::move(candidate));
            count += 1;
            continue;
        }
        auto& earlier = existing->second;
        // The window still waits for another display. Say A left and its window landed on B, which
        // now leaves too: A stays its home if nobody was seen since, if no evacuated frame was
        // read, or if the window is still where the system or the record's own placement puts it.
        // Otherwise it counts as placed on B, and B becomes its home.
        const bool keepsEarlier = isUnattended(earlier, context.personSeenAt) || !earlier.evacuatedFrame ||
                                  WindowGeometry::isClose(candidate.frame, *earlier.evacuatedFrame) ||
                                  sitsWhereRecordReturnsIt(earlier, candidate.frame, context.screens);
        if (keepsEarlier) {
            // With the new date, sightings up to now no longer count, so `followed` can take in
            // the window's next position. The kept record is not added to the returned count.
            earlier.rememberedAt = context.now;
        } else {
            earlier = std::move(candidate);
            count += 1;
        }
    }
    return count;
}

void WindowReturnBook::snapshot(const InstallationID& display, const ScreenArea& screen,
                                const WindowReturnContext& context) {
    Snapshot fresh;
    for (auto& candidate : candidates(display, screen, context)) {
        // Windows about as large as the whole screen stay out of snapshots; `remember` has no such
        // test.
        if (WindowGeometry::isClose(candidate.frame, screen.frame)) {
            continue;
        }
        fresh.try_emplace(identity(candidate), std::move(candidate));
    }
    const auto old = snapshots_.find(display);
    // An empty old snapshot is always replaced, which also keeps `previous.begin()` below valid.
    if (old != snapshots_.end() && !old->second.empty()) {
        const auto& previous = old->second;
        // Equal sizes plus every fresh window found in the old map mean that both hold the same
        // windows.
        const bool sameFrames =
            previous.size() == fresh.size() && std::all_of(fresh.begin(), fresh.end(), [&](const auto& entry) {
                const auto found = previous.find(entry.first);
                return found != previous.end() && found->second.frame == entry.second.frame;
            });
        // All records of a snapshot come from one call and share its date, so any of them gives
        // the age. Renewing an unchanged snapshot from 600 seconds on keeps its date within the
        // 1800 seconds that the constructor accepts, as long as calls go on.
        const auto age = context.now.secondsSince(previous.begin()->second.rememberedAt);
        if (sameFrames && age < snapshotRefresh) {
            return;
        }
    }
    snapshots_.insert_or_assign(display, std::move(fresh));
}

void WindowReturnBook::forget(const InstallationID& display) {
    std::erase_if(records_, [&](const auto& entry) { return entry.second.display == display; });
    snapshots_.erase(display);
}

void WindowReturnBook::read(std::span<const ListedWindow> windows, std::span<const ScreenArea> screens,
                            std::optional<WallClockDate> personSeenAt, bool takesFirstReads) {
    const auto index = currentWindows(windows);
    for (auto entry = records_.begin(); entry != records_.end();) {
        auto& record = entry->second;
        // A first read does not ask whether a person was seen. Later reads do, so that a frame
        // chosen by a person does not replace the evacuated one that `plan` compares with.
        const bool handled = record.evacuatedFrame ? isUnattended(record, personSeenAt) : takesFirstReads;
        if (!handled) {
            ++entry;
            continue;
        }
        const auto window = index.find(entry->first);
        // Erasing returns the next entry, so the loop never advances an invalid iterator. A record
        // whose frame was read stays, and `plan` ends it as `closed` if the window is still
        // missing.
        if (window == index.end()) {
            // Gone before its evacuation was read: nothing will ever show where it went.
            entry = record.evacuatedFrame ? std::next(entry) : records_.erase(entry);
            continue;
        }
        // A frame on no known screen is not stored: an earlier evacuated frame stays, and a first
        // read remains open.
        if (WindowGeometry::screen(window->second.frame, screens)) {
            record.evacuatedFrame = window->second.frame;
        }
        ++entry;
    }
}

void WindowReturnBook::evacuated(std::span<const ListedWindow> windows, std::span<const ScreenArea> screens,
                                 std::optional<WallClockDate> personSeenAt) {
    read(windows, screens, personSeenAt, true);
}

void WindowReturnBook::followed(std::span<const ListedWindow> windows, std::span<const ScreenArea> screens,
                                std::optional<WallClockDate> personSeenAt) {
    read(windows, screens, personSeenAt, false);
}

std::int64_t WindowReturnBook::unattendedCount(const InstallationID& display,
                                               std::optional<WallClockDate> personSeenAt) const {
    return std::count_if(records_.begin(), records_.end(), [&](const auto& entry) {
        return entry.second.display == display && isUnattended(entry.second, personSeenAt);
    });
}

std::vector<WindowReturnStep> WindowReturnBook::plan(const InstallationID& display, const ScreenArea& screen,
                                                     const WindowReturnContext& context) const {
    const auto index = currentWindows(context.windows);
    std::vector<WindowReturnStep> steps;
    for (const auto& record : records(display)) {
        const auto id = identity(record);
        const auto window = index.find(id);
        const auto process = context.processes.find(record.process);
        // Window and process numbers can be reused, so the start time and bundle identifier must
        // match as well before a window counts as the remembered one.
        if (window == index.end() || process == context.processes.end() ||
            process->second.start != record.processStart ||
            process->second.bundleIdentifier != record.bundleIdentifier) {
            steps.push_back(WindowReturnStep::ending(id, WindowReturnEnd::closed));
            continue;
        }
        const auto& w = window->second;
        const auto on = WindowGeometry::screen(w.frame, context.screens);
        // Tested before the evacuated frame, so a window already on the returning screen ends even
        // if its evacuation was never read.
        if (on && on->display == screen.display) {
            steps.push_back(WindowReturnStep::ending(id, WindowReturnEnd::alreadyBack));
            continue;
        }
        if (!record.evacuatedFrame) {
            steps.push_back(WindowReturnStep::waiting(id, WindowReturnWait::evacuationNotRead));
            continue;
        }
        const bool attended = !isUnattended(record, context.personSeenAt);
        // A sighting alone does not end the return. The window must also be away from both its
        // evacuated frame and the place the record would give it on its present screen.
        if (attended && !WindowGeometry::isClose(w.frame, *record.evacuatedFrame) &&
            !(on && WindowGeometry::isClose(w.frame, WindowGeometry::returned(placement(record), *on)))) {
            steps.push_back(WindowReturnStep::ending(id, WindowReturnEnd::movedSinceEvacuation));
            continue;
        }
        // Tested last, so an off-screen window can still end for one of the reasons above instead
        // of waiting.
        if (!w.isOnScreen) {
            steps.push_back(WindowReturnStep::waiting(id, WindowReturnWait::notOnScreen));
            continue;
        }
        steps.push_back(WindowReturnStep::moving(w, WindowGeometry::returned(placement(record), screen)));
    }
    return steps;
}

} // namespace ov::computer
