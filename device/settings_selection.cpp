// Automatic choice of the windowed and fullscreen settings from the catalogue. Both prefer a HAL device
// whose back-buffer format equals its adapter format and take the first entry of every configuration
// list, which the enumeration order makes the best one.
#include "device/device_enumerator.h"

namespace {

bool IsHal(const DeviceConfiguration& configuration) { return configuration.deviceType == D3DDEVTYPE_HAL; }

bool IsHalWithSameFormats(const DeviceConfiguration& configuration) {
  return IsHal(configuration) && configuration.backBufferFormat == configuration.adapterFormat;
}

bool PassesFilter(const DeviceEntry& device, bool requireHal, bool requireRef) {
  if (requireHal && device.deviceType != D3DDEVTYPE_HAL) return false;
  if (requireRef && device.deviceType != D3DDEVTYPE_REF) return false;
  return true;
}

// The first entry of each list; the enumeration guarantees every list of a configuration is non-empty.
void FillFromConfiguration(ModeSettings& block, const DeviceConfiguration& configuration,
                           const D3DDISPLAYMODE& displayMode) {
  block.adapterOrdinal = configuration.adapterOrdinal;
  block.displayMode = displayMode;
  block.deviceType = configuration.deviceType;
  block.backBufferFormat = configuration.backBufferFormat;
  block.depthStencilFormat = configuration.depthStencilFormats.front();
  block.multiSampleType = configuration.multiSampleTypes.front();
  block.multiSampleQuality = 0;
  block.vertexProcessingType = configuration.vertexProcessingTypes.front();
  block.presentInterval = configuration.presentIntervals.front();
}

}  // namespace

bool DeviceEnumerator::ChooseWindowedSettings(DeviceSettings& settings, bool requireHal, bool requireRef) {
  if (direct3D == nullptr) return false;
  // The default adapter's desktop mode, whichever adapter the choice falls on: a window lives on the
  // desktop the default adapter shows.
  D3DDISPLAYMODE desktop{};
  direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop);

  const DeviceConfiguration* best = nullptr;
  for (const auto& adapter : adapters) {
    for (const auto& device : adapter->devices) {
      if (!PassesFilter(*device, requireHal, requireRef)) continue;
      for (const auto& configuration : device->configurations) {
        if (!configuration->windowed || configuration->adapterFormat != desktop.Format) continue;
        if (best == nullptr || IsHalWithSameFormats(*configuration) || (IsHal(*configuration) && !IsHal(*best))) {
          best = configuration.get();
        }
        if (IsHalWithSameFormats(*best)) goto found;
      }
    }
  }
found:
  if (best == nullptr) return false;
  settings.windowed = true;
  FillFromConfiguration(settings.windowedSettings, *best, desktop);
  return true;
}

bool DeviceEnumerator::ChooseFullscreenSettings(DeviceSettings& settings, const D3DDISPLAYMODE* preferredMode,
                                                bool requireHal, bool requireRef) {
  if (direct3D == nullptr) return false;
  const DeviceConfiguration* best = nullptr;
  const AdapterEntry* bestAdapter = nullptr;
  D3DDISPLAYMODE bestWanted{};

  for (const auto& adapter : adapters) {
    D3DDISPLAYMODE wanted{};
    direct3D->GetAdapterDisplayMode(adapter->adapterOrdinal, &wanted);
    if (preferredMode != nullptr) {
      if (preferredMode->Width != 0) wanted.Width = preferredMode->Width;
      if (preferredMode->Height != 0) wanted.Height = preferredMode->Height;
      if (preferredMode->Format != D3DFMT_UNKNOWN) wanted.Format = preferredMode->Format;
      if (preferredMode->RefreshRate != 0) wanted.RefreshRate = preferredMode->RefreshRate;
    }
    for (const auto& device : adapter->devices) {
      if (!PassesFilter(*device, requireHal, requireRef)) continue;
      for (const auto& configuration : device->configurations) {
        if (configuration->windowed) continue;
        const bool hal = IsHal(*configuration);
        const bool wantedFormat = configuration->adapterFormat == wanted.Format;
        const bool better = best == nullptr || (!IsHal(*best) && hal) ||
                            (hal && wantedFormat && best->adapterFormat != wanted.Format) ||
                            (hal && wantedFormat && configuration->backBufferFormat == configuration->adapterFormat);
        if (!better) continue;
        best = configuration.get();
        bestAdapter = adapter.get();
        bestWanted = wanted;
        if (hal && wantedFormat && configuration->backBufferFormat == configuration->adapterFormat) goto found;
      }
    }
  }
found:
  if (best == nullptr) return false;

  // The exact mode if listed, else the last mode of the wanted width, else the first of the format.
  const D3DDISPLAYMODE* chosen = nullptr;
  for (const D3DDISPLAYMODE& mode : bestAdapter->displayModes) {
    if (mode.Format != best->adapterFormat) continue;
    if (mode.Width == bestWanted.Width && mode.Height == bestWanted.Height &&
        mode.RefreshRate == bestWanted.RefreshRate) {
      chosen = &mode;
      break;
    }
    if (mode.Width == bestWanted.Width || chosen == nullptr) chosen = &mode;
  }
  if (chosen == nullptr) return false;  // cannot happen: the adapter format came from this mode list

  settings.windowed = false;
  FillFromConfiguration(settings.fullscreenSettings, *best, *chosen);
  return true;
}
