// Linked into every test executable of the sanitizer build.
//
// Tests that open a real GL context load Mesa's driver at run time and unload it when the context and
// SDL go away. LeakSanitizer then reports the driver's own one-time allocations against an unknown
// module, which no suppression can name. Pinning the driver in memory for the life of the process keeps
// its frames symbolised, so scripts/lsan.supp can tell its leaks from ours.
//
// The software rasteriser also starts a pool of worker threads per core, which live until the process
// ends. The leak checker stops and scans every thread at exit, and with thirty of them idle on a loaded
// machine its tracer was seen to crash (a failed run with every test passed). Rasterising on the calling
// thread leaves one thread to scan, and the tests only draw small images.
#include <dlfcn.h>

#include <cstdlib>

namespace {

struct PrepareGlDriversForLeakChecks {
  PrepareGlDriversForLeakChecks() {
    setenv("LP_NUM_THREADS", "0", /*overwrite=*/0);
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

const PrepareGlDriversForLeakChecks prepareGlDriversForLeakChecks;

}  // namespace
