#pragma once

#include "core/input/KeyUsage.h"
#include "ports/input/KeyboardMouseCapture.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <optional>
#include <unordered_set>
#include <utility>

class QKeyEvent;
class QWindow;

namespace ov {
class LogSink;
}

namespace ov::ui {

/// This machine's keyboard and mouse as the program's own windows receive them: an event filter on
/// the application sees every key, button, wheel and pointer event at the window it arrives at
/// (before any widget or shortcut does), turns it into `LocalInput` in stage coordinates and asks
/// the handler. An event the handler takes is withheld from the program: a key taken for a computer
/// also never fires one of the menu's shortcuts, and a key left to this machine reaches them as
/// usual. Taking the system keys grabs the keyboard for the focused window, so that the window
/// manager's own combinations reach the computer too. Main thread only.
class QtKeyboardMouseCapture final : public QObject, public KeyboardMouseCapture {
public:
    /// `log` outlives the capture.
    explicit QtKeyboardMouseCapture(LogSink& log);
    ~QtKeyboardMouseCapture() override;

    void start(Handler handler) override;
    void takeSystemKeys(bool take) override;
    bool takesSystemKeys() const noexcept { return takesSystemKeys_; }

    /// The input of a key, button, wheel or pointer event in stage coordinates (the pointer at
    /// `pointer` for key events); none for every other event and for keys no table knows.
    static std::optional<LocalInput> translate(const QEvent& event, QPointF pointer);
    /// The key a key event names: by its scan code when it has one, else by its Qt key.
    static std::optional<KeyUsage> keyOf(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool route(QEvent& event);
    bool routeKey(QKeyEvent& event);
    void releaseGrab();

    LogSink& log_;
    Handler handler_;
    bool takesSystemKeys_ = false;
    QPointer<QWindow> grabbed_;
    /// A key press already routed when it was offered to the shortcuts, and whether it was taken;
    /// the press that follows is then not routed again.
    std::optional<std::pair<KeyUsage, bool>> shortcutRouted_;
    /// Keys whose press was taken: their auto-repeated releases are taken too, without routing.
    std::unordered_set<KeyUsage> taken_;
    std::optional<QPointF> lastPointer_;
};

} // namespace ov::ui
