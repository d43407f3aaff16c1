/*
 * Encodes known pictures in each supported file format, runs the bytes through DecodeImage and
 * compares the result with the texels that went in. Lossless layouts must match exactly, while
 * JPEG and 16-bit colour get a tolerance. Further tests feed damaged, foreign or oversized files
 * and check both the error and that a failed decode leaves no texels behind. The files come from
 * the project's encoders and from the byte-level writers in image_bytes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "image_bytes.h"
#include "platform/d3dx/image/image_decoders.h"
#include "platform/d3dx/image/image_encoders.h"

namespace {

// Gives the picture expected from a layout that stores no alpha. The image is taken by value, so
// the caller's copy keeps its alpha.
Image Opaque(Image image) {
  for (size_t i = 0; i < image.TexelCount(); ++i) image.rgba[i * 4 + 3] = 255;
  image.hasAlpha = false;
  return image;
}

Image Gray(Image image) {
  // Gray here is the red channel copied, not a weighted luminance: pure green becomes black and
  // white stays white.
  for (size_t i = 0; i < image.TexelCount(); ++i) image.rgba[i * 4 + 1] = image.rgba[i * 4 + 2] = image.rgba[i * 4];
  return image;
}

// Returns the largest error in any channel. The loop runs over a's bytes and indexes b with the
// same position, so b must hold at least as many; the callers check width and height first.
int MaxDifference(const Image& a, const Image& b) {
  int worst = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i) worst = std::max(worst, std::abs(a.rgba[i] - b.rgba[i]));
  return worst;
}

}  // namespace

TEST(ImageDecoders, EveryKindDecodesToTheTexelsItHolds) {
  const Image picture = KnownPicture();
  struct Case {
    const char* name;
    Bytes bytes;
    Image expected;
    ImageFileKind kind;
    bool hasAlpha;
    // Only the R5G6B5 file needs a tolerance: its 5-bit channels have steps of about 8.2, so
    // rounding moves a value by up to 4. Blue 30 is stored as 4 and comes back as about 33.
    int tolerance;
  } cases[] = {
      {"png rgba", EncodePng(picture, PngLayout::Rgba), picture, ImageFileKind::Png, true, 0},
      {"png rgba interlaced", EncodePng(picture, PngLayout::Rgba, true), picture, ImageFileKind::Png, true, 0},
      {"png rgb", EncodePng(picture, PngLayout::Rgb), Opaque(picture), ImageFileKind::Png, false, 0},
      {"png gray", EncodePng(picture, PngLayout::Gray), Gray(Opaque(picture)), ImageFileKind::Png, false, 0},
      {"png palette with tRNS", EncodePng(picture, PngLayout::Palette), picture, ImageFileKind::Png, true, 0},
      {"bmp 24 bottom-up", Bmp24(picture, false), Opaque(picture), ImageFileKind::Bmp, false, 0},
      {"bmp 24 top-down", Bmp24(picture, true), Opaque(picture), ImageFileKind::Bmp, false, 0},
      {"bmp 8 palette", Bmp8(picture, false), Opaque(picture), ImageFileKind::Bmp, false, 0},
      {"bmp 8 rle", Bmp8(picture, true), Opaque(picture), ImageFileKind::Bmp, false, 0},
      {"tga 24", Tga(picture, 24, false, false), Opaque(picture), ImageFileKind::Tga, false, 0},
      {"tga 32 top-down", Tga(picture, 32, false, true), picture, ImageFileKind::Tga, true, 0},
      {"tga 32 rle", Tga(picture, 32, true, false), picture, ImageFileKind::Tga, true, 0},
      {"dds a8r8g8b8", Dds32(picture), picture, ImageFileKind::Dds, true, 0},
      {"dds r5g6b5", Dds565(picture), Opaque(picture), ImageFileKind::Dds, false, 4},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An encoder that returned nothing is caught here, before the decoder could be blamed for it.
    ASSERT_FALSE(c.bytes.empty());
    Image image;
    ASSERT_EQ(DecodeImage(c.bytes.data(), c.bytes.size(), DecodeLimits{}, &image), ImageError::None);
    EXPECT_EQ(image.kind, c.kind);
    EXPECT_EQ(image.hasAlpha, c.hasAlpha);
    // Wrong dimensions must stop the case, because the comparison below relies on equal texel
    // counts.
    ASSERT_EQ(image.width, 3u);
    ASSERT_EQ(image.height, 2u);
    EXPECT_LE(MaxDifference(image, c.expected), c.tolerance);
  }
}

TEST(ImageDecoders, JpegDecodesWithinItsLoss) {
  Image flat;
  flat.width = 16;
  flat.height = 8;
  // One colour throughout leaves no detail for JPEG to discard, so only colour conversion and
  // quantisation rounding remain, and a tolerance of 3 is enough.
  for (uint32_t i = 0; i < 128; ++i) flat.rgba.insert(flat.rgba.end(), {200, 100, 50, 255});
  for (bool progressive : {false, true}) {
    Bytes bytes = EncodeJpeg(flat, 95, progressive);
    Image image;
    ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), DecodeLimits{}, &image), ImageError::None);
    EXPECT_EQ(image.kind, ImageFileKind::Jpeg);
    EXPECT_FALSE(image.hasAlpha);
    ASSERT_EQ(image.width, 16u);
    ASSERT_EQ(image.height, 8u);
    EXPECT_LE(MaxDifference(image, flat), 3);
  }
}

TEST(ImageDecoders, JpegWithCorruptDataWarningsIsAccepted) {
  // Damaged entropy data makes the library warn and fill in; real textures carry such damage.
  Image picture;
  picture.width = picture.height = 64;
  for (uint32_t i = 0; i < 64 * 64; ++i)
    picture.rgba.insert(picture.rgba.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 4), 90, 255});
  Bytes jpeg = EncodeJpeg(picture, 85);
  Bytes cut(jpeg.begin(), jpeg.begin() + jpeg.size() * 2 / 3);  // premature end of the scan
  Bytes garbled = jpeg;
  for (size_t i = garbled.size() / 2; i < garbled.size() / 2 + 40; ++i) garbled[i] = 0xd9;  // stray marker bytes
  for (const Bytes* damaged : {&cut, &garbled}) {
    Image image;
    ASSERT_EQ(DecodeImage(damaged->data(), damaged->size(), DecodeLimits{}, &image), ImageError::None);
    EXPECT_EQ(image.width, 64u);
    // The full texel count is required: the part that was lost has to be filled in, not left off.
    EXPECT_EQ(image.rgba.size(), 64u * 64 * 4);
  }
}

TEST(ImageDecoders, DxtBlocksInDdsDecode) {
  // One DXT1 block: end points pure red (0xF800) and pure blue (0x001F), four-colour mode; the rows
  // use indices 0, 1, 2, 3 in turn.
  Bytes dxt1 = {0x00, 0xf8, 0x1f, 0x00, 0x00, 0x55, 0xaa, 0xff};
  Image image;
  Bytes file = DdsBlocks("DXT1", 4, 4, dxt1);
  ASSERT_EQ(DecodeImage(file.data(), file.size(), DecodeLimits{}, &image), ImageError::None);
  const uint8_t rows[4][3] = {{255, 0, 0}, {0, 0, 255}, {170, 0, 85}, {85, 0, 170}};
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      const uint8_t* t = image.Texel(x, y);
      EXPECT_EQ(t[0], rows[y][0]) << x << "," << y;
      EXPECT_EQ(t[2], rows[y][2]) << x << "," << y;
      EXPECT_EQ(t[3], 255);
    }
  }
  // DXT3: explicit alpha 0..15 across the block, colour all white; a 2x2 image keeps the top-left texels.
  Bytes dxt3 = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0};
  file = DdsBlocks("DXT3", 2, 2, dxt3);
  ASSERT_EQ(DecodeImage(file.data(), file.size(), DecodeLimits{}, &image), ImageError::None);
  ASSERT_EQ(image.width, 2u);
  EXPECT_TRUE(image.hasAlpha);
  EXPECT_EQ(image.Texel(0, 0)[3], 0);
  EXPECT_EQ(image.Texel(1, 0)[3], 17);
  EXPECT_EQ(image.Texel(0, 1)[3], 4 * 17);
  EXPECT_EQ(image.Texel(1, 1)[0], 255);
}

TEST(ImageDecoders, DamagedOrForeignBytesFailCleanly) {
  const Image picture = KnownPicture();
  Bytes png = EncodePng(picture, PngLayout::Rgba);
  Bytes jpeg = EncodeJpeg(picture, 90);
  Bytes bmp = Bmp24(picture, false);
  Bytes dds = Dds32(picture);
  // The three helpers take their bytes by value, so each case damages its own copy and the good
  // files stay usable for the next.
  auto cut = [](Bytes b, size_t keep) {
    b.resize(keep);
    return b;
  };
  auto poke = [](Bytes b, size_t at, uint8_t value) {
    b[at] = value;
    return b;
  };
  auto withSize = [](Bytes b, size_t widthAt, uint32_t width) {
    // The width is written low byte first, as BMP and DDS store it. PNG reads the high byte first,
    // so 0x00400000 arrives there as 16384, and the header's CRC is left as it was.
    for (int i = 0; i < 4; ++i) b[widthAt + i] = static_cast<uint8_t>(width >> (8 * i));
    return b;
  };
  // The offsets follow from the layouts: the PNG width is at 16 and its header CRC at 29, the BMP
  // width at 18 and the DDS width at 16. A BMP cut to 60 bytes keeps 6 of its 24 pixel bytes. The
  // oversized BMP and DDS lack the pixels for their width too, yet must report TooLarge, so the
  // limit has to be tested before the data length.
  struct Case {
    const char* name;
    Bytes bytes;
    ImageError expected;
  } cases[] = {
      {"empty", {}, ImageError::NotAnImage},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n', 'x', 'o', 'f', ' ', '0', '3', '0', '3'},
       ImageError::NotAnImage},
      {"png signature only", cut(png, 8), ImageError::Corrupt},
      {"png cut in the data", cut(png, png.size() - 20), ImageError::Corrupt},
      {"png header crc broken", poke(png, 29, png[29] ^ 0xff), ImageError::Corrupt},
      {"png wider than the limit", withSize(png, 16, 0x00400000), ImageError::Corrupt},
      {"jpeg markers only", cut(jpeg, 4), ImageError::Corrupt},
      {"bmp header only", cut(bmp, 20), ImageError::Corrupt},
      {"bmp too wide", withSize(bmp, 18, 1u << 20), ImageError::TooLarge},
      {"bmp pixels cut", cut(bmp, 60), ImageError::Corrupt},
      {"dds header cut", cut(dds, 100), ImageError::Corrupt},
      {"dds pixels cut", cut(dds, dds.size() - 1), ImageError::Corrupt},
      {"dds too wide", withSize(dds, 16, 1u << 20), ImageError::TooLarge},
      {"dds unknown fourcc", DdsBlocks("ATI2", 4, 4, Bytes(16, 0)), ImageError::Corrupt},
      {"tga pixels cut", cut(Tga(picture, 24, false, false), 25), ImageError::NotAnImage},
  };
  for (Case& c : cases) {
    Image image;
    EXPECT_EQ(DecodeImage(c.bytes.data(), c.bytes.size(), DecodeLimits{}, &image), c.expected) << c.name;
    // A failure must not hand out partly decoded texels.
    EXPECT_TRUE(image.rgba.empty()) << c.name;
  }
}

TEST(ImageDecoders, LimitsAreCheckedBeforeDecoding) {
  Image big;
  big.width = 300;
  big.height = 200;
  big.rgba.assign(big.TexelCount() * 4, 7);
  DecodeLimits tight;
  // Only the width is over the limit, 300 against 256; the height keeps its default.
  tight.maxWidth = 256;
  std::vector<Bytes> files = {EncodePng(big, PngLayout::Rgb), EncodeJpeg(big, 80), Bmp24(big, false),
                              Tga(big, 24, false, false), Dds32(big)};
  for (const Bytes& file : files) {
    Image image;
    ImageError error = DecodeImage(file.data(), file.size(), tight, &image);
    // Either error will do, since an oversized PNG may be reported as Corrupt, as in the damage
    // cases above.
    EXPECT_TRUE(error == ImageError::TooLarge || error == ImageError::Corrupt) << ImageErrorName(error);
    // The same bytes decode under the default limits, which shows that the width alone caused the
    // refusal.
    EXPECT_EQ(DecodeImage(file.data(), file.size(), DecodeLimits{}, &image), ImageError::None);
  }
}
