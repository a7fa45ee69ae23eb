// For the leak checker of the sanitizer build. Mesa's software renderer (the swrast DRI driver,
// llvmpipe) keeps a few small allocations from its first context in its own globals for the life of
// the process. The GL loader unloads the driver at exit, before the check runs, and what those
// globals held then looks lost, in a module the checker can no longer name. The driver is loaded
// once more here, never to be unloaded, so its globals stay in place and hold what they hold.

#include <dlfcn.h>

namespace {

[[maybe_unused]] void* const keptSoftwareRenderer =
    ::dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);

} // namespace
