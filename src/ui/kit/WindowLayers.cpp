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
#include <QSocketNotifier>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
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

/// Whether the program stacks the window itself, beside the window manager (the small
/// picture-in-picture window).
bool bypassesWindowManager(const QWidget& window) {
    return window.windowFlags().testFlag(Qt::BypassWindowManagerHint);
}

/// With a window manager: a question is marked transient for the program's whole group
/// (WM_TRANSIENT_FOR on the root), which window managers answer by keeping it over the group's other
/// windows. No other window of the program is marked: a window manager hides a window's transients
/// with it, so a mark would tie one computer's window to another's, and it brings a group's
/// transients back with any of its windows, where those the person hid are to stay hidden. A mark
/// an earlier look left (on a stage back from the small window) is taken away.
void markOverTheProgram(xcb_connection_t* c, const QWidget& window, xcb_window_t id) {
    if (hasParentWindow(window)) {
        return;
    }
    const xcb_window_t root = xcbcalls::root(c);
    const bool question = layerOf(window) == WindowLayer::question;
    const auto current = xcbwindows::windowProperty(c, id, XCB_ATOM_WM_TRANSIENT_FOR);
    if (question && current != root) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &root);
    } else if (!question && current && (*current == root || layerOf(window) != WindowLayer::window)) {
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

/// Restacks the windows by layer, each layer in the order it has; windows already in order stay.
/// With a window manager each window out of order is raised (within what the manager allows), and
/// the windows it does not manage are left to `stackSmallWindows`; without one each goes right
/// above the window below it.
void stackByLayer(xcb_connection_t* c, std::vector<Placed> placed, bool managed) {
    if (managed) {
        std::erase_if(placed, [](const Placed& w) { return bypassesWindowManager(*w.widget); });
    }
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

/// With a window manager, the windows it does not manage (the small picture-in-picture windows)
/// stand right above the highest window it manages, whichever program's, or right beneath the
/// lowest of the program's questions shown, which stand over them; among themselves they keep the
/// order they have. Windows of no manager above those (another program's menus, a screen lock)
/// stay above them. Whether any small window shows.
bool stackSmallWindows(xcb_connection_t* c, const std::vector<Placed>& placed) {
    std::vector<xcb_window_t> small;
    std::optional<xcb_window_t> lowestQuestion;
    for (const Placed& window : placed) {
        if (bypassesWindowManager(*window.widget)) {
            small.push_back(window.top);
        } else if (window.layer == WindowLayer::question && !lowestQuestion) {
            lowestQuestion = window.top;
        }
    }
    if (small.empty()) {
        return false;
    }
    const xcb_window_t root = xcbcalls::root(c);
    std::vector<xcb_window_t> frames;
    const auto clients = xcbwindows::cardinals(c, root, xcbcalls::atom(c, "_NET_CLIENT_LIST", true), XCB_ATOM_WINDOW);
    for (const std::uint32_t client : clients.value_or(std::vector<std::uint32_t>{})) {
        frames.push_back(xcbwindows::topLevelOf(c, client));
    }
    for (const Placed& window : placed) {
        if (!bypassesWindowManager(*window.widget)) {
            frames.push_back(window.top);
        }
    }
    const auto among = [](const std::vector<xcb_window_t>& list, xcb_window_t w) {
        return std::find(list.begin(), list.end(), w) != list.end();
    };
    // The root's children as they stand, bottom to top, and as they should: the small windows
    // right above the highest managed window, or right beneath the lowest question, and every
    // other window where it is.
    const auto now = xcbwindows::stackingOrder(c);
    std::vector<xcb_window_t> wanted;
    std::copy_if(now.begin(), now.end(), std::back_inserter(wanted), [&](xcb_window_t w) { return !among(small, w); });
    auto at = lowestQuestion ? std::find(wanted.begin(), wanted.end(), *lowestQuestion) : wanted.end();
    const bool beneath = at != wanted.end();
    if (!beneath) {
        const auto highest =
            std::find_if(wanted.rbegin(), wanted.rend(), [&](xcb_window_t w) { return among(frames, w); });
        if (highest == wanted.rend()) {
            return true;
        }
        at = highest.base();
    }
    const xcb_window_t sibling = beneath ? *at : *(at - 1);
    wanted.insert(at, small.begin(), small.end());
    if (wanted == now) {
        return true;
    }
    for (std::size_t i = 0; i < small.size(); ++i) {
        const std::uint32_t values[] = {i == 0 ? sibling : small[i - 1],
                                        i == 0 && beneath ? XCB_STACK_MODE_BELOW : XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c, small[i], XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    }
    return true;
}

/// Tells of every change among the root's children (a window mapped, moved or restacked), seen
/// on a connection of its own to the X server named by $DISPLAY, as Qt's is: a client that asks
/// for the root's children on Qt's connection would also get every request any client sends the
/// window manager there, which Qt takes for messages to its own windows.
class RootChildrenWatch final : public QObject {
public:
    RootChildrenWatch(QObject* parent, std::function<void()> changed)
        : QObject(parent), connection_(xcb_connect(nullptr, &screenNumber_)), changed_(std::move(changed)) {
        if (xcb_connection_has_error(connection_) != 0) {
            return;
        }
        xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int skipped = 0; skipped < screenNumber_ && screen.rem > 0; ++skipped) {
            xcb_screen_next(&screen);
        }
        if (screen.rem == 0) {
            return;
        }
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, screen.data->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        ready_ = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
        QObject::connect(ready_, &QSocketNotifier::activated, this, [this] { read(); });
    }
    ~RootChildrenWatch() override { xcb_disconnect(connection_); }
    RootChildrenWatch(const RootChildrenWatch&) = delete;
    RootChildrenWatch& operator=(const RootChildrenWatch&) = delete;

private:
    void read() {
        bool moved = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const auto type = event->response_type & ~0x80;
            moved = moved || type == XCB_CONFIGURE_NOTIFY || type == XCB_MAP_NOTIFY;
            std::free(event);
        }
        if (xcb_connection_has_error(connection_) != 0) {
            // The server went: Qt's own connection ends the program.
            ready_->setEnabled(false);
            return;
        }
        if (moved) {
            changed_();
        }
    }

    int screenNumber_ = 0;
    xcb_connection_t* connection_;
    std::function<void()> changed_;
    QSocketNotifier* ready_ = nullptr;
};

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
            for (const Placed& window : placed) {
                markOverTheProgram(c, *window.widget, window.id);
            }
        }
        stackByLayer(c, placed, managed);
        smallWindowsShow_ = managed && stackSmallWindows(c, placed);
        if (smallWindowsShow_ && rootWatch_ == nullptr) {
            // From the first small window on: another program's window raised over it is seen.
            rootWatch_ = new RootChildrenWatch(this, [this] {
                if (smallWindowsShow_) {
                    soon();
                }
            });
        }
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
    /// Whether a small window showed at the last look, with a window manager.
    bool smallWindowsShow_ = false;
    RootChildrenWatch* rootWatch_ = nullptr;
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

void stackSmallWindowBeforeShowing(QWidget& window) {
    xcb_connection_t* c = xcbcalls::connection();
    if (c == nullptr || !bypassesWindowManager(window) || !xcbwindows::windowManagerRuns(c)) {
        return;
    }
    window.winId();
    const auto id = xcbwindows::windowOf(window);
    if (!id) {
        return;
    }
    auto placed = placedWindows(c);
    std::erase_if(placed, [&](const Placed& w) { return w.widget == &window; });
    placed.push_back(Placed{&window, *id, *id, WindowLayer::pictureInPicture});
    stackSmallWindows(c, placed);
    xcb_flush(c);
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
