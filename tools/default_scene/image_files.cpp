/*
 * Converts colours given as floats into stored bytes and turns finished images into PNG or JPEG
 * data in memory. Set and Add write pixels through ToByte, and the encoders hand the same byte
 * array to stb_image_write, which returns its output through Append. The asserts state the
 * preconditions: coordinates inside the image and an encoder that succeeds.
 */
#include "tools/default_scene/image_files.h"

#include <cassert>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "tools/default_scene/det_math.h"

namespace default_scene {

namespace {

// Clamping comes first so that the cast stays in range: 0.5 becomes 128, and 1.0 gives 255.5,
// which truncates to 255.
std::uint8_t ToByte(double v) { return static_cast<std::uint8_t>(Clamp(v, 0.0, 1.0) * 255.0 + 0.5); }

void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

void Image::Set(int x, int y, double r, double g, double b) {
  assert(x >= 0 && x < width && y >= 0 && y < height && "pixel outside the image");
  std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
  p[0] = ToByte(r);
  p[1] = ToByte(g);
  p[2] = ToByte(b);
}

void Image::Add(int x, int y, double r, double g, double b) {
  assert(x >= 0 && x < width && y >= 0 && y < height && "pixel outside the image");
  std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
  // The sum starts from the stored byte, so an increment below half a step, such as 0.001, leaves
  // the pixel unchanged however often it is added.
  p[0] = ToByte(p[0] / 255.0 + r);
  p[1] = ToByte(p[1] / 255.0 + g);
  p[2] = ToByte(p[2] / 255.0 + b);
}

std::vector<std::uint8_t> EncodePng(const Image& image) {
  std::vector<std::uint8_t> out;
  const int ok = stbi_write_png_to_func(Append, &out, image.width, image.height, 3, image.rgb.data(), image.width * 3);
  assert(ok && "stb_image_write refused a valid image");
  (void)ok;
  return out;
}

std::vector<std::uint8_t> EncodeJpeg(const Image& image, int quality) {
  std::vector<std::uint8_t> out;
  const int ok = stbi_write_jpg_to_func(Append, &out, image.width, image.height, 3, image.rgb.data(), quality);
  assert(ok && "stb_image_write refused a valid image");
  (void)ok;
  return out;
}

}  // namespace default_scene
