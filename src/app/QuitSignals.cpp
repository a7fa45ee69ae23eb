#include "app/QuitSignals.h"

#include <QSocketNotifier>

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>

namespace ov::app {

namespace {

sigset_t quitSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);  // the terminal that started the program closed
    sigaddset(&set, SIGUSR1);  // quit and start again
    return set;
}

} // namespace

void QuitSignals::blockEverywhere() {
    const sigset_t set = quitSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Libraries write to their own sockets without MSG_NOSIGNAL (libxcb to the X server): when
    // the server ends first, their next write would otherwise end the program before it can say
    // goodbye to its computers.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

QuitSignals::QuitSignals(std::function<void(int)> received) : received_(std::move(received)) {
    const sigset_t set = quitSignalSet();
    descriptor_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (descriptor_ < 0) {
        throw std::system_error(errno, std::generic_category(), "the quit signals cannot be followed");
    }
    notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readPending(); });
}

QuitSignals::~QuitSignals() {
    notifier_.reset();
    if (descriptor_ >= 0) {
        close(descriptor_);
    }
}

void QuitSignals::readPending() {
    signalfd_siginfo info{};
    while (read(descriptor_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (received_) {
            received_(static_cast<int>(info.ssi_signo));
        }
    }
}

} // namespace ov::app
