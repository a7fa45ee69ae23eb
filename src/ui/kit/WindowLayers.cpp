#include "ui/kit/WindowLayers.h"

#include "ui/kit/WindowFront.h"
#include "ui/kit/XcbCalls.h"
#include "ui/kit/XcbWindows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace ov::ui {

namespace {

/// Marks a stage window.
constexpr const char* stageWindowProperty = "ovStageWindow";
/// Marks a window minimised with all the program's windows.
constexpr const char* hiddenWithProgramProperty = "ovHiddenWithProgram";

bool isHiddenWithProgram(const QWidget& window) {
    return window.property(hiddenWithProgramProperty).toBool();
}
/// How long after a change the windows are arranged: the window manager answers a map or a state
/// change a moment later, and may restack or focus the window as it does.
constexpr int arrangeDelayMilliseconds = 60;
/// A second look once the window manager has surely answered (a full-screen change takes longer).
constexpr int secondLookMilliseconds = 450;
/// A stage that takes the keyboard this soon after the person pressed a mouse button in it took
/// it from the person's click, and keeps it.
constexpr qint64 clickedMilliseconds = 1500;

/// A window the arrangement looks after: an ordinary window, a dialog or a tool window (the small
/// picture-in-picture window), not a menu, tooltip or splash.
bool isArrangedKind(const QWidget& window) {
    const Qt::WindowType type = window.windowType();
    return window.isWindow() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool);
}

bool isShownNow(const QWidget& window) {
    return isArrangedKind(window) && window.isVisible() && !window.isMinimized();
}

/// Whether another of the program's windows is the one `window` stands over: a child dialog, which
/// the window manager keeps over its parent as it is.
bool hasParentWindow(const QWidget& window) {
    if (window.parentWidget() != nullptr) {
        return true;
    }
    const QWindow* handle = window.windowHandle();
    return handle != nullptr && handle->transientParent() != nullptr;
}

/// With a window manager: a question is marked transient for the program's whole group
/// (WM_TRANSIENT_FOR on the root), which window managers answer by keeping it over the group's other
/// windows. A small picture-in-picture window is marked transient for `smallOwner`, the highest
/// stage (the one with the keyboard, when one has it), or for the group when no stage shows: a
/// window manager keeps a full-screen window with the keyboard above every window that is not its
/// own transient, a group's transient included, and lifts a transient into its owner's layer. The
/// stages and the ordinary windows (the settings, the first run) carry no such mark: a window
/// manager brings a group's transients back with any of its windows, and those the person hid stay
/// hidden.
void markOverTheProgram(xcb_connection_t* c, const QWidget& window, xcb_window_t id, xcb_window_t smallOwner) {
    if (hasParentWindow(window)) {
        return;
    }
    const xcb_window_t root = xcbcalls::root(c);
    const WindowLayer layer = layerOf(window);
    const std::optional<xcb_window_t> wanted = layer == WindowLayer::pictureInPicture
                                                   ? std::optional(smallOwner != 0 ? smallOwner : root)
                                               : layer == WindowLayer::question ? std::optional(root)
                                                                                : std::nullopt;
    const auto current = xcbwindows::windowProperty(c, id, XCB_ATOM_WM_TRANSIENT_FOR);
    if (wanted && current != *wanted) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &*wanted);
    } else if (!wanted && current && (*current == root || layer == WindowLayer::stage)) {
        // Marked by an earlier look (a stage back from the small window): no longer over anything.
        xcb_delete_property(c, id, XCB_ATOM_WM_TRANSIENT_FOR);
    }
}

/// Moves a window above the stages onto its screen's usable area, and makes it smaller where it is
/// larger than the area.
void keepOnScreen(QWidget& window) {
    QScreen* screen = window.screen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    if (area.isEmpty() || area.contains(frame)) {
        return;
    }
    const int width = std::min(frame.width(), area.width());
    const int height = std::min(frame.height(), area.height());
    if (width < frame.width() || height < frame.height()) {
        window.resize(window.width() - (frame.width() - width), window.height() - (frame.height() - height));
    }
    const int x = std::clamp(frame.x(), area.left(), area.left() + area.width() - width);
    const int y = std::clamp(frame.y(), area.top(), area.top() + area.height() - height);
    if (x != frame.x() || y != frame.y()) {
        window.move(x, y);
    }
}

/// A shown window of the program with its X window and the frame that holds it.
struct Placed {
    QWidget* widget = nullptr;
    xcb_window_t id = 0;
    xcb_window_t top = 0;
    WindowLayer layer = WindowLayer::stage;
};

/// The program's shown windows, bottom to top as the X server stacks them.
std::vector<Placed> placedWindows(xcb_connection_t* c) {
    const auto order = xcbwindows::stackingOrder(c);
    std::vector<std::pair<std::ptrdiff_t, Placed>> found;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const auto id = isShownNow(*window) ? xcbwindows::windowOf(*window) : std::nullopt;
        if (!id) {
            continue;
        }
        const xcb_window_t top = xcbwindows::topLevelOf(c, *id);
        const auto at = std::find(order.begin(), order.end(), top);
        if (at != order.end()) {
            found.emplace_back(at - order.begin(), Placed{window, *id, top, layerOf(*window)});
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Placed> placed;
    for (auto& entry : found) {
        placed.push_back(entry.second);
    }
    return placed;
}

/// The stage a small window stands over: the one with the keyboard, else the highest shown; 0 when
/// no stage shows. `placed` runs bottom to top.
xcb_window_t ownerOfSmallWindows(xcb_connection_t* c, const std::vector<Placed>& placed) {
    const auto focus = xcbwindows::focusedWindow(c);
    const xcb_window_t focusTop = focus ? xcbwindows::topLevelOf(c, *focus) : 0;
    xcb_window_t highest = 0;
    for (const Placed& window : placed) {
        if (window.layer != WindowLayer::stage) {
            continue;
        }
        if (focus && (window.top == focusTop || window.id == *focus)) {
            return window.id;
        }
        highest = window.id;
    }
    return highest;
}

/// A window manager hides a window's own transients with it: a small window bound to a stage the
/// person minimised (from a panel, say) went with that stage, though it shows another computer. It
/// comes straight back where it was, bound to `owner`, a stage still shown. None shown (the program
/// hid all its windows), or one the program hid itself: it stays hidden.
void bringBackSmallWindows(xcb_connection_t* c, xcb_window_t owner) {
    if (owner == 0) {
        return;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!isArrangedKind(*window) || !window->isVisible() || !window->isMinimized() ||
            layerOf(*window) != WindowLayer::pictureInPicture || isHiddenWithProgram(*window)) {
            continue;
        }
        const auto id = xcbwindows::windowOf(*window);
        if (!id || xcbwindows::windowProperty(c, *id, XCB_ATOM_WM_TRANSIENT_FOR) == owner) {
            continue;
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, *id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &owner);
        unminimise(*window);
    }
}

/// Restacks the windows by layer, each layer in the order it has; windows already in order stay.
/// With a window manager each window out of order is raised (within what the manager allows);
/// without one it goes right above the window below it.
void stackByLayer(xcb_connection_t* c, const std::vector<Placed>& placed, bool managed) {
    std::vector<Placed> wanted = placed;
    std::stable_sort(wanted.begin(), wanted.end(),
                     [](const Placed& a, const Placed& b) { return a.layer < b.layer; });
    std::size_t first = 0;
    while (first < wanted.size() && wanted[first].widget == placed[first].widget) {
        ++first;
    }
    if (first == wanted.size()) {
        return;
    }
    for (std::size_t i = std::max<std::size_t>(first, 1); i < wanted.size(); ++i) {
        if (managed) {
            const std::uint32_t values[] = {XCB_STACK_MODE_ABOVE};
            xcb_configure_window(c, wanted[i].id, XCB_CONFIG_WINDOW_STACK_MODE, values);
        } else {
            const std::uint32_t values[] = {wanted[i - 1].top, XCB_STACK_MODE_ABOVE};
            xcb_configure_window(c, wanted[i].top, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        }
    }
}

class WindowArranger final : public QObject {
public:
    static WindowArranger& instance() {
        // Parented to the application, it goes with it; a later application gets one of its own.
        static QPointer<WindowArranger> made;
        if (!made) {
            made = new WindowArranger();
        }
        return *made;
    }

    void arrange() {
        xcb_connection_t* c = xcbcalls::connection();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (isShownNow(*window) && isHiddenWithProgram(*window)) {
                window->setProperty(hiddenWithProgramProperty, QVariant());
            }
            if (isShownNow(*window) && (layerOf(*window) == WindowLayer::window || layerOf(*window) == WindowLayer::question)) {
                keepOnScreen(*window);
            }
        }
        if (c == nullptr) {
            return;
        }
        const bool managed = xcbwindows::windowManagerRuns(c);
        const auto placed = placedWindows(c);
        if (managed) {
            const xcb_window_t smallOwner = ownerOfSmallWindows(c, placed);
            bringBackSmallWindows(c, smallOwner);
            for (const Placed& window : placed) {
                markOverTheProgram(c, *window.widget, window.id, smallOwner);
            }
        }
        stackByLayer(c, placed, managed);
        xcb_flush(c);
        keepKeyboardAboveTheStages(c, placed, managed);
    }

    void soon() {
        if (!soon_.isActive()) {
            soon_.start();
        }
        later_.start();
    }

private:
    WindowArranger() : QObject(qApp) {
        for (QTimer* timer : {&soon_, &later_}) {
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, this, [this] { arrange(); });
        }
        soon_.setInterval(arrangeDelayMilliseconds);
        later_.setInterval(secondLookMilliseconds);
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { soon(); });
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            pressedIn_ = widget->window();
            pressed_.start();
            break;
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
        case QEvent::Resize:
            if (widget->isWindow() && isArrangedKind(*widget)) {
                soon();
            }
            break;
        default:
            break;
        }
        return false;
    }

    /// While a window above the stages shows, a stage that has the keyboard (not from the person's
    /// click) hands it to the highest of them. Without a window manager, a keyboard that went
    /// nowhere (the small window's stage gave it away, say) goes to the highest window that takes
    /// it: nobody else would give it to anyone.
    void keepKeyboardAboveTheStages(xcb_connection_t* c, const std::vector<Placed>& placed, bool managed) {
        const Placed* above = nullptr;
        const Placed* highest = nullptr;
        for (const Placed& window : placed) {
            if (window.widget->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
                continue;
            }
            if (highest == nullptr || window.layer >= highest->layer) {
                highest = &window;
            }
            if (window.layer != WindowLayer::stage && (above == nullptr || window.layer >= above->layer)) {
                above = &window;
            }
        }
        const auto focus = xcbwindows::focusedWindow(c);
        if (!focus && !managed && highest != nullptr) {
            askForKeyboard(*highest->widget);
            return;
        }
        if (above == nullptr || !focus) {
            return;
        }
        const xcb_window_t focusTop = xcbwindows::topLevelOf(c, *focus);
        const auto holder = std::find_if(placed.begin(), placed.end(), [&](const Placed& w) {
            return w.top == focusTop || w.id == *focus;
        });
        if (holder == placed.end() || holder->layer != WindowLayer::stage) {
            return;
        }
        if (pressedIn_.data() == holder->widget && pressed_.isValid() && pressed_.elapsed() < clickedMilliseconds) {
            return;
        }
        askForKeyboard(*above->widget);
    }

    QTimer soon_;
    QTimer later_;
    QPointer<QWidget> pressedIn_;
    QElapsedTimer pressed_;
};

} // namespace

void markAsStage(QWidget& window) { window.setProperty(stageWindowProperty, true); }

void markHiddenWithProgram(QWidget& window) {
    window.setProperty(hiddenWithProgramProperty, true);
}

WindowLayer layerOf(const QWidget& window) {
    if (window.property(stageWindowProperty).toBool()) {
        return window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus) ? WindowLayer::pictureInPicture
                                                                           : WindowLayer::stage;
    }
    return window.windowType() == Qt::Dialog ? WindowLayer::question : WindowLayer::window;
}

void keepWindowsArranged() {
    if (qApp != nullptr) {
        WindowArranger::instance();
    }
}

void arrangeWindowsNow() {
    if (qApp != nullptr) {
        WindowArranger::instance().arrange();
    }
}

} // namespace ov::ui
