#pragma once

#include "platform/power/ListeningBus.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace ov {

class LogSink;

/// The desktop's own screen saver held off through org.freedesktop.ScreenSaver's Inhibit and
/// UnInhibit on the user's session bus, where the desktop offers them (KDE Plasma, Xfce and others
/// own that name; a desktop that does not is told by the bus, and nothing is started for it).
///
/// Promises: the connection is opened at the first inhibition and kept while one is held, awaited
/// or being given back (a desktop ends the inhibitions of a connection that closes); a connection
/// that failed is opened again at the next call, and an inhibition whose call it broke is asked once
/// more on the new one. Only cookies the desktop handed out are given back, each once, also where
/// the connection they were handed out on broke meanwhile. Calls wait at most 2 s; a screen saver that answers later is still heard: the
/// inhibition is handed out as awaited, its late cookie is kept for it, and given back at once
/// where the awaited inhibition was forgotten before the cookie came. Callable from any thread;
/// nothing throws.
class DesktopScreenSaverInhibitor {
public:
    struct Inhibition {
        std::optional<std::uint32_t> cookie;
        /// Why there is none: the bus's or the desktop's words.
        std::string failure;
        /// The screen saver took the call and gave no answer in time.
        bool unanswered = false;
        /// Where it did not answer in time: the number its late cookie is kept under, to `forget`.
        std::optional<std::uint64_t> awaited;
    };

    /// `appName` is the application the desktop lists; the user's session bus, or the one at
    /// `busAddress`. `log`, where given, outlives the inhibitor and hears of cookies that come late.
    DesktopScreenSaverInhibitor(std::string appName, std::optional<std::string> busAddress = std::nullopt,
                                LogSink* log = nullptr);
    ~DesktopScreenSaverInhibitor();
    DesktopScreenSaverInhibitor(const DesktopScreenSaverInhibitor&) = delete;
    DesktopScreenSaverInhibitor& operator=(const DesktopScreenSaverInhibitor&) = delete;

    Inhibition inhibit(const std::string& reason);
    void uninhibit(std::uint32_t cookie);
    /// Ends an awaited inhibition: its cookie given back, now or as soon as it comes.
    void forget(std::uint64_t awaited);
    /// The cookies handed out and not given back, late ones included.
    std::size_t heldCount() const;

private:
    /// On the bus's thread: the cookie of an awaited inhibition, come after its limit.
    void takeLate(std::uint64_t awaited, ListeningBus::Answer answer);
    void giveBack(std::uint32_t cookie);
    bool holdsSomething() const;

    const std::string appName_;
    LogSink* const log_;
    mutable std::mutex mutex_;
    std::multiset<std::uint32_t> cookies_;
    /// The awaited inhibitions, with their cookie once it came.
    std::map<std::uint64_t, std::optional<std::uint32_t>> awaited_;
    std::uint64_t lastAwaited_ = 0;
    int asking_ = 0;
    // Last: its thread, which calls back into the members above, ends first.
    ListeningBus bus_;
};

} // namespace ov
