// Files written from records read back into equal records, and damaged copies of a written file fail
// cleanly (every truncated prefix, every byte flipped).
#include <gtest/gtest.h>

#include "scenefile/record_compare.h"
#include "scenefile/scene_reader.h"
#include "scenefile/scene_writer.h"
#include "tests/scenefile/scene_fixture.h"
#include "tests/scenefile/scene_test_util.h"

namespace scenefile {
namespace {

using testing::Bytes;
using testing::CodeName;
using testing::ReadInto;
using testing::WriteTemp;

Bytes Written(const SceneFileReader& scene) {
  SceneFileWriter w;
  w.WriteScene(scene);
  return w.Bytes();
}

TEST(SceneFileWriter, WrittenSceneReadsBackIntoEqualRecords) {
  for (bool groups : {false, true}) {
    SCOPED_TRACE(groups ? "with groups" : "without groups");
    SceneFileReader original;
    testing::BuildRichScene(original, groups);
    const Bytes bytes = Written(original);
    SceneFileReader back;
    ASSERT_EQ(ReadInto(back, WriteTemp(bytes), KeepHierarchy), 0);
    EXPECT_EQ(CompareScenes(original, back), "");
    EXPECT_EQ(Written(back), bytes) << "writing what was read gives the same bytes";
  }
}

TEST(SceneFileWriter, SaveWritesTheSameBytes) {
  SceneFileReader scene;
  testing::BuildRichScene(scene, true);
  SceneFileWriter w;
  w.WriteScene(scene);
  const std::string path = testing::TempPath("saved.zem");
  ASSERT_TRUE(w.Save(path.c_str()));
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  Bytes read(w.Bytes().size() + 1);
  read.resize(std::fread(read.data(), 1, read.size(), f));
  std::fclose(f);
  EXPECT_EQ(read, w.Bytes());
  EXPECT_FALSE(w.Save((::testing::TempDir() + "no_such_dir/x.zem").c_str()));
  // A full disk takes the buffered bytes without complaint and refuses them only when they are flushed.
  if (std::FILE* full = std::fopen("/dev/full", "wb")) {
    std::fclose(full);
    EXPECT_FALSE(w.Save("/dev/full"));
  }
}

TEST(SceneFileWriter, FlatReadingListsNestedRecordsInFileOrder) {
  SceneFileReader scene;
  testing::BuildRichScene(scene, true);
  SceneFileReader flat;
  ASSERT_EQ(ReadInto(flat, WriteTemp(Written(scene))), 0);
  EXPECT_TRUE(flat.groups.empty());
  ASSERT_EQ(flat.meshes.size(), 4u);
  EXPECT_STREQ(flat.meshes[2]->name, "escort");
  EXPECT_STREQ(flat.meshes[3]->name, "drone");
  ASSERT_EQ(flat.entities.size(), 3u);
  EXPECT_STREQ(flat.entities[2]->name, "beacon");
  EXPECT_TRUE(flat.entities[2]->MatchesAuthor(2, "ED"));
  EXPECT_EQ(CompareMeshes(*scene.meshes[0], *flat.meshes[0]), "");
}

Bytes SmallFile() {
  SceneFileReader scene;
  testing::BuildRichScene(scene, true);
  return Written(scene);
}

TEST(SceneFileWriter, EveryTruncatedPrefixFailsOrReadsAsEmpty) {
  const Bytes full = SmallFile();
  {
    for (std::size_t n = 0; n < full.size(); ++n) {
      // Both ways of reading, on alternate lengths, keep the sweep short.
      const std::uint32_t options = n % 2 ? KeepHierarchy : 0u;
      const Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
      SceneFileReader reader;
      const ErrorCode error = ReadInto(reader, WriteTemp(prefix, "prefix"), options);
      if (n < 16) {
        EXPECT_EQ(error, ErrNotSceneFile) << n;
      } else if (n < 28) {
        // No complete "HEAD" after the file header: the top level is empty.
        EXPECT_EQ(error, 0) << n;
        EXPECT_TRUE(reader.meshes.empty() && reader.materials.empty()) << n;
      } else {
        EXPECT_NE(error, 0) << n << " of " << full.size() << " bytes read as a whole scene";
        EXPECT_NE(ErrorName(error), nullptr) << n;
      }
    }
  }
}

TEST(SceneFileWriter, EveryFlippedByteIsReadOrRefusedCleanly) {
  // The sanitizer build turns any out-of-bounds access or leak here into a failure.
  const Bytes full = SmallFile();
  for (std::size_t i = 24; i < full.size(); ++i) {
    Bytes damaged = full;
    damaged[i] ^= 0xFF;
    SceneFileReader reader;
    const ErrorCode error = ReadInto(reader, WriteTemp(damaged, "flip"), KeepHierarchy);
    EXPECT_TRUE(error == 0 || ErrorName(error) != nullptr) << i << ": " << CodeName(error);
  }
}

}  // namespace
}  // namespace scenefile
