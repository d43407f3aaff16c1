// lod-tool image FILE [FORMAT]: what texture loading makes of an image file.
//
// FILE is resolved as Windows-written names are. FORMAT is a texture format name (X8R8G8B8, DXT3, ...;
// default: chosen from the file, A8R8G8B8 with alpha and X8R8G8B8 without). The texture is made as the
// scene makes textures: D3DX_DEFAULT width and height, 3 mip levels, managed pool, on a headless device.
// Output, one item per line:
//   file PATH                         the path the name resolved to
//   decoded WxH KIND alpha yes|no     the image in the file (KIND: bmp, jpeg, tga, png, dds)
//   texture WxH levels N format NAME  the texture made from it
//   level I WxH                       one line per mip level
// A failure prints `error NAME 0xCODE` (NAME: notfound, invaliddata, invalidcall, outofmemory, failed) as
// its last line and exits with status 2.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/d3dx/files/file_bytes.h"
#include "platform/d3dx/files/path_resolver.h"
#include "platform/d3dx/image/image_decoders.h"
#include "platform/d3dx/image/texel_format.h"
#include "platform/d3dx/texture/d3dx_texture.h"
#include "platform/testing/device/recording_device.h"

namespace {

const char* ResultName(HRESULT hr) {
  switch (hr) {
    case D3DERR_NOTFOUND: return "notfound";
    case D3DXERR_INVALIDDATA: return "invaliddata";
    case D3DERR_INVALIDCALL: return "invalidcall";
    case E_OUTOFMEMORY: return "outofmemory";
    default: return "failed";
  }
}

const char* KindName(ImageFileKind kind) {
  switch (kind) {
    case ImageFileKind::Bmp: return "bmp";
    case ImageFileKind::Jpeg: return "jpeg";
    case ImageFileKind::Tga: return "tga";
    case ImageFileKind::Png: return "png";
    case ImageFileKind::Dds: return "dds";
  }
  return "unknown";
}

int Fail(std::FILE* out, HRESULT hr) {
  std::fprintf(out, "error %s 0x%08X\n", ResultName(hr), static_cast<unsigned>(hr));
  return 2;
}

}  // namespace

int LodTool_image(int argc, char** argv, std::FILE* out, std::FILE* err) {
  if (argc < 2 || argc > 3) {
    std::fprintf(err, "usage: lod-tool image FILE [FORMAT]\n");
    return 1;
  }
  D3DFORMAT format = D3DFMT_UNKNOWN;
  if (argc == 3 && !TexelFormatFromName(argv[2], &format)) {
    std::fprintf(err, "lod-tool image: unknown format '%s'\n", argv[2]);
    return 1;
  }
  std::string path = ResolveFilePath(argv[1]);
  if (path.empty()) return Fail(out, D3DERR_NOTFOUND);
  std::fprintf(out, "file %s\n", path.c_str());

  std::vector<unsigned char> bytes;
  if (ReadFileBytes(path, 256u << 20, &bytes) != FileReadResult::Ok) return Fail(out, D3DXERR_INVALIDDATA);
  Image image;
  if (DecodeImage(bytes.data(), bytes.size(), DecodeLimits{}, &image) != ImageError::None)
    return Fail(out, D3DXERR_INVALIDDATA);
  std::fprintf(out, "decoded %ux%u %s alpha %s\n", image.width, image.height, KindName(image.kind),
               image.hasAlpha ? "yes" : "no");

  D3DCAPS9 caps{};
  caps.MaxTextureWidth = caps.MaxTextureHeight = 4096;
  auto* device = new RecordingDevice(nullptr, caps, D3DPRESENT_PARAMETERS{}, nullptr, 0);
  device->SetRecording(false);
  IDirect3DTexture9* texture = nullptr;
  HRESULT hr = D3DXCreateTextureFromFileExA(device, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 3, 0, format,
                                            D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture);
  int status = 0;
  if (FAILED(hr)) {
    status = Fail(out, hr);
  } else {
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    const char* name = TexelFormatName(desc.Format);
    std::fprintf(out, "texture %ux%u levels %u format %s\n", desc.Width, desc.Height, texture->GetLevelCount(),
                 name ? name : "?");
    for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
      texture->GetLevelDesc(level, &desc);
      std::fprintf(out, "level %u %ux%u\n", level, desc.Width, desc.Height);
    }
    texture->Release();
  }
  device->Release();
  return status;
}
