// lod-tool pm on small meshes written by the test: the reported face range, one line per requested
// level with its distance to the full mesh, the level written as .obj, and the failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/d3dx/pmesh/mesh_file_import.h"
#include "platform/testing/device/recording_device.h"
#include "tools/lod_tool/commands.h"

namespace {

struct ToolRun {
  int status;
  std::string out, err;
};

// Takes over the stream. The rewind is needed because the command leaves the position at the end
// of what it wrote, and closing a tmpfile stream also deletes its file.
std::string Slurp(std::FILE* f) {
  std::rewind(f);
  std::string s;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) s.append(buffer, n);
  std::fclose(f);
  return s;
}

// Runs the command in this process with a made-up argument vector. The arguments come by value, so
// argv can point into strings that live until the call returns. The program name has to go in
// before any pointer is taken, since the insertion moves the strings.
ToolRun LodTool(std::vector<std::string> args) {
  args.insert(args.begin(), "lod-tool");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const int status = lodtool::RunCommandLine(int(argv.size()), argv.data(), out, err);
  return {status, Slurp(out), Slurp(err)};
}

class PmCommandTest : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT as well, so the paths that TempPath recorded are removed either
  // way.
  void TearDown() override {
    for (const std::string& f : files_) std::remove(f.c_str());
  }
  std::string TempPath(const char* suffix) {
    // mkstemps replaces the six X characters in place and needs the suffix length to find them. It
    // also creates the file, so the descriptor is closed here and later writers reopen the file by
    // name.
    std::string path = "/tmp/lod_pm_cmd_XXXXXX" + std::string(suffix);
    const int fd = mkstemps(path.data(), int(std::strlen(suffix)));
    EXPECT_GE(fd, 0);
    close(fd);
    files_.push_back(path);
    return path;
  }
  // A closed latitude-longitude sphere, 2 * slices * (stacks - 1) faces, whose texture seam doubles the
  // vertices of one meridian; written as .obj or as a text .x file.
  std::string WriteSphere(int stacks, int slices, const char* suffix) {
    // Vertices 0 and 1 are the poles. Rows 1 to stacks - 1 follow with slices + 1 vertices each,
    // so 12 stacks and 24 slices give 2 + 11 * 25 = 277 vertices.
    std::vector<std::array<double, 5>> vertices = {{0, 1, 0, 0.5, 0}, {0, -1, 0, 0.5, 1}};
    for (int i = 1; i < stacks; ++i) {
      // The inclusive bound adds the seam: the last vertex of a row lies where the first does, but
      // has u = 1 instead of 0.
      for (int j = 0; j <= slices; ++j) {
        const double t = M_PI * i / stacks, p = 2 * M_PI * j / slices;
        vertices.push_back({std::sin(t) * std::cos(p), std::cos(t), std::sin(t) * std::sin(p), double(j) / slices,
                            double(i) / stacks});
      }
    }
    // Index of vertex j in row i, past the two poles. With 24 slices v(1, 0) is 2 and v(2, 0) is
    // 27.
    auto v = [&](int i, int j) { return 2 + (i - 1) * (slices + 1) + j; };
    std::vector<std::array<int, 3>> faces;
    for (int j = 0; j < slices; ++j) {
      faces.push_back({0, v(1, j + 1), v(1, j)});
      faces.push_back({1, v(stacks - 1, j), v(stacks - 1, j + 1)});
      // Two triangles for each cell between neighbouring rows. For 12 by 24 that is 10 * 24 * 2 =
      // 480, and the 48 pole triangles above bring it to 528.
      for (int i = 1; i + 1 < stacks; ++i) {
        faces.push_back({v(i, j), v(i, j + 1), v(i + 1, j + 1)});
        faces.push_back({v(i, j), v(i + 1, j + 1), v(i + 1, j)});
      }
    }
    const std::string path = TempPath(suffix);
    std::ofstream f(path);
    if (std::string(suffix) == ".obj") {
      for (const auto& x : vertices) {
        // OBJ counts v from the bottom of the image and .x from the top, hence 1 - v here and
        // plain v in the .x branch.
        f << "v " << x[0] << ' ' << x[1] << ' ' << x[2] << "\nvt " << x[3] << ' ' << 1 - x[4] << '\n';
      }
      for (const auto& t : faces) {
        f << "f";
        // OBJ indices start at 1. Position and texture coordinate share one index because they are
        // written in pairs.
        for (int k : t) f << ' ' << k + 1 << '/' << k + 1;
        f << '\n';
      }
      return path;
    }
    f << "xof 0303txt 0032\nMesh sphere {\n" << vertices.size() << ";\n";
    // Separator after element k of n in a .x list: a comma between elements, a semicolon after the
    // last.
    auto end = [](size_t k, size_t n) { return k + 1 < n ? ",\n" : ";\n"; };
    for (size_t k = 0; k < vertices.size(); ++k) {
      f << vertices[k][0] << ';' << vertices[k][1] << ';' << vertices[k][2] << ';' << end(k, vertices.size());
    }
    f << faces.size() << ";\n";
    for (size_t k = 0; k < faces.size(); ++k) {
      f << "3;" << faces[k][0] << ',' << faces[k][1] << ',' << faces[k][2] << ';' << end(k, faces.size());
    }
    f << "MeshTextureCoords {\n" << vertices.size() << ";\n";
    for (size_t k = 0; k < vertices.size(); ++k) {
      f << vertices[k][3] << ';' << vertices[k][4] << ';' << end(k, vertices.size());
    }
    f << "}\n}\n";
    return path;
  }
  std::vector<std::string> files_;
};

struct Level {
  unsigned faces;
  double rms, hausdorff;
};

TEST_F(PmCommandTest, ReportsTheRangeEachRequestedLevelAndWritesTheLastOne) {
  for (const char* format : {".obj", ".x"}) {
    SCOPED_TRACE(format);
    const unsigned total = 2 * 24 * (12 - 1);
    const std::string obj = TempPath(".obj");
    // The requests cover both ends and the middle: 100000 lies above the 528 faces and must give
    // the full mesh, 0 lies below the minimum and must give the coarsest level. As the last
    // request, 0 also decides what --obj writes.
    const ToolRun r = LodTool({"pm", WriteSphere(12, 24, format), "--faces", "100000", "--faces", "200", "--faces",
                               "0", "--samples", "3000", "--obj", obj});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string key;
    unsigned minFaces = 0, maxFaces = 0;
    double seconds = -1;
    lines >> key >> minFaces;
    EXPECT_EQ(key, "MinFaces");
    lines >> key >> maxFaces;
    EXPECT_EQ(key, "MaxFaces");
    lines >> key >> seconds;
    EXPECT_EQ(key, "BuildSeconds");
    EXPECT_EQ(maxFaces, total);
    EXPECT_GE(minFaces, 50u);
    EXPECT_LT(minFaces, 200u);
    EXPECT_GE(seconds, 0.0);
    std::vector<Level> levels;
    // Reads rows until no key is left. Joining the three labels checks their spelling and order in
    // one comparison.
    for (Level l; lines >> key;) {
      std::string rms, hausdorff;
      lines >> l.faces >> rms >> l.rms >> hausdorff >> l.hausdorff;
      ASSERT_EQ(key + rms + hausdorff, "FacesRMSHausdorff") << r.out;
      levels.push_back(l);
    }
    ASSERT_EQ(levels.size(), 3u) << r.out;
    EXPECT_EQ(levels[0].faces, total);
    EXPECT_EQ(levels[0].rms, 0.0) << "the full mesh is at no distance from itself";
    EXPECT_EQ(levels[0].hausdorff, 0.0);
    EXPECT_LE(levels[1].faces, 200u);
    EXPECT_GT(levels[1].faces, minFaces);
    EXPECT_EQ(levels[2].faces, minFaces);
    for (int i : {1, 2}) {
      EXPECT_GT(levels[i].rms, 0.0) << levels[i].faces;
      // A root mean square over distances cannot exceed the largest of them.
      EXPECT_LE(levels[i].rms, levels[i].hausdorff);
      EXPECT_LT(levels[i].hausdorff, 20.0) << "a coarse sphere stays near the sphere";
    }
    EXPECT_GE(levels[2].rms, levels[1].rms);

    // The written level reads back with the faces it reported, with texture coordinates.
    std::ifstream written(obj);
    std::stringstream text;
    text << written.rdbuf();
    EXPECT_NE(text.str().find("\nvt "), std::string::npos);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = pp.BackBufferHeight = 1;
    pp.Windowed = TRUE;
    // The importer needs a device to create the mesh on. Both are reference counted and given back
    // with Release, the mesh first.
    auto* device = new RecordingDevice(nullptr, D3DCAPS9{}, pp, nullptr, 0);
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(ImportMeshFile(obj.c_str(), D3DXMESH_MANAGED, device, &mesh), S_OK);
    EXPECT_EQ(mesh->GetNumFaces(), levels[2].faces);
    mesh->Release();
    device->Release();
  }
}

TEST_F(PmCommandTest, FilesThatCannotBeLoadedFailWithStatusTwoAndTheCode) {
  const std::string garbage = TempPath(".x");
  // The syntax is that of a real .x mesh, but the only face names vertex 7 while there are just
  // vertices 0 to 2.
  std::ofstream(garbage) << "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,7;; }\n";
  for (const std::string& file : {std::string("/nonexistent/mesh.obj"), garbage}) {
    const ToolRun r = LodTool(std::vector<std::string>{"pm", file, "--faces", "10"});
    EXPECT_EQ(r.status, 2) << file;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
    // A failing HRESULT has its top bit set, so the printed code is expected to start with the hex
    // digit 8.
    EXPECT_NE(r.err.find("(0x8"), std::string::npos) << "the failure code: " << r.err;
  }
  // This file would give status 2 if it were loaded, so status 1 shows that a bad number is
  // reported as a usage error first.
  EXPECT_EQ(LodTool(std::vector<std::string>{"pm", garbage, "--faces", "many"}).status, 1);
  EXPECT_EQ(LodTool(std::vector<std::string>{"pm"}).status, 1);
}

}  // namespace
