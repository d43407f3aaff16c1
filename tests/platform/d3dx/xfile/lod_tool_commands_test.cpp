// lod-tool mesh and image on files made by the tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/d3dx/image/image_encoders.h"
#include "x_writer.h"
#include "xfile_test_support.h"

// Defined with the tool itself; the signature has to match the function pointer type RunTool
// takes.
int LodTool_mesh(int argc, char** argv, std::FILE* out, std::FILE* err);
int LodTool_image(int argc, char** argv, std::FILE* out, std::FILE* err);

namespace {

struct ToolRun {
  int status;
  std::string out;
};

// Runs one command in this process and returns its exit status with everything it wrote to its out
// stream; messages on err go to /dev/null. args[0] is the command's own name, as in a real argv.
// The strings are taken by value because argv needs writable pointers into them, and they must not
// be resized once those pointers are collected.
ToolRun RunTool(int (*command)(int, char**, std::FILE*, std::FILE*), std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  char* text = nullptr;
  size_t length = 0;
  std::FILE* out = open_memstream(&text, &length);
  std::FILE* err = std::fopen("/dev/null", "w");
  ToolRun run;
  run.status = command(static_cast<int>(argv.size()), argv.data(), out, err);
  // The stream has to be closed before text and length are read: open_memstream brings them up to
  // date only on a flush or close. The buffer then belongs to the caller, hence the free below.
  std::fclose(out);
  std::fclose(err);
  run.out.assign(text, length);
  std::free(text);
  return run;
}

Image Flat(uint32_t width, uint32_t height) {
  Image image;
  image.width = width;
  image.height = height;
  // Four bytes a texel, alpha included, all 200.
  image.rgba.assign(image.TexelCount() * 4, 200);
  return image;
}

}  // namespace

TEST(LodToolMesh, PrintsTheMeshSubsetsMaterialsAndTextures) {
  TempDir dir;
  dir.Write("textures/rock.bmp", EncodePng(Flat(3, 3), PngLayout::Rgb));  // a PNG under a .bmp name loads too
  XTestFile file;
  file.materials = {{"Red", {1, 0, 0, 1}, 20, {0.5f, 0.5f, 0.5f}, {0, 0, 0}, "Textures\\Rock.bmp"},
                    {"Blue", {0, 0, 1, 1}, 0, {0, 0, 0}, {0, 0, 0}, "missing.png"},
                    {"Plain", {1, 1, 1, 1}, 0, {0, 0, 0}, {0, 0, 0}, ""}};
  XTestMesh quad;
  quad.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  quad.faces = {{0, 1, 2}, {0, 2, 3}};
  quad.normals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
  // The faces use materials 0 and 2, so their common vertices 0 and 2 must be duplicated when the
  // subsets are separated: 4 + 2 = 6 vertices. Material 1 has no faces and gets no subset line.
  quad.faceMaterials = {0, 2};
  file.root = XTestFrame{"Root", Translation(0, 0, 0), {quad}, {}};
  std::string path = dir.Write("Quad.x", WriteXFile(file, XEncoding::Text));
  // The file was written as Quad.x, so loading it under this name also exercises the backslash and
  // letter-case handling.
  ToolRun run = RunTool(LodTool_mesh, {"mesh", dir.path + "\\QUAD.X"});
  ASSERT_EQ(run.status, 0) << run.out;
  // Each line is searched for on its own, so their order is not checked. The fvf 0x112 is XYZ
  // (0x002), NORMAL (0x010) and TEX1 (0x100). The 3x3 image is expected to load as 4x4. With 2
  // faces, 4 vertices give an acmr of 2.000 and 6 give 3.000.
  const std::string expected[] = {
      "loaded vertices 4 faces 2 fvf 0x112 materials 3\n",
      "welded vertices 4 faces 2\n",
      "optimized vertices 6 faces 2\n",  // the two subsets no longer share the diagonal's vertices
      "subset 0 faces 1 vertices 3\n",
      "subset 2 faces 1 vertices 3\n",
      "material 0 diffuse 1 0 0 1 ambient 0 0 0 0 specular 0.5 0.5 0.5 1 emissive 0 0 0 1 power 20\n",
      "  texture \"Textures\\Rock.bmp\" resolved " + dir.path + "/textures/rock.bmp loaded 4x4\n",
      "  texture \"missing.png\" resolved none failed 0x88760866\n",
      "  texture none\n",
      "acmr before 2.000 after 3.000\n",
  };
  for (const std::string& line : expected) EXPECT_NE(run.out.find(line), std::string::npos) << line << "in:\n" << run.out;
}

TEST(LodToolMesh, FailuresPrintTheCodeAndExitWithTwo) {
  TempDir dir;
  std::string text = "not a mesh";
  std::string bad = dir.Write("bad.x", std::vector<uint8_t>(text.begin(), text.end()));
  ToolRun missing = RunTool(LodTool_mesh, {"mesh", dir.path + "/none.x"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.out.find("error notfound 0x88760866\n"), std::string::npos) << missing.out;
  ToolRun broken = RunTool(LodTool_mesh, {"mesh", bad});
  EXPECT_EQ(broken.status, 2);
  EXPECT_NE(broken.out.find("error invaliddata 0x88760B59\n"), std::string::npos) << broken.out;
  // A missing file argument is a usage error with status 1, kept apart from the 2 of a failed
  // load.
  EXPECT_EQ(RunTool(LodTool_mesh, {"mesh"}).status, 1);
}

TEST(LodToolImage, PrintsDecodedAndRoundedSizesLevelsAndFormat) {
  TempDir dir;
  std::string path = dir.Write("Pic.png", EncodePng(Flat(5, 3), PngLayout::Rgba));
  // The 5x3 picture rounds up to 8x4, and its three levels are 8x4, 4x2 and 2x1. A format may be
  // left out, given in lower case or carry the D3DFMT_ prefix; the tool prints the short
  // upper-case name each time.
  struct Case {
    std::vector<std::string> args;
    const char* texture;
  } cases[] = {{{"image", path}, "texture 8x4 levels 3 format A8R8G8B8\n"},
               {{"image", dir.path + "\\PIC.PNG", "dxt3"}, "texture 8x4 levels 3 format DXT3\n"},
               {{"image", path, "D3DFMT_R5G6B5"}, "texture 8x4 levels 3 format R5G6B5\n"}};
  for (const Case& c : cases) {
    ToolRun run = RunTool(LodTool_image, c.args);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("decoded 5x3 png alpha yes\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.texture), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("level 2 2x1\n"), std::string::npos) << run.out;
  }
  ToolRun broken = RunTool(LodTool_image, {"image", dir.Write("x.png", {1, 2, 3})});
  EXPECT_EQ(broken.status, 2);
  EXPECT_NE(broken.out.find("error invaliddata 0x88760B59\n"), std::string::npos) << broken.out;
  // The picture is readable here, so the status 1 comes from the format name alone.
  EXPECT_EQ(RunTool(LodTool_image, {"image", path, "NOTAFORMAT"}).status, 1);
}
