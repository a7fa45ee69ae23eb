#include "ui/stage/StageOverlayViewAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace ov::ui {

namespace stage_overlay_accessible {

/// Qt asks each factory for every object it makes an accessible interface of, naming the classes
/// of its meta-object chain in turn; a part has none of its own, so it is known by its type.
QAccessibleInterface* partInterface(const QString&, QObject* object) {
    auto* part = dynamic_cast<StageOverlayPart*>(object);
    if (part == nullptr) {
        return nullptr;
    }
    return new QAccessibleWidget(part, part->role() == StageOverlayPart::Role::group ? QAccessible::Grouping
                                                                                     : QAccessible::StaticText);
}

void installOnce() {
    static const bool installed = [] {
        QAccessible::installFactory(partInterface);
        return true;
    }();
    (void)installed;
}

} // namespace stage_overlay_accessible

StageOverlayPart::StageOverlayPart(Role role, QWidget* parent) : QWidget(parent), role_(role) {
    stage_overlay_accessible::installOnce();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void StageOverlayPart::setWords(const QString& words) {
    if (accessibleName() != words) {
        // Qt tells assistive technology the name changed.
        setAccessibleName(words);
    }
}

} // namespace ov::ui
