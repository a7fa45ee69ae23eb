#pragma once

#include <optional>

namespace ov::presentation {

/// A stage window's full-screen wish and transition flags, with the one decision whether to ask
/// the window system to toggle now. A window that shows a picture is locked in full screen unless
/// it yields (picture in picture, or stepping aside for a system prompt) or the person took it out
/// of full screen themselves; a met wish of an unlocked window is forgotten, so the user's own
/// toggle is not fought.
struct StageFullScreen {
    enum class Step { stay, toggle };

    bool isLocked = false;
    bool isTransitioning = false;
    bool isToggleRequested = false;
    bool isArranged = false;
    std::optional<bool> desired;
    bool yields = false;
    /// The person made the window an ordinary one (their full-screen key, the window manager's own
    /// request): the lock leaves it so until they ask for full screen again.
    bool isWindowedByPerson = false;

    /// Decides, and on `toggle` marks the toggle as requested.
    Step next(bool isVisible, bool isFullScreen);
    /// Whether the window is away from where it must be.
    bool needsToggle(bool isFullScreen) const;
    /// The person (or the window manager for them) put the window in full screen or out of it: that
    /// stands, and no earlier wish undoes it.
    void chosenByPerson(bool isFullScreen);

    friend bool operator==(const StageFullScreen&, const StageFullScreen&) = default;

private:
    bool holdsFullScreen() const { return isLocked && !yields && !isWindowedByPerson; }
};

} // namespace ov::presentation
