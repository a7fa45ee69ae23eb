#pragma once

#include "platform/bus/KeptBus.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>

struct sd_bus;

namespace ov {

/// The desktop's own screen saver held off through org.freedesktop.ScreenSaver's Inhibit and
/// UnInhibit on the user's session bus, where the desktop offers them (KDE Plasma, Xfce and others
/// own that name; a desktop that does not is told by the bus, and nothing is started for it).
///
/// Promises: the connection is opened at the first inhibition and kept while one is held (a
/// desktop ends the inhibitions of a connection that closes); a connection that failed is opened
/// again at the next inhibition. Only cookies the desktop handed out are given back, each once.
/// Calls wait at most 2 s. Callable from any thread; nothing throws.
class DesktopScreenSaverInhibitor {
public:
    struct Inhibition {
        std::optional<std::uint32_t> cookie;
        /// Why there is none: the bus's or the desktop's words.
        std::string failure;
        /// The screen saver took the call and gave no answer in time.
        bool unanswered = false;
    };

    /// `appName` is the application the desktop lists; the user's session bus, or the one at
    /// `busAddress`.
    DesktopScreenSaverInhibitor(std::string appName, std::optional<std::string> busAddress = std::nullopt);
    ~DesktopScreenSaverInhibitor();
    DesktopScreenSaverInhibitor(const DesktopScreenSaverInhibitor&) = delete;
    DesktopScreenSaverInhibitor& operator=(const DesktopScreenSaverInhibitor&) = delete;

    Inhibition inhibit(const std::string& reason);
    void uninhibit(std::uint32_t cookie);
    std::size_t heldCount() const;

private:
    const std::string appName_;
    mutable std::mutex mutex_;
    KeptBus bus_;
    std::multiset<std::uint32_t> cookies_;
};

} // namespace ov
