#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace ov {

/// A descriptor that becomes readable when the child `pid` ends (pidfd_open); -1 where the kernel
/// has none (before Linux 5.3), and the caller then waits for the child by its id.
inline int openProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

} // namespace ov
