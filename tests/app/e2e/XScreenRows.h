#pragma once

// What the screen shows, read as often as the X server lets a client read it: a few rows of the
// root window's pixels, which are what a compositing window manager painted last (its overlay
// window is the top child of the root) or, without one, what the windows themselves hold. For the
// moments no stacking order can tell of: a compositor draws from its own order, which may differ
// from the X server's for a moment either way.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace ov::e2e {

/// Reads rows of the screen on a thread of its own, about every millisecond, from `start` until
/// `stop`, and counts the readings in which every pixel of every row is dark (no channel above
/// `darkest`): where one picture shows only its black bars and another shows colour, a reading
/// of those rows all dark is the first picture painted over the second.
class XScreenRows {
public:
    struct Row {
        int y = 0;
        int fromX = 0;
        int width = 0;
    };
    struct Seen {
        int readings = 0;
        int allDark = 0;
        /// Milliseconds from `start` to the first reading all dark; -1 when none was.
        long firstDarkAfter = -1;
    };

    XScreenRows(std::string display, std::vector<Row> rows) : display_(std::move(display)), rows_(std::move(rows)) {}
    ~XScreenRows() { stop(); }
    XScreenRows(const XScreenRows&) = delete;
    XScreenRows& operator=(const XScreenRows&) = delete;

    void start() {
        reading_ = true;
        thread_ = std::thread([this] { read(); });
    }
    /// Ends the readings; what they saw.
    Seen stop() {
        reading_ = false;
        if (thread_.joinable()) {
            thread_.join();
        }
        return seen_;
    }

    /// Whether these rows of `display` are all dark now: one reading, for a test's own check
    /// before it starts.
    static bool allDarkNow(const std::string& display, const std::vector<Row>& rows) {
        Display* connection = XOpenDisplay(display.c_str());
        if (connection == nullptr) {
            return false;
        }
        const bool dark = allDark(connection, rows);
        XCloseDisplay(connection);
        return dark;
    }

    static constexpr unsigned long darkest = 8;

private:
    static bool allDark(Display* connection, const std::vector<Row>& rows) {
        const Window root = DefaultRootWindow(connection);
        for (const auto& row : rows) {
            XImage* image = XGetImage(connection, root, row.fromX, row.y, static_cast<unsigned>(row.width), 1, AllPlanes,
                                      ZPixmap);
            if (image == nullptr) {
                return false;
            }
            bool dark = true;
            for (int x = 0; x < row.width && dark; ++x) {
                const unsigned long pixel = XGetPixel(image, x, 0);
                dark = ((pixel & image->red_mask) >> shiftOf(image->red_mask)) <= darkest &&
                       ((pixel & image->green_mask) >> shiftOf(image->green_mask)) <= darkest &&
                       ((pixel & image->blue_mask) >> shiftOf(image->blue_mask)) <= darkest;
            }
            XDestroyImage(image);
            if (!dark) {
                return false;
            }
        }
        return true;
    }

    static int shiftOf(unsigned long mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1UL) == 0) {
            mask >>= 1U;
            ++shift;
        }
        return shift;
    }

    void read() {
        Display* connection = XOpenDisplay(display_.c_str());
        if (connection == nullptr) {
            return;
        }
        const auto started = std::chrono::steady_clock::now();
        while (reading_) {
            ++seen_.readings;
            if (allDark(connection, rows_)) {
                if (seen_.allDark++ == 0) {
                    seen_.firstDarkAfter = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                 std::chrono::steady_clock::now() - started)
                                                                 .count());
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        XCloseDisplay(connection);
    }

    std::string display_;
    std::vector<Row> rows_;
    std::atomic<bool> reading_{false};
    std::thread thread_;
    Seen seen_;
};

} // namespace ov::e2e
