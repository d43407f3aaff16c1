// Writes the seed corpora of the image fuzz targets: small files of every layout the decoders read,
// made by the same writers the tests use. Usage: make_image_seeds CORPUS_DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/d3dx/image/image_encoders.h"
#include "tests/platform/d3dx/image/image_bytes.h"

namespace {

// Encodes small pictures in several layouts into one table in main, then stores each entry twice
// through Save. One copy goes unchanged into a folder named after its format. The other goes to
// fuzz_image_texels behind one extra byte, because that target reads byte 0 as its format and
// filter choice and decodes only what follows. A negative formatByte means no extra byte.
void Save(const std::string& dir, const std::string& name, const Bytes& bytes, int formatByte = -1) {
  std::filesystem::create_directories(dir);
  std::ofstream out(dir + "/" + name, std::ios::binary);
  if (formatByte >= 0) out.put(static_cast<char>(formatByte));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// At 16 columns red climbs to 240 and alpha falls from 255 to 135, so no channel wraps. A wider
// picture would wrap red, since x * 16 is cut to a byte.
Image Gradient(uint32_t width, uint32_t height) {
  Image image;
  image.width = width;
  image.height = height;
  image.hasAlpha = true;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      image.rgba.insert(image.rgba.end(), {static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16),
                                           static_cast<uint8_t>(128), static_cast<uint8_t>(255 - x * 8)});
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  std::string root = argv[1];
  Image known = KnownPicture(), gradient = Gradient(16, 8);
  const std::pair<std::string, Bytes> files[] = {
      {"png/rgba.png", EncodePng(known, PngLayout::Rgba)},
      {"png/palette.png", EncodePng(known, PngLayout::Palette)},
      {"png/gray_interlaced.png", EncodePng(gradient, PngLayout::Gray, true)},
      {"png/rgb.png", EncodePng(gradient, PngLayout::Rgb)},
      {"jpeg/baseline.jpg", EncodeJpeg(gradient, 75)},
      {"jpeg/progressive.jpg", EncodeJpeg(gradient, 60, true)},
      {"bmp/rgb24.bmp", Bmp24(known, false)},
      {"bmp/top_down.bmp", Bmp24(known, true)},
      {"bmp/pal8.bmp", Bmp8(known, false)},
      {"bmp/rle8.bmp", Bmp8(known, true)},
      {"tga/rgb24.tga", Tga(known, 24, false, false)},
      {"tga/rle32.tga", Tga(known, 32, true, false)},
      {"tga/top_down.tga", Tga(gradient, 32, false, true)},
      {"dds/argb.dds", Dds32(known)},
      {"dds/565.dds", Dds565(known)},
      {"dds/dxt1.dds", DdsBlocks("DXT1", 4, 4, {0x00, 0xf8, 0x1f, 0x00, 0x00, 0x55, 0xaa, 0xff})},
      {"dds/dxt5.dds", DdsBlocks("DXT5", 4, 4, Bytes(16, 0x5a))},
  };
  int formatByte = 0;
  for (const auto& [name, bytes] : files) {
    std::string kind = name.substr(0, name.find('/'));
    std::string file = name.substr(name.find('/') + 1);
    Save(root + "/fuzz_" + kind, file, bytes);
    // The counter runs from 0 to 16 over the table. The target takes it modulo 8 for the format
    // and tests bit 3 for the filter: entry 9, bmp/rle8.bmp, gets 9 % 8 = 1, A8R8G8B8, with point
    // sampling.
    Save(root + "/fuzz_image_texels", kind + "_" + file, bytes, formatByte++);
  }
  return 0;
}
