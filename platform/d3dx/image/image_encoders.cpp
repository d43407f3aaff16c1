/*
 * Encodes an image into a byte vector in memory. Each public function sets up the library object
 * and its error handler, then calls a helper that holds the `setjmp` and makes the encoding calls.
 * A fatal library error jumps back into that helper, which returns with `ok` still false. The
 * public function then destroys the library object and returns the bytes, or an empty vector if
 * `ok` was not set.
 */
#include "platform/d3dx/image/image_encoders.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <jpeglib.h>

namespace {

// libpng calls this for each piece of output; the io pointer is the vector given to
// `png_set_write_fn`.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Memory output has nothing to flush. A null callback would make libpng install its own stdio
// flush, which treats the io pointer as a FILE.
void NoFlush(png_structp) {}
// libpng requires that an error handler does not return, so this jumps to the `setjmp` in
// `WritePng`.
[[noreturn]] void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The vectors belong to `EncodePng` and are reached by pointer, so they outlive a jump out of
// libpng and are destroyed there.
struct PngWork {
  const Image* image;
  PngLayout layout;
  bool interlaced;
  std::vector<uint8_t>* out;
  std::vector<uint8_t>* rows;
  std::vector<png_color>* palette;
  std::vector<png_byte>* alphas;
  bool ok;
};

void WritePng(png_structp png, png_infop info, PngWork* work) {
  if (setjmp(png_jmpbuf(png))) return;
  const Image& image = *work->image;
  png_set_write_fn(png, work->out, AppendBytes, NoFlush);
  // `channels` must match the colour type, since it is also the number of bytes per texel in
  // `rows`.
  int colorType = PNG_COLOR_TYPE_RGBA;
  size_t channels = 4;
  if (work->layout == PngLayout::Rgb) colorType = PNG_COLOR_TYPE_RGB, channels = 3;
  if (work->layout == PngLayout::Gray) colorType = PNG_COLOR_TYPE_GRAY, channels = 1;
  if (work->layout == PngLayout::Palette) colorType = PNG_COLOR_TYPE_PALETTE, channels = 1;
  png_set_IHDR(png, info, image.width, image.height, 8, colorType,
               work->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Maps a packed RGBA value to its palette index; indices are given out in order of first
  // appearance.
  std::map<uint32_t, uint8_t> indexOf;
  work->rows->resize(image.TexelCount() * channels);
  for (size_t i = 0; i < image.TexelCount(); ++i) {
    const uint8_t* t = &image.rgba[i * 4];
    uint8_t* dst = &(*work->rows)[i * channels];
    if (work->layout == PngLayout::Palette) {
      uint32_t key = t[0] | (t[1] << 8) | (t[2] << 16) | (static_cast<uint32_t>(t[3]) << 24);
      auto found = indexOf.find(key);
      if (found == indexOf.end()) {
        // A 257th distinct texel has no 8-bit index. Returning here leaves `ok` false, so the
        // caller gets an empty result.
        if (indexOf.size() == 256) return;
        found = indexOf.emplace(key, static_cast<uint8_t>(indexOf.size())).first;
        // Both lists grow together because a tRNS entry applies to the palette entry with the same
        // index.
        work->palette->push_back(png_color{t[0], t[1], t[2]});
        work->alphas->push_back(t[3]);
      }
      dst[0] = found->second;
    } else if (work->layout == PngLayout::Gray) {
      // Gray stores the red channel alone, so the image is expected to have equal colour channels.
      dst[0] = t[0];
    } else {
      std::memcpy(dst, t, channels);
    }
  }
  if (work->layout == PngLayout::Palette) {
    png_set_PLTE(png, info, work->palette->data(), static_cast<int>(work->palette->size()));
    bool anyTransparent = false;
    for (png_byte a : *work->alphas) anyTransparent |= a != 255;
    if (anyTransparent) png_set_tRNS(png, info, work->alphas->data(), static_cast<int>(work->alphas->size()), nullptr);
  }
  png_write_info(png, info);
  // For Adam7, libpng wants the full set of rows again on every pass and picks out the texels it
  // needs itself.
  int passes = work->interlaced ? png_set_interlace_handling(png) : 1;
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < image.height; ++y) png_write_row(png, &(*work->rows)[y * image.width * channels]);
  png_write_end(png, info);
  work->ok = true;
}

// `base` must stay the first member: `JpegFail` casts the library's `err` pointer back to this
// struct to find the jump buffer.
struct JpegErrors {
  jpeg_error_mgr base;
  jmp_buf jump;
};
[[noreturn]] void JpegFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }

struct JpegWork {
  const Image* image;
  int quality;
  bool progressive;
  unsigned char* buffer;
  unsigned long size;
  bool ok;
};

void WriteJpeg(jpeg_compress_struct* cinfo, JpegErrors* errors, JpegWork* work) {
  if (setjmp(errors->jump)) return;
  jpeg_create_compress(cinfo);
  jpeg_mem_dest(cinfo, &work->buffer, &work->size);
  cinfo->image_width = work->image->width;
  cinfo->image_height = work->image->height;
  cinfo->input_components = 4;
  // This libjpeg-turbo extension reads RGBA rows directly and ignores the alpha byte, so no
  // repacking is needed. It has to be set before `jpeg_set_defaults`, which derives the file's
  // colour space from it.
  cinfo->in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, work->quality, TRUE);
  if (work->progressive) jpeg_simple_progression(cinfo);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = const_cast<uint8_t*>(work->image->Texel(0, cinfo->next_scanline));
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  work->ok = true;
}

}  // namespace

std::vector<uint8_t> EncodePng(const Image& image, PngLayout layout, bool interlaced) {
  std::vector<uint8_t> out, rows;
  std::vector<png_color> palette;
  std::vector<png_byte> alphas;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, nullptr);
  if (png == nullptr) return {};
  png_infop info = png_create_info_struct(png);
  PngWork work{&image, layout, interlaced, &out, &rows, &palette, &alphas, false};
  if (info != nullptr) WritePng(png, info, &work);
  png_destroy_write_struct(&png, &info);
  if (!work.ok) out.clear();
  return out;
}

std::vector<uint8_t> EncodeJpeg(const Image& image, int quality, bool progressive) {
  // Zeroed so that `jpeg_destroy_compress` finds a null memory manager if creation failed early.
  jpeg_compress_struct cinfo{};
  JpegErrors errors{};
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = JpegFail;
  JpegWork work{&image, quality, progressive, nullptr, 0, false};
  WriteJpeg(&cinfo, &errors, &work);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> out;
  if (work.ok && work.buffer != nullptr) out.assign(work.buffer, work.buffer + work.size);
  // `jpeg_mem_dest` allocates its buffer with malloc and leaves it to the caller, and destroying
  // the compressor does not release it.
  std::free(work.buffer);
  return out;
}
