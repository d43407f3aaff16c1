// The fuzzers' seed corpora (fuzz/corpus/fuzz_scenefile, fuzz_scenefile_dump) are made by the writer. This test checks
// that the committed seeds are exactly what the writer makes today and that each reads without error. Run with
// LOD_WRITE_FUZZ_SEEDS=1 to (re)write them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "scenefile/scene_writer.h"
#include "tests/scenefile/scene_fixture.h"
#include "tests/scenefile/scene_test_util.h"

namespace scenefile {
namespace {

using testing::Bytes;

struct Seed {
  std::string name;
  Bytes bytes;
};

std::vector<Seed> Seeds() {
  std::vector<Seed> seeds;
  seeds.push_back({"empty.zem", SceneFileWriter().Bytes()});
  for (bool groups : {false, true}) {
    SceneFileReader scene;
    testing::BuildRichScene(scene, groups);
    SceneFileWriter w;
    w.WriteScene(scene);
    seeds.push_back({groups ? "rich_groups.zem" : "rich_flat.zem", w.Bytes()});
  }
  {
    // A vertex chunk directly in the mesh, an unknown chunk, a tagged chunk and an entity with a child.
    SceneFileWriter w;
    w.BeginChunk(ChunkMesh);
    w.PutString(1, "m");
    w.PutZeros(8);
    w.PutU32(0);
    w.BeginChunk(ChunkSurfaces);
    w.PutU32(1);
    w.PutU32(0);
    w.EndChunk();
    w.BeginChunk(ChunkVertices);
    w.PutU8(VertexKindRead);
    w.PutZeros(4);
    w.PutU32(1);
    w.PutU8(PrimitiveTriangleFan);
    w.PutU16(3);
    w.PutU32(VertexHasPosition);
    for (int i = 0; i < 9; ++i) w.PutF32(static_cast<float>(i));
    w.EndChunk();
    w.EndChunk();
    w.BeginChunk(0x0777);
    w.PutU32(5);
    w.BeginChunk(ChunkMesh);
    w.EndChunk();
    w.EndChunk();
    w.BeginChunk(ChunkMaterials, "ED", 2);
    w.PutU32(0);
    w.EndChunk();
    SceneEntity* e = testing::MakeEntity("e", "VORTA", 1, "data");
    w.BeginChunk(ChunkEntity, e->author, e->authorLength);
    w.PutU16(e->type);
    w.PutString(1, e->name);
    w.PutZeros(4);
    w.PutFloats(e->matrix, 16);
    w.PutU32(e->dataSize);
    w.PutBytes(e->data, e->dataSize);
    w.BeginChunk(ChunkMesh);
    w.EndChunk();
    w.EndChunk();
    delete e;
    seeds.push_back({"mixed.zem", w.Bytes()});
  }
  return seeds;
}

// Both scene file fuzzers (the reader and lod-tool dump) start from the same seeds.
std::vector<std::string> CorpusDirs() {
  const char* source = std::getenv("LOD_SOURCE_DIR");
  const std::string root = std::string(source ? source : ".") + "/fuzz/corpus/";
  return {root + "fuzz_scenefile/", root + "fuzz_scenefile_dump/"};
}

TEST(FuzzSeeds, CommittedSeedsAreTheWritersFilesAndRead) {
  const bool write = std::getenv("LOD_WRITE_FUZZ_SEEDS") != nullptr;
  for (const Seed& seed : Seeds()) {
    for (const std::string& dir : CorpusDirs()) {
      const std::string path = dir + seed.name;
      if (write) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), f);
        std::fclose(f);
      }
      std::FILE* f = std::fopen(path.c_str(), "rb");
      ASSERT_NE(f, nullptr) << path << " is missing; run with LOD_WRITE_FUZZ_SEEDS=1";
      Bytes committed(seed.bytes.size() + 1);
      committed.resize(std::fread(committed.data(), 1, committed.size(), f));
      std::fclose(f);
      EXPECT_EQ(committed, seed.bytes) << seed.name << " differs from what the writer makes";
      for (std::uint32_t options : {0u, KeepHierarchy}) {
        EXPECT_EQ(testing::ReadBytes(seed.bytes, options), 0) << seed.name << " options " << options;
      }
    }
  }
}

}  // namespace
}  // namespace scenefile
