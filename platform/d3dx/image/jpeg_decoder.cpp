// JPEG through libjpeg-turbo. The error manager never returns into the library: a fatal error jumps
// back to the function that started the decode. Warnings about corrupt data (premature end, extraneous
// bytes) are accepted, as real textures carry them; the library fills what is missing. A progress
// monitor stops files with an absurd number of progressive scans, and the memory manager's cap bounds
// what the library allocates for itself.
#include <csetjmp>
#include <cstdio>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/d3dx/image/image_decoders.h"

namespace {

struct JpegErrorManager {
  jpeg_error_mgr base;
  jmp_buf jump;
};

[[noreturn]] void OnError(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  std::longjmp(manager->jump, 1);
}

// Warnings only count; corrupt-data warnings are part of real files.
void OnMessage(j_common_ptr cinfo, int level) {
  if (level < 0) cinfo->err->num_warnings++;
}

struct ScanLimit {
  jpeg_progress_mgr base;
  uint32_t maxScans;
};

void CheckScans(j_common_ptr cinfo) {
  if (cinfo->is_decompressor == 0) return;
  auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
  auto* limit = reinterpret_cast<ScanLimit*>(cinfo->progress);
  if (decompress->input_scan_number > static_cast<int>(limit->maxScans)) {
    cinfo->err->msg_code = JERR_BAD_SCAN_SCRIPT;
    cinfo->err->error_exit(cinfo);
  }
}

struct JpegJob {
  const uint8_t* data;
  size_t size;
  const DecodeLimits* limits;
  Image* image;
  jpeg_progress_mgr* progress;
  ImageError error;
};

void ReadJpeg(jpeg_decompress_struct* cinfo, JpegErrorManager* errors, JpegJob* job) {
  if (setjmp(errors->jump)) {
    if (job->error == ImageError::None) job->error = ImageError::Corrupt;
    return;
  }
  jpeg_create_decompress(cinfo);  // clears every member but the error manager
  cinfo->progress = job->progress;
  cinfo->mem->max_memory_to_use = static_cast<long>(job->limits->maxMemory);
  jpeg_mem_src(cinfo, job->data, static_cast<unsigned long>(job->size));
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) {
    job->error = ImageError::Corrupt;
    return;
  }
  if (!job->limits->Allows(cinfo->image_width, cinfo->image_height)) {
    job->error = ImageError::TooLarge;
    return;
  }
  // Progressive files keep every coefficient in memory: about two bytes per sample.
  uint64_t coefficientBytes = static_cast<uint64_t>(cinfo->image_width) * cinfo->image_height *
                              static_cast<uint64_t>(cinfo->num_components) * 2;
  if (cinfo->progressive_mode && coefficientBytes > job->limits->maxMemory) {
    job->error = ImageError::TooLarge;
    return;
  }
  cinfo->out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(cinfo);
  if (cinfo->output_components != 4) {
    job->error = ImageError::Corrupt;
    return;
  }
  Image& image = *job->image;
  image.width = cinfo->output_width;
  image.height = cinfo->output_height;
  image.hasAlpha = false;
  image.kind = ImageFileKind::Jpeg;
  try {
    image.rgba.resize(image.TexelCount() * 4);
  } catch (const std::bad_alloc&) {
    job->error = ImageError::OutOfMemory;
    return;
  }
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = image.Texel(0, cinfo->output_scanline);
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
      job->error = ImageError::Corrupt;
      return;
    }
  }
  jpeg_finish_decompress(cinfo);
}

}  // namespace

ImageError DecodeJpeg(const uint8_t* data, size_t size, const DecodeLimits& limits, Image* image) {
  *image = Image{};
  if (!LooksLikeJpeg(data, size)) return ImageError::NotAnImage;
  jpeg_decompress_struct cinfo{};
  JpegErrorManager errors{};
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnError;
  errors.base.emit_message = OnMessage;
  ScanLimit scanLimit{};
  scanLimit.base.progress_monitor = CheckScans;
  scanLimit.maxScans = limits.maxJpegScans;
  JpegJob job{data, size, &limits, image, &scanLimit.base, ImageError::None};
  ReadJpeg(&cinfo, &errors, &job);
  jpeg_destroy_decompress(&cinfo);
  if (job.error != ImageError::None) *image = Image{};
  return job.error;
}
