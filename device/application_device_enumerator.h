// The enumerator the application uses: display modes of at least 640 x 480 at 60 Hz or more, devices
// that dither, shade Gouraud in colour, cull counter-clockwise and compare depth less-or-equal, and no
// mixed vertex processing.
#pragma once

#include "device/device_enumerator.h"

class ApplicationDeviceEnumerator : public DeviceEnumerator {
 public:
  ~ApplicationDeviceEnumerator() override = default;

 protected:
  bool AcceptDisplayMode(const D3DDISPLAYMODE& mode) override;
  bool AcceptDevice(D3DDEVTYPE deviceType, const D3DCAPS9& caps) override;
  bool AcceptVertexProcessingType(VertexProcessingType vertexProcessingType) override;
};
