/*
 * Fetches back-buffer pixels by casting to GlDevice; a device of another class, or null, gives
 * false.
 */
#include "platform/gl/gl_read_back.h"

#include "platform/gl/gl_device.h"

bool GlReadBackBuffer(IDirect3DDevice9* device, std::vector<D3DCOLOR>* argb, UINT* width, UINT* height) {
  auto* glDevice = dynamic_cast<GlDevice*>(device);
  return glDevice != nullptr && glDevice->ReadBackBuffer(argb, width, height);
}
