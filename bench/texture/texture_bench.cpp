// Texture loading of a 2048 x 2048 JPEG and PNG: decoding alone (the part libjpeg-turbo and libpng do),
// then the whole D3DXCreateTextureFromFileExA into X8R8G8B8 and into DXT3, both with 3 mip levels, on
// the recording device (so the figures hold the CPU work only, no driver upload).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/d3dx/files/file_bytes.h"
#include "platform/d3dx/image/image_decoders.h"
#include "platform/d3dx/image/image_encoders.h"
#include "platform/d3dx/texture/d3dx_texture.h"
#include "platform/testing/device/recording_device.h"

namespace {

// At four bytes per texel, a picture of this side takes 16 MiB once held as RGBA.
constexpr uint32_t Side = 2048;

// A photograph-like picture: smooth gradients with some texture, so the encoders work as on real files.
Image Picture() {
  Image image;
  image.width = image.height = Side;
  image.rgba.resize(image.TexelCount() * 4);
  for (uint32_t y = 0; y < Side; ++y) {
    for (uint32_t x = 0; x < Side; ++x) {
      uint8_t* t = image.Texel(x, y);
      double u = x / double(Side), v = y / double(Side);
      // The sums must stay within 0 to 255, because converting a double outside that range to
      // uint8_t is undefined. Red spans 127 - 100 = 27 up to 127 + 100 + 22 = 249, and blue 37 up
      // to 127 + 90 + 16 = 233.
      t[0] = static_cast<uint8_t>(127 + 100 * std::sin(6 * u + 3 * v) + ((x * 7 + y * 13) % 23));
      t[1] = static_cast<uint8_t>(127 + 100 * std::cos(5 * v - 2 * u));
      t[2] = static_cast<uint8_t>(127 + 90 * std::sin(9 * u * v) + ((x ^ y) % 17));
      t[3] = 255;
    }
  }
  return image;
}

struct Files {
  std::string jpeg, png;
  std::vector<unsigned char> jpegBytes, pngBytes;
  // Encodes one picture both ways, writes the two files and reads them back, so Decode gets bytes
  // already in memory while Load gets paths. The process id in the name keeps benchmarks running
  // at the same time from overwriting each other's files.
  Files() {
    Image picture = Picture();
    std::string base = "/tmp/lod_bench_texture_" + std::to_string(getpid());
    jpeg = base + ".jpg";
    png = base + ".png";
    auto save = [](const std::string& path, const std::vector<uint8_t>& bytes) {
      std::FILE* f = std::fopen(path.c_str(), "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    };
    save(jpeg, EncodeJpeg(picture, 90));
    save(png, EncodePng(picture, PngLayout::Rgb));
    ReadFileBytes(jpeg, 1u << 30, &jpegBytes);
    ReadFileBytes(png, 1u << 30, &pngBytes);
  }
  ~Files() {
    std::remove(jpeg.c_str());
    std::remove(png.c_str());
  }
};

// Built on the first call and shared by all benchmarks. Decode and Load both call it before their
// timed loops, so generating and encoding the picture is not measured; the files are removed when
// statics are destroyed at normal exit.
Files& TheFiles() {
  static Files files;
  return files;
}

void Decode(benchmark::State& state, bool jpeg) {
  const std::vector<unsigned char>& bytes = jpeg ? TheFiles().jpegBytes : TheFiles().pngBytes;
  for (auto _ : state) {
    // A new image each pass makes allocating and freeing the pixels part of the measured time.
    Image image;
    if (DecodeImage(bytes.data(), bytes.size(), DecodeLimits{}, &image) != ImageError::None) state.SkipWithError("decode");
    // Makes the result count as used, so the optimiser cannot drop it.
    benchmark::DoNotOptimize(image.rgba.data());
  }
  state.counters["file_kB"] = bytes.size() / 1024.0;
}

// One device serves all passes, so its creation stays out of the timing, whereas opening and
// reading the file are inside it.
void Load(benchmark::State& state, bool jpeg, D3DFORMAT format) {
  const std::string& path = jpeg ? TheFiles().jpeg : TheFiles().png;
  D3DCAPS9 caps{};
  auto* device = new RecordingDevice(nullptr, caps, D3DPRESENT_PARAMETERS{}, nullptr, 0);
  device->SetRecording(false);
  for (auto _ : state) {
    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = D3DXCreateTextureFromFileExA(device, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 3, 0, format,
                                              D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture);
    if (FAILED(hr)) state.SkipWithError("load");
    else texture->Release();
  }
  device->Release();
}

void BM_DecodeJpeg(benchmark::State& s) { Decode(s, true); }
void BM_DecodePng(benchmark::State& s) { Decode(s, false); }
void BM_TextureJpegX8R8G8B8(benchmark::State& s) { Load(s, true, D3DFMT_X8R8G8B8); }
void BM_TextureJpegDxt3(benchmark::State& s) { Load(s, true, D3DFMT_DXT3); }
void BM_TexturePngX8R8G8B8(benchmark::State& s) { Load(s, false, D3DFMT_X8R8G8B8); }
void BM_TexturePngDxt3(benchmark::State& s) { Load(s, false, D3DFMT_DXT3); }

}  // namespace

// Registration order is run order: each file kind's decode comes just before its two full loads,
// so the share of decoding can be read off adjacent rows.
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureJpegX8R8G8B8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureJpegDxt3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TexturePngX8R8G8B8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TexturePngDxt3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
