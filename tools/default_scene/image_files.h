#pragma once
// An 8-bit RGB image and its encodings as the texture files the scene names (PNG and baseline JPEG,
// written with stb_image_write, whose output depends on nothing but the pixels and the settings).

#include <cstdint>
#include <vector>

namespace default_scene {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel

  Image(int w, int h) : width(w), height(h), rgb(static_cast<std::size_t>(w) * h * 3, 0) {}
  // Stores a colour given as floats in [0, 1] (clamped, rounded to nearest).
  void Set(int x, int y, double r, double g, double b);
  // Adds to a pixel, saturating.
  void Add(int x, int y, double r, double g, double b);
};

std::vector<std::uint8_t> EncodePng(const Image& image);
std::vector<std::uint8_t> EncodeJpeg(const Image& image, int quality);

}  // namespace default_scene
