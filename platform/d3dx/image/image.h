// The plain CPU image every decoder produces and every converter consumes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Which decoder read the image. The values are those of D3DXIMAGE_FILEFORMAT.
enum class ImageFileKind : uint32_t { Bmp = 0, Jpeg = 1, Tga = 2, Png = 3, Dds = 4 };

// Row-major texels, 4 bytes each in the order red, green, blue, alpha; rows top to bottom, no padding.
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
  // The file stores an alpha channel (or a transparency key); opaque images get alpha 255 everywhere.
  bool hasAlpha = false;
  ImageFileKind kind = ImageFileKind::Bmp;

  size_t TexelCount() const { return static_cast<size_t>(width) * height; }
  uint8_t* Texel(uint32_t x, uint32_t y) { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
  const uint8_t* Texel(uint32_t x, uint32_t y) const {
    return rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
  }
};

enum class ImageError {
  None,
  NotAnImage,   // no decoder recognises the bytes
  Corrupt,      // a decoder recognised the format and the data is damaged or unsupported
  TooLarge,     // the dimensions or the memory the decoder would need exceed the limits
  OutOfMemory,
};

// What a decoder may accept. Files come from anywhere, so every decoder checks the dimensions in the
// header before it allocates for them.
struct DecodeLimits {
  uint32_t maxWidth = 16384;
  uint32_t maxHeight = 16384;
  uint64_t maxTexels = 64ull << 20;      // 64 M texels: 256 MB of RGBA
  uint64_t maxMemory = 512ull << 20;     // what a decoder may allocate for its own work
  uint32_t maxJpegScans = 256;           // progressive JPEGs with more scans are refused

  bool Allows(uint64_t width, uint64_t height) const {
    return width > 0 && height > 0 && width <= maxWidth && height <= maxHeight && width * height <= maxTexels;
  }
};

const char* ImageErrorName(ImageError error);
