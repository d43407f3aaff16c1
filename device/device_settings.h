// The configuration the application runs its device with: one block for windowed use, one for
// fullscreen use, and the flag that selects the active one. Both blocks persist, so switching mode keeps
// the other block's choices. A zeroed record (value-initialised) is the state before any choice.
#pragma once

#include "device/device_catalogue.h"
#include "platform/d3d9/d3d9.h"

struct ModeSettings {
  UINT adapterOrdinal = 0;
  // Fullscreen: the mode to switch to. Windowed: the desktop mode, whose Format is the adapter format.
  D3DDISPLAYMODE displayMode{};
  D3DDEVTYPE deviceType{};
  D3DFORMAT backBufferFormat{};
  D3DFORMAT depthStencilFormat{};
  D3DMULTISAMPLE_TYPE multiSampleType{};
  DWORD multiSampleQuality = 0;
  VertexProcessingType vertexProcessingType{};
  UINT presentInterval = 0;
};

struct DeviceSettings {
  bool windowed = false;
  ModeSettings windowedSettings;
  ModeSettings fullscreenSettings;

  const ModeSettings& Active() const { return windowed ? windowedSettings : fullscreenSettings; }
  ModeSettings& Active() { return windowed ? windowedSettings : fullscreenSettings; }
};
