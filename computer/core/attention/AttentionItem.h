#pragma once

#include "computer/core/session/CaptureInterruption.h"
#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "core/link/CableState.h"
#include "core/link/LinkCandidates.h"
#include "core/peer/AppVersion.h"
#include "core/quality/QualityLevel.h"
#include "core/session/AttentionKind.h"
#include "core/session/Permissions.h"
#include "core/updates/ComputerRoleAvailability.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace ov {

/// Something the computer's menu and settings ask the user to look at, with the settings pane that
/// fixes it and the display it concerns.
struct AttentionItem {
    AttentionKind kind = AttentionKind::screenRecording;
    ScreenRecordingProblem screenRecording = ScreenRecordingProblem::notGranted; ///< `screenRecording` only
    std::optional<InstallationID> displayID;  ///< the four display items and `connectionGotSlower`
    LinkNotReadyReason notReady = LinkNotReadyReason::serviceMissing; ///< `thunderboltNotReady` only
    PluggedCableCause cause = PluggedCableCause::cableOrPort;          ///< `cableNotThunderbolt` only
    bool carriesPicture = false;                                      ///< `cableNotThunderbolt` only
    QualityLevel suggestedLevel = QualityLevel::medium;               ///< `connectionGotSlower` only
    AppVersion version;                                               ///< `updateAvailable` only

    static AttentionItem screenRecordingItem(ScreenRecordingProblem problem) {
        AttentionItem item;
        item.screenRecording = problem;
        return item;
    }
    static AttentionItem of(AttentionKind kind) {
        AttentionItem item;
        item.kind = kind;
        return item;
    }
    static AttentionItem forDisplay(AttentionKind kind, InstallationID display) {
        AttentionItem item = of(kind);
        item.displayID = display;
        return item;
    }
    static AttentionItem thunderboltNotReady(LinkNotReadyReason reason) {
        AttentionItem item = of(AttentionKind::thunderboltNotReady);
        item.notReady = reason;
        return item;
    }
    static AttentionItem cableNotThunderbolt(PluggedCableCause cause, bool carriesPicture) {
        AttentionItem item = of(AttentionKind::cableNotThunderbolt);
        item.cause = cause;
        item.carriesPicture = carriesPicture;
        return item;
    }
    static AttentionItem connectionGotSlower(InstallationID display, QualityLevel suggested) {
        AttentionItem item = forDisplay(AttentionKind::connectionGotSlower, display);
        item.suggestedLevel = suggested;
        return item;
    }
    static AttentionItem updateAvailable(AppVersion version) {
        AttentionItem item = of(AttentionKind::updateAvailable);
        item.version = version;
        return item;
    }

    AttentionSeverity severity() const noexcept { return ov::severity(kind); }
    std::optional<SystemSettingsPane> settingsPane() const noexcept;
    std::optional<InstallationID> display() const noexcept { return displayID; }

    /// A stable sort by the urgency of the kinds; items of one kind keep their order.
    static std::vector<AttentionItem> sortedByUrgency(std::vector<AttentionItem> items);
    /// The most urgent item that needs action, if any.
    static std::optional<AttentionItem> prominent(const std::vector<AttentionItem>& items);
    /// The notices, most urgent first.
    static std::vector<AttentionItem> notices(const std::vector<AttentionItem>& items);

    friend bool operator==(const AttentionItem& a, const AttentionItem& b) noexcept;
};

/// What the computer knows about one display when a cable is plugged.
struct CableHintFacts {
    std::optional<LinkKind> pictureLink; ///< over which the display's picture goes now, if any
    std::vector<LinkInterface> candidates;
    PathMeasurements measured;

    /// Some wired interface other than the USB network measured faster than the USB network.
    bool hasFasterWiredCandidate() const noexcept;
};

/// Whether plugging a cable deserves the `cableNotThunderbolt` item.
struct CableHint {
    CableHint() = delete;
    static std::optional<AttentionItem> item(PluggedCableCause cause, const std::vector<CableHintFacts>& displays);
};

OV_DECLARE_STORED_ENUM(CaptureInterruption);

/// Why making a virtual display failed.
enum class VirtualDisplayFailure {
    privateInterfaceUnavailable,
    blockedByLingeringDisplay,
    settingsRejected,
    neverCameOnline,
    releasedWhileCreated,
};
template <>
struct EnumTokens<VirtualDisplayFailure> {
    static constexpr std::array<std::string_view, 5> tokens{"privateInterfaceUnavailable", "blockedByLingeringDisplay",
                                                            "settingsRejected", "neverCameOnline",
                                                            "releasedWhileCreated"};
};
OV_DECLARE_STORED_ENUM(VirtualDisplayFailure);

/// `VirtualDisplayFailure` thrown as an error.
class VirtualDisplayError : public std::exception {
public:
    explicit VirtualDisplayError(VirtualDisplayFailure failure) noexcept : failure_(failure) {}
    VirtualDisplayFailure failure() const noexcept { return failure_; }
    const char* what() const noexcept override { return toToken(failure_).data(); }

private:
    VirtualDisplayFailure failure_;
};

} // namespace ov

template <>
struct std::hash<ov::AttentionItem> {
    std::size_t operator()(const ov::AttentionItem& item) const noexcept {
        return ov::hashValues(item.kind, item.displayID);
    }
};
template <>
struct std::hash<ov::CaptureInterruption> : ov::TokenHash<ov::CaptureInterruption> {};
template <>
struct std::hash<ov::VirtualDisplayFailure> : ov::TokenHash<ov::VirtualDisplayFailure> {};
