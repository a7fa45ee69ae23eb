#pragma once

#include "presentation/stage/StageViewState.h"

#include <QWidget>

#include <optional>

class QTimer;
class QVariantAnimation;

namespace ov::ui {

/// The toast at the top of a computer's picture: a capsule with an optional symbol and one line,
/// or a rounded plate that adds a hint of up to two lines. Its promises:
/// - giving the item it shows again changes nothing and does not restart its time;
/// - an item whose time ran out stays hidden while the stage keeps offering it, and shows again
///   once no item was given in between or another item (another sequence) comes;
/// - an item stays `visibleFor` seconds, or 5 s with a hint and 2 s without; a time too long for
///   the timer waits as long as the timer can, never wraps into a short one;
/// - it slides from 8 points above its parent's top to 24 below it while fading in (and back while
///   fading out) in 0.25 s; with reduced motion it only fades, in place at 24;
/// - its line is measured with the font it is drawn with, and is never cut where it fits;
/// - it never takes a mouse event. Main thread only.
class ConnectToastView final : public QWidget {
public:
    static constexpr int shownTop = 24;
    static constexpr int hiddenTop = -8;
    static constexpr int animationMilliseconds = 250;

    explicit ConnectToastView(std::optional<double> visibleFor = std::nullopt, QWidget* parent = nullptr);

    /// Makes the toast a child of `parent`, centred at its top.
    void attach(QWidget* parent);
    void update(const std::optional<presentation::StageToastItem>& item);
    /// The zoom of the stage it stands on: in the small floating window the toast is drawn, placed
    /// and sized as on the full screen, scaled by `scale` (1 on the full screen).
    void setScale(double scale);
    double scale() const noexcept { return scale_; }

    const std::optional<presentation::StageToastItem>& item() const noexcept { return item_; }
    bool wantsVisible() const noexcept { return wantsVisible_; }
    bool isCapsule() const noexcept { return !(item_ && item_->hint); }
    /// Points between the content and the plate's top and bottom (before the zoom).
    int verticalInset() const noexcept { return isCapsule() ? 9 : 12; }
    /// The time of the running expiry, in milliseconds; none while none runs.
    std::optional<std::int64_t> expiryMilliseconds() const;
    double opacity() const noexcept { return opacity_; }
    int topInset() const noexcept { return top_; }
    /// The toast's line as it is drawn at its size now: the whole text wherever it fits, cut with
    /// an ellipsis only where the parent leaves too little room, and then in the computer's name
    /// it holds, never in its own words, while the words fit.
    QString drawnText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setVisibleAnimated(bool visible);
    void expire(const presentation::StageToastItem& item);
    void place();
    /// The toast's size on the full screen (before the zoom).
    QSize naturalSize() const;
    /// The hint's height as drawn: two lines at most.
    double hintHeight() const;

    std::optional<double> visibleFor_;
    std::optional<presentation::StageToastItem> item_;
    std::optional<presentation::StageToastItem> expired_;
    bool wantsVisible_ = false;
    double opacity_ = 0;
    int top_ = hiddenTop;
    double scale_ = 1;
    QTimer* expiry_ = nullptr;
    QVariantAnimation* animation_ = nullptr;
};

} // namespace ov::ui
