// One image decoder on arbitrary bytes (the build picks it through LOD_FUZZ_DECODER). A decoded image
// must be exactly as large as it says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/d3dx/image/image_decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DecodeLimits limits;
  limits.maxWidth = limits.maxHeight = 4096;
  limits.maxTexels = 1u << 22;
  limits.maxMemory = 64u << 20;
  Image image;
  ImageError error = LOD_FUZZ_DECODER(data, size, limits, &image);
  if (error == ImageError::None) {
    if (image.rgba.size() != image.TexelCount() * 4 || !limits.Allows(image.width, image.height)) std::abort();
  } else if (!image.rgba.empty()) {
    std::abort();
  }
  return 0;
}
