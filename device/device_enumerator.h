// DeviceEnumerator builds the catalogue of what this machine's Direct3D can do (adapters, display modes,
// device types and accepted configurations), chooses the best windowed and fullscreen settings from it,
// creates the window and the device, and resets a device with new settings.
//
// Enumeration walks fixed candidate tables in a fixed order; at every level a virtual Accept hook lets a
// derived class veto a candidate (the base class accepts everything). A list that ends up empty drops the
// entry that was being built; any failure other than "nothing found" ends the enumeration with its code.
// An enumerator is short-lived: built for one operation (start-up, a settings change, a reset) and then
// destroyed, which frees the catalogue and releases its Direct3D and device references.
#pragma once

#include "device/device_catalogue.h"
#include "device/device_settings.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win/win32.h"

class DeviceEnumerator {
 public:
  DeviceEnumerator() = default;
  DeviceEnumerator(const DeviceEnumerator&) = delete;
  DeviceEnumerator& operator=(const DeviceEnumerator&) = delete;
  virtual ~DeviceEnumerator();

  // Takes a reference on the Direct3D object and builds the catalogue. E_FAIL for a null object;
  // E_OUTOFMEMORY, or a failing EnumAdapterModes code, ends the enumeration (entries already appended
  // stay). S_OK even when no adapter survived. Called once per enumerator.
  HRESULT Enumerate(IDirect3D9* direct3DObject);

  const AdapterList& GetAdapters() const { return adapters; }
  // Not referenced for the caller.
  IDirect3D9* GetDirect3D() const { return direct3D; }

  // Fill the windowed or fullscreen block of `settings` (and set `windowed` accordingly) from the best
  // catalogue candidate; false, with the record untouched, when there is none.
  bool ChooseWindowedSettings(DeviceSettings& settings, bool requireHal, bool requireRef);
  bool ChooseFullscreenSettings(DeviceSettings& settings, const D3DDISPLAYMODE* preferredMode, bool requireHal,
                                bool requireRef);

  // Creates the window (when existingWindow is null) or restyles the given one for the active block, then
  // the device. windowProc, title, width, height and createParam are used only when a window is created.
  // E_FAIL when no window could be created; the CreateDevice code when that fails (no device is kept).
  HRESULT CreateWindowAndDevice(const DeviceSettings& settings, DWORD extraFlags, HWND existingWindow,
                                WNDPROC windowProc, LPCSTR title, int width, int height, void* createParam);
  // The created device with a reference added for the caller, or null.
  IDirect3DDevice9* GetDevice() const;
  HWND GetWindow() const { return window; }

  // Resets `resetDevice` with the present parameters of the active block, restyling `resetWindow` first
  // when one is given. Returns the Reset code. Uses no state of the enumerator.
  HRESULT ResetDevice(IDirect3DDevice9* resetDevice, const DeviceSettings& settings, HWND resetWindow);
  D3DPRESENT_PARAMETERS MakePresentParameters(const DeviceSettings& settings, DWORD extraFlags) const;

 protected:
  // Veto hooks, asked in enumeration order; true accepts.
  virtual bool AcceptDisplayMode(const D3DDISPLAYMODE& mode);
  virtual bool AcceptDevice(D3DDEVTYPE deviceType, const D3DCAPS9& caps);
  virtual bool AcceptBackBufferFormat(D3DFORMAT backBufferFormat, bool windowed);
  virtual bool AcceptDepthStencilFormat(D3DFORMAT depthStencilFormat);
  virtual bool AcceptMultiSampleType(D3DMULTISAMPLE_TYPE multiSampleType);
  virtual bool AcceptVertexProcessingType(VertexProcessingType vertexProcessingType);
  virtual bool AcceptPresentInterval(UINT presentInterval);

  IDirect3D9* direct3D = nullptr;
  IDirect3DDevice9* device = nullptr;
  HWND window = nullptr;
  AdapterList adapters;

 private:
  HRESULT EnumerateAdapters();
  HRESULT EnumerateDisplayModes(AdapterEntry& adapter);
  HRESULT EnumerateDevices(AdapterEntry& adapter);
  HRESULT EnumerateConfigurations(const AdapterEntry& adapter, DeviceEntry& deviceEntry);
  HRESULT EnumerateDepthStencilFormats(DeviceConfiguration& configuration);
  HRESULT EnumerateMultiSampleTypes(DeviceConfiguration& configuration);
  HRESULT EnumerateVertexProcessingTypes(DeviceConfiguration& configuration);
  HRESULT EnumeratePresentIntervals(DeviceConfiguration& configuration);
};
