// Catalogue building: the fixed candidate tables and the walk over them. Every list-building step
// returns E_ABORT when its list came out empty, which makes the caller drop the entry it was building
// and go on; any other failure ends the enumeration.
#include <cassert>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

#include "device/device_enumerator.h"

namespace {

// The order decides which display modes, and through them which configurations, come first. The
// length also sizes the format array in EnumerateConfigurations, so a new entry needs no second
// change there.
constexpr D3DFORMAT AdapterFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5};

constexpr D3DDEVTYPE DeviceTypes[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_SW, D3DDEVTYPE_REF};

constexpr D3DFORMAT BackBufferFormats[] = {
    D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5,    D3DFMT_X1R5G5B5,
    D3DFMT_R3G3B2,   D3DFMT_A8R3G3B2, D3DFMT_X4R4G4B4, D3DFMT_A4R4G4B4, D3DFMT_A2B10G10R10,
};

// Automatic selection takes the first format that survives, so a format with stencil bits is
// chosen only when D32, D24X8 and D16 have all failed or been vetoed.
constexpr D3DFORMAT DepthStencilFormats[] = {D3DFMT_D32,   D3DFMT_D24X8,   D3DFMT_D16,
                                             D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1};

// Immediate stands first, so automatic selection presents without waiting for a vertical blank
// wherever the device reports it and the hook accepts it; otherwise the default interval is taken.
constexpr UINT PresentIntervals[] = {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT,
                                     D3DPRESENT_INTERVAL_ONE,       D3DPRESENT_INTERVAL_TWO,
                                     D3DPRESENT_INTERVAL_THREE,     D3DPRESENT_INTERVAL_FOUR};

// Windowed presentation cannot wait for more than one vertical blank.
bool WindowedCannotUse(UINT interval) {
  return interval == D3DPRESENT_INTERVAL_TWO || interval == D3DPRESENT_INTERVAL_THREE ||
         interval == D3DPRESENT_INTERVAL_FOUR;
}

// E_ABORT is itself a failure code: SUCCEEDED chains stop on it, and callers must compare with
// E_ABORT before they test FAILED, or an empty list would end the whole enumeration.
template <class List>
HRESULT NonEmpty(const List& list) {
  return list.empty() ? E_ABORT : S_OK;
}

}  // namespace

// Gives up the enumerator's own references only. A device obtained through GetDevice carries a
// separate reference and lives on; the catalogue is freed afterwards with the members.
DeviceEnumerator::~DeviceEnumerator() {
  SafeRelease(device);
  SafeRelease(direct3D);
}

IDirect3DDevice9* DeviceEnumerator::GetDevice() const {
  if (device != nullptr) device->AddRef();
  return device;
}

HRESULT DeviceEnumerator::Enumerate(IDirect3D9* direct3DObject) {
  if (direct3DObject == nullptr) return E_FAIL;
  assert(direct3D == nullptr && "an enumerator enumerates once");
  SafeRelease(direct3D);
  direct3D = direct3DObject;
  // Balanced by the release in the destructor, so the caller may drop its own reference while the
  // enumerator lives.
  direct3D->AddRef();
  // Allocation failures anywhere in the walk surface here; the entry being built is freed by unwinding
  // and what was already appended stays in the catalogue.
  try {
    return EnumerateAdapters();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT DeviceEnumerator::EnumerateAdapters() {
  const UINT count = direct3D->GetAdapterCount();
  for (UINT ordinal = 0; ordinal < count; ++ordinal) {
    auto entry = std::make_unique<AdapterEntry>();
    // The ordinal is stored because dropped adapters leave no gap: if adapter 0 is dropped, the
    // entry at index 0 carries ordinal 1. Direct3D calls need the ordinal, not the index.
    entry->adapterOrdinal = ordinal;
    // A missing identifier only costs the adapter its name.
    direct3D->GetAdapterIdentifier(ordinal, 0, &entry->identifier);
    // Modes must come before devices, since EnumerateConfigurations takes its adapter formats from
    // the accepted modes.
    HRESULT result = EnumerateDisplayModes(*entry);
    if (SUCCEEDED(result)) result = EnumerateDevices(*entry);
    if (result == E_ABORT) continue;
    if (FAILED(result)) return result;
    // Only a complete entry is moved in, so an adapter in the catalogue has at least one display
    // mode and one device.
    adapters.push_back(std::move(entry));
  }
  return S_OK;
}

HRESULT DeviceEnumerator::EnumerateDisplayModes(AdapterEntry& adapter) {
  for (D3DFORMAT format : AdapterFormats) {
    const UINT count = direct3D->GetAdapterModeCount(adapter.adapterOrdinal, format);
    for (UINT index = 0; index < count; ++index) {
      D3DDISPLAYMODE mode{};
      HRESULT result = direct3D->EnumAdapterModes(adapter.adapterOrdinal, format, index, &mode);
      // Unlike unreadable device caps, which only skip a device type, a failure here travels up
      // through EnumerateAdapters and ends the enumeration.
      if (FAILED(result)) return result;
      if (AcceptDisplayMode(mode)) adapter.displayModes.push_back(mode);
    }
  }
  return NonEmpty(adapter.displayModes);
}

HRESULT DeviceEnumerator::EnumerateDevices(AdapterEntry& adapter) {
  for (D3DDEVTYPE type : DeviceTypes) {
    D3DCAPS9 caps{};
    // A device type that is not available on this adapter fails here and is passed over; the
    // others are still tried.
    if (FAILED(direct3D->GetDeviceCaps(adapter.adapterOrdinal, type, &caps))) continue;
    if (!AcceptDevice(type, caps)) continue;
    auto entry = std::make_unique<DeviceEntry>();
    entry->deviceType = type;
    entry->caps = caps;
    HRESULT result = EnumerateConfigurations(adapter, *entry);
    if (result == E_ABORT) continue;
    if (FAILED(result)) return result;
    adapter.devices.push_back(std::move(entry));
  }
  return NonEmpty(adapter.devices);
}

// Tries each distinct adapter format with the 11 back-buffer formats, fullscreen and windowed: at
// most 3 x 11 x 2 = 66 combinations per device type. A combination is kept only if all four of its
// lists have an entry.
HRESULT DeviceEnumerator::EnumerateConfigurations(const AdapterEntry& adapter, DeviceEntry& deviceEntry) {
  // Distinct adapter formats in order of first occurrence; at most the three enumerated ones.
  D3DFORMAT formats[std::size(AdapterFormats)] = {};
  size_t formatCount = 0;
  // Modes with formats X8R8G8B8, X8R8G8B8, R5G6B5 give two formats in that order. A format whose
  // modes were all vetoed is not tried, not even for windowed use.
  for (const D3DDISPLAYMODE& mode : adapter.displayModes) {
    bool seen = false;
    for (size_t i = 0; i < formatCount; ++i) seen = seen || formats[i] == mode.Format;
    if (seen) continue;
    assert(formatCount < std::size(formats) && "modes are enumerated for three adapter formats only");
    // Repeats the asserted bound so that a build without asserts cannot write past the array.
    if (formatCount < std::size(formats)) formats[formatCount++] = mode.Format;
  }

  for (size_t f = 0; f < formatCount; ++f) {
    const D3DFORMAT adapterFormat = formats[f];
    for (D3DFORMAT backBufferFormat : BackBufferFormats) {
      for (bool windowed : {false, true}) {
        if (FAILED(direct3D->CheckDeviceType(adapter.adapterOrdinal, deviceEntry.deviceType, adapterFormat,
                                             backBufferFormat, windowed ? TRUE : FALSE))) {
          continue;
        }
        auto configuration = std::make_unique<DeviceConfiguration>();
        configuration->adapterOrdinal = adapter.adapterOrdinal;
        configuration->deviceType = deviceEntry.deviceType;
        // The caps are copied so that the later steps can work from the configuration alone. These
        // fields must be set before the list steps, which read them.
        configuration->caps = deviceEntry.caps;
        configuration->adapterFormat = adapterFormat;
        configuration->backBufferFormat = backBufferFormat;
        configuration->windowed = windowed;
        if (!AcceptBackBufferFormat(backBufferFormat, windowed)) continue;

        // Each step runs only if the one before succeeded, so the first empty list saves the
        // remaining queries and the configuration is freed on continue.
        HRESULT result = EnumerateDepthStencilFormats(*configuration);
        if (SUCCEEDED(result)) result = EnumerateMultiSampleTypes(*configuration);
        if (SUCCEEDED(result)) result = EnumerateVertexProcessingTypes(*configuration);
        if (SUCCEEDED(result)) result = EnumeratePresentIntervals(*configuration);
        if (result == E_ABORT) continue;
        if (FAILED(result)) return result;
        deviceEntry.configurations.push_back(std::move(configuration));
      }
    }
  }
  return NonEmpty(deviceEntry.configurations);
}

HRESULT DeviceEnumerator::EnumerateDepthStencilFormats(DeviceConfiguration& configuration) {
  for (D3DFORMAT format : DepthStencilFormats) {
    if (FAILED(direct3D->CheckDeviceFormat(configuration.adapterOrdinal, configuration.deviceType,
                                           configuration.adapterFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                           format))) {
      continue;
    }
    // A second test is needed because a format can be usable as a depth surface in this adapter
    // format and still not work together with this back-buffer format.
    if (FAILED(direct3D->CheckDepthStencilMatch(configuration.adapterOrdinal, configuration.deviceType,
                                                configuration.adapterFormat, configuration.backBufferFormat,
                                                format))) {
      continue;
    }
    if (AcceptDepthStencilFormat(format)) configuration.depthStencilFormats.push_back(format);
  }
  return NonEmpty(configuration.depthStencilFormats);
}

HRESULT DeviceEnumerator::EnumerateMultiSampleTypes(DeviceConfiguration& configuration) {
  // Counts in a DWORD because the enum has no increment. The range is inclusive, 0 to 16, and
  // starts with no multisampling, which automatic selection therefore takes whenever it is
  // accepted.
  for (DWORD type = D3DMULTISAMPLE_NONE; type <= D3DMULTISAMPLE_16_SAMPLES; ++type) {
    const auto multiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(type);
    DWORD qualityLevels = 0;
    if (FAILED(direct3D->CheckDeviceMultiSampleType(configuration.adapterOrdinal, configuration.deviceType,
                                                    configuration.backBufferFormat,
                                                    configuration.windowed ? TRUE : FALSE, multiSampleType,
                                                    &qualityLevels))) {
      continue;
    }
    if (!AcceptMultiSampleType(multiSampleType)) continue;
    // Both lists grow together, after the last continue, which keeps their indices parallel.
    configuration.multiSampleTypes.push_back(multiSampleType);
    configuration.multiSampleQualityCounts.push_back(qualityLevels);
  }
  return NonEmpty(configuration.multiSampleTypes);
}

// Offers the types from fastest to most general, at most four, which is the size of the array.
// With hardware transform but no pure-device bit the offer is HARDWARE_VP, MIXED_VP, SOFTWARE_VP;
// a hook that refuses mixed leaves the first and last.
HRESULT DeviceEnumerator::EnumerateVertexProcessingTypes(DeviceConfiguration& configuration) {
  const DWORD devCaps = configuration.caps.DevCaps;
  VertexProcessingType offered[4];
  size_t offeredCount = 0;
  if ((devCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0) {
    if ((devCaps & D3DDEVCAPS_PUREDEVICE) != 0) offered[offeredCount++] = PURE_HARDWARE_VP;
    offered[offeredCount++] = HARDWARE_VP;
    offered[offeredCount++] = MIXED_VP;
  }
  // Needs no capability bit, so the list can end up empty only through the hook.
  offered[offeredCount++] = SOFTWARE_VP;
  for (size_t i = 0; i < offeredCount; ++i) {
    if (AcceptVertexProcessingType(offered[i])) configuration.vertexProcessingTypes.push_back(offered[i]);
  }
  return NonEmpty(configuration.vertexProcessingTypes);
}

HRESULT DeviceEnumerator::EnumeratePresentIntervals(DeviceConfiguration& configuration) {
  for (UINT interval : PresentIntervals) {
    if (configuration.windowed && WindowedCannotUse(interval)) continue;
    // The default interval has the value 0, so the mask test below could never accept it. It is
    // added without asking the caps or the hook, which means this list is never empty.
    if (interval == D3DPRESENT_INTERVAL_DEFAULT) {
      configuration.presentIntervals.push_back(interval);
      continue;
    }
    if ((configuration.caps.PresentationIntervals & interval) != 0 && AcceptPresentInterval(interval)) {
      configuration.presentIntervals.push_back(interval);
    }
  }
  return NonEmpty(configuration.presentIntervals);
}

// The base class accepts every candidate.
bool DeviceEnumerator::AcceptDisplayMode(const D3DDISPLAYMODE&) { return true; }
bool DeviceEnumerator::AcceptDevice(D3DDEVTYPE, const D3DCAPS9&) { return true; }
bool DeviceEnumerator::AcceptBackBufferFormat(D3DFORMAT, bool) { return true; }
bool DeviceEnumerator::AcceptDepthStencilFormat(D3DFORMAT) { return true; }
bool DeviceEnumerator::AcceptMultiSampleType(D3DMULTISAMPLE_TYPE) { return true; }
bool DeviceEnumerator::AcceptVertexProcessingType(VertexProcessingType) { return true; }
// Not asked about the default interval, so an override cannot remove that one.
bool DeviceEnumerator::AcceptPresentInterval(UINT) { return true; }
