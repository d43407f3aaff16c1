// libFuzzer target for SceneFileReader::ReadFile. Each input is written to a scratch file and read with
// and without KeepHierarchy. A file that reads without error must also survive a round trip: written
// back with SceneFileWriter and read again, it gives equal records. Whatever the outcome, the records
// read may take at most a fixed multiple of the file's size (see RecordBytesLimit). Seeds: fuzz/corpus/fuzz_scenefile,
// made by the writer (tests/scenefile/fuzz_seeds_test.cpp).

#include <sanitizer/allocator_interface.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scenefile/errors.h"
#include "scenefile/record_compare.h"
#include "scenefile/scene_reader.h"
#include "scenefile/scene_writer.h"

namespace {

const std::string& ScratchPath(int slot) {
  static const std::string paths[2] = {
      "/tmp/fuzz_scenefile_" + std::to_string(getpid()) + "_in.zem",
      "/tmp/fuzz_scenefile_" + std::to_string(getpid()) + "_back.zem",
  };
  static const bool registered = [] {
    std::atexit([] {
      std::remove(paths[0].c_str());
      std::remove(paths[1].c_str());
    });
    return true;
  }();
  (void)registered;
  return paths[slot];
}

bool WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// The records of the largest fixed-size entries take about 42 times their bytes in the file (a 4-byte
// surface entry becomes a 168-byte surface); the reader's stream buffer and scratch space come on top.
std::size_t RecordBytesLimit(std::size_t fileSize) { return 64 * fileSize + (std::size_t{1} << 20); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& input = ScratchPath(0);
  if (!WriteFile(input, data, size)) return 0;
  for (std::uint32_t options : {0u, scenefile::KeepHierarchy}) {
    const std::size_t before = __sanitizer_get_current_allocated_bytes();
    scenefile::SceneFileReader reader;
    bool read = true;
    try {
      reader.ReadFile(input.c_str(), options);
    } catch (scenefile::ErrorCode code) {
      if (!scenefile::ErrorName(code)) std::abort();  // only the library's own codes may come out
      read = false;
    }
    const std::size_t taken = __sanitizer_get_current_allocated_bytes() - before;
    if (taken > RecordBytesLimit(size)) {
      std::fprintf(stderr, "records take %zu bytes for a file of %zu\n", taken, size);
      std::abort();
    }
    if (!read) continue;
    scenefile::SceneFileWriter writer;
    writer.WriteScene(reader);
    if (!writer.Save(ScratchPath(1).c_str())) continue;
    scenefile::SceneFileReader back;
    try {
      back.ReadFile(ScratchPath(1).c_str(), scenefile::KeepHierarchy);
    } catch (scenefile::ErrorCode code) {
      std::fprintf(stderr, "written scene does not read back: 0x%08X\n", static_cast<unsigned>(code));
      std::abort();
    }
    const std::string difference = scenefile::CompareScenes(reader, back);
    if (!difference.empty()) {
      std::fprintf(stderr, "round trip changed the records: %s\n", difference.c_str());
      std::abort();
    }
  }
  return 0;
}
