#include "ui/shell/StagePanels.h"

#include "ui/kit/AnswerGuard.h"
#include "ui/stage/ConnectQuitContent.h"
#include "text/CommonWording.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace ov::ui {

namespace {

/// A dialog whose Escape and close button go to a handler instead of closing it.
class AnsweringDialog final : public QDialog {
public:
    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            if (onEscape) {
                onEscape();
            }
            return;
        }
        QDialog::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        if (onEscape) {
            onEscape();
        }
    }
    void reject() override {
        if (onEscape) {
            onEscape();
        }
    }
};

QLabel* textLabel(const std::string& text, bool bold) {
    auto* label = new QLabel(QString::fromStdString(text));
    // A question names the computer that asks, in the words it chose: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    return label;
}

void centre(QWidget& dialog, const QWidget* over, QScreen* screen) {
    dialog.adjustSize();
    QRect reference;
    if (over) {
        reference = over->frameGeometry();
    } else if (screen) {
        reference = screen->availableGeometry();
    } else if (QScreen* primary = QGuiApplication::primaryScreen()) {
        reference = primary->availableGeometry();
    } else {
        return;
    }
    const double x = reference.x() + reference.width() / 2.0 - dialog.width() / 2.0;
    const double y = reference.y() + reference.height() / 2.0 - dialog.height() / 2.0;
    dialog.move(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

} // namespace

StageAlertPanel::~StageAlertPanel() { delete dialog_.data(); }

void StageAlertPanel::show(const presentation::StageAlert& alert, std::function<void(int)> answer) {
    dismiss();
    auto* dialog = new AnsweringDialog();
    // A question is answered, not arranged: its title bar offers only the close button, and the
    // window manager neither resizes nor maximises it (it has one size, below).
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowStaysOnTopHint);
    // A question is titled with the program's name, as every alert of the program is: its text
    // asks it, and a window manager would cut a question short in the title bar.
    dialog->setWindowTitle(QString::fromStdString(CommonWording::appName()));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(textLabel(alert.message, true));
    layout->addWidget(textLabel(alert.informative, false));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    const std::size_t defaultIndex = alert.safeButton.value_or(0);
    QPushButton* defaultButton = nullptr;
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        auto* button = new QPushButton(QString::fromStdString(alert.buttons[i]));
        button->setObjectName(QStringLiteral("alertButton%1").arg(i));
        if (alert.safeButton) {
            // Return stays with the safe answer wherever Tab has taken the focus; Space presses
            // the button in focus.
            button->setAutoDefault(false);
        }
        if (i == defaultIndex) {
            button->setDefault(true);
            defaultButton = button;
        }
        QObject::connect(button, &QPushButton::clicked, dialog, [this, i] { press(i); });
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    if (alert.safeButton) {
        AnswerGuard::watch(*dialog, guardTimer);
    }
    escape_ = alert.escapeButton;
    dialog->onEscape = [this] {
        if (escape_) {
            press(*escape_);
        } else {
            cancel();
        }
    };
    answer_ = std::move(answer);
    dialog_ = dialog;
    dialog->setMinimumWidth(320);
    centre(*dialog, nullptr, screen.data());
    dialog->setFixedSize(dialog->size());
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    if (defaultButton) {
        defaultButton->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void StageAlertPanel::press(std::size_t button) { answer(presentation::StageAlert::firstButton + static_cast<int>(button)); }

void StageAlertPanel::answer(int response) {
    // The handler may dismiss this alert or show another: take the answer out first.
    auto handler = answer_;
    if (handler) {
        handler(response);
    }
}

void StageAlertPanel::dismiss() {
    answer_ = nullptr;
    if (dialog_) {
        dialog_->hide();
        dialog_->deleteLater();
    }
    dialog_ = nullptr;
}

void StageAlertPanel::cancel() {
    auto handler = std::exchange(answer_, nullptr);
    dismiss();
    if (handler) {
        handler(presentation::StageAlert::cancelled);
    }
}

bool StageAlertPanel::isShowing() const { return dialog_ && dialog_->isVisible(); }

StageQuitPanel::~StageQuitPanel() { delete dialog_.data(); }

void StageQuitPanel::fill(const presentation::StageQuitState& texts) {
    auto* layout = qobject_cast<QVBoxLayout*>(dialog_->layout());
    if (!layout) {
        layout = new QVBoxLayout(dialog_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    const StageQuitContent content =
        makeContent ? makeContent(texts, actions_) : ConnectQuitContent::make(texts, actions_);
    layout->addWidget(content.view);
    dialog_->setFixedSize(content.size);
}

void StageQuitPanel::open(const presentation::StageQuitState& texts, const presentation::StageQuitActions& actions) {
    close();
    actions_ = actions;
    auto* dialog = new AnsweringDialog();
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    dialog->onEscape = [cancel = actions.cancel] {
        if (cancel) {
            cancel();
        }
    };
    dialog_ = dialog;
    fill(texts);
    centre(*dialog, over.data(), nullptr);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void StageQuitPanel::replace(const presentation::StageQuitState& texts) {
    if (dialog_) {
        const QPoint at = dialog_->pos();
        fill(texts);
        dialog_->move(at);
    }
}

void StageQuitPanel::bringToFront() {
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
    }
}

void StageQuitPanel::close() {
    if (dialog_) {
        dialog_->hide();
        dialog_->deleteLater();
    }
    dialog_ = nullptr;
}

} // namespace ov::ui
