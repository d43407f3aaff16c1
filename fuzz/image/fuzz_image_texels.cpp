// Any bytes through the whole texture path on the CPU: decode, scale to powers of two, mip levels,
// and storage in a format chosen by the first byte.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3dx/image/image_decoders.h"
#include "platform/d3dx/image/image_resample.h"
#include "platform/d3dx/image/texel_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const D3DFORMAT formats[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4,
                                      D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5, D3DFMT_L8};
  D3DFORMAT format = formats[data[0] % (sizeof formats / sizeof formats[0])];
  DecodeLimits limits;
  limits.maxWidth = limits.maxHeight = 512;
  limits.maxTexels = 1u << 16;
  Image image;
  if (DecodeImage(data + 1, size - 1, limits, &image) != ImageError::None) return 0;
  Image level = ResizeImage(image, RoundUpToPowerOfTwo(image.width), RoundUpToPowerOfTwo(image.height),
                            (data[0] & 8) ? ResampleFilter::Point : ResampleFilter::Triangle);
  TexelFormatInfo info;
  FindTexelFormat(format, &info);
  for (int i = 0; i < 3; ++i) {
    uint32_t pitch = FormatRowBytes(info, level.width);
    std::vector<uint8_t> stored(static_cast<size_t>(pitch) * FormatRowCount(info, level.height));
    StoreImage(level, format, stored.data(), static_cast<int>(pitch));
    level = HalveImage(level);
  }
  return 0;
}
