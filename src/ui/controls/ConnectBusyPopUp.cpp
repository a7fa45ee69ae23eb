#include "ui/controls/ConnectBusyPopUp.h"

#include "ui/controls/ConnectArrowsBadge.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QStyledItemDelegate>

namespace ov::ui {

namespace {

QComboBox* borderlessPopUp() {
    auto* popUp = new QComboBox();
    popUp->setFrame(false);
    popUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The badge stands in for the arrows.
    popUp->setStyleSheet(QStringLiteral("QComboBox { border: none; background: transparent; padding-left: 4px; }"
                                        "QComboBox::drop-down { width: 0px; border: none; }"
                                        "QComboBox::down-arrow { image: none; width: 0px; }"
                                        // The menu keeps the desktop's colours: the current item
                                        // in the highlight colour, its text in the highlighted text's.
                                        "QComboBox QAbstractItemView { background: palette(base); color: palette(text);"
                                        " selection-background-color: palette(highlight);"
                                        " selection-color: palette(highlighted-text); }"
                                        "QComboBox QAbstractItemView::item { padding: 3px 12px; }"));
    // A plain item delegate draws the current item with the colours above; the menu-like one the
    // style gives a combo box takes them from the transparent control.
    popUp->setItemDelegate(new QStyledItemDelegate(popUp));
    return popUp;
}

} // namespace

ConnectBusyPopUp::ConnectBusyPopUp() : ConnectBusyPopUp(borderlessPopUp(), new QWidget()) {}

ConnectBusyPopUp::ConnectBusyPopUp(QComboBox* control, QWidget* container)
    : ConnectBusyControl(control, container), control_(control) {
    badge_ = new ConnectArrowsBadge([control] { control->showPopup(); });
    auto* row = new QHBoxLayout(container);
    row->setContentsMargins(0, 0, 3, 0);
    row->setSpacing(8);
    row->addWidget(control_, 0, Qt::AlignVCenter);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    container->setMinimumHeight(22);
    QObject::connect(control_, &QComboBox::activated, this, [this](int index) { onChange(index); });
}

void ConnectBusyPopUp::setTitles(const std::vector<std::string>& titles, int selected) {
    bool same = control_->count() == static_cast<int>(titles.size());
    for (int index = 0; same && index < control_->count(); ++index) {
        same = control_->itemText(index).toStdString() == titles[static_cast<std::size_t>(index)];
    }
    const QSignalBlocker quiet(control_);
    if (!same) {
        control_->clear();
        for (const auto& title : titles) {
            control_->addItem(QString::fromStdString(title));
        }
    }
    // The menu is as wide as its widest item, however narrow the control it drops from.
    QAbstractItemView* menu = control_->view();
    menu->setTextElideMode(Qt::ElideNone);
    menu->setMinimumWidth(menu->sizeHintForColumn(0) + 2 * menu->frameWidth());
    if (selected >= 0 && selected < static_cast<int>(titles.size())) {
        control_->setCurrentIndex(selected);
    }
}

} // namespace ov::ui
