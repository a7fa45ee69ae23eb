#pragma once

#include "core/identity/Identifier.h"
#include "core/input/KeyboardMouseRouter.h"
#include "core/input/LocalPointerEcho.h"
#include "core/input/PointerEcho.h"

#include <optional>

namespace ov {

/// What the keyboard-and-mouse forwarding sees of the computers' surfaces: their geometry on the
/// stage, and this machine's pointer drawn over a computer's picture.
class StagePointerSurfaces {
public:
    virtual ~StagePointerSurfaces() = default;
    /// Frame and picture rectangles in global stage coordinates; none without a surface.
    virtual std::optional<KeyboardMouseTileGeometry> geometry(InstallationID installation) const = 0;
    /// None removes the echo; an installation without a surface is ignored.
    virtual void echo(const std::optional<PointerEcho>& echo, InstallationID on) = 0;
    /// `pointsOnly` for an installation without a surface.
    virtual PointerMotion pointerMotion(InstallationID installation) const = 0;
    /// Takes effect at once for the surface under the mouse.
    virtual void showsLocalPointer(bool shows) = 0;
};

} // namespace ov
