/*
 * Turns snapshots of the sound routing into an ordered list of actions and carries none of them
 * out itself. Each public call works on its own copy of the facts, edits the switches there as it
 * emits store actions, and saves the copy in `last_`, against which the next observe() looks for
 * changes. `replaced_` holds the output to give back: it is filled when a move onto a display is
 * observed and cleared whenever a restore is emitted.
 */
#include "computer/core/devices/SoundDefaultOutputRule.h"

#include <algorithm>
#include <string>

namespace ov {
namespace {

// Sorting by the identifier's text ties the order of actions, and the display chosen by observe(),
// to that text.
std::vector<InstallationID> inTextOrder(const std::set<InstallationID>& displays) {
    std::vector<std::pair<std::string, InstallationID>> keyed;
    keyed.reserve(displays.size());
    for (const InstallationID& display : displays) {
        keyed.emplace_back(display.uuidString(), display);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<InstallationID> ordered;
    ordered.reserve(keyed.size());
    for (const auto& entry : keyed) {
        ordered.push_back(entry.second);
    }
    return ordered;
}

bool isUsable(const InstallationID& display, const SoundRouteFacts& facts) {
    return facts.switchedOn.contains(display) && facts.connected.contains(display) &&
           facts.presentDevices.contains(display);
}

} // namespace

void SoundDefaultOutputRule::switchOn(const InstallationID& display, SoundRouteFacts& facts, Actions& actions) {
    // Works from a copy because the loop erases from the original set. The other switches go off
    // before this one goes on, so carrying out the actions in order never leaves two on, and a
    // switch that is already right yields no action.
    std::set<InstallationID> others = facts.switchedOn;
    others.erase(display);
    for (const InstallationID& other : inTextOrder(others)) {
        if (facts.switchedOn.erase(other) > 0) {
            actions.push_back(SoundRouteAction::store(other, false));
        }
    }
    if (facts.switchedOn.insert(display).second) {
        actions.push_back(SoundRouteAction::store(display, true));
    }
}

void SoundDefaultOutputRule::follow(const SoundOutput& from, SoundRouteFacts& facts, Actions& actions) {
    const auto was = from.display();
    const auto now = facts.defaultOutput.display();
    // Also ends here when the sound moved between two outputs that are not displays.
    if (was == now) {
        return;
    }
    if (now) {
        // Only the first move onto the displays' devices remembers what to put back.
        if (!was && !replaced_ && from.facts()) {
            replaced_ = from.facts()->identity;
        }
        // Reached for the user's own choice and for the result of an earlier makeDefault action
        // alike; in the latter case the switch is normally on already and nothing is stored.
        switchOn(*now, facts, actions);
    }
    // If the device vanished or is no longer published, the move says nothing about the user's
    // wish, so the switch stays on and the display can take the sound again later.
    if (was && facts.presentDevices.contains(*was) && facts.keptDevices.contains(*was)) {
        // The device is still there, so the user chose another output.
        if (facts.switchedOn.erase(*was) > 0) {
            actions.push_back(SoundRouteAction::store(*was, false));
        }
        // The user has settled on an ordinary output, so the remembered one must not come back. A
        // move to another display keeps it.
        if (!now) {
            replaced_.reset();
        }
    }
}

void SoundDefaultOutputRule::restoreIfOnDisplay(const SoundRouteFacts& facts, Actions& actions) {
    if (facts.defaultOutput.display() && replaced_) {
        actions.push_back(SoundRouteAction::restore(*replaced_));
        replaced_.reset();
    }
}

SoundDefaultOutputRule::Actions SoundDefaultOutputRule::observe(SoundRouteFacts facts) {
    SoundRouteFacts previous;
    if (last_) {
        previous = *last_;
    } else {
        // Every display switched on at the first call counts as newly usable.
        previous.switchedOn = facts.switchedOn;
    }
    Actions actions;
    // Has to run before the search below, since it may turn off the very switch that would make a
    // display eligible.
    follow(previous.defaultOutput, facts, actions);

    const auto onDisplay = facts.defaultOutput.display();
    // The device is about to go while it still carries the sound, so the earlier output is put
    // back now.
    if (onDisplay && previous.keptDevices.contains(*onDisplay) && !facts.keptDevices.contains(*onDisplay) && replaced_) {
        actions.push_back(SoundRouteAction::restore(*replaced_));
        replaced_.reset();
    }

    for (const InstallationID& display : inTextOrder(facts.switchedOn)) {
        // Only the change from unusable to usable counts. A display whose device appears while it
        // is connected and switched on gets the sound once; later snapshots leave the user's
        // choice alone.
        if (isUsable(display, facts) && !isUsable(display, previous) && !facts.defaultOutput.isDevice(display)) {
            actions.push_back(SoundRouteAction::makeDefault(display));
            // One display at most can take the output per snapshot.
            break;
        }
    }
    last_ = std::move(facts);
    return actions;
}

SoundDefaultOutputRule::Actions SoundDefaultOutputRule::switchTurned(bool on, const InstallationID& display,
                                                                     SoundRouteFacts facts) {
    Actions actions;
    if (on) {
        switchOn(display, facts, actions);
        // If the display is not usable yet, only its switch is stored; a later observe() moves the
        // sound once the device is present and connected.
        if (isUsable(display, facts) && !facts.defaultOutput.isDevice(display)) {
            actions.push_back(SoundRouteAction::makeDefault(display));
        }
    } else {
        if (facts.switchedOn.erase(display) > 0) {
            actions.push_back(SoundRouteAction::store(display, false));
        }
        // Turning off a display that does not carry the sound leaves the output and `replaced_` as
        // they are.
        if (facts.defaultOutput.isDevice(display) && replaced_) {
            actions.push_back(SoundRouteAction::restore(*replaced_));
            replaced_.reset();
        }
    }
    last_ = std::move(facts);
    return actions;
}

SoundDefaultOutputRule::Actions SoundDefaultOutputRule::turnAllOff(SoundRouteFacts facts) {
    Actions actions;
    // inTextOrder() returns a separate list, so erasing from the set inside the loop is fine.
    for (const InstallationID& display : inTextOrder(facts.switchedOn)) {
        facts.switchedOn.erase(display);
        actions.push_back(SoundRouteAction::store(display, false));
    }
    restoreIfOnDisplay(facts, actions);
    last_ = std::move(facts);
    return actions;
}

SoundDefaultOutputRule::Actions SoundDefaultOutputRule::releaseAll(SoundRouteFacts facts) {
    Actions actions;
    restoreIfOnDisplay(facts, actions);
    // The switches are saved as they were, so a display that stays usable is not made the default
    // again by the next observe().
    last_ = std::move(facts);
    return actions;
}

} // namespace ov
