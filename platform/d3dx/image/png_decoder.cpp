// PNG through libpng. Errors leave libpng by longjmp back to the one function that called setjmp; that
// function keeps only trivially destructible locals, and everything it allocates is owned by the
// caller's objects, so nothing leaks when a row in the middle of the file turns out to be damaged.
#include <png.h>

#include <cstring>
#include <new>
#include <vector>

#include "platform/d3dx/image/image_decoders.h"

namespace {

struct PngSource {
  const uint8_t* data;
  size_t size;
  size_t offset;
};

struct PngJob {
  PngSource source;
  const DecodeLimits* limits;
  Image* image;
  std::vector<png_bytep>* rows;
  ImageError error;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->size - source->offset) png_error(png, "read past the end of the data");
  std::memcpy(out, source->data + source->offset, length);
  source->offset += length;
}

[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// Runs the whole read; returns through longjmp on any libpng error.
void ReadPng(png_structp png, png_infop info, PngJob* job) {
  if (setjmp(png_jmpbuf(png))) {
    if (job->error == ImageError::None) job->error = ImageError::Corrupt;
    return;
  }
  png_set_read_fn(png, &job->source, ReadFromMemory);
  png_set_user_limits(png, job->limits->maxWidth, job->limits->maxHeight);
  png_set_chunk_cache_max(png, 1000);
  png_set_chunk_malloc_max(png, 8u << 20);
  // Only the pixels and transparency matter. libpng would allocate a buffer of whatever length a text,
  // profile or other ancillary chunk claims before finding the data missing, so those are skipped
  // unread instead.
  static const png_byte ignored[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0"
                                    "sCAL\0sPLT\0sRGB\0sTER\0tEXt\0tIME\0zTXt";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, ignored, static_cast<int>(sizeof ignored / 5));
  png_read_info(png, info);

  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  if (!job->limits->Allows(width, height)) {
    job->error = ImageError::TooLarge;
    return;
  }
  int colorType = png_get_color_type(png, info);
  bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;

  png_set_expand(png);  // palette to RGB, low-bit grey to 8 bits, tRNS to alpha
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) {
    job->error = ImageError::Corrupt;
    return;
  }

  Image& image = *job->image;
  image.width = width;
  image.height = height;
  image.hasAlpha = alpha;
  image.kind = ImageFileKind::Png;
  try {
    image.rgba.resize(image.TexelCount() * 4);
    job->rows->resize(height);
  } catch (const std::bad_alloc&) {
    job->error = ImageError::OutOfMemory;
    return;
  }
  for (png_uint_32 y = 0; y < height; ++y) (*job->rows)[y] = image.Texel(0, y);
  png_read_image(png, job->rows->data());
  png_read_end(png, nullptr);
}

}  // namespace

ImageError DecodePng(const uint8_t* data, size_t size, const DecodeLimits& limits, Image* image) {
  *image = Image{};
  if (!LooksLikePng(data, size)) return ImageError::NotAnImage;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (png == nullptr) return ImageError::OutOfMemory;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return ImageError::OutOfMemory;
  }
  std::vector<png_bytep> rows;
  PngJob job{{data, size, 0}, &limits, image, &rows, ImageError::None};
  ReadPng(png, info, &job);
  png_destroy_read_struct(&png, &info, nullptr);
  if (job.error != ImageError::None) *image = Image{};
  return job.error;
}
