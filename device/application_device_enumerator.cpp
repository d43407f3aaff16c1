/*
 * Pure vetoes on the values passed in, which the base class calls during its walk, so a refused
 * candidate is never stored in the catalogue.
 */
#include "device/application_device_enumerator.h"

bool ApplicationDeviceEnumerator::AcceptDisplayMode(const D3DDISPLAYMODE& mode) {
  // All three must hold: 1024 x 768 at 59 Hz is refused.
  return mode.Width >= 640 && mode.Height >= 480 && mode.RefreshRate >= 60;
}

bool ApplicationDeviceEnumerator::AcceptDevice(D3DDEVTYPE /*deviceType*/, const D3DCAPS9& caps) {
  return (caps.RasterCaps & D3DPRASTERCAPS_DITHER) != 0 && (caps.ShadeCaps & D3DPSHADECAPS_COLORGOURAUDRGB) != 0 &&
         (caps.PrimitiveMiscCaps & D3DPMISCCAPS_CULLCCW) != 0 && (caps.ZCmpCaps & D3DPCMPCAPS_LESSEQUAL) != 0;
}

bool ApplicationDeviceEnumerator::AcceptVertexProcessingType(VertexProcessingType vertexProcessingType) {
  return vertexProcessingType != MIXED_VP;
}
