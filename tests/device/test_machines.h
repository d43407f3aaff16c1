// Machines the device tests share. Typical() is one adapter with one capable HAL device whose checks
// accept what a common card of its time accepts; cases change what they need from there.
#pragma once

#include <string>
#include <vector>

#include "platform/testing/direct3d/test_machine.h"

inline TestDeviceType Hal(UINT adapter, bool pure = true) {
  return TestDeviceType{D3DDEVTYPE_HAL, CapableCaps(D3DDEVTYPE_HAL, adapter, pure), S_OK};
}
inline TestDeviceType Ref(UINT adapter) {
  TestDeviceType type{D3DDEVTYPE_REF, CapableCaps(D3DDEVTYPE_REF, adapter, false), S_OK};
  type.caps.DevCaps = 0;  // the reference rasteriser transforms in software
  return type;
}

inline TestAdapter Adapter(std::string description, D3DDISPLAYMODE desktop, std::vector<D3DDISPLAYMODE> modes,
                           std::vector<TestDeviceType> types) {
  return TestAdapter{std::move(description), desktop, std::move(modes), std::move(types)};
}

// Back buffers of the adapter's own format, plus A8R8G8B8 on an X8R8G8B8 display; D16 and D24S8 depth;
// multisampling 4x (two quality levels) on 32-bit surfaces only.
inline TestMachine Typical() {
  TestMachine machine;
  machine.adapters.push_back(Adapter("Card", Mode(1024, 768, 60, D3DFMT_X8R8G8B8),
                                     {Mode(640, 480, 60, D3DFMT_X8R8G8B8), Mode(320, 200, 60, D3DFMT_X8R8G8B8),
                                      Mode(640, 480, 75, D3DFMT_X8R8G8B8), Mode(640, 480, 60, D3DFMT_R5G6B5),
                                      Mode(1024, 768, 0, D3DFMT_X8R8G8B8), Mode(800, 600, 60, D3DFMT_X8R8G8B8)},
                                     {Hal(0)}));
  machine.deviceType = [](const TestCheck& c) {
    return c.backBufferFormat == c.adapterFormat ||
           (c.adapterFormat == D3DFMT_X8R8G8B8 && c.backBufferFormat == D3DFMT_A8R8G8B8);
  };
  machine.deviceFormat = [](const TestCheck& c) {
    return c.usage != D3DUSAGE_DEPTHSTENCIL || c.format == D3DFMT_D16 || c.format == D3DFMT_D24S8;
  };
  machine.multiSampleQualities = [](const TestCheck& c) -> DWORD {
    if (c.multiSampleType == D3DMULTISAMPLE_NONE) return 1;
    bool wide = c.backBufferFormat == D3DFMT_X8R8G8B8 || c.backBufferFormat == D3DFMT_A8R8G8B8;
    return wide && c.multiSampleType == D3DMULTISAMPLE_4_SAMPLES ? 2 : 0;
  };
  return machine;
}
