// The catalogue an enumeration builds: adapters, their accepted display modes and device types, and per
// device type every accepted combination of adapter format, back-buffer format and windowed flag with the
// depth-stencil formats, multisample types, vertex-processing types and present intervals that fit it.
// Lists keep the order in which they were enumerated; the first element of each configuration list is
// what automatic selection takes.
#pragma once

#include <memory>
#include <vector>

#include "platform/d3d9/d3d9.h"

// How a device processes vertices; mapped to device-creation flags when the device is made.
enum VertexProcessingType : DWORD {
  SOFTWARE_VP = 1,
  MIXED_VP = 2,
  HARDWARE_VP = 3,
  PURE_HARDWARE_VP = 4,
};

struct DeviceConfiguration {
  UINT adapterOrdinal = 0;
  D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
  D3DCAPS9 caps{};
  D3DFORMAT adapterFormat = D3DFMT_UNKNOWN;
  D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
  bool windowed = false;
  std::vector<D3DMULTISAMPLE_TYPE> multiSampleTypes;
  // Parallel to multiSampleTypes: the quality-level count reported for the type at the same index.
  std::vector<DWORD> multiSampleQualityCounts;
  std::vector<D3DFORMAT> depthStencilFormats;
  std::vector<VertexProcessingType> vertexProcessingTypes;
  std::vector<UINT> presentIntervals;
};

struct DeviceEntry {
  D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
  D3DCAPS9 caps{};
  std::vector<std::unique_ptr<DeviceConfiguration>> configurations;
};

struct AdapterEntry {
  UINT adapterOrdinal = 0;
  D3DADAPTER_IDENTIFIER9 identifier{};
  std::vector<D3DDISPLAYMODE> displayModes;
  std::vector<std::unique_ptr<DeviceEntry>> devices;
};

using AdapterList = std::vector<std::unique_ptr<AdapterEntry>>;
