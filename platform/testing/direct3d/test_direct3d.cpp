/*
 * Answers adapter, mode, format and caps queries from a described machine and creates recording
 * devices on it. Each interface method counts its call before validating anything, so failed calls
 * count too. Queries that name a device type go through CheckKnown first and only then consult the
 * machine's own predicate. An unset predicate accepts whatever got that far, except for
 * multisampling, which has its own default. CreateDevice also logs each attempt with its result.
 */
#include "platform/testing/direct3d/test_direct3d.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/testing/device/recording_device.h"

namespace {

// Exactly one of the three vertex-processing flags must be given, as Direct3D 9 requires.
bool HasOneVertexProcessingFlag(DWORD flags) {
  // Each comparison adds 0 or 1, so the sum is the number of flags given; none at all fails just
  // as two together do.
  int count = ((flags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0) +
              ((flags & D3DCREATE_HARDWARE_VERTEXPROCESSING) != 0) +
              ((flags & D3DCREATE_MIXED_VERTEXPROCESSING) != 0);
  return count == 1;
}

}  // namespace

TestDirect3D::TestDirect3D(TestMachine machine) : machine_(std::move(machine)) {}

// Looks up without building a key, so counting allocates only on a method's first call.
void TestDirect3D::Count(const char* method) {
  auto found = callCounts_.find(std::string_view(method));
  if (found != callCounts_.end()) {
    ++found->second;
  } else {
    callCounts_.emplace(method, 1);
  }
}

// A method that was never called reads as 0, and asking does not add an entry.
UINT TestDirect3D::CallCount(const std::string& method) const {
  auto found = callCounts_.find(method);
  return found == callCounts_.end() ? 0 : found->second;
}

// Null stands for both an unknown adapter and an unlisted device type, which is why CheckKnown
// tests the adapter itself. If a type is listed twice, the first entry wins.
const TestDeviceType* TestDirect3D::FindDeviceType(UINT adapter, D3DDEVTYPE deviceType) const {
  if (adapter >= machine_.adapters.size()) return nullptr;
  for (const TestDeviceType& type : machine_.adapters[adapter].deviceTypes) {
    if (type.type == deviceType) return &type;
  }
  return nullptr;
}

// Failures are ranked: a bad adapter is an invalid call, an unlisted type is not available, and a
// listed type may carry its own failing result. Success guarantees that FindDeviceType returns
// non-null for the same arguments, and GetDeviceCaps and CreateDevice dereference it on that
// basis.
HRESULT TestDirect3D::CheckKnown(UINT adapter, D3DDEVTYPE deviceType) const {
  if (adapter >= machine_.adapters.size()) return D3DERR_INVALIDCALL;
  const TestDeviceType* type = FindDeviceType(adapter, deviceType);
  if (type == nullptr) return D3DERR_NOTAVAILABLE;
  if (FAILED(type->capsResult)) return type->capsResult;
  return S_OK;
}

UINT TestDirect3D::GetAdapterCount() {
  Count("GetAdapterCount");
  return static_cast<UINT>(machine_.adapters.size());
}

HRESULT TestDirect3D::GetAdapterIdentifier(UINT adapter, DWORD /*flags*/, D3DADAPTER_IDENTIFIER9* identifier) {
  Count("GetAdapterIdentifier");
  if (adapter >= machine_.adapters.size() || identifier == nullptr) return D3DERR_INVALIDCALL;
  // Clears the whole record so that members not filled below read as zero.
  std::memset(identifier, 0, sizeof(*identifier));
  // A description longer than the field is cut short but still terminated.
  std::snprintf(identifier->Description, sizeof(identifier->Description), "%s",
                machine_.adapters[adapter].description.c_str());
  std::snprintf(identifier->Driver, sizeof(identifier->Driver), "test");
  // Display names count from 1, so adapter 0 is DISPLAY1.
  std::snprintf(identifier->DeviceName, sizeof(identifier->DeviceName), "\\\\.\\DISPLAY%u", adapter + 1);
  return S_OK;
}

// Applies the same format filter as EnumAdapterModes, so the result is the bound for that method's
// index. An unknown adapter yields 0 rather than an error.
UINT TestDirect3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
  Count("GetAdapterModeCount");
  if (adapter >= machine_.adapters.size()) return 0;
  UINT count = 0;
  for (const D3DDISPLAYMODE& mode : machine_.adapters[adapter].modes) count += mode.Format == format;
  return count;
}

HRESULT TestDirect3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* displayMode) {
  Count("EnumAdapterModes");
  // Numbered from 0 across all adapters and formats, and before the arguments are checked. With a
  // failing result and a threshold of 2, the first two calls proceed and every call from the third
  // on fails.
  UINT call = enumAdapterModesCalls_++;
  if (FAILED(machine_.enumAdapterModesResult) && call >= machine_.enumAdapterModesFailsFromCall) {
    return machine_.enumAdapterModesResult;
  }
  if (adapter >= machine_.adapters.size() || displayMode == nullptr) return D3DERR_INVALIDCALL;
  UINT seen = 0;
  for (const D3DDISPLAYMODE& mode : machine_.adapters[adapter].modes) {
    if (mode.Format != format) continue;
    // The index counts only modes of the requested format: if the list holds formats A, B, A,
    // index 1 for A finds the third entry.
    if (seen++ == index) {
      *displayMode = mode;
      return S_OK;
    }
  }
  return D3DERR_INVALIDCALL;
}

HRESULT TestDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) {
  Count("GetAdapterDisplayMode");
  if (adapter >= machine_.adapters.size() || displayMode == nullptr) return D3DERR_INVALIDCALL;
  // The configured failure applies only to calls whose arguments are valid; bad ones still get
  // D3DERR_INVALIDCALL.
  if (FAILED(machine_.adapterDisplayModeResult)) return machine_.adapterDisplayModeResult;
  *displayMode = machine_.adapters[adapter].desktopMode;
  return S_OK;
}

HRESULT TestDirect3D::CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                      D3DFORMAT backBufferFormat, BOOL windowed) {
  Count("CheckDeviceType");
  if (HRESULT known = CheckKnown(adapter, deviceType); FAILED(known)) return known;
  // Only the members this query has values for are assigned, here and in the checks below, so a
  // predicate should read no others.
  TestCheck check;
  check.adapter = adapter;
  check.deviceType = deviceType;
  check.adapterFormat = adapterFormat;
  check.backBufferFormat = backBufferFormat;
  check.windowed = windowed;
  if (machine_.deviceType && !machine_.deviceType(check)) return D3DERR_NOTAVAILABLE;
  return S_OK;
}

HRESULT TestDirect3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                                        D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
  Count("CheckDeviceFormat");
  if (HRESULT known = CheckKnown(adapter, deviceType); FAILED(known)) return known;
  TestCheck check;
  check.adapter = adapter;
  check.deviceType = deviceType;
  check.adapterFormat = adapterFormat;
  check.usage = usage;
  check.resourceType = resourceType;
  check.format = checkFormat;
  if (machine_.deviceFormat && !machine_.deviceFormat(check)) return D3DERR_NOTAVAILABLE;
  return S_OK;
}

HRESULT TestDirect3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                                 BOOL windowed, D3DMULTISAMPLE_TYPE multiSampleType,
                                                 DWORD* qualityLevels) {
  Count("CheckDeviceMultiSampleType");
  // Zeroed before any check, so each failing path leaves 0 in the caller's variable.
  if (qualityLevels != nullptr) *qualityLevels = 0;
  if (HRESULT known = CheckKnown(adapter, deviceType); FAILED(known)) return known;
  TestCheck check;
  check.adapter = adapter;
  check.deviceType = deviceType;
  // The surface format reaches the predicate as backBufferFormat, not as format.
  check.backBufferFormat = surfaceFormat;
  check.windowed = windowed;
  check.multiSampleType = multiSampleType;
  DWORD qualities = 0;
  if (machine_.multiSampleQualities) {
    qualities = machine_.multiSampleQualities(check);
  } else {
    // With no predicate set, only the absence of multisampling is supported, with one quality
    // level.
    qualities = multiSampleType == D3DMULTISAMPLE_NONE ? 1 : 0;
  }
  // A quality count of 0 is how the predicate says that the combination is unsupported.
  if (qualities == 0) return D3DERR_NOTAVAILABLE;
  if (qualityLevels != nullptr) *qualityLevels = qualities;
  return S_OK;
}

HRESULT TestDirect3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                             D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
  Count("CheckDepthStencilMatch");
  if (HRESULT known = CheckKnown(adapter, deviceType); FAILED(known)) return known;
  TestCheck check;
  check.adapter = adapter;
  check.deviceType = deviceType;
  check.adapterFormat = adapterFormat;
  // The predicate sees the render target as backBufferFormat and the depth-stencil format as
  // format; swapping them would break predicates that compare the two.
  check.backBufferFormat = renderTargetFormat;
  check.format = depthStencilFormat;
  if (machine_.depthStencilMatch && !machine_.depthStencilMatch(check)) return D3DERR_NOTAVAILABLE;
  return S_OK;
}

HRESULT TestDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) {
  Count("GetDeviceCaps");
  // Tested first, so a null pointer gives D3DERR_INVALIDCALL even when the device type is
  // unavailable too.
  if (caps == nullptr) return D3DERR_INVALIDCALL;
  if (HRESULT known = CheckKnown(adapter, deviceType); FAILED(known)) return known;
  *caps = FindDeviceType(adapter, deviceType)->caps;
  return S_OK;
}

HRESULT TestDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                   D3DPRESENT_PARAMETERS* presentationParameters,
                                   IDirect3DDevice9** returnedDevice) {
  Count("CreateDevice");
  // The arguments are copied before validation so that rejected calls are logged as well. Null
  // present parameters leave that member at its initial value.
  CreateDeviceCall call;
  call.adapter = adapter;
  call.deviceType = deviceType;
  call.focusWindow = focusWindow;
  call.behaviorFlags = behaviorFlags;
  if (presentationParameters != nullptr) call.presentParameters = *presentationParameters;

  HRESULT result = S_OK;
  // Cleared up front, so the caller holds null after any failure.
  if (returnedDevice != nullptr) *returnedDevice = nullptr;
  if (returnedDevice == nullptr || presentationParameters == nullptr || !HasOneVertexProcessingFlag(behaviorFlags)) {
    result = D3DERR_INVALIDCALL;
  } else {
    result = CheckKnown(adapter, deviceType);
    // The configured failure is reached only by a call that would otherwise succeed; argument and
    // device-type errors take precedence.
    if (SUCCEEDED(result) && FAILED(machine_.createDeviceResult)) result = machine_.createDeviceResult;
  }
  if (SUCCEEDED(result)) {
    // A device window in the present parameters wins over the focus window and is what the device
    // receives, while the logged call keeps the focus window as passed.
    HWND window = presentationParameters->hDeviceWindow != nullptr ? presentationParameters->hDeviceWindow
                                                                   : focusWindow;
    *returnedDevice = new RecordingDevice(this, FindDeviceType(adapter, deviceType)->caps, *presentationParameters,
                                          window, behaviorFlags);
  }
  // Stored once the outcome is settled, so the log entry carries the same result the caller gets.
  call.result = result;
  createDeviceCalls_.push_back(call);
  return result;
}
