// A Direct3D 9 object that answers every catalogue query from a TestMachine and creates recording
// devices. It behaves as Direct3D 9 does where the viewer could notice: queries for an adapter or
// device type the machine lacks fail with D3DERR_INVALIDCALL or D3DERR_NOTAVAILABLE, out-of-range mode
// indices fail, and CreateDevice checks its arguments before it makes a device.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/testing/direct3d/test_machine.h"

// The arguments of one CreateDevice call, as a test compares them.
struct CreateDeviceCall {
  UINT adapter = 0;
  D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
  HWND focusWindow = nullptr;
  DWORD behaviorFlags = 0;
  D3DPRESENT_PARAMETERS presentParameters{};
  HRESULT result = S_OK;
};

class TestDirect3D : public RefCounted<IDirect3D9> {
 public:
  explicit TestDirect3D(TestMachine machine);

  UINT GetAdapterCount() override;
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
  HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override;
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                          D3DFORMAT backBufferFormat, BOOL windowed) override;
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                     BOOL windowed, D3DMULTISAMPLE_TYPE multiSampleType,
                                     DWORD* qualityLevels) override;
  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                 D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override;
  // Makes a RecordingDevice with the device type's caps; the returned device holds a reference to
  // this object.
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                       D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice9** returnedDevice) override;

  // The machine, which a test may change between calls (a desktop mode switch, a new failure).
  TestMachine& Machine() { return machine_; }
  const std::vector<CreateDeviceCall>& CreateDeviceCalls() const { return createDeviceCalls_; }
  // How often each query ran, by its IDirect3D9 name; 0 for one never called.
  UINT CallCount(const std::string& method) const;

 private:
  ~TestDirect3D() override = default;

  void Count(const char* method);
  // The device type of an adapter, or null when the machine has no such adapter or type.
  const TestDeviceType* FindDeviceType(UINT adapter, D3DDEVTYPE deviceType) const;
  HRESULT CheckKnown(UINT adapter, D3DDEVTYPE deviceType) const;

  TestMachine machine_;
  std::vector<CreateDeviceCall> createDeviceCalls_;
  std::map<std::string, UINT, std::less<>> callCounts_;
  UINT enumAdapterModesCalls_ = 0;
};
