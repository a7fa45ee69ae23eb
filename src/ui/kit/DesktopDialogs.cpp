#include "ui/kit/DesktopDialogs.h"

#include <QAbstractButton>
#include <QIcon>
#include <QMessageBox>

namespace ov::ui::DesktopDialogs {

void dress(QMessageBox& box) {
    // With the customising hint the window manager is told exactly which decorations to draw.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Qt's generic desktop theme puts a stock icon on every standard button.
    for (QAbstractButton* button : box.buttons()) {
        button->setIcon(QIcon());
    }
}

} // namespace ov::ui::DesktopDialogs
