// GlReadBackBuffer: the pixels of a GL device's back buffer, for tests and tools that check what a
// frame drew. Multisampled back buffers are resolved first; nothing is presented or changed.
#pragma once

#include <vector>

#include "platform/d3d9/d3d9.h"

// Fills `argb` with width * height D3DCOLOR values (0xAARRGGBB), top row first, as Direct3D addresses
// the back buffer. Formats without alpha read back with alpha 0xFF. False, with nothing written, when
// `device` is not a device of the GL Direct3D.
bool GlReadBackBuffer(IDirect3DDevice9* device, std::vector<D3DCOLOR>* argb, UINT* width, UINT* height);
