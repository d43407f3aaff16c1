// Texture creation from image files, as D3DX does it, on any IDirect3DDevice9.
//
// D3DXCreateTextureFromFileExA reads the file (the name is resolved as Windows-written names are, see
// platform/d3dx/files/path_resolver.h), decodes JPEG, PNG, BMP, TGA or DDS, scales the image to the
// texture size, makes the mip levels with a box filter, converts every level to the texture format
// (block-compressing for DXT formats) and writes it through CreateTexture and LockRect. A missing,
// unreadable or undecodable file, or any failing device call, returns a negative code and leaves no
// texture behind.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/mesh/d3dx_mesh.h"  // D3DXERR_INVALIDDATA

constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;
constexpr UINT D3DX_DEFAULT_NONPOW2 = 0xFFFFFFFEu;
constexpr UINT D3DX_FROM_FILE = 0xFFFFFFFDu;

// Filters (the low bits choose the kind; D3DX_DEFAULT means triangle for scaling and box for mips).
constexpr DWORD D3DX_FILTER_NONE = 1;
constexpr DWORD D3DX_FILTER_POINT = 2;
constexpr DWORD D3DX_FILTER_LINEAR = 3;
constexpr DWORD D3DX_FILTER_TRIANGLE = 4;
constexpr DWORD D3DX_FILTER_BOX = 5;
constexpr DWORD D3DX_FILTER_DITHER = 0x80000;

enum D3DXIMAGE_FILEFORMAT : DWORD {
  D3DXIFF_BMP = 0,
  D3DXIFF_JPG = 1,
  D3DXIFF_TGA = 2,
  D3DXIFF_PNG = 3,
  D3DXIFF_DDS = 4,
};

struct D3DXIMAGE_INFO {
  UINT Width;   // of the image in the file
  UINT Height;
  UINT Depth;
  UINT MipLevels;
  D3DFORMAT Format;  // the format that holds the file's channels
  D3DRESOURCETYPE ResourceType;
  D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

struct PALETTEENTRY {
  BYTE peRed, peGreen, peBlue, peFlags;
};

// width, height: D3DX_DEFAULT (or 0) rounds the file's size up to powers of two, D3DX_DEFAULT_NONPOW2
// keeps it; the size is halved while it exceeds the device's maximum. mipLevels: 0 or D3DX_DEFAULT make
// a full chain, otherwise at most that many. format D3DFMT_UNKNOWN picks A8R8G8B8 for images with alpha
// and X8R8G8B8 otherwise. colorKey 0 is none; otherwise texels equal to it (as opaque A8R8G8B8) become
// transparent black. srcInfo (may be null) receives the file's description; palette is not used.
// Results: D3DERR_INVALIDCALL for missing arguments or a format this loader cannot store;
// D3DERR_NOTFOUND when no file matches the name; D3DXERR_INVALIDDATA for a file that is not a readable
// image; E_OUTOFMEMORY; or the device's own code.
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, LPCSTR srcFile, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                     DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                     PALETTEENTRY* palette, IDirect3DTexture9** texture);

// The same from bytes in memory (what the file version does after reading the file).
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT dataSize, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette,
                                            IDirect3DTexture9** texture);
