// Decoding the image test suites of the shared real data: well-formed files decode, damaged ones fail
// or decode without harm, and files that hold the same picture in different encodings agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "image_bytes.h"
#include "platform/d3dx/files/file_bytes.h"
#include "platform/d3dx/image/image_decoders.h"

namespace fs = std::filesystem;

namespace {

// An empty SharedDir() stays empty here. Appending the suffix to it would give "/realdata/images",
// a path from the file system root that REQUIRE_IMAGES could no longer recognise as absent data.
std::string ImagesDir() {
  std::string shared = SharedDir();
  return shared.empty() ? std::string() : shared + "/realdata/images";
}

// Reads at most 64u << 20 = 67,108,864 bytes and decodes them with the default limits. A failed
// read is recorded with EXPECT because ASSERT cannot be used in a function that returns a value. A
// missing file therefore fails the test even where the caller expects a decode error.
ImageError DecodeFile(const std::string& path, Image* image) {
  std::vector<unsigned char> bytes;
  EXPECT_EQ(ReadFileBytes(path, 64u << 20, &bytes), FileReadResult::Ok) << path;
  return DecodeImage(bytes.data(), bytes.size(), DecodeLimits{}, image);
}

// Walks the directory tree and returns the matching paths. The extension must be given in lower
// case with its dot, since only the file's own extension is lowered before the comparison. A
// missing directory gives an empty list, so a loop over the result checks nothing unless the
// caller also counts files.
std::vector<std::string> FilesIn(const std::string& dir, const std::string& extension) {
  std::vector<std::string> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string ext = entry.path().extension().string();
    // tolower is undefined for negative values other than EOF, which a plain char above 127 may
    // be, hence the cast to unsigned char first.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (entry.is_regular_file() && ext == extension) files.push_back(entry.path().string());
  }
  // Directory iteration has no specified order; sorting makes the order of files, and so of
  // failures, repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

// Mean absolute difference per colour channel. Every fourth value, alpha, is left out of both the
// sum and the divisor. For two images of 2 texels that differ by 6 in a single channel the result
// is 6 / (2 * 3) = 1. Only a's size bounds the loop, so b must hold at least as many values.
double MeanDifference(const Image& a, const Image& b) {
  double total = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i) {
    if (i % 4 == 3) continue;
    total += std::abs(a.rgba[i] - b.rgba[i]);
  }
  return total / (a.TexelCount() * 3.0);
}

// A macro rather than a function because GTEST_SKIP returns from the function it stands in, which
// has to be the test body itself. It also declares the variable images that the rest of the test
// uses, so it comes first and once per test.
#define REQUIRE_IMAGES()                                           \
  std::string images = ImagesDir();                                \
  if (images.empty()) GTEST_SKIP() << "shared real data is absent"

}  // namespace

TEST(RealImages, PngSuiteDecodesAndItsCorruptFilesFail) {
  REQUIRE_IMAGES();
  int decoded = 0;
  for (const char* sub : {"primary", "16bit", "unused"}) {
    for (const std::string& file : FilesIn(images + "/stb/tests/pngsuite/" + std::string(sub), ".png")) {
      Image image;
      std::string name = fs::path(file).filename().string();
      ImageError error = DecodeFile(file, &image);
      // In this suite a leading x marks a deliberately broken file. These lie among the good ones,
      // so they are told apart by name and kept out of the decoded count.
      if (name[0] == 'x') {
        EXPECT_NE(error, ImageError::None) << file;
        continue;
      }
      ASSERT_EQ(error, ImageError::None) << file;
      // rfind with position 0 can match only at the start of the name, which makes it a prefix
      // test.
      if (name.rfind("bas", 0) == 0) {
        EXPECT_EQ(image.width, 32u) << file;
        EXPECT_EQ(image.height, 32u) << file;
      }
      ++decoded;
    }
  }
  // Without this count a missing or emptied folder would pass unnoticed, because FilesIn then
  // returns no files and the loops above check nothing.
  EXPECT_GT(decoded, 100);
  for (const std::string& file : FilesIn(images + "/stb/tests/pngsuite/corrupt", ".png")) {
    Image image;
    EXPECT_NE(DecodeFile(file, &image), ImageError::None) << file;
    // A failed decode must leave no texels behind, so a caller cannot mistake a partial picture
    // for a whole one.
    EXPECT_TRUE(image.rgba.empty());
  }
  // Interlaced and plain encodings of one picture agree texel for texel.
  Image plain, interlaced;
  ASSERT_EQ(DecodeFile(images + "/stb/tests/pngsuite/primary/basn6a08.png", &plain), ImageError::None);
  ASSERT_EQ(DecodeFile(images + "/stb/tests/pngsuite/primary/basi6a08.png", &interlaced), ImageError::None);
  EXPECT_EQ(plain.rgba, interlaced.rgba);
  EXPECT_TRUE(plain.hasAlpha);
}

TEST(RealImages, LibpngCrashersAndBadPalettesNeverHarm) {
  REQUIRE_IMAGES();
  for (const char* sub : {"crashers", "badpal"}) {
    for (const std::string& file : FilesIn(images + "/libpng/contrib/testpngs/" + std::string(sub), ".png")) {
      Image image;
      ImageError error = DecodeFile(file, &image);
      // Either outcome is accepted here, but nothing in between: success means a full buffer of 4
      // values per texel, failure means an empty one.
      if (error == ImageError::None) {
        EXPECT_EQ(image.rgba.size(), image.TexelCount() * 4) << file;
      } else {
        EXPECT_TRUE(image.rgba.empty()) << file;
      }
    }
  }
  Image image;
  // The loop above would also accept these two if they decoded. Here they have to be refused.
  EXPECT_NE(DecodeFile(images + "/libpng/contrib/testpngs/crashers/badcrc.png", &image), ImageError::None);
  EXPECT_NE(DecodeFile(images + "/libpng/contrib/testpngs/crashers/badadler.png", &image), ImageError::None);
}

TEST(RealImages, JpegTestImagesAgreeAcrossCodings) {
  REQUIRE_IMAGES();
  std::string dir = images + "/libjpeg-turbo/testimages/";
  Image baseline, integer, arithmetic;
  ASSERT_EQ(DecodeFile(dir + "testorig.jpg", &baseline), ImageError::None);
  ASSERT_EQ(DecodeFile(dir + "testimgint.jpg", &integer), ImageError::None);
  ASSERT_EQ(DecodeFile(dir + "testimgari.jpg", &arithmetic), ImageError::None);
  EXPECT_EQ(baseline.width, 227u);
  EXPECT_EQ(baseline.height, 149u);
  ASSERT_EQ(integer.width, baseline.width);
  ASSERT_EQ(arithmetic.width, baseline.width);
  // JPEG is lossy, so the three files are not compared for equality; a mean difference under 3 per
  // channel counts as the same picture.
  EXPECT_LT(MeanDifference(baseline, integer), 3.0);
  EXPECT_LT(MeanDifference(baseline, arithmetic), 3.0);
  // 12-bit samples need another build of the library: refused, not misread.
  Image twelve;
  EXPECT_NE(DecodeFile(dir + "monkey12.jpg", &twelve), ImageError::None);
  EXPECT_TRUE(twelve.rgba.empty());
}

TEST(RealImages, JpegFilesWithCorruptDataWarningsAreAccepted) {
  REQUIRE_IMAGES();
  // The Irrlicht textures whose line ends were rewritten: damaged entropy data, as real textures carry.
  int accepted = 0;
  // This folder lies beside the images folder, not in it, so the path starts from SharedDir().
  for (const std::string& file : FilesIn(SharedDir() + "/realdata/x/irrlicht", ".jpg")) {
    Image image;
    ImageError error = DecodeFile(file, &image);
    if (error == ImageError::None) ++accepted;
    else EXPECT_TRUE(image.rgba.empty());
  }
  // Single files may be refused as long as they leave no texels, but at least one must be
  // accepted; this also catches an empty folder.
  EXPECT_GT(accepted, 0);
  for (const std::string& file : FilesIn(images + "/image-rs/tests/images/jpg", ".jpg")) {
    Image image;
    // The result is deliberately not checked: the loop asks only that the file can be read and
    // that the decoder returns.
    DecodeFile(file, &image);
  }
}

TEST(RealImages, BmpSuiteAgreesAcrossEncodings) {
  REQUIRE_IMAGES();
  std::string dir = images + "/image-rs/tests/images/bmp/images/";
  // Each file is measured against a reference encoding of the same picture. A tolerance of 0
  // demands equal colours. Encodings with fewer bits per channel get more room: with 5 bits the
  // levels lie 255 / 31, about 8.2, apart, so rounding alone can move a value by about 4.
  struct Case {
    const char* reference;
    const char* file;
    double tolerance;  // mean difference per channel
  } cases[] = {{"rgb24.bmp", "rgb32.bmp", 0},          {"rgb24.bmp", "rgb24prof.bmp", 0},
               {"rgb24.bmp", "rgb16-565.bmp", 4},      {"rgb24.bmp", "rgb16.bmp", 5},
               {"pal8.bmp", "pal8rle.bmp", 0},         {"pal8.bmp", "pal8v4.bmp", 0},
               {"pal8.bmp", "pal8v5.bmp", 0},          {"pal8.bmp", "pal8os2sp.bmp", 0},
               {"pal4.bmp", "pal4rle.bmp", 0},         {"rgb24.bmp", "pal8.bmp", 16},
               // bit-field masks SDL has no pixel format for
               {"rgb24.bmp", "rgb32bf.bmp", 0},        {"rgb24.bmp", "rgb32-111110.bmp", 3},
               {"rgb24.bmp", "rgb16-231.bmp", 40}};
  for (const Case& c : cases) {
    // A pair with either file absent is passed over, so a partial copy of the suite can still be
    // used.
    if (!fs::exists(dir + c.file) || !fs::exists(dir + c.reference)) continue;
    Image reference, image;
    ASSERT_EQ(DecodeFile(dir + c.reference, &reference), ImageError::None) << c.reference;
    EXPECT_EQ(reference.width, 127u);
    EXPECT_EQ(reference.height, 64u);
    ASSERT_EQ(DecodeFile(dir + c.file, &image), ImageError::None) << c.file;
    // Both sizes are asserted, not just expected, because MeanDifference walks the two buffers
    // with one index.
    ASSERT_EQ(image.width, reference.width) << c.file;
    ASSERT_EQ(image.height, reference.height) << c.file;
    EXPECT_LE(MeanDifference(image, reference), c.tolerance) << c.file;
  }
  // These have no reference picture here; the check is that their alpha channel is noticed.
  for (const char* name : {"rgba32.bmp", "rgba32-61754.bmp", "rgba16-1924.bmp"}) {
    Image image;
    ASSERT_EQ(DecodeFile(dir + name, &image), ImageError::None) << name;
    EXPECT_TRUE(image.hasAlpha) << name;
    EXPECT_EQ(image.width, 127u) << name;
  }
  // Bottom-up and top-down files of the other suite hold the same picture.
  for (const char* name : {"Info_R8_G8_B8", "Info_8_Bit", "Info_A8_R8_G8_B8", "V3_R5_G6_B5", "V3_X4_R4_G4_B4"}) {
    Image up, down;
    ASSERT_EQ(DecodeFile(dir + name + ".bmp", &up), ImageError::None) << name;
    ASSERT_EQ(DecodeFile(dir + name + "_Top_Down.bmp", &down), ImageError::None) << name;
    // Compares the whole buffers, alpha included. A decoder that ignored the row order would
    // return one of the two upside down.
    EXPECT_EQ(up.rgba, down.rgba) << name;
  }
}

TEST(RealImages, BadBmpsFailAndLenientOnesNeverHarm) {
  REQUIRE_IMAGES();
  std::string bad = images + "/image-rs/tests/bad/bmp/";
  for (const char* name : {"Bad_shortfile.bmp", "Bad_reallybig.bmp", "Bad_width.bmp", "Bad_height.bmp",
                           "Bad_badbitcount.bmp", "Bad_clrsUsed.bmp"}) {
    Image image;
    EXPECT_NE(DecodeFile(bad + name, &image), ImageError::None) << name;
    EXPECT_TRUE(image.rgba.empty());
  }
  // Only the six files named above must fail. Whatever else the folders hold may decode or not,
  // provided the buffer matches the outcome.
  for (const std::string& dir : {bad, images + "/image-rs/tests/images/bmp/images/lenient",
                                 images + "/image-rs/tests/images/bmp/images"}) {
    for (const std::string& file : FilesIn(dir, ".bmp")) {
      Image image;
      if (DecodeFile(file, &image) == ImageError::None) EXPECT_EQ(image.rgba.size(), image.TexelCount() * 4);
      else EXPECT_TRUE(image.rgba.empty());
    }
  }
}

TEST(RealImages, TgaSuiteAgreesAcrossEncodingsAndOrigins) {
  REQUIRE_IMAGES();
  std::string dir = images + "/image-rs/tests/images/tga/testsuite/";
  struct Pair {
    const char* a;
    const char* b;
  } pairs[] = {{"utc24.tga", "ctc24.tga"}, {"ubw8.tga", "cbw8.tga"}, {"ucm8.tga", "ccm8.tga"},
               {"utc24.tga", "utc32.tga"}, {"utc24.tga", "utc16.tga"}};
  for (const Pair& p : pairs) {
    Image a, b;
    ASSERT_EQ(DecodeFile(dir + p.a, &a), ImageError::None) << p.a;
    ASSERT_EQ(DecodeFile(dir + p.b, &b), ImageError::None) << p.b;
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    // p.b is a plain character pointer, so it is wrapped in a std::string to compare the text and
    // not the address. Only the 16-bit file may differ; the other pairs must match exactly in
    // colour.
    EXPECT_LE(MeanDifference(a, b), std::string(p.b) == "utc16.tga" ? 4.0 : 0.0) << p.a << " vs " << p.b;
  }
  // The origin files hold the same bytes and differ only in the origin bits: their pictures mirror.
  struct Mirror {
    // The flips say which axes to reverse when looking up the matching texel in the top-left
    // picture.
    const char* file;
    bool flipX, flipY;
  } mirrors[] = {{"bottom_left.tga", false, true}, {"top_right.tga", true, false}, {"bottom_right.tga", true, true}};
  Image topLeft;
  ASSERT_EQ(DecodeFile(dir + "top_left.tga", &topLeft), ImageError::None);
  for (const Mirror& m : mirrors) {
    Image image;
    ASSERT_EQ(DecodeFile(dir + m.file, &image), ImageError::None) << m.file;
    ASSERT_EQ(image.width, topLeft.width);
    // With flipX and a width of 4, column 0 is compared with column 3 and column 1 with column 2.
    // All 4 values of a texel must match, and same ends both loops at the first mismatch, which
    // gives one failure per file.
    bool same = true;
    for (uint32_t y = 0; y < image.height && same; ++y)
      for (uint32_t x = 0; x < image.width && same; ++x)
        same = std::equal(image.Texel(x, y), image.Texel(x, y) + 4,
                          topLeft.Texel(m.flipX ? image.width - 1 - x : x, m.flipY ? image.height - 1 - y : y));
    EXPECT_TRUE(same) << m.file;
  }
  for (const std::string& file : FilesIn(images + "/image-rs/tests/images/tga", ".tga")) {
    Image image;
    EXPECT_EQ(DecodeFile(file, &image), ImageError::None) << file;
  }
}

TEST(RealImages, DdsFilesDecode) {
  REQUIRE_IMAGES();
  std::vector<std::string> files = FilesIn(images + "/Dark-Basic-Pro", ".dds");
  // Stops here if the folder is missing, since the loop below would otherwise pass without
  // decoding anything.
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    Image image;
    ASSERT_EQ(DecodeFile(file, &image), ImageError::None) << file;
    EXPECT_GE(image.width, 64u) << file;
    EXPECT_GE(image.height, 64u) << file;
  }
}

TEST(RealImages, TexturesBesideTheXFilesDecode) {
  REQUIRE_IMAGES();
  int decoded = 0;
  for (const char* extension : {".bmp", ".png", ".tga", ".jpg", ".dds"}) {
    for (const std::string& file : FilesIn(SharedDir() + "/realdata/x", extension)) {
      Image image;
      ImageError error = DecodeFile(file, &image);
      // Only paths containing "irrlicht" may fail to decode, because that folder holds the damaged
      // textures; a failure anywhere else is reported with the name of its error.
      if (error == ImageError::None) ++decoded;
      else if (file.find("irrlicht") == std::string::npos) ADD_FAILURE() << file << ": " << ImageErrorName(error);
    }
  }
  // Guards against missing data, as the loops are silent when no file is found.
  EXPECT_GT(decoded, 20);
}
