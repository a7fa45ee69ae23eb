#include "ui/onboarding/ConnectHeroFrame.h"

#include <QEvent>

#include <algorithm>

namespace ov::ui {

namespace {

int fittingHeight(const QWidget& content) {
    return std::max({content.sizeHint().height(), content.minimumSizeHint().height(), content.minimumHeight(), 0});
}

} // namespace

ConnectHeroFrame::ConnectHeroFrame(QWidget* content, int height, QWidget* parent)
    : QWidget(parent), content_(content), height_(height),
      contentHeight_(fittingHeight(*content)),
      overflow_(std::max(0, contentHeight_ - height) * 0.5) {
    setFixedHeight(height_);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    content_->setParent(parentWidget());
    content_->setVisible(parent != nullptr && isVisible());
    place();
}

ConnectHeroFrame::~ConnectHeroFrame() { delete content_.data(); }

QSize ConnectHeroFrame::sizeHint() const {
    return {content_ ? content_->sizeHint().width() : 0, height_};
}

bool ConnectHeroFrame::event(QEvent* event) {
    // A deferred delete ends this frame inside the base's handling: nothing may be touched after it.
    const QEvent::Type type = event->type();
    const bool handled = QWidget::event(event);
    if (type == QEvent::DeferredDelete || !content_) {
        return handled;
    }
    switch (type) {
    case QEvent::ParentChange:
        content_->setParent(parentWidget());
        content_->setVisible(isVisible());
        place();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        place();
        break;
    case QEvent::Show:
        place();
        content_->show();
        content_->raise();
        break;
    case QEvent::Hide:
        content_->hide();
        break;
    default:
        break;
    }
    return handled;
}

void ConnectHeroFrame::place() {
    if (!content_) {
        return;
    }
    const QRect frame = geometry();
    const int top = frame.y() + (frame.height() - contentHeight_) / 2;
    content_->setGeometry(frame.x(), top, frame.width(), contentHeight_);
}

} // namespace ov::ui
