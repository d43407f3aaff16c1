// Scene file read speed and memory, against the raw speed of the disk cache.
//
//   bench_scenefile [--surfaces N] [--grid G] [--file PATH] [--keep] [--index32]
//
// Writes a scene of N surfaces (default 2000), each a G x G vertex grid (default 50: 2,500 vertices,
// 14,406 16-bit indices as a triangle list) with position, normal and one set of 2 texture coordinates,
// split over meshes of 200 surfaces (--index32: the indices stored as 32-bit values). Then, best of 3 runs each with
// the file in the page cache:
//   raw       one fread of the whole file into one buffer
//   ReadFile  SceneFileReader::ReadFile with options 0
// and the memory of the records: heap in use after ReadFile (malloc statistics), and the peak resident
// size of a fresh process that only reads the file, less that of one that reads nothing.

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scenefile/scene_reader.h"
#include "scenefile/scene_writer.h"

using namespace scenefile;

namespace {

constexpr std::uint32_t SurfacesPerMesh = 200;

SceneMesh* GridMesh(std::uint32_t surfaces, std::uint32_t grid, std::uint32_t seed, bool index32) {
  auto* mesh = new SceneMesh;
  mesh->AddSurfaces(surfaces);
  const std::uint8_t layout[] = {2};
  for (std::uint32_t i = 0; i < surfaces; ++i) {
    SceneSurface& s = *mesh->surfaces[i];
    s.flags = SurfaceHasLayerTextures | SurfaceHasLayerMaterials;
    s.AddLayers(1);
    s.vertexFlags = VertexHasPosition | VertexHasNormal | VertexHasTexCoords;
    s.vertexPrimitive = PrimitiveTriangleList;
    s.texSetCount = 1;
    s.texSetSizes = static_cast<std::uint8_t*>(std::malloc(1));
    s.texSetSizes[0] = 2;
    s.AddVertices(static_cast<std::uint16_t>(grid * grid));
    s.AllocateVertexTexCoordSets(0, s.vertexCount, 1, layout);
    for (std::uint32_t y = 0; y < grid; ++y) {
      for (std::uint32_t x = 0; x < grid; ++x) {
        SceneVertex& v = s.vertices[y * grid + x];
        v.position[0] = static_cast<float>(x) + static_cast<float>(seed + i);
        v.position[1] = static_cast<float>(y);
        v.position[2] = 0.001f * static_cast<float>(x * y);
        v.normal[2] = 1;
        v.texSets[0][0] = static_cast<float>(x) / static_cast<float>(grid);
        v.texSets[0][1] = static_cast<float>(y) / static_cast<float>(grid);
      }
    }
    const std::uint32_t quads = (grid - 1) * (grid - 1);
    s.AddIndices(static_cast<std::uint16_t>(quads * 6));
    s.indexKind = IndexKindRead;
    s.indexFlags = (index32 ? Index32Bit : Index16Bit) | PrimitiveTriangleList;
    std::uint32_t* out = s.indices;
    for (std::uint32_t y = 0; y + 1 < grid; ++y) {
      for (std::uint32_t x = 0; x + 1 < grid; ++x) {
        const std::uint32_t a = y * grid + x, b = a + 1, c = a + grid, d = c + 1;
        *out++ = a, *out++ = c, *out++ = b, *out++ = b, *out++ = c, *out++ = d;
      }
    }
  }
  return mesh;
}

bool WriteScene(const std::string& path, std::uint32_t surfaces, std::uint32_t grid, bool index32) {
  SceneFileWriter writer;
  for (std::uint32_t done = 0; done < surfaces; done += SurfacesPerMesh) {
    const std::uint32_t n = std::min(SurfacesPerMesh, surfaces - done);
    SceneMesh* mesh = GridMesh(n, grid, done, index32);
    writer.WriteMesh(*mesh);
    delete mesh;
  }
  return writer.Save(path.c_str());
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long FileSize(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fclose(f);
  return size;
}

double RawRead(const std::string& path, long size) {
  void* buffer = std::malloc(static_cast<std::size_t>(size));
  const auto start = std::chrono::steady_clock::now();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(size), f);
  std::fclose(f);
  const double s = Seconds(start);
  if (got != static_cast<std::size_t>(size)) std::fprintf(stderr, "short raw read\n");
  std::free(buffer);
  return s;
}

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Peak resident size (VmHWM) of this process in bytes.
long OwnPeak() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  }
  std::fclose(f);
  return kb * 1024;
}

// Peak resident size of a fresh copy of this program run in the given mode, as it reports it.
long ChildPeak(const char* self, const char* mode, const std::string& path) {
  const std::string command = std::string("'") + self + "' " + mode + " '" + path + "'";
  std::FILE* child = popen(command.c_str(), "r");
  if (!child) return -1;
  long peak = -1;
  if (std::fscanf(child, "%ld", &peak) != 1) peak = -1;
  pclose(child);
  return peak;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && !std::strcmp(argv[1], "--child-read")) {
    SceneFileReader reader;
    try {
      reader.ReadFile(argv[2], 0);
    } catch (ErrorCode) {
      return 2;
    }
    std::printf("%ld\n", OwnPeak());
    return 0;
  }
  if (argc == 3 && !std::strcmp(argv[1], "--child-idle")) {
    std::printf("%ld\n", OwnPeak());
    return 0;
  }

  std::uint32_t surfaces = 2000, grid = 50;
  std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/bench_scenefile.zem";
  bool keep = false;
  bool index32 = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--surfaces") && i + 1 < argc)
      surfaces = static_cast<std::uint32_t>(std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--grid") && i + 1 < argc)
      grid = static_cast<std::uint32_t>(std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--file") && i + 1 < argc)
      path = argv[++i];
    else if (!std::strcmp(argv[i], "--keep"))
      keep = true;
    else if (!std::strcmp(argv[i], "--index32"))
      index32 = true;
    else {
      std::fprintf(stderr, "usage: bench_scenefile [--surfaces N] [--grid G] [--file PATH] [--keep] [--index32]\n");
      return 1;
    }
  }
  if (grid < 2 || grid > 104) {
    std::fprintf(stderr, "grid must be 2..104 (16-bit index counts)\n");
    return 1;
  }

  if (!WriteScene(path, surfaces, grid, index32)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  const long size = FileSize(path);
  const double mb = static_cast<double>(size) / 1e6;
  std::printf("scene: %u surfaces, %u vertices, %u %s indices, file %.1f MB\n", surfaces, surfaces * grid * grid,
              surfaces * (grid - 1) * (grid - 1) * 6, index32 ? "32-bit" : "16-bit", mb);

  double raw = 1e9, read = 1e9;
  std::size_t records = 0;
  RawRead(path, size);  // warm the page cache
  for (int run = 0; run < 3; ++run) {
    raw = std::min(raw, RawRead(path, size));
    const std::size_t before = HeapInUse();
    auto* reader = new SceneFileReader;
    const auto start = std::chrono::steady_clock::now();
    try {
      reader->ReadFile(path.c_str(), 0);
    } catch (ErrorCode code) {
      std::fprintf(stderr, "read failed: 0x%08X\n", static_cast<unsigned>(code));
      return 2;
    }
    read = std::min(read, Seconds(start));
    records = HeapInUse() - before;
    delete reader;
  }
  std::printf("raw fread   %8.1f MB/s (%.3f s)\n", mb / raw, raw);
  std::printf("ReadFile    %8.1f MB/s (%.3f s)  = %.2f of raw (goal >= 0.25)\n", mb / read, read, raw / read);
  std::printf("records     %8.1f MB heap     = %.2f x file size (goal <= 2)\n", static_cast<double>(records) / 1e6,
              static_cast<double>(records) / static_cast<double>(size));
  const long idle = ChildPeak(argv[0], "--child-idle", path);
  const long peak = ChildPeak(argv[0], "--child-read", path);
  std::printf("peak RSS    %8.1f MB over idle = %.2f x file size\n", static_cast<double>(peak - idle) / 1e6,
              static_cast<double>(peak - idle) / static_cast<double>(size));
  if (!keep) std::remove(path.c_str());
  return 0;
}
