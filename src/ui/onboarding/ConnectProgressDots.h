#pragma once

#include "presentation/shared/StepProgress.h"

#include <QWidget>

namespace ov::ui {

/// One 7-point dot per step, 8 points apart, the current one in the label colour and the others
/// dimmed; read by accessibility as an image labelled with the progress. Nothing for no steps.
class ConnectProgressDots final : public QWidget {
public:
    explicit ConnectProgressDots(QWidget* parent = nullptr);

    void update(const presentation::StepProgress& progress);
    const presentation::StepProgress& progress() const noexcept { return progress_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    presentation::StepProgress progress_;
};

} // namespace ov::ui
