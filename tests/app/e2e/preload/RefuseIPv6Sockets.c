/* Makes a program meet a kernel built or booted without IPv6: preloaded (LD_PRELOAD), every
 * AF_INET6 socket it asks for is refused with EAFNOSUPPORT, as such a kernel refuses it; every
 * other socket is the system's. For the end-to-end tests only. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stddef.h>
#include <sys/socket.h>

typedef int (*SocketCall)(int, int, int);

int socket(int domain, int type, int protocol) {
    static SocketCall system = NULL;
    if (domain == AF_INET6) {
        errno = EAFNOSUPPORT;
        return -1;
    }
    if (system == NULL) {
        system = (SocketCall)dlsym(RTLD_NEXT, "socket");
        if (system == NULL) {
            errno = ENOSYS;
            return -1;
        }
    }
    return system(domain, type, protocol);
}
