/*
 * Picks a decoder from the first bytes of the data and turns error codes into text. `DecodeImage`
 * clears the output, tests the signatures in turn and passes the same arguments on to the first
 * match. Whatever matches none of them goes to the TGA decoder, whose result then decides whether
 * the bytes are an image.
 */
#include <cstring>

#include "platform/d3dx/image/image_decoders.h"

bool LooksLikePng(const uint8_t* data, size_t size) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The length is tested first so that a short buffer is not read past its end.
  return size >= 8 && std::memcmp(data, signature, 8) == 0;
}
bool LooksLikeJpeg(const uint8_t* data, size_t size) {
  return size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff;
}
bool LooksLikeBmp(const uint8_t* data, size_t size) { return size >= 2 && data[0] == 'B' && data[1] == 'M'; }
bool LooksLikeDds(const uint8_t* data, size_t size) { return size >= 4 && std::memcmp(data, "DDS ", 4) == 0; }

ImageError DecodeImage(const uint8_t* data, size_t size, const DecodeLimits& limits, Image* image) {
  *image = Image{};
  // Must precede the signature tests, which read through `data` as soon as `size` is large enough.
  if (data == nullptr || size == 0) return ImageError::NotAnImage;
  if (LooksLikePng(data, size)) return DecodePng(data, size, limits, image);
  if (LooksLikeJpeg(data, size)) return DecodeJpeg(data, size, limits, image);
  if (LooksLikeBmp(data, size)) return DecodeBmp(data, size, limits, image);
  if (LooksLikeDds(data, size)) return DecodeDds(data, size, limits, image);
  return DecodeTga(data, size, limits, image);
}

const char* ImageErrorName(ImageError error) {
  switch (error) {
    case ImageError::None: return "none";
    case ImageError::NotAnImage: return "not an image";
    case ImageError::Corrupt: return "corrupt";
    case ImageError::TooLarge: return "too large";
    case ImageError::OutOfMemory: return "out of memory";
  }
  return "unknown";
}
