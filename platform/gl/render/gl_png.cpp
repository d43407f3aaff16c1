/*
 * Saves RGBA pixels as an 8-bit RGB PNG through libpng. WriteTargetPng reads the renderer's target
 * into memory and passes it to WriteRgbaPng, which strips alpha and writes the rows from the top
 * down.
 */
#include "platform/gl/render/gl_png.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/gl/render/gl_renderer.h"

bool WriteRgbaPng(const char* path, std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba) {
  if (path == nullptr || rgba == nullptr || width == 0 || height == 0) return false;
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // Both vectors are declared before setjmp, so a jump back from libpng does not skip their
  // destructors.
  std::vector<png_bytep> rows(height);
  std::vector<std::uint8_t> rgb;
  bool ok = false;
  // A libpng error jumps back here with a nonzero value, which skips the block and leaves ok
  // false.
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::size_t pixels = static_cast<std::size_t>(width) * height;
    rgb.resize(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
      rgb[i * 3] = rgba[i * 4];
      rgb[i * 3 + 1] = rgba[i * 4 + 1];
      rgb[i * 3 + 2] = rgba[i * 4 + 2];
    }
    for (std::uint32_t y = 0; y < height; ++y) rows[y] = rgb.data() + static_cast<std::size_t>(y) * width * 3;
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    ok = true;
  }
  // Runs after success and failure alike; a null png or info is accepted.
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  // The file is closed first in either case, and a failed close, such as a last flush that did not
  // fit on the disk, also counts as failure.
  return std::fclose(file) == 0 && ok;
}

bool WriteTargetPng(const GlRenderer& renderer, const char* path) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(renderer.TargetWidth()) * renderer.TargetHeight() * 4);
  // A target without size gives an empty vector and so returns false before any read.
  if (rgba.empty() || !renderer.ReadTarget(rgba.data(), rgba.size())) return false;
  return WriteRgbaPng(path, renderer.TargetWidth(), renderer.TargetHeight(), rgba.data());
}
