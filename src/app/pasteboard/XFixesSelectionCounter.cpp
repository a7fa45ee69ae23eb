/*
 * Counts ownership changes of an X selection on a private display connection, served by one
 * thread. The thread sleeps in `poll` on two descriptors, the X socket and an eventfd that
 * `request` and the destructor write to. Requests wait in a list under the mutex; the thread takes
 * them, syncs with the server, counts the queued events and then answers. Once `stopping_` is set,
 * requests are answered at once on the calling thread with the last count.
 */
#include "app/pasteboard/XFixesSelectionCounter.h"

#include "core/logging/LogSink.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace ov::app {

// Owns both descriptors. The null display and the -1 mark what has not been made yet, so `open`
// can return early at any step and the destructor closes just what exists.
struct XFixesSelectionCounter::Connection {
    ::Display* display = nullptr;
    // The server assigns the extension's event numbers at run time; `run` adds this base to
    // recognise the selection event.
    int eventBase = 0;
    int wake = -1;

    ~Connection() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
        if (wake >= 0) {
            close(wake);
        }
    }
};

std::unique_ptr<XFixesSelectionCounter> XFixesSelectionCounter::open(const std::string& selection, LogSink& log) {
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(nullptr);
    if (connection->display == nullptr) {
        log.info(LogCategory::app, "No X display could be reached; the clipboard's changes are not counted from the X server");
        return nullptr;
    }
    int errorBase = 0;
    if (!XFixesQueryExtension(connection->display, &connection->eventBase, &errorBase)) {
        log.info(LogCategory::app, "The X server has no XFixes extension; the clipboard's changes are not counted from it");
        return nullptr;
    }
    int major = 0;
    int minor = 0;
    XFixesQueryVersion(connection->display, &major, &minor);
    // Non-blocking, because `run` reads it on every pass, also when only the X socket woke it; a
    // blocking read would stop the thread there.
    connection->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (connection->wake < 0) {
        log.warning(LogCategory::app, "The clipboard's change counter could not make its wake-up descriptor");
        return nullptr;
    }
    const Atom atom = XInternAtom(connection->display, selection.c_str(), False);
    XFixesSelectSelectionInput(connection->display, DefaultRootWindow(connection->display), atom,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    // Waits until the server has handled the subscription, so changes made after `open` returns
    // are counted.
    XSync(connection->display, False);
    return std::unique_ptr<XFixesSelectionCounter>(new XFixesSelectionCounter(std::move(connection)));
}

// The thread starts here at once. `thread_` is declared last in the class, so the members that
// `run` uses are already built.
XFixesSelectionCounter::XFixesSelectionCounter(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)), thread_([this] { run(); }) {}

XFixesSelectionCounter::~XFixesSelectionCounter() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Written after the flag is set, so the woken thread sees it. The join must finish before the
    // members, with the connection, are destroyed.
    const std::uint64_t one = 1;
    static_cast<void>(write(connection_->wake, &one, sizeof one));
    thread_.join();
}

void XFixesSelectionCounter::request(Answer answer) {
    {
        const std::lock_guard lock(mutex_);
        if (!stopping_) {
            waiting_.push_back(std::move(answer));
            answer = nullptr;
        }
    }
    // An answer still held here was not queued because the thread is stopping; it is given
    // directly, so its caller does not wait forever.
    if (answer) {
        answer(count_.load());
        return;
    }
    const std::uint64_t one = 1;
    static_cast<void>(write(connection_->wake, &one, sizeof one));
}

void XFixesSelectionCounter::run() {
    pthread_setname_np(pthread_self(), "XFixesCounter");
    ::Display* display = connection_->display;
    const auto countEvents = [&] {
        // Events that Xlib has already read from the socket no longer wake `poll`, so the queue is
        // emptied before the next wait.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == connection_->eventBase + XFixesSelectionNotify) {
                count_.fetch_add(1);
            }
        }
    };
    for (;;) {
        pollfd ready[2] = {{ConnectionNumber(display), POLLIN, 0}, {connection_->wake, POLLIN, 0}};
        if (poll(ready, 2, -1) < 0) {
            continue;
        }
        std::uint64_t drained = 0;
        // Resets the wake-up before the list is taken. Three requests may leave the value 3: one
        // read clears it and the swap takes all three. A request that comes after the swap writes
        // again and wakes the next pass; in the reverse order its wake-up could be lost.
        static_cast<void>(read(connection_->wake, &drained, sizeof drained));
        std::vector<Answer> answers;
        bool stopping = false;
        {
            const std::lock_guard lock(mutex_);
            answers.swap(waiting_);
            stopping = stopping_;
        }
        if (!answers.empty()) {
            // One round trip: every event the server made before it is in the queue after it.
            XSync(display, False);
        }
        countEvents();
        for (auto& answer : answers) {
            answer(count_.load());
        }
        if (stopping || (ready[0].revents & (POLLHUP | POLLERR)) != 0) {
            std::vector<Answer> late;
            {
                // Setting the flag and taking the list under one lock leaves no gap: a request is
                // either in `late` or sees the flag and answers itself.
                const std::lock_guard lock(mutex_);
                stopping_ = true;
                late.swap(waiting_);
            }
            for (auto& answer : late) {
                answer(count_.load());
            }
            return;
        }
    }
}

} // namespace ov::app
