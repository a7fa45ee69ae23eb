#pragma once

#include "computer/touch/PenSample.h"
#include "computer/touch/TouchDelivery.h"
#include "computer/touch/TouchInput.h"
#include "core/common/EnumTokens.h"
#include "core/identity/Identifier.h"
#include "core/input/NormalizedPoint.h"
#include "core/input/StageRect.h"
#include "core/session/DeviceSettings.h"
#include "core/time/MonotonicInstant.h"

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace ov {

/// What the pencil policy asks its caller to do.
struct PencilOutput {
    /// Touch-device input for one computer.
    struct Input {
        TouchInput input;
        InstallationID to;
        bool operator==(const Input&) const = default;
    };
    /// Open the touch display's own controls.
    struct OpenControls {
        bool operator==(const OpenControls&) const = default;
    };

    std::variant<Input, OpenControls> value;

    static PencilOutput input(TouchInput input, InstallationID to) { return {Input{std::move(input), to}}; }
    static PencilOutput openControls() { return {OpenControls{}}; }

    bool operator==(const PencilOutput&) const = default;
};

/// The pencil's own gestures.
enum class PencilGesture { doubleTap, squeeze };
template <>
struct EnumTokens<PencilGesture> {
    static constexpr std::array<std::string_view, 2> tokens{"doubleTap", "squeeze"};
};

/// The action a gesture triggers: the configured one while the pencil may control the computer and
/// is not a plain pencil; otherwise only opening the controls is left.
PencilAction pencilGestureAction(PencilGesture gesture, const DeviceSettings& settings, bool plainPencil) noexcept;

/// Decides what a pencil on a touch display sends to the computers whose pictures it shows: pen
/// samples announced with "enter" and withdrawn with "leave", right clicks, and the controls. A
/// pure value; the caller hands in every instant and the picture's rectangle on the stage.
class PencilPolicy {
public:
    using Outputs = std::vector<PencilOutput>;
    /// The pointer position over the given computer's picture, if it has one.
    using PointerPosition = std::function<std::optional<NormalizedPoint>(InstallationID)>;

    /// `eraser` while the next stroke erases, otherwise the latched tool.
    PenTool tool() const noexcept { return eraserForNextStroke_ ? PenTool::eraser : latchedTool_; }
    PenTool latchedTool() const noexcept { return latchedTool_; }
    bool eraserForNextStroke() const noexcept { return eraserForNextStroke_; }
    /// The computer the pencil is near.
    std::optional<InstallationID> computer() const noexcept;
    /// The computer the pencil is near, or else the one it was last near.
    std::optional<InstallationID> target() const noexcept { return computer() ? computer() : lastComputer_; }
    bool isTouching() const noexcept { return proximity_ && proximity_->touching; }

    Outputs contact(TouchStage stage, const PenContact& contact, InstallationID computer, const StageRect& picture);
    Outputs hover(const PenReading& reading, InstallationID computer, const StageRect& picture);
    Outputs hoverEnded(MonotonicInstant at);
    /// Calls `pointer` at most once, during the call.
    Outputs perform(PencilAction action, MonotonicInstant at, const PointerPosition& pointer);
    /// Withdraws the pencil (a stroke in progress is cancelled); the tools and last computer stay.
    Outputs release(MonotonicInstant at);

    bool operator==(const PencilPolicy&) const = default;

private:
    struct Proximity {
        InstallationID computer;
        PenTool tool = PenTool::pen;
        NormalizedPoint point;
        bool touching = false;
        bool operator==(const Proximity&) const = default;
    };

    void pen(Outputs& outputs, const PenSample& sample, InstallationID to) const;
    void open(Outputs& outputs, InstallationID computer, NormalizedPoint point, MonotonicInstant at);
    void close(Outputs& outputs, MonotonicInstant at);
    void reopenWithTool(Outputs& outputs, MonotonicInstant at);
    bool isStroke(InstallationID computer) const noexcept;
    /// Sends a sample of `phase` for `reading` to the computer the pencil is near, if any.
    void send(Outputs& outputs, PenPhase phase, const PenReading& reading, const StageRect& picture);

    std::optional<Proximity> proximity_;
    PenTool latchedTool_ = PenTool::pen;
    bool eraserForNextStroke_ = false;
    std::optional<InstallationID> lastComputer_;
};

} // namespace ov
