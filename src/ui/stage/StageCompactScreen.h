#pragma once

#include "presentation/stage/StageViewState.h"

#include <QString>
#include <QWidget>

#include <optional>

class QFont;
class QLabel;
class QVBoxLayout;

namespace ov::ui {

class ConnectSpinner;

/// A message screen laid out for the small floating window at that window's own size, where the
/// full screen's layout drawn scaled would leave its words a few pixels tall: the program's glyph,
/// the title, the detail line (or a turning spinner), the speed test and the notice's message, in
/// type no smaller than `smallestTextPixels`, each text cut to a few lines with an ellipsis, and
/// the glyph left out when the window is too low for it. It shows no button: the small window takes
/// no click of its own, and the full screen it returns to offers them. The gear, while the stage
/// shows it, is drawn in the bottom right corner. It never takes a mouse event. Main thread only.
class StageCompactScreen final : public QWidget {
public:
    static constexpr int titlePixels = 15;
    static constexpr int smallestTextPixels = 13;

    explicit StageCompactScreen(QWidget* parent = nullptr);

    /// `words` broken into at most `lines` lines of `width` pixels in `font`, only between words,
    /// joined by line feeds; the last is cut with an ellipsis when the words run on, and so is a
    /// word wider than `width`, which stands on a line of its own.
    static QString fittedLines(const std::string& words, const QFont& font, int width, int lines);

    /// Shows `screen`; rebuilt only when it differs from what is shown.
    void setScreen(const presentation::StageScreenState& screen);
    void setShowsGear(bool shows);
    const std::optional<presentation::StageScreenState>& screen() const noexcept { return screen_; }
    /// The spinner of a progress detail, while the screen has one.
    ConnectSpinner* spinner() const noexcept { return spinner_; }
    QWidget* gear() const noexcept { return gear_; }
    /// Whether the glyph found room above the title.
    bool showsGlyph() const noexcept { return showsGlyph_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void clear();
    /// Builds the content at the present width; the glyph and the notice's lines as asked.
    void build(bool glyph, int noticeLines);
    QLabel* text(const std::string& words, int pixels, bool title, int lines);
    void placeGear();

    std::optional<presentation::StageScreenState> screen_;
    QVBoxLayout* column_ = nullptr;
    ConnectSpinner* spinner_ = nullptr;
    QWidget* gear_ = nullptr;
    bool showsGear_ = false;
    bool showsGlyph_ = false;
    int builtWidth_ = -1;
    int builtHeight_ = -1;
};

} // namespace ov::ui
