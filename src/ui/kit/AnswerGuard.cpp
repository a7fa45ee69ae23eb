#include "ui/kit/AnswerGuard.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace ov::ui {

namespace {
constexpr auto guardName = "answerGuard";
}

AnswerGuard::AnswerGuard(QWidget& dialog) : QObject(&dialog) { setObjectName(QLatin1String(guardName)); }

AnswerGuard* AnswerGuard::of(const QWidget& dialog) {
    // The guard has no meta-object of its own: it is found by name among the dialog's own children.
    for (QObject* child : dialog.children()) {
        if (child->objectName() == QLatin1String(guardName)) {
            if (auto* guard = dynamic_cast<AnswerGuard*>(child)) {
                return guard;
            }
        }
    }
    return nullptr;
}

AnswerGuard* AnswerGuard::watch(QWidget& dialog, const Timer& timer) {
    auto* guard = new AnswerGuard(dialog);
    dialog.installEventFilter(guard);
    for (auto* widget : dialog.findChildren<QWidget*>()) {
        widget->installEventFilter(guard);
    }
    QPointer<AnswerGuard> alive(guard);
    auto open = [alive] {
        if (alive) {
            alive->open();
        }
    };
    if (timer) {
        timer(std::move(open));
    } else {
        QTimer::singleShot(hold, guard, std::move(open));
    }
    return guard;
}

void AnswerGuard::open() { open_ = true; }

bool AnswerGuard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Shortcut:
    case QEvent::KeyRelease:
        // A release after the hold, of a press swallowed during it, finds no button down: no click.
        return !open_;
    case QEvent::KeyPress: {
        if (!open_) {
            return true;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        // A key held since before the hold repeats unheard; one pressed after it is the person's.
        if (key->isAutoRepeat()) {
            return !downSinceOpen_.contains(key->key());
        }
        downSinceOpen_.insert(key->key());
        return false;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace ov::ui
