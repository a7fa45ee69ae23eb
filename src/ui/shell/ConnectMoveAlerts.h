#pragma once

#include "ui/shell/ConnectMoveOffer.h"

#include <memory>
#include <string>

class QMessageBox;

namespace ov::ui::ConnectMoveAlerts {

/// How a modal alert ended: one of its two buttons, or cut short (the machine is powering off and
/// the program ends its open alerts), which counts as neither button nor a ticked box.
enum class Response { firstButton, secondButton, aborted };

/// The question: move or not, with the box that stops the question from coming back. Escape
/// declines.
std::unique_ptr<QMessageBox> question();
/// Runs `alert` modally in front of the program's windows and returns how it ended.
Response run(QMessageBox& alert);

/// The offer's default question: moves exactly when the first button was pressed, asks again
/// unless the box was ticked (an alert cut short leaves the box unticked).
ConnectMoveOffer::Reply ask();
/// The offer's default report: a warning alert with the text and one button.
void report(const std::string& text);

} // namespace ov::ui::ConnectMoveAlerts
