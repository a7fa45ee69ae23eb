#pragma once

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace ov::testing {

/// Leaves the process without a free file descriptor until released: the soft limit is lowered
/// and every slot below it is taken, so any open fails with EMFILE as it does when the machine is
/// busy. The limit goes back when released or destroyed.
class DescriptorExhaustion {
public:
    DescriptorExhaustion() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 256);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                error_ = errno;
                break;
            }
            held_.push_back(fd);
        }
    }
    ~DescriptorExhaustion() { release(); }
    DescriptorExhaustion(const DescriptorExhaustion&) = delete;
    DescriptorExhaustion& operator=(const DescriptorExhaustion&) = delete;

    bool active() const { return error_ == EMFILE; }
    void release() {
        for (const int fd : held_) {
            ::close(fd);
        }
        held_.clear();
        ::setrlimit(RLIMIT_NOFILE, &saved_);
        error_ = 0;
    }

private:
    rlimit saved_{};
    std::vector<int> held_;
    int error_ = 0;
};

} // namespace ov::testing
