#pragma once

#include <string>

class QLabel;

namespace ov::ui {

/// Sets a label's text with extra space between its lines, in the label's own font, colour and
/// alignment. Later changes of the font or colour do not restyle the text: set it again instead.
namespace ConnectText {
void setText(const std::string& text, QLabel& field, double lineSpacing);
} // namespace ConnectText

} // namespace ov::ui
