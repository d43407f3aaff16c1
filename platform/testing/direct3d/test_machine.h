// A machine described in code for the test Direct3D: its adapters with their modes and device types,
// and which of Direct3D's checks succeed on it. Tests build one per case (several adapters, weak or
// missing hardware, formats the real machine lacks) and hand it to TestDirect3D.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

struct TestDeviceType {
  D3DDEVTYPE type = D3DDEVTYPE_HAL;
  D3DCAPS9 caps{};
  // GetDeviceCaps answers this instead of the caps when it is a failure code.
  HRESULT capsResult = S_OK;
};

struct TestAdapter {
  std::string description;
  D3DDISPLAYMODE desktopMode{};
  // Every mode of every format, in the adapter's own order. GetAdapterModeCount and EnumAdapterModes
  // see the modes of one format at a time, in this order.
  std::vector<D3DDISPLAYMODE> modes;
  std::vector<TestDeviceType> deviceTypes;
};

// The arguments of one check, whichever check it is; members a check does not take stay zero.
struct TestCheck {
  UINT adapter = 0;
  D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
  D3DFORMAT adapterFormat = D3DFMT_UNKNOWN;
  D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;  // also the surface format of a multisample check
  BOOL windowed = FALSE;
  DWORD usage = 0;
  D3DRESOURCETYPE resourceType = D3DRTYPE_SURFACE;
  D3DFORMAT format = D3DFMT_UNKNOWN;  // checked format, or depth-stencil format of a match
  D3DMULTISAMPLE_TYPE multiSampleType = D3DMULTISAMPLE_NONE;
};

struct TestMachine {
  std::vector<TestAdapter> adapters;

  // Which checks succeed. An empty function lets every check of its kind succeed. Checks for an adapter
  // or device type the machine does not have fail before these are asked.
  std::function<bool(const TestCheck&)> deviceType;         // CheckDeviceType
  std::function<bool(const TestCheck&)> deviceFormat;       // CheckDeviceFormat
  std::function<bool(const TestCheck&)> depthStencilMatch;  // CheckDepthStencilMatch
  // CheckDeviceMultiSampleType: the number of quality levels, 0 when the type is not supported.
  // Without a function only D3DMULTISAMPLE_NONE is supported, with one quality level.
  std::function<DWORD(const TestCheck&)> multiSampleQualities;

  // Failures to inject: a failure code here is what the call returns. EnumAdapterModes fails from the
  // given (0-based) call on; CreateDevice fails on every call.
  HRESULT enumAdapterModesResult = S_OK;
  UINT enumAdapterModesFailsFromCall = 0;
  HRESULT createDeviceResult = S_OK;
  HRESULT adapterDisplayModeResult = S_OK;
};

// Caps of a device that the application's enumerator accepts, with hardware transform and lighting
// (and a pure device when `pure`), every present interval and the filters a common card offers.
D3DCAPS9 CapableCaps(D3DDEVTYPE type, UINT adapter, bool pure);

// A display mode.
D3DDISPLAYMODE Mode(UINT width, UINT height, UINT refreshRate, D3DFORMAT format);
