// The settings window of the real program on a virtual X server with a window manager: Ctrl+,
// typed on the stage opens it on its first tab, titled as that tab, and a screenshot of the screen
// is kept for a person to look at. Input is made as the X server's own devices make it (XTest).

#include "app/e2e/ProgramOnScreen.h"
#include "text/SettingsWording.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace ov::settings_on_screen_test {
namespace {

using namespace std::chrono_literals;

/// The X server's keyboard and pointer, and where the program's windows are.
class Desk {
public:
    explicit Desk(const std::string& display) : connection_(XOpenDisplay(display.c_str())) {}
    ~Desk() {
        if (connection_ != nullptr) {
            XCloseDisplay(connection_);
        }
    }
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

    bool isOpen() const { return connection_ != nullptr; }
    void clickAt(int x, int y) {
        XTestFakeMotionEvent(connection_, -1, x, y, CurrentTime);
        settle();
        XTestFakeButtonEvent(connection_, 1, True, CurrentTime);
        settle();
        XTestFakeButtonEvent(connection_, 1, False, CurrentTime);
        settle();
    }
    void press(std::initializer_list<KeySym> chord) {
        for (const KeySym symbol : chord) {
            XTestFakeKeyEvent(connection_, XKeysymToKeycode(connection_, symbol), True, CurrentTime);
            settle();
        }
        for (auto symbol = std::rbegin(chord); symbol != std::rend(chord); ++symbol) {
            XTestFakeKeyEvent(connection_, XKeysymToKeycode(connection_, *symbol), False, CurrentTime);
            settle();
        }
    }

    struct Place {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    /// The window titled `title`, in the screen's coordinates.
    std::optional<Place> windowTitled(const std::string& title) {
        return search(DefaultRootWindow(connection_), title);
    }

private:
    std::optional<Place> search(Window window, const std::string& title) {
        char* name = nullptr;
        if (XFetchName(connection_, window, &name) != 0 && name != nullptr) {
            const bool found = title == name;
            XFree(name);
            XWindowAttributes attributes{};
            if (found && XGetWindowAttributes(connection_, window, &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                int x = 0;
                int y = 0;
                Window child = 0;
                XTranslateCoordinates(connection_, window, DefaultRootWindow(connection_), 0, 0, &x, &y, &child);
                return Place{x, y, attributes.width, attributes.height};
            }
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(connection_, window, &root, &parent, &children, &count) == 0) {
            return std::nullopt;
        }
        std::optional<Place> found;
        for (unsigned index = 0; index < count && !found; ++index) {
            found = search(children[index], title);
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    }
    void settle() {
        XSync(connection_, False);
        std::this_thread::sleep_for(120ms);
    }

    Display* connection_;
};

class SettingsOnScreen : public e2e::ProgramOnScreen {
protected:
    SettingsOnScreen() : ProgramOnScreen("program-settings-window") {}

    std::optional<Desk::Place> awaitWindow(Desk& desk, const std::string& title) {
        std::optional<Desk::Place> found;
        sandbox::eventually([&] { return (found = desk.windowTitled(title)).has_value(); }, 10s);
        return found;
    }
};

TEST_F(SettingsOnScreen, CtrlCommaOnTheStageOpensTheSettingsWindowOnItsFirstTab) {
    startAdvertised();
    Desk desk(screen.display());
    ASSERT_TRUE(desk.isOpen());
    std::this_thread::sleep_for(1s);
    desk.clickAt(640, 360); // the stage window takes the keyboard
    desk.press({XK_Control_L, XK_comma});
    const auto window = awaitWindow(desk, SettingsWording::tabTitle(SettingsTab::general));
    ASSERT_TRUE(window) << "Ctrl+, opened no settings window";
    EXPECT_GE(window->width, 640);
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(shoot("program-settings-window"));
}

} // namespace
} // namespace ov::settings_on_screen_test
