/*
 * Copies the whole root window of a display into a tightly packed BGRA buffer, over an X
 * connection that lives only for the one call. The image's own channel masks decide how each pixel
 * is split, so the screen's depth isn't assumed. The result is empty when the display can't be
 * opened or the image can't be read.
 */
#include "XScreenCapture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Xlib's macros (None, Bool, Status) clash with C++ names: it is kept to this file alone.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ov::e2e {

std::optional<xvfbtest::Screenshot> captureScreen(const std::string& display) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) {
        return std::nullopt;
    }
    const int screen = DefaultScreen(connection);
    const int width = DisplayWidth(connection, screen);
    const int height = DisplayHeight(connection, screen);
    XImage* image = XGetImage(connection, RootWindow(connection, screen), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    std::optional<xvfbtest::Screenshot> shot;
    if (image != nullptr) {
        const auto channel = [](unsigned long pixel, unsigned long mask) {
            // An empty mask has no set bit, so the loop below would never end.
            if (mask == 0) {
                return std::uint8_t{0};
            }
            // Mask and pixel shift together until the channel sits at bit 0: mask 0xF800 becomes
            // 0x1F, and a channel value of 16 then gives 16 * 255 / 31 = 131.
            while ((mask & 1) == 0) {
                mask >>= 1;
                pixel >>= 1;
            }
            // Scaled to eight bits whatever the channel's width.
            return static_cast<std::uint8_t>(((pixel & mask) * 255) / mask);
        };
        shot = xvfbtest::Screenshot{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) *
                                                                                  static_cast<std::size_t>(height) * 4)};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                // Rows follow each other without padding; XGetPixel deals with the image's own row
                // stride and byte order.
                std::uint8_t* out = shot->bgra.data() +
                                    (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
                out[0] = channel(pixel, image->blue_mask);
                out[1] = channel(pixel, image->green_mask);
                out[2] = channel(pixel, image->red_mask);
                out[3] = 255;
            }
        }
        // Frees the pixel data along with the structure, so it must follow the last XGetPixel.
        XDestroyImage(image);
    }
    XCloseDisplay(connection);
    return shot;
}

} // namespace ov::e2e
