/*
 * Renders an enumerated catalogue, or one chosen settings block, as a string. CatalogueText takes
 * its lines from AdapterText, which nests the devices and their configurations, and ModeText is
 * shared with ModeSettingsText so that a mode reads the same in both. Entries keep the order in
 * which they are stored, and enumerations print as numbers, so a change of order or value changes
 * the text.
 */
#include "tests/device/catalogue_text.h"

#include <cstdio>

namespace {

// The cast lets one template serve enumerations and plain integers, so format must take exactly
// one unsigned. {80, 75} with "%u" gives "80,75"; an empty list gives "".
template <class List>
std::string Join(const List& list, const char* format) {
  std::string text;
  char buffer[32];
  for (size_t i = 0; i < list.size(); ++i) {
    std::snprintf(buffer, sizeof(buffer), format, static_cast<unsigned>(list[i]));
    if (i != 0) text += ",";
    text += buffer;
  }
  return text;
}

std::string ModeText(const D3DDISPLAYMODE& mode) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%ux%u@%u/%u", mode.Width, mode.Height, mode.RefreshRate,
                static_cast<unsigned>(mode.Format));
  return buffer;
}

std::string ConfigurationText(const DeviceConfiguration& configuration) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%u/%u%c", static_cast<unsigned>(configuration.adapterFormat),
                static_cast<unsigned>(configuration.backBufferFormat), configuration.windowed ? 'w' : 'f');
  std::string text = buffer;
  text += " ds" + Join(configuration.depthStencilFormats, "%u");
  text += " ms";
  for (size_t i = 0; i < configuration.multiSampleTypes.size(); ++i) {
    if (i != 0) text += ",";
    text += std::to_string(configuration.multiSampleTypes[i]) + ":" +
            (i < configuration.multiSampleQualityCounts.size()
                 ? std::to_string(configuration.multiSampleQualityCounts[i])
                 : std::string("?"));
  }
  // The loop marks a type without a count as "?", but it never reaches surplus counts. This suffix
  // reveals a length mismatch in either direction.
  if (configuration.multiSampleQualityCounts.size() != configuration.multiSampleTypes.size()) text += "(unpaired)";
  text += " vp" + Join(configuration.vertexProcessingTypes, "%u");
  // Hexadecimal keeps D3DPRESENT_INTERVAL_IMMEDIATE readable as 80000000.
  text += " pi" + Join(configuration.presentIntervals, "%x");
  return text;
}

}  // namespace

std::string AdapterText(const AdapterEntry& adapter) {
  std::string text = "adapter " + std::to_string(adapter.adapterOrdinal) + " '" + adapter.identifier.Description +
                     "' modes";
  for (const D3DDISPLAYMODE& mode : adapter.displayModes) text += " " + ModeText(mode);
  text += " |";
  for (const auto& device : adapter.devices) {
    text += " " + std::to_string(device->deviceType) + "{";
    for (size_t i = 0; i < device->configurations.size(); ++i) {
      if (i != 0) text += ";";
      text += ConfigurationText(*device->configurations[i]);
    }
    text += "}";
  }
  return text;
}

std::string CatalogueText(const AdapterList& adapters) {
  std::string text;
  // The newline closes each adapter, so a catalogue cut short after whole adapters is a prefix of
  // the full text.
  for (const auto& adapter : adapters) text += AdapterText(*adapter) + "\n";
  return text;
}

std::string ModeSettingsText(const ModeSettings& settings) {
  char buffer[160];
  std::snprintf(buffer, sizeof(buffer), "a%u %s t%u bb%u ds%u ms%u q%u vp%u pi%x", settings.adapterOrdinal,
                ModeText(settings.displayMode).c_str(), static_cast<unsigned>(settings.deviceType),
                static_cast<unsigned>(settings.backBufferFormat), static_cast<unsigned>(settings.depthStencilFormat),
                static_cast<unsigned>(settings.multiSampleType), settings.multiSampleQuality,
                static_cast<unsigned>(settings.vertexProcessingType), settings.presentInterval);
  return buffer;
}
