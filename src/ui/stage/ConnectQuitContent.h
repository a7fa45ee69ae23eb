#pragma once

#include "presentation/prompts/StageQuitPrompt.h"

#include <QSize>

#include <functional>

class QWidget;

namespace ov::ui {

/// What the quit panel shows: its whole content, drawing the texts and the buttons and calling the
/// actions, and the size the panel takes for it.
struct StageQuitContent {
    QWidget* view = nullptr;
    QSize size;
};

/// Turns the quit question's texts and its actions into the panel's content.
using StageQuitContentMaker =
    std::function<StageQuitContent(const presentation::StageQuitState&, const presentation::StageQuitActions&)>;

/// The quit question's content: the program's icon (a 64-point square, kept empty without an
/// icon), the title and the message centred and wrapped within 212 points, then Quit above Cancel,
/// each 212 points wide, inside 24-point margins. A log-out button stands between them when the
/// texts carry its title and a log-out action is given. Each button runs its action once per press.
/// Main thread only.
namespace ConnectQuitContent {
inline constexpr int width = 260;
inline constexpr int columnWidth = 212;

/// The content view, not yet laid out; the caller owns it.
QWidget* body(const presentation::StageQuitState& state, const presentation::StageQuitActions& actions);
/// The content laid out, 260 points wide and as tall as its texts need (whole points).
StageQuitContent make(const presentation::StageQuitState& state, const presentation::StageQuitActions& actions);
} // namespace ConnectQuitContent

} // namespace ov::ui
