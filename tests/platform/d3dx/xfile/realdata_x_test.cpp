// The real .x files of the shared data: every one loads or fails with a negative code, the damaged
// ones fail, and every texture a loaded file names is found wherever the disk has it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/d3dx/files/path_resolver.h"
#include "platform/d3dx/xfile/d3dx_xfile.h"
#include "xfile_test_support.h"

namespace fs = std::filesystem;

namespace {

// Collects the .x files of dir and its subdirectories. The result is sorted because directory
// iteration has no fixed order, which would make the order of failures differ between machines. A
// directory that does not exist makes the iterator throw.
std::vector<std::string> XFilesIn(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".x" || ext == ".X")) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string Lower(std::string s) {
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which plain
  // char can hold for non-ASCII bytes.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The last component of a Windows-written name.
std::string BaseName(const std::string& name) {
  size_t cut = name.find_last_of("\\/");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

// Reads the VmRSS line of Linux's process status; std::stol skips the blanks before the number and
// stops at the unit after it. Returns 0 when there is no such line.
long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

}  // namespace

TEST(RealXFiles, EveryFileLoadsOrFailsAndItsTexturesResolve) {
  std::string shared = SharedDir();
  if (shared.empty()) GTEST_SKIP() << "shared real data is absent";
  IDirect3DDevice9* device = NewTestDevice();
  int loaded = 0, textures = 0, resolved = 0;
  for (const std::string& file : XFilesIn(shared + "/realdata/x")) {
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD count = 0;
    HRESULT hr = D3DXLoadMeshFromXA(file.c_str(), D3DXMESH_MANAGED, device, nullptr, &materials, nullptr, &count, &mesh);
    // Only the empty file and the one whose skin weights point past its vertices are not meshes.
    bool damaged = file.find("invalid/empty.x") != std::string::npos ||
                   file.find("malformed_skinweights_oob.x") != std::string::npos;
    // The check goes one way: a file not marked damaged must load, while a marked one may do
    // either here. DamagedFilesFailCleanly is the test that requires the marked ones to fail.
    if (FAILED(hr)) {
      EXPECT_TRUE(damaged) << file << " failed with " << std::hex << hr;
      // A failed load must leave both outputs null, which is also why nothing needs releasing
      // before the continue.
      EXPECT_EQ(mesh, nullptr) << file;
      EXPECT_EQ(materials, nullptr) << file;
      continue;
    }
    ++loaded;
    EXPECT_GT(mesh->GetNumFaces(), 0u) << file;
    DWORD* attributes = nullptr;
    ASSERT_EQ(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes), S_OK);
    // The attribute buffer holds one material index per face, and each has to fall inside the
    // materials the load reported.
    for (DWORD f = 0; f < mesh->GetNumFaces(); ++f) ASSERT_LT(attributes[f], count) << file;
    mesh->UnlockAttributeBuffer();

    // A texture resolves whenever some file in the .x file's directory has its name in any letter case.
    std::string dir = fs::path(file).parent_path().string();
    std::vector<std::string> onDisk;
    for (const auto& entry : fs::directory_iterator(dir)) onDisk.push_back(Lower(entry.path().filename().string()));
    // entries points into the materials buffer, so the buffer is released only after the loop
    // below.
    const auto* entries = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
    for (DWORD i = 0; i < count; ++i) {
      if (entries[i].pTextureFilename == nullptr) continue;
      std::string name = entries[i].pTextureFilename;
      ++textures;
      std::string path = ResolveFilePath(dir + "\\" + name);
      // Only the last component is compared: for "Textures\Rock.bmp" this looks for rock.bmp
      // beside the .x file.
      bool present = std::find(onDisk.begin(), onDisk.end(), Lower(BaseName(name))) != onDisk.end();
      // A relative name with a directory part, such as "Textures\Rock.bmp", may stay unresolved
      // even if rock.bmp lies beside the .x file, since it names another place. A bare name or one
      // starting with a drive, such as "C:\art\rock.bmp", has no such excuse and must be found.
      bool relativeElsewhere = name.find_first_of("\\/") != std::string::npos && !IsDriveComponent(name.substr(0, 2));
      if (!path.empty()) ++resolved;
      else EXPECT_FALSE(present && !relativeElsewhere) << file << " names " << name;
    }
    materials->Release();
    mesh->Release();
  }
  // Guards against a pass on a directory with few or no files, where the loop would check next to
  // nothing.
  EXPECT_GT(loaded, 40);
  EXPECT_GT(resolved, 0);
  std::printf("loaded %d files; %d of %d texture names resolved\n", loaded, resolved, textures);
  // Every mesh has been released by now, so a resource still alive on the device is a leak. The
  // count must be read before the device itself is released.
  EXPECT_EQ(static_cast<RecordingDevice*>(device)->LiveResourceCount(), 0u);
  device->Release();
}

TEST(RealXFiles, DamagedFilesFailCleanly) {
  std::string shared = SharedDir();
  if (shared.empty()) GTEST_SKIP() << "shared real data is absent";
  IDirect3DDevice9* device = NewTestDevice();
  std::vector<std::string> files = XFilesIn(shared + "/realdata/x-bad");
  std::string malformed = shared + "/realdata/x/assimp/test/models/X/";
  // These two lie in the tree of mostly good files, and each is added only if it exists; the count
  // asserted below keeps the list from shrinking unnoticed.
  for (const char* name : {"malformed_skinweights_oob.x", "malformed_vertex_count.x"})
    if (fs::exists(malformed + name)) files.push_back(malformed + name);
  files.push_back(shared + "/realdata/x/assimp/test/models/invalid/empty.x");
  ASSERT_GE(files.size(), 6u);
  for (const std::string& file : files) {
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    // Adjacency is requested so that a second output can be checked for staying null on failure.
    HRESULT hr = D3DXLoadMeshFromXA(file.c_str(), D3DXMESH_MANAGED, device, &adjacency, nullptr, nullptr, nullptr, &mesh);
    EXPECT_LT(hr, 0) << file;
    EXPECT_EQ(mesh, nullptr) << file;
    EXPECT_EQ(adjacency, nullptr) << file;
    // There is a mesh to release only when the expectation above has already failed.
    SafeRelease(mesh);
  }
  device->Release();
}

TEST(RealXFiles, RepeatedFailingLoadsKeepMemoryFlat) {
  std::string shared = SharedDir();
  if (shared.empty()) GTEST_SKIP() << "shared real data is absent";
  std::string file = shared + "/realdata/x-bad/matlist_no_material.x";
  IDirect3DDevice9* device = NewTestDevice();
  auto loadOnce = [&] {
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* materials = nullptr;
    EXPECT_LT(D3DXLoadMeshFromXA(file.c_str(), 0, device, nullptr, &materials, nullptr, nullptr, &mesh), 0);
    SafeRelease(mesh);
    SafeRelease(materials);
  };
  // The first loads let the allocator and any one-time setup settle, so that they do not count as
  // growth. The 1000 measured loads may then add 256 kB together, about 262 bytes each, so even a
  // small leak per load shows.
  for (int i = 0; i < 20; ++i) loadOnce();
  long before = ResidentKilobytes();
  for (int i = 0; i < 1000; ++i) loadOnce();
  long after = ResidentKilobytes();
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer keeps freed memory in quarantine, so resident memory grows without a leak;
  // its leak checker judges this build instead.
  before = after;
#endif
  EXPECT_LE(after - before, 256) << "resident memory grew from " << before << " kB to " << after << " kB";
  device->Release();
}
