// Linked into every test executable of the sanitizer build.
//
// Tests that open a real GL context load Mesa's driver at run time and unload it when the context and
// SDL go away. LeakSanitizer then reports the driver's own one-time allocations against an unknown
// module, which no suppression can name. Pinning the driver in memory for the life of the process keeps
// its frames symbolised, so scripts/lsan.supp can tell its leaks from ours.
#include <dlfcn.h>

namespace {

struct KeepGlDriversLoaded {
  KeepGlDriversLoaded() {
    const char* libraries[] = {
        "libGLX_mesa.so.0",
        "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
        "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so",
    };
    for (const char* library : libraries) {
      // The handle is deliberately never closed.
      dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
  }
};

const KeepGlDriversLoaded keepGlDriversLoaded;

}  // namespace
