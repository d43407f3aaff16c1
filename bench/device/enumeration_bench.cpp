// How long building this machine's catalogue takes: with a fresh Direct3D each time (every format
// check makes its surface) and with one Direct3D whose checks are already answered, as every
// enumeration after start-up (Change Device, the settings dialog) finds it.
#include <benchmark/benchmark.h>

#include "device/application_device_enumerator.h"
#include "platform/d3d9/d3d9.h"

namespace {

void EnumerateFreshDirect3D(benchmark::State& state) {
  for (auto _ : state) {
    IDirect3D9* direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (direct3D == nullptr) {
      state.SkipWithError("no OpenGL 3.3 core context");
      return;
    }
    ApplicationDeviceEnumerator enumerator;
    benchmark::DoNotOptimize(enumerator.Enumerate(direct3D));
    direct3D->Release();
  }
}
BENCHMARK(EnumerateFreshDirect3D)->Unit(benchmark::kMillisecond)->Iterations(5);

void EnumerateAnsweredDirect3D(benchmark::State& state) {
  IDirect3D9* direct3D = Direct3DCreate9(D3D_SDK_VERSION);
  if (direct3D == nullptr) {
    state.SkipWithError("no OpenGL 3.3 core context");
    return;
  }
  {
    ApplicationDeviceEnumerator first;
    first.Enumerate(direct3D);
  }
  size_t configurations = 0;
  for (auto _ : state) {
    ApplicationDeviceEnumerator enumerator;
    benchmark::DoNotOptimize(enumerator.Enumerate(direct3D));
    configurations = 0;
    for (const auto& adapter : enumerator.GetAdapters()) {
      for (const auto& device : adapter->devices) configurations += device->configurations.size();
    }
  }
  state.counters["configurations"] = static_cast<double>(configurations);
  direct3D->Release();
}
BENCHMARK(EnumerateAnsweredDirect3D)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
