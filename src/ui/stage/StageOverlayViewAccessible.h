#pragma once

#include <QWidget>

namespace ov::ui {

/// What a stage overlay paints, as assistive technology reads it: the pill's words as static text,
/// the statistics panel as a labelled group of its rows' texts. A part draws nothing and never
/// takes a mouse event; it lies over what it stands for, carries its words as its accessible name,
/// and shows exactly while that is drawn. Main thread only.
class StageOverlayPart final : public QWidget {
public:
    enum class Role {
        staticText,
        group,
    };

    StageOverlayPart(Role role, QWidget* parent);
    Role role() const noexcept { return role_; }
    /// Sets the words read out; nothing when they are the same.
    void setWords(const QString& words);

private:
    Role role_;
};

} // namespace ov::ui
