#pragma once

#include <QWidget>

class QTimer;

namespace ov::ui {

/// A small indeterminate spinner: an arc that turns while started and shown. It turns only while
/// visible, and when the desktop asks for reduced motion it stands still. Hidden while stopped, as
/// a stopped spinner is not displayed.
class ConnectSpinner final : public QWidget {
public:
    /// The size of the busy controls' spinners.
    static constexpr int standardDiameter = 16;

    explicit ConnectSpinner(int diameter = standardDiameter, QWidget* parent = nullptr);

    void start();
    void stop();
    /// A new size (the stage's overlays follow the small window's zoom).
    void setDiameter(int diameter);
    int diameter() const noexcept { return diameter_; }
    bool isAnimating() const noexcept { return running_; }
    bool isTurning() const;
    QSize sizeHint() const override { return {diameter_, diameter_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();

    int diameter_;
    bool running_ = false;
    int angle_ = 0;
    QTimer* timer_ = nullptr;
};

} // namespace ov::ui
