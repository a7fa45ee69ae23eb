/*
 * Puts a spinner beside a control and locks the control while the spinner shows. `setBusy` only
 * feeds the delay; its callback later switches spinner and control together. The owner's wish is
 * kept apart in `isEnabledRequested_`, so it outlasts a busy spell.
 */
#include "ui/controls/ConnectBusyControl.h"

#include "ui/kit/ConnectSpinner.h"

#include <QHBoxLayout>
#include <QPointer>

namespace ov::ui {

ConnectBusyControl::ConnectBusyControl(QWidget* locked, QWidget* shown)
    : locked_(locked), spinner_(new ConnectSpinner()) {
    QPointer<ConnectBusyControl> weak = this;
    delay_ = std::make_unique<ConnectBusyDelay>([weak](bool busy) {
        if (!weak) {
            return;
        }
        if (busy) {
            weak->spinner_->start();
        } else {
            weak->spinner_->stop();
        }
        weak->locked_->setEnabled(!busy && weak->isEnabledRequested_);
    });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(spinner_, 0, Qt::AlignVCenter);
    // A given `shown` takes the place of `locked_` in the row; `locked_` itself is then not added
    // here.
    row->addWidget(shown ? shown : locked_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ConnectBusyControl::~ConnectBusyControl() = default;

void ConnectBusyControl::setBusy(bool busy) { delay_->set(busy); }

// `isHidden` reads the spinner's own flag; `isVisible` would also be false whenever a parent is
// hidden.
bool ConnectBusyControl::isSpinning() const noexcept { return !spinner_->isHidden(); }

void ConnectBusyControl::setEnabledRequested(bool enabled) {
    isEnabledRequested_ = enabled;
    // While the spinner shows, the wish is only stored, and the delay's callback applies it when
    // the work ends.
    locked_->setEnabled(enabled && !isSpinning());
}

} // namespace ov::ui
