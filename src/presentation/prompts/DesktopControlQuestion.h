#pragma once

#include "presentation/prompts/StageAlert.h"
#include "presentation/stage/StageViewState.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace ov::presentation {

/// The question whether a computer may control this machine's desktop, kept in step with the view
/// state: the same question published again changes nothing; another one (another claim, even of
/// a computer of the same name) takes its place as a new alert, whose guard against hasty clicks
/// starts again. Every answer names the claim its alert showed. The first button answers yes and
/// leaves the question up until the view state drops it; the second (Escape) answers no and takes
/// it down at once. Main thread only.
class DesktopControlQuestion {
public:
    /// The claim the answered alert showed, and the answer.
    using Answer = std::function<void(std::int64_t claim, bool allows)>;

    explicit DesktopControlQuestion(StageAlertHost& host) : host_(host) {}

    void update(const std::optional<DesktopControlPermissionState>& question, Answer answer);
    /// Takes the question down without answering.
    void dismiss();
    bool isShowing() const { return host_.isShowing(); }
    const std::optional<DesktopControlPermissionState>& shown() const noexcept { return shown_; }

private:
    StageAlertHost& host_;
    std::optional<DesktopControlPermissionState> shown_;
};

} // namespace ov::presentation
