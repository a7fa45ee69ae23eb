#pragma once

#include "presentation/stage/ShellGeometry.h"

#include <optional>
#include <vector>

namespace ov::presentation {

/// Sizes and places the small floating stage window. Every size keeps the aspect of the screen
/// area the stage is laid out for; widths are whole points, at least 240 unless the screen allows
/// less, at most half the visible frame's width and no taller than the visible frame. Pure.
namespace PictureInPictureGeometry {

/// Resize edges under the pointer (y grows upwards: `bottom` is the edge at the smaller y).
enum Edges : int { none = 0, left = 1, right = 2, bottom = 4, top = 8 };

inline constexpr double edgeBand = 8;
inline constexpr double dragThreshold = 4;
inline constexpr double smallestWidth = 240;
inline constexpr double margin = 16;

/// The size for a wished width inside `in`; zero for an aspect with a side not above zero.
ShellSize fitted(double width, ShellSize aspect, const ShellRect& in);

/// The first frame of a small window: the remembered frame refitted and moved inside the visible
/// frame; else the first free place, column by column from the bottom right, 16 points from the
/// edges and from the others; else cascaded 16 points left and up per other window.
ShellRect startFrame(const std::optional<ShellRect>& kept, const ShellRect& visible, ShellSize aspect,
                     const std::vector<ShellRect>& others);

/// The default first frame: a quarter of the visible width at the bottom right corner.
ShellRect defaultStartFrame(const ShellRect& visible, ShellSize aspect);

/// The resize edges of a press at `location` (window coordinates, y up) in a window of `size`.
int edges(ShellPoint location, ShellSize size);

/// A drag in progress: the pointer at the press, the window frame then, the edges grabbed and the
/// farthest the pointer has been from the press.
struct Drag {
    ShellPoint start;
    ShellRect frame;
    int edges = none;
    double travelled = 0;
};

/// The window frame for the pointer at `mouse` during `drag`, or none while the pointer has not
/// yet travelled the drag threshold (the press may still be a click). Updates `drag.travelled`.
std::optional<ShellRect> dragged(Drag& drag, ShellPoint mouse, const ShellRect& visible, ShellSize aspect);

/// Keeps a window's width (refitted) and moves it inside a changed visible frame.
ShellRect refitted(const ShellRect& frame, const ShellRect& visible, ShellSize aspect);

/// The corner radius of the small window while it shows a zoomed stage.
inline constexpr double cornerRadius = 10;

/// How the small window shows the stage's content: a point p of the content's view becomes
/// (p.x × scale + dx, p.y × scale + dy), so the content's origin lands on the view's origin and its
/// width fills the view (the height scales by the same factor). Works in either direction of y.
struct Zoom {
    double scale = 1;
    double dx = 0;
    double dy = 0;
    bool operator==(const Zoom&) const = default;
};

/// The zoom of `content` (in the view's coordinates) into a view `viewWidth` wide; none without a
/// content, or when either width is not above zero (the view then shows its content unscaled,
/// with square corners).
std::optional<Zoom> zoom(const std::optional<ShellRect>& content, double viewWidth);

} // namespace PictureInPictureGeometry

} // namespace ov::presentation
