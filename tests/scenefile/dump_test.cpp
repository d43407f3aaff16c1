// lod-tool dump, run in-process on files made by the writer.
#include <gtest/gtest.h>

#include <string>

#include "scenefile/scene_writer.h"
#include "tests/scenefile/scene_fixture.h"
#include "tests/scenefile/scene_test_util.h"
#include "tools/lod_tool/commands.h"

namespace scenefile {
namespace {

using testing::Bytes;
using testing::WriteTemp;

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string Drain(std::FILE* f) {
  std::string s;
  std::rewind(f);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) s.append(buffer, n);
  std::fclose(f);
  return s;
}

ToolRun Tool(std::vector<std::string> args) {
  args.insert(args.begin(), "lod-tool");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ToolRun r;
  r.status = lodtool::RunCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
  r.out = Drain(out);
  r.err = Drain(err);
  return r;
}

std::string LastLine(const std::string& text) {
  std::size_t end = text.size();
  if (end && text[end - 1] == '\n') --end;
  const std::size_t start = text.rfind('\n', end ? end - 1 : 0);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

TEST(LodToolDump, FailuresEndWithTheErrorLineAndStatus2) {
  struct Case {
    const char* what;
    std::string path;
    const char* last;
  };
  SceneFileWriter misplaced;
  misplaced.BeginChunk(ChunkSurfaces);
  misplaced.PutU32(0);
  misplaced.EndChunk();
  SceneFileWriter cut;
  cut.BeginChunk(ChunkMesh);
  cut.PutString(1, "m");
  cut.EndChunk();
  const Case cases[] = {
      {"surface list at the top", WriteTemp(misplaced.Bytes()), "error ErrBadContext 0x89671B5D"},
      {"mesh payload cut short", WriteTemp(cut.Bytes()), "error ErrShortChunk 0x89671B5A"},
      {"not a scene file", WriteTemp(Bytes{'n', 'o'}), "error ErrNotSceneFile 0x89671B58"},
  };
  for (const Case& c : cases) {
    const ToolRun r = Tool({"dump", c.path});
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(LastLine(r.out), c.last) << c.what << "\n" << r.out;
  }
}

TEST(LodToolDump, WrongUsage) {
  EXPECT_EQ(Tool({"dump"}).status, 1);
  EXPECT_EQ(Tool({"dump", "a", "b"}).status, 1);
  EXPECT_EQ(Tool({"dump", "a", "--bogus"}).status, 1);
  EXPECT_EQ(Tool({"no-such-command"}).status, 1);
  EXPECT_EQ(Tool({}).status, 1);
  const ToolRun help = Tool({"help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("dump FILE [--hierarchy]"), std::string::npos);
}

TEST(LodToolDump, SummaryCountsNestedRecords) {
  SceneFileReader scene;
  testing::BuildRichScene(scene, true);
  SceneFileWriter w;
  w.WriteScene(scene);
  const std::string path = WriteTemp(w.Bytes());
  // 4 meshes of 3 surfaces (two plain) ... the plain mesh has none: 3 rich meshes x 3 surfaces.
  const std::string totals = "meshes 4 surfaces 9 vertices 21 indices 27 materials 2 textures 2 entities 3 groups ";
  for (const char* option : {"", "--hierarchy"}) {
    std::vector<std::string> args = {"dump", path};
    if (*option) args.push_back(option);
    const ToolRun r = Tool(args);
    EXPECT_EQ(r.status, 0) << option << r.err;
    EXPECT_EQ(LastLine(r.out), totals + (*option ? "2" : "0")) << option;
  }
}

}  // namespace
}  // namespace scenefile
