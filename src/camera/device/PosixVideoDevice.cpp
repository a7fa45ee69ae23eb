/*
 * Carries out device calls on a non-blocking video node and lets another thread interrupt a wait.
 * Each device owns two descriptors, the node and an eventfd, and both waits poll the pair
 * together. Failures come back as errno values, either returned or through `error`, and poll
 * answers are reduced to a `Readiness`.
 */
#include "camera/device/PosixVideoDevice.h"

#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace ov::camera {

namespace {

class PosixVideoDevice final : public VideoDevice {
public:
    PosixVideoDevice(int node, int wakeup) : node_(node), wakeup_(wakeup) {}
    ~PosixVideoDevice() override {
        ::close(wakeup_);
        ::close(node_);
    }
    PosixVideoDevice(const PosixVideoDevice&) = delete;
    PosixVideoDevice& operator=(const PosixVideoDevice&) = delete;

    int control(unsigned long request, void* argument) override {
        for (;;) {
            if (::ioctl(node_, request, argument) == 0) {
                return 0;
            }
            // A signal may interrupt the ioctl before it is done, so only EINTR repeats the call;
            // any other errno goes to the caller at once.
            if (errno != EINTR) {
                return errno;
            }
        }
    }

    std::span<std::uint8_t> map(std::size_t length, std::uint32_t offset, int& error) override {
        void* start = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, node_, static_cast<off_t>(offset));
        if (start == MAP_FAILED) {
            error = errno;
            return {};
        }
        error = 0;
        return {static_cast<std::uint8_t*>(start), length};
    }

    void unmap(std::span<std::uint8_t> mapping) override {
        if (!mapping.empty()) {
            ::munmap(mapping.data(), mapping.size());
        }
    }

    // Both waits also end on `wake`. This one asks for filled buffers and events, the next for
    // events alone, so a waiting buffer does not end it.
    Readiness wait(std::chrono::milliseconds timeout) override { return waitFor(POLLIN | POLLPRI, timeout); }
    Readiness waitForEvent(std::chrono::milliseconds timeout) override { return waitFor(POLLPRI, timeout); }

    void wake() override {
        const std::uint64_t one = 1;
        // The result can be ignored: the non-blocking write is refused only when the counter is
        // full, and then the descriptor is readable already.
        [[maybe_unused]] const auto written = ::write(wakeup_, &one, sizeof one);
    }

private:
    Readiness waitFor(short events, std::chrono::milliseconds timeout) {
        pollfd watched[2] = {{node_, events, 0}, {wakeup_, POLLIN, 0}};
        const int ready = ::poll(watched, 2, static_cast<int>(timeout.count()));
        if (ready < 0) {
            // An interrupted poll is reported as a timeout, so a wait can end before its full time
            // has passed; other errors count as a lost device.
            return errno == EINTR ? Readiness::timeout : Readiness::gone;
        }
        if (ready == 0) {
            return Readiness::timeout;
        }
        // The wake-up is looked at before the node, so a steady flow of buffers cannot hide it.
        // Reading resets the counter to 0: three `wake` calls before one wait give a single
        // `woken`.
        if (watched[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto read = ::read(wakeup_, &count, sizeof count);
            return Readiness::woken;
        }
        return readinessOfPoll(watched[0].revents).value_or(Readiness::timeout);
    }

    int node_;
    int wakeup_;
};

} // namespace

std::optional<VideoDevice::Readiness> readinessOfPoll(short revents) {
    // poll reports these three bits even when they were not asked for, so both waits notice a lost
    // device. POLLIN together with POLLERR gives `gone`, not `buffer`.
    if ((revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        return VideoDevice::Readiness::gone;
    }
    if ((revents & POLLIN) != 0) {
        return VideoDevice::Readiness::buffer;
    }
    if ((revents & POLLPRI) != 0) {
        return VideoDevice::Readiness::event;
    }
    return std::nullopt;
}

std::unique_ptr<VideoDevice> PosixVideoDevices::open(const std::string& node, int& error) {
    const int descriptor = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        error = errno;
        return nullptr;
    }
    const int wakeup = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeup < 0) {
        // errno is saved before the node is closed, since close may overwrite it.
        error = errno;
        ::close(descriptor);
        return nullptr;
    }
    error = 0;
    return std::make_unique<PosixVideoDevice>(descriptor, wakeup);
}

bool PosixVideoDevices::mayOpen(const std::string& node) const { return ::access(node.c_str(), R_OK | W_OK) == 0; }

} // namespace ov::camera
