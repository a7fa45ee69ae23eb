#pragma once

// The resolution of a test's virtual screen changed as a person changes it in the desktop's display
// settings: through XRandR, the screen's output switched to a mode of another size (made first when
// the output has none of that size), as `xrandr --output ... --mode ...` does.

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace ov::e2e {

namespace xscreenmode {
struct FreeReply {
    void operator()(void* reply) const noexcept { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;
} // namespace xscreenmode

/// Switches the first output of the X server's screen to `width` x `height` and the screen to that
/// size, smaller or larger (back to its own mode); only to a size no larger than the screen's
/// largest. False when XRandR refused.
inline bool switchScreenMode(const std::string& display, int width, int height) {
    using xscreenmode::Reply;
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> owned(c, xcb_disconnect);
    if (xcb_connection_has_error(c) != 0) {
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const Reply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 3), nullptr));
    if (!version) {
        return false;
    }
    const Reply<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, screen->root), nullptr));
    if (!resources || xcb_randr_get_screen_resources_current_outputs_length(resources.get()) < 1) {
        return false;
    }
    const xcb_randr_output_t output = xcb_randr_get_screen_resources_current_outputs(resources.get())[0];
    const Reply<xcb_randr_get_output_info_reply_t> info(
        xcb_randr_get_output_info_reply(c, xcb_randr_get_output_info(c, output, resources->config_timestamp), nullptr));
    if (!info || info->crtc == XCB_NONE) {
        return false;
    }
    // The mode of that size, or a new one with plain 60 Hz timings.
    xcb_randr_mode_t mode = XCB_NONE;
    const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(resources.get());
    for (int i = 0; i < xcb_randr_get_screen_resources_current_modes_length(resources.get()); ++i) {
        if (modes[i].width == width && modes[i].height == height) {
            mode = modes[i].id;
        }
    }
    if (mode == XCB_NONE) {
        const std::string name = std::to_string(width) + "x" + std::to_string(height);
        xcb_randr_mode_info_t made{};
        made.width = static_cast<std::uint16_t>(width);
        made.height = static_cast<std::uint16_t>(height);
        made.hsync_start = static_cast<std::uint16_t>(width + 40);
        made.hsync_end = static_cast<std::uint16_t>(width + 144);
        made.htotal = static_cast<std::uint16_t>(width + 288);
        made.vsync_start = static_cast<std::uint16_t>(height + 3);
        made.vsync_end = static_cast<std::uint16_t>(height + 9);
        made.vtotal = static_cast<std::uint16_t>(height + 46);
        made.dot_clock = static_cast<std::uint32_t>(made.htotal) * made.vtotal * 60;
        made.name_len = static_cast<std::uint16_t>(name.size());
        const Reply<xcb_randr_create_mode_reply_t> created(xcb_randr_create_mode_reply(
            c, xcb_randr_create_mode(c, screen->root, made, static_cast<std::uint32_t>(name.size()), name.c_str()),
            nullptr));
        if (!created) {
            return false;
        }
        mode = created->mode;
        xcb_randr_add_output_mode(c, output, mode);
    }
    const Reply<xcb_randr_get_crtc_info_reply_t> crtc(
        xcb_randr_get_crtc_info_reply(c, xcb_randr_get_crtc_info(c, info->crtc, resources->config_timestamp), nullptr));
    if (!crtc) {
        return false;
    }
    // The screen size in millimetres kept in proportion to its pixels.
    const auto mm = [](int pixels, int screenPixels, int screenMm) {
        return static_cast<std::uint32_t>(screenPixels > 0 ? pixels * screenMm / screenPixels : pixels / 4);
    };
    const auto resize = [&] {
        const Reply<xcb_generic_error_t> refused(xcb_request_check(
            c, xcb_randr_set_screen_size_checked(c, screen->root, static_cast<std::uint16_t>(width),
                                                 static_cast<std::uint16_t>(height),
                                                 mm(width, screen->width_in_pixels, screen->width_in_millimeters),
                                                 mm(height, screen->height_in_pixels, screen->height_in_millimeters))));
        return !refused;
    };
    // A larger mode needs the larger screen first: the output's picture must lie inside the screen.
    const bool grows = width > screen->width_in_pixels || height > screen->height_in_pixels;
    if (grows && !resize()) {
        return false;
    }
    const Reply<xcb_randr_set_crtc_config_reply_t> set(xcb_randr_set_crtc_config_reply(
        c,
        xcb_randr_set_crtc_config(c, info->crtc, XCB_CURRENT_TIME, resources->config_timestamp, 0, 0, mode,
                                  crtc->rotation, 1, &output),
        nullptr));
    if (!set || set->status != XCB_RANDR_SET_CONFIG_SUCCESS) {
        return false;
    }
    // A smaller mode leaves the screen to shrink to it.
    return grows || resize();
}

} // namespace ov::e2e
