// libFuzzer target for lod-tool dump: the chunk-tree walk and the printing of whatever records a damaged
// file yields, with and without --hierarchy. Output goes to /dev/null; only the library's own error codes
// may end a dump (status 0 or 2), and a dump fails exactly when the scene reader refuses the file.
// Seeds: fuzz/corpus/fuzz_scenefile_dump (the reader's seeds).

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scenefile/errors.h"
#include "scenefile/scene_reader.h"
#include "tools/lod_tool/cmd_dump.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/fuzz_scenefile_dump_" + std::to_string(getpid()) + ".zem";
  static std::FILE* sink = std::fopen("/dev/null", "w");
  static const bool registered = [] {
    std::atexit([] { std::remove(path.c_str()); });
    return true;
  }();
  (void)registered;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  const bool written = std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) return 0;
  for (const char* option : {"", "--hierarchy"}) {
    char name[] = "dump";
    std::string file = path;
    std::string flag = option;
    char* argv[] = {name, file.data(), flag.data(), nullptr};
    const int status = LodTool_dump(*option ? 3 : 2, argv, sink, sink);
    if (status != 0 && status != 2) std::abort();
    bool accepted = true;
    try {
      scenefile::SceneFileReader reader;
      reader.ReadFile(path.c_str(), *option ? scenefile::KeepHierarchy : 0);
    } catch (scenefile::ErrorCode) {
      accepted = false;
    }
    if (accepted != (status == 0)) {
      std::fprintf(stderr, "dump status %d for a file the reader %s\n", status, accepted ? "accepts" : "refuses");
      std::abort();
    }
  }
  return 0;
}
