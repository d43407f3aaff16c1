/*
 * Loads image files through D3DXCreateTextureFromFileExA and compares status, size, format, mip
 * count and texels with values worked out beforehand. Most inputs are encoded in memory, written
 * into a temporary directory by Write, loaded by LoadAsScene and read back by locking a level,
 * either directly or through Level. The fixture owns that directory and a recording device; its
 * teardown expects no live resource, so a test has to release the textures it gets before it ends.
 * Failing loads are covered too: their status must match and the output pointer must be null. The
 * last test runs on real files and is skipped where they are absent.
 */
#include "platform/d3dx/texture/d3dx_texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "../image/image_bytes.h"
#include "platform/d3dx/image/image_encoders.h"
#include "platform/d3dx/image/texel_format.h"
#include "platform/testing/device/recording_device.h"

namespace fs = std::filesystem;

namespace {

// Gives a test its own directory and device, so files and injected failures do not carry over to
// the next one. The resource count in TearDown turns a forgotten Release, in the loader or in the
// test, into a failure.
class TextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing X characters in place, so the pattern has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/lod_texture_XXXXXX";
    dir = mkdtemp(pattern);
    D3DCAPS9 caps{};
    // The size limit is what the 8000-wide picture in the size test is reduced to.
    caps.MaxTextureWidth = caps.MaxTextureHeight = 4096;
    device = new RecordingDevice(nullptr, caps, D3DPRESENT_PARAMETERS{}, nullptr, 0);
  }
  void TearDown() override {
    // The count is read while the fixture still holds its reference; after Release the device may
    // be gone.
    EXPECT_EQ(device->LiveResourceCount(), 0u) << "a texture was left behind";
    device->Release();
    fs::remove_all(dir);
  }
  // Returns the full path. Parent directories are made on demand, which names such as
  // Textures/Rock.BMP need, and an existing file is truncated, so one name can serve several
  // cases. The stream is a temporary that closes at the end of its statement, so the bytes are
  // written out before a loader opens the path.
  std::string Write(const std::string& name, const Bytes& bytes) {
    std::string path = dir + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  // The scene's call: default size, 3 mip levels, managed pool, default filters, no colour key.
  HRESULT LoadAsScene(const std::string& path, D3DFORMAT format, IDirect3DTexture9** texture,
                      D3DXIMAGE_INFO* info = nullptr) {
    return D3DXCreateTextureFromFileExA(device, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 3, 0, format,
                                        D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, info, nullptr, texture);
  }
  // Decodes one level to RGBA using the format, size and pitch the texture itself reports, so
  // compressed levels can be compared with plain pictures. The texels are converted before the
  // unlock, because the locked pointer is valid just until then.
  Image Level(IDirect3DTexture9* texture, UINT level) {
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(texture->GetLevelDesc(level, &desc), S_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), S_OK);
    Image image = ReadStoredImage(static_cast<const uint8_t*>(locked.pBits), locked.Pitch, desc.Format, desc.Width, desc.Height);
    texture->UnlockRect(level);
    return image;
  }
  std::string dir;
  RecordingDevice* device = nullptr;
};

// Red and green above blue and grey: four different texels, so swapped channels or flipped rows
// show. The grey of 101 makes each colour sum 255 + 101 = 356, which divides by 4 without a
// remainder.
Image Picture2x2() {
  Image image;
  image.width = image.height = 2;
  image.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 101, 101, 101, 255};
  return image;
}

// Repeats one texel over the whole picture; callers pass four bytes in RGBA order, as the
// picture's storage expects.
Image Flat(uint32_t width, uint32_t height, std::initializer_list<uint8_t> texel) {
  Image image;
  image.width = width;
  image.height = height;
  for (size_t i = 0; i < image.TexelCount(); ++i) image.rgba.insert(image.rgba.end(), texel);
  return image;
}

}  // namespace

// Checks exact stored values at both levels, which pins down the channel order as well as the
// filter used for the smaller level.
TEST_F(TextureTest, LevelsHoldTheTexelsAndTheirBoxMeans) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(LoadAsScene(Write("p.png", EncodePng(Picture2x2(), PngLayout::Rgb)), D3DFMT_X8R8G8B8, &texture), S_OK);
  ASSERT_EQ(texture->GetLevelCount(), 2u);  // 3 asked, a 2x2 texture has 2
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(texture->GetLevelDesc(0, &desc), S_OK);
  EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), S_OK);
  const uint32_t* row0 = static_cast<const uint32_t*>(locked.pBits);
  // Rows lie Pitch bytes apart, which may exceed the two texels' 8 bytes, so the second row is
  // reached by a byte offset.
  const uint32_t* row1 = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + locked.Pitch);
  // Read as a little-endian DWORD the texel is 0xXXRRGGBB, and the unused top byte is expected to
  // be ff.
  EXPECT_EQ(row0[0], 0xffff0000u);
  EXPECT_EQ(row0[1], 0xff00ff00u);
  EXPECT_EQ(row1[0], 0xff0000ffu);
  EXPECT_EQ(row1[1], 0xff656565u);
  texture->UnlockRect(0);
  ASSERT_EQ(texture->LockRect(1, &locked, nullptr, D3DLOCK_READONLY), S_OK);
  // (255 + 0 + 0 + 101) / 4 = 89, (0 + 255 + 0 + 101) / 4 = 89, likewise blue.
  EXPECT_EQ(*static_cast<const uint32_t*>(locked.pBits), 0xff595959u);
  texture->UnlockRect(1);
  texture->Release();
}

// The full chain of a 4x8 texture is 4x8, 2x4, 1x2, 1x1, so asking for 0 or D3DX_DEFAULT levels
// gives 4 while asking for 3 gives 3. Explicit sizes and the NONPOW2 request are taken as they
// are. In the last case 8000 rounds up to 8192; one halving brings it to 4096 and takes the height
// from 2 to 1.
TEST_F(TextureTest, SizesRoundUpToPowersOfTwoAndLevelsFollowTheAsk) {
  struct Case {
    uint32_t width, height;
    UINT askWidth, askHeight, askLevels;
    uint32_t expectedWidth, expectedHeight, expectedLevels;
  } cases[] = {
      {3, 5, D3DX_DEFAULT, D3DX_DEFAULT, 3, 4, 8, 3},
      {64, 64, D3DX_DEFAULT, D3DX_DEFAULT, 3, 64, 64, 3},
      {65, 1, D3DX_DEFAULT, D3DX_DEFAULT, 3, 128, 1, 3},
      {1, 1, D3DX_DEFAULT, D3DX_DEFAULT, 3, 1, 1, 1},
      {3, 5, 0, 0, 0, 4, 8, 4},
      {3, 5, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 4, 8, 4},
      {3, 5, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 3, 5, 1},
      {3, 5, 16, 2, 1, 16, 2, 1},
      {8000, 2, D3DX_DEFAULT, D3DX_DEFAULT, 1, 4096, 1, 1},  // halved to the device's maximum
  };
  for (const Case& c : cases) {
    std::string path = Write("flat.png", EncodePng(Flat(c.width, c.height, {10, 200, 30, 255}), PngLayout::Rgb));
    IDirect3DTexture9* texture = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXCreateTextureFromFileExA(device, path.c_str(), c.askWidth, c.askHeight, c.askLevels, 0,
                                           D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info,
                                           nullptr, &texture),
              S_OK)
        << c.width << "x" << c.height;
    // The info describes the file, not the texture: a 3x5 picture still reports 3x5 when its
    // texture is 4x8.
    EXPECT_EQ(info.Width, c.width);
    EXPECT_EQ(info.Height, c.height);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), S_OK);
    EXPECT_EQ(desc.Width, c.expectedWidth) << c.width << "x" << c.height;
    EXPECT_EQ(desc.Height, c.expectedHeight) << c.width << "x" << c.height;
    EXPECT_EQ(texture->GetLevelCount(), c.expectedLevels) << c.width << "x" << c.height;
    // A flat picture stays flat through scaling and every mip level.
    for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
      Image image = Level(texture, level);
      // Averaging equal texels returns the same value whatever the filter's weights, provided they
      // sum to one, so exact comparison works even for rescaled pictures.
      for (size_t i = 0; i < image.TexelCount(); ++i) {
        ASSERT_EQ(image.rgba[i * 4 + 0], 10);
        ASSERT_EQ(image.rgba[i * 4 + 1], 200);
        ASSERT_EQ(image.rgba[i * 4 + 2], 30);
      }
    }
    texture->Release();
  }
}

TEST_F(TextureTest, FormatsAreStoredAsAsked) {
  std::string path = Write("p.bmp", Bmp24(Picture2x2(), false));
  // Pure red fills its field: 31 << 11 is 0xf800 in R5G6B5, and 31 << 10 plus the set unused bit
  // is 0xfc00 in X1R5G5B5. In A4R4G4B4 alpha and red are both 0xf. For L8, 76 corresponds to a red
  // weight of about 0.299, as 255 * 0.299 is 76.2.
  struct Case {
    D3DFORMAT format;
    uint32_t firstTexel;  // the red texel as stored
    uint32_t bytes;
  } cases[] = {{D3DFMT_A8R8G8B8, 0xffff0000u, 4}, {D3DFMT_R5G6B5, 0xf800u, 2}, {D3DFMT_X1R5G5B5, 0xfc00u, 2},
               {D3DFMT_A4R4G4B4, 0xff00u, 2},     {D3DFMT_L8, 76u, 1}};
  for (const Case& c : cases) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(LoadAsScene(path, c.format, &texture), S_OK) << c.format;
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), S_OK);
    uint32_t value = 0;
    // Copies just the first texel's bytes into a zeroed value; on a little-endian machine they
    // land in the low end, so 1, 2 and 4 byte formats compare alike.
    std::memcpy(&value, locked.pBits, c.bytes);
    EXPECT_EQ(value, c.firstTexel) << c.format;
    texture->UnlockRect(0);
    texture->Release();
  }
  // Without a format the file decides: alpha or not.
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(LoadAsScene(path, D3DFMT_UNKNOWN, &texture), S_OK);
  D3DSURFACE_DESC desc{};
  texture->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
  texture->Release();
  ASSERT_EQ(LoadAsScene(Write("a.tga", Tga(KnownPicture(), 32, false, false)), D3DFMT_UNKNOWN, &texture), S_OK);
  texture->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
  texture->Release();
}

// DXT3 keeps two 16-bit end colours and 4-bit alphas per 4x4 block, so the result is compared
// within bounds. The levels are 16, 8 and 4 texels wide, whole blocks throughout.
TEST_F(TextureTest, Dxt3WithThreeLevelsDecodesBackWithinTolerance) {
  Image gradient;
  gradient.width = gradient.height = 16;
  gradient.hasAlpha = true;
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x)
      // Colours on a line through colour space, as smooth texture areas are; alpha varies on its own.
      gradient.rgba.insert(gradient.rgba.end(), {static_cast<uint8_t>(100 + (x + y) * 2), static_cast<uint8_t>(180 - (x + y) * 2),
                                                 static_cast<uint8_t>(40 + x + y), static_cast<uint8_t>(y * 16)});
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(LoadAsScene(Write("g.png", EncodePng(gradient, PngLayout::Rgba)), D3DFMT_DXT3, &texture), S_OK);
  ASSERT_EQ(texture->GetLevelCount(), 3u);
  // The reference is reduced from the source picture and not from the decoded level, so
  // compression errors do not add up from one level to the next.
  Image expected = gradient;
  for (UINT level = 0; level < 3; ++level) {
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(level, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_DXT3);
    EXPECT_EQ(desc.Width, 16u >> level);
    Image stored = Level(texture, level);
    int worstColor = 0, worstAlpha = 0;
    for (size_t i = 0; i < stored.TexelCount(); ++i) {
      // The bytes are promoted to int before subtracting, so a negative difference survives until
      // abs.
      for (int c = 0; c < 3; ++c) worstColor = std::max(worstColor, std::abs(stored.rgba[i * 4 + c] - expected.rgba[i * 4 + c]));
      worstAlpha = std::max(worstAlpha, std::abs(stored.rgba[i * 4 + 3] - expected.rgba[i * 4 + 3]));
    }
    EXPECT_LE(worstColor, 12) << "level " << level;
    EXPECT_LE(worstAlpha, 9) << "level " << level;  // 4 bits: half a step of 17
    // The next level's reference: the 2x2 box means of this one's source.
    Image next;
    next.width = next.height = expected.width / 2;
    // The 2 added before dividing by 4 rounds to nearest. The first red box is 100 + 102 + 102 +
    // 104 = 408, and 410 / 4 gives 102.
    for (uint32_t y = 0; y < next.height; ++y)
      for (uint32_t x = 0; x < next.width; ++x)
        for (int c = 0; c < 4; ++c)
          next.rgba.push_back(static_cast<uint8_t>((expected.Texel(2 * x, 2 * y)[c] + expected.Texel(2 * x + 1, 2 * y)[c] +
                                                    expected.Texel(2 * x, 2 * y + 1)[c] + expected.Texel(2 * x + 1, 2 * y + 1)[c] + 2) / 4));
    expected = next;
  }
  texture->Release();
}

// One 3-texel-wide picture goes through five encoders. The info must name the kind of file and the
// original width, while the texture is rounded up to 4x2. Texels are not compared here, as JPEG is
// lossy.
TEST_F(TextureTest, EveryImageKindLoads) {
  Image picture = KnownPicture();
  struct Case {
    const char* name;
    Bytes bytes;
    D3DXIMAGE_FILEFORMAT kind;
  } cases[] = {{"k.png", EncodePng(picture, PngLayout::Rgba), D3DXIFF_PNG},
               {"k.jpg", EncodeJpeg(picture, 90), D3DXIFF_JPG},
               {"k.bmp", Bmp8(picture, true), D3DXIFF_BMP},
               {"k.tga", Tga(picture, 32, true, false), D3DXIFF_TGA},
               {"k.dds", Dds32(picture), D3DXIFF_DDS}};
  for (const Case& c : cases) {
    IDirect3DTexture9* texture = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(LoadAsScene(Write(c.name, c.bytes), D3DFMT_X8R8G8B8, &texture, &info), S_OK) << c.name;
    EXPECT_EQ(info.ImageFileFormat, c.kind) << c.name;
    EXPECT_EQ(info.Width, 3u);
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Height, 2u);
    texture->Release();
  }
}

TEST_F(TextureTest, WindowsWrittenNamesAreFound) {
  // The names on disk differ in case from those asked for below, so on a case-sensitive file
  // system a plain open would miss them.
  Write("Textures/Rock.BMP", Bmp24(Picture2x2(), false));
  Write("blocks.bmp", Bmp24(Picture2x2(), false));
  // The spellings cover backslashes, other case and a "." component. The last puts a whole drive
  // path below the directory; those folders do not exist, so the file can be found just by its
  // final component.
  for (const std::string& name : {dir + "\\textures\\rock.bmp", dir + "\\TEXTURES\\ROCK.BMP", dir + "\\.\\BLOCKS.BMP",
                                  dir + "\\C:\\Documents and Settings\\SB\\Desktop\\blocks.BMP"}) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(LoadAsScene(name, D3DFMT_X8R8G8B8, &texture), S_OK) << name;
    // A failed load leaves the pointer null and EXPECT_EQ carries on, so the release has to accept
    // null.
    SafeRelease(texture);
  }
}

TEST_F(TextureTest, FailuresLeaveNothingBehind) {
  std::string text = Write("notes.txt", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  Bytes png = EncodePng(Picture2x2(), PngLayout::Rgb);
  // Half of the file keeps the PNG signature but loses the end, so it is recognised and then fails
  // while decoding.
  std::string cut = Write("cut.png", Bytes(png.begin(), png.begin() + png.size() / 2));
  std::string good = Write("good.png", png);
  // A missing path has its own code, while a directory, a text file and a cut picture count as bad
  // data. The last case has a good picture but asks for a depth format, which is an invalid call.
  struct Case {
    std::string path;
    D3DFORMAT format;
    HRESULT expected;
  } cases[] = {{dir + "/missing.png", D3DFMT_X8R8G8B8, D3DERR_NOTFOUND},
               {dir, D3DFMT_X8R8G8B8, D3DXERR_INVALIDDATA},
               {text, D3DFMT_X8R8G8B8, D3DXERR_INVALIDDATA},
               {cut, D3DFMT_X8R8G8B8, D3DXERR_INVALIDDATA},
               {good, D3DFMT_D24S8, D3DERR_INVALIDCALL}};
  for (const Case& c : cases) {
    // The pointer starts non-null and is not dereferenced, so finding null afterwards proves that
    // the failing call cleared it.
    IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
    EXPECT_EQ(LoadAsScene(c.path, c.format, &texture), c.expected) << c.path;
    EXPECT_EQ(texture, nullptr);
  }
  // Makes the device refuse the texture after the picture itself has proved readable; the device's
  // own code must come back unchanged.
  device->InjectFailure("CreateTexture", E_OUTOFMEMORY);
  IDirect3DTexture9* texture = nullptr;
  EXPECT_EQ(LoadAsScene(good, D3DFMT_X8R8G8B8, &texture), E_OUTOFMEMORY);
  EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(D3DXCreateTextureFromFileExA(nullptr, good.c_str(), 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 0, 0, 0,
                                         nullptr, nullptr, &texture),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(LoadAsScene(good, D3DFMT_X8R8G8B8, nullptr), D3DERR_INVALIDCALL);
}

// The key 0xff00ff00 is opaque green, the texel at (1, 0). It must turn into alpha 0 with its
// green cleared too, while red at (0, 0) stays opaque. The call is spelled out because LoadAsScene
// passes 0, which switches the key off.
TEST_F(TextureTest, ColorKeyMakesMatchingTexelsTransparent) {
  std::string path = Write("k.bmp", Bmp24(Picture2x2(), false));
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileExA(device, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_A8R8G8B8,
                                         D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0xff00ff00u, nullptr, nullptr,
                                         &texture),
            S_OK);
  Image level = Level(texture, 0);
  EXPECT_EQ(level.Texel(1, 0)[3], 0);
  EXPECT_EQ(level.Texel(1, 0)[1], 0);
  EXPECT_EQ(level.Texel(0, 0)[3], 255);
  texture->Release();
}

TEST_F(TextureTest, RepeatedFailingLoadsKeepMemoryFlat) {
  Bytes png = EncodePng(Flat(64, 64, {1, 2, 3, 255}), PngLayout::Rgb);
  Bytes jpeg = EncodeJpeg(Flat(64, 64, {1, 2, 3, 255}), 80);
  // Cutting 30 bytes removes more than the PNG's 12-byte end chunk. The bitmap has its "BM" mark
  // but is 27 bytes long, short of the usual 14 + 40 bytes of headers.
  std::vector<std::string> files = {Write("cut.png", Bytes(png.begin(), png.end() - 30)),
                                    Write("cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + 300)),
                                    Write("bad.bmp", Bytes{'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25})};
  // The first two fields of statm are the total and the resident size, both in pages; the second
  // is returned.
  auto statm = [] {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident;
  };
  auto loadAll = [&] {
    for (const std::string& file : files) {
      IDirect3DTexture9* texture = nullptr;
      HRESULT hr = LoadAsScene(file, D3DFMT_X8R8G8B8, &texture);
      // A JPEG cut short decodes with a warning and grey fill; the other two are refused.
      if (SUCCEEDED(hr)) texture->Release();
      else EXPECT_EQ(texture, nullptr);
    }
  };
  // Warm-up rounds let the allocator and the image libraries take what they keep for good before
  // the baseline is read.
  for (int i = 0; i < 20; ++i) loadAll();
  long before = statm();
  for (int i = 0; i < 1000; ++i) loadAll();
  long after = statm();
#if defined(__SANITIZE_ADDRESS__)
  before = after;  // quarantine grows; the leak checker judges this build
#endif
  // With 4 KiB pages the allowance is 256 KiB. Losing one decoded 64x64 RGBA picture per round, 16
  // KiB, would add about 4000 pages over the 1000 rounds.
  EXPECT_LE(after - before, 64) << "resident pages grew from " << before << " to " << after;
}

TEST_F(TextureTest, TexturesBesideTheRealXFilesLoad) {
  const char* fromEnvironment = std::getenv("LOD_SHARED_DIR");
  std::string shared = fromEnvironment ? fromEnvironment : "../shared";
  if (!fs::is_directory(shared + "/realdata/x")) GTEST_SKIP() << "shared real data is absent";
  int loaded = 0;
  for (const auto& entry : fs::recursive_directory_iterator(shared + "/realdata/x")) {
    std::string ext = entry.path().extension().string();
    // tolower is undefined for negative values, which a plain char can hold, hence the cast;
    // lowering lets ".BMP" match.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!entry.is_regular_file() || (ext != ".bmp" && ext != ".png" && ext != ".jpg" && ext != ".tga" && ext != ".dds"))
      continue;
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_DXT3}) {
      IDirect3DTexture9* texture = nullptr;
      HRESULT hr = LoadAsScene(entry.path().string(), format, &texture);
      // Real files may be refused, but then the output has to be null. Small pictures may have
      // fewer than 3 levels, so the count is just an upper bound.
      if (SUCCEEDED(hr)) {
        EXPECT_LE(texture->GetLevelCount(), 3u);
        ++loaded;
        texture->Release();
      } else {
        EXPECT_EQ(texture, nullptr);
      }
    }
  }
  // A file counts once per format, so more than 40 loads need at least 21 usable files; this
  // catches a loader that refuses nearly everything.
  EXPECT_GT(loaded, 40);
}
