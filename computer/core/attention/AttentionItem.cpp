/*
 * Ranks and compares attention items, names the settings pane that helps with one, and decides
 * whether a plugged cable deserves a hint. `prominent` and `notices` both go through
 * `sortedByUrgency`, so they share one order and differ in the severity they pick.
 * `CableHint::item` weighs the links and measurements of all displays together and yields at most
 * one item.
 */
#include "computer/core/attention/AttentionItem.h"

#include "core/common/StoredForm.h"
#include "core/quality/QualityPolicy.h"

#include <algorithm>

namespace ov {

OV_DEFINE_STORED_ENUM(CaptureInterruption)
OV_DEFINE_STORED_ENUM(VirtualDisplayFailure)

std::optional<SystemSettingsPane> AttentionItem::settingsPane() const noexcept {
    switch (kind) {
    case AttentionKind::screenRecording:
        if (screenRecording == ScreenRecordingProblem::relaunchRequired) {
            return std::nullopt; // a relaunch, not a setting, fixes it
        }
        return SystemSettingsPane::screenRecordingPrivacy;
    case AttentionKind::localNetworkDenied: return SystemSettingsPane::localNetworkPrivacy;
    case AttentionKind::thunderboltNotReady: return SystemSettingsPane::network;
    case AttentionKind::accessoryApprovalNeeded: return SystemSettingsPane::privacyAndSecurity;
    default: return std::nullopt;
    }
}

// Compares only the fields that belong to the kind and ignores the rest, whatever they hold. A
// kind that gains a field of its own needs a case here, or items that differ in it count as equal.
bool operator==(const AttentionItem& a, const AttentionItem& b) noexcept {
    if (a.kind != b.kind || a.displayID != b.displayID) {
        return false;
    }
    switch (a.kind) {
    case AttentionKind::screenRecording: return a.screenRecording == b.screenRecording;
    case AttentionKind::thunderboltNotReady: return a.notReady == b.notReady;
    case AttentionKind::cableNotThunderbolt: return a.cause == b.cause && a.carriesPicture == b.carriesPicture;
    case AttentionKind::connectionGotSlower: return a.suggestedLevel == b.suggestedLevel;
    case AttentionKind::updateAvailable: return a.version == b.version;
    default: return true;
    }
}

// Urgency is the order of the `AttentionKind` values, so reordering that enumeration changes what
// is shown first. Items of the same kind keep their given order.
std::vector<AttentionItem> AttentionItem::sortedByUrgency(std::vector<AttentionItem> items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const AttentionItem& a, const AttentionItem& b) { return a.kind < b.kind; });
    return items;
}

std::optional<AttentionItem> AttentionItem::prominent(const std::vector<AttentionItem>& items) {
    for (const auto& item : sortedByUrgency(items)) {
        if (item.severity() == AttentionSeverity::actionRequired) {
            return item;
        }
    }
    return std::nullopt;
}

std::vector<AttentionItem> AttentionItem::notices(const std::vector<AttentionItem>& items) {
    std::vector<AttentionItem> result;
    // The sort works on its own copy, so moving items out of it leaves the caller's list intact.
    for (auto& item : sortedByUrgency(items)) {
        if (item.severity() == AttentionSeverity::notice) {
            result.push_back(std::move(item));
        }
    }
    return result;
}

namespace {

/// The smaller of the sustained and burst rates when a sustained rate was measured.
BitRate usableRate(const LinkMeasurement& measurement) {
    // A burst can exceed what the link holds: 900 sustained and 2000 burst count as 900. Without a
    // sustained rate the burst rate stands alone.
    if (measurement.sustainedRate) {
        return std::min(*measurement.sustainedRate, measurement.burstRate);
    }
    return measurement.burstRate;
}

bool isPictureOrCandidate(const CableHintFacts& display, LinkKind kind) {
    return display.pictureLink == kind ||
           std::any_of(display.candidates.begin(), display.candidates.end(),
                       [kind](const LinkInterface& candidate) { return candidate.kind == kind; });
}

} // namespace

// Only measured links count: without a USB result the answer is false, and an unmeasured candidate
// is skipped. The comparison is strict, so a candidate that merely equals USB is not faster.
bool CableHintFacts::hasFasterWiredCandidate() const noexcept {
    const LinkMeasurement* usb = measured.result(LinkKind::usbNetwork);
    if (!usb) {
        return false;
    }
    const BitRate usbRate = usableRate(*usb);
    for (const auto& candidate : candidates) {
        if (candidate.kind == LinkKind::usbNetwork || !(candidate.kind == LinkKind::ethernet || candidate.isCable())) {
            continue;
        }
        if (const LinkMeasurement* result = measured.result(candidate.kind); result && usableRate(*result) > usbRate) {
            return true;
        }
    }
    return false;
}

std::optional<AttentionItem> CableHint::item(PluggedCableCause cause, const std::vector<CableHintFacts>& displays) {
    for (const auto& display : displays) {
        // One such display rules out the hint for all of them, not just for itself.
        if (display.pictureLink == LinkKind::unknown || display.pictureLink == LinkKind::thunderbolt) {
            return std::nullopt;
        }
        for (const auto& candidate : display.candidates) {
            if (candidate.kind != LinkKind::thunderbolt && !candidate.isUnidentifiedBridge) {
                continue;
            }
            // A Thunderbolt or unidentified bridge candidate that already measures at the highest
            // level also ends the search without a hint.
            const LinkMeasurement* result = display.measured.result(candidate.kind);
            if (result && QualityPolicy::rankingLevel(*result, display.measured.panel) == QualityLevel::highest) {
                return std::nullopt;
            }
        }
    }
    const auto any = [&](LinkKind kind) {
        return std::any_of(displays.begin(), displays.end(),
                           [kind](const CableHintFacts& display) { return isPictureOrCandidate(display, kind); });
    };
    // Looks across all displays, so a USB network link on one display keeps the hint possible even
    // when the device cable belongs to another.
    if (any(LinkKind::deviceCable) && !any(LinkKind::usbNetwork)) {
        return std::nullopt;
    }
    std::vector<const CableHintFacts*> overUSB;
    for (const auto& display : displays) {
        if (display.pictureLink == LinkKind::usbNetwork) {
            overUSB.push_back(&display);
        }
    }
    // Must come before the `all_of` below, which is true for an empty list and would drop the
    // hint. An empty `displays` also ends here, with a hint that says the cable carries no
    // picture.
    if (overUSB.empty()) {
        return AttentionItem::cableNotThunderbolt(cause, false);
    }
    // The hint is dropped only if each display running over USB has a faster wired link. With two
    // such displays and a faster link on just one, it still appears.
    if (std::all_of(overUSB.begin(), overUSB.end(),
                    [](const CableHintFacts* display) { return display->hasFasterWiredCandidate(); })) {
        return std::nullopt;
    }
    return AttentionItem::cableNotThunderbolt(cause, true);
}

} // namespace ov
