// The described machine answers as Direct3D 9 does: per-format mode lists, failures for what the
// machine lacks, injected failures, and CreateDevice's argument checks.
#include <gtest/gtest.h>

#include "platform/testing/device/recording_device.h"
#include "platform/testing/direct3d/test_direct3d.h"

namespace {

// One adapter with three modes, two of them X8R8G8B8 and one R5G6B5, and a HAL device type only.
// The R5G6B5 mode sits between the others, so a position in one format's list can differ from the
// position in modes.
TestMachine TwoFormats() {
  TestMachine machine;
  TestAdapter adapter;
  adapter.description = "Card";
  adapter.desktopMode = Mode(1024, 768, 60, D3DFMT_X8R8G8B8);
  adapter.modes = {Mode(640, 480, 60, D3DFMT_X8R8G8B8), Mode(640, 480, 60, D3DFMT_R5G6B5),
                   Mode(800, 600, 75, D3DFMT_X8R8G8B8)};
  // The last field is what GetDeviceCaps returns for this type.
  adapter.deviceTypes = {TestDeviceType{D3DDEVTYPE_HAL, CapableCaps(D3DDEVTYPE_HAL, 0, true), S_OK}};
  machine.adapters.push_back(adapter);
  return machine;
}

TEST(TestDirect3D, ModesAreListedPerFormatInTheAdaptersOrder) {
  auto* direct3D = new TestDirect3D(TwoFormats());
  EXPECT_EQ(direct3D->GetAdapterCount(), 1u);
  EXPECT_EQ(direct3D->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 2u);
  EXPECT_EQ(direct3D->GetAdapterModeCount(0, D3DFMT_R5G6B5), 1u);
  EXPECT_EQ(direct3D->GetAdapterModeCount(0, D3DFMT_X1R5G5B5), 0u);
  // This query returns a count and no error code, so a missing adapter shows up as 0.
  EXPECT_EQ(direct3D->GetAdapterModeCount(1, D3DFMT_X8R8G8B8), 0u);
  D3DDISPLAYMODE mode{};
  // Index 1 counts X8R8G8B8 modes alone: it skips the R5G6B5 entry and lands on 800x600, the third
  // in the machine's list. Index 2 is therefore one past the end.
  ASSERT_EQ(direct3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 1, &mode), S_OK);
  EXPECT_EQ(mode.Width, 800u);
  EXPECT_EQ(mode.RefreshRate, 75u);
  EXPECT_EQ(direct3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 2, &mode), D3DERR_INVALIDCALL);
  EXPECT_EQ(direct3D->EnumAdapterModes(0, D3DFMT_R5G6B5, 0, &mode), S_OK);
  EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
  D3DADAPTER_IDENTIFIER9 identifier{};
  EXPECT_EQ(direct3D->GetAdapterIdentifier(0, 0, &identifier), S_OK);
  EXPECT_STREQ(identifier.Description, "Card");
  EXPECT_EQ(direct3D->GetAdapterIdentifier(1, 0, &identifier), D3DERR_INVALIDCALL);
  direct3D->Release();
}

// Every query fails the same way for an adapter or a device type the machine does not have.
TEST(TestDirect3D, QueriesForMissingAdaptersAndTypesFail) {
  struct Row {
    UINT adapter;
    D3DDEVTYPE type;
    HRESULT result;
  };
  // A type the adapter lacks is unavailable, while an adapter index out of range is an invalid
  // call.
  const Row rows[] = {
      {0, D3DDEVTYPE_HAL, S_OK},
      {0, D3DDEVTYPE_REF, D3DERR_NOTAVAILABLE},
      {0, D3DDEVTYPE_SW, D3DERR_NOTAVAILABLE},
      {1, D3DDEVTYPE_HAL, D3DERR_INVALIDCALL},
  };
  auto* direct3D = new TestDirect3D(TwoFormats());
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.adapter) + "/" + std::to_string(row.type));
    D3DCAPS9 caps{};
    // 7 is neither expected answer: success has to write 1 and failure has to write 0.
    DWORD qualities = 7;
    EXPECT_EQ(direct3D->GetDeviceCaps(row.adapter, row.type, &caps), row.result);
    EXPECT_EQ(direct3D->CheckDeviceType(row.adapter, row.type, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE), row.result);
    EXPECT_EQ(direct3D->CheckDeviceFormat(row.adapter, row.type, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                          D3DRTYPE_SURFACE, D3DFMT_D16),
              row.result);
    EXPECT_EQ(direct3D->CheckDepthStencilMatch(row.adapter, row.type, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D16),
              row.result);
    EXPECT_EQ(direct3D->CheckDeviceMultiSampleType(row.adapter, row.type, D3DFMT_X8R8G8B8, TRUE,
                                                   D3DMULTISAMPLE_NONE, &qualities),
              row.result);
    EXPECT_EQ(qualities, SUCCEEDED(row.result) ? 1u : 0u);
  }
  direct3D->Release();
}

TEST(TestDirect3D, MachineRulesAndInjectedFailures) {
  TestMachine machine = TwoFormats();
  // These rules narrow what the machine accepts: the first refuses full screen, the second gives
  // three quality levels to four samples and none to other types. Zero levels make the query fail,
  // even for D3DMULTISAMPLE_NONE.
  machine.deviceType = [](const TestCheck& c) { return c.backBufferFormat == c.adapterFormat && c.windowed; };
  machine.multiSampleQualities = [](const TestCheck& c) -> DWORD {
    return c.multiSampleType == D3DMULTISAMPLE_4_SAMPLES ? 3 : 0;
  };
  // The REF type exists here but its caps query fails with its own code, unlike a missing type,
  // which gives D3DERR_NOTAVAILABLE.
  machine.adapters[0].deviceTypes.push_back(TestDeviceType{D3DDEVTYPE_REF, {}, E_OUTOFMEMORY});
  machine.enumAdapterModesResult = D3DERR_DRIVERINTERNALERROR;
  // Calls count from 0, so the first EnumAdapterModes succeeds and the second fails with the same
  // arguments. CallCount includes the failed one.
  machine.enumAdapterModesFailsFromCall = 1;
  auto* direct3D = new TestDirect3D(machine);

  EXPECT_EQ(direct3D->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE), S_OK);
  EXPECT_EQ(direct3D->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE),
            D3DERR_NOTAVAILABLE);
  DWORD qualities = 0;
  EXPECT_EQ(direct3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_4_SAMPLES,
                                                 &qualities),
            S_OK);
  EXPECT_EQ(qualities, 3u);
  EXPECT_EQ(direct3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONE,
                                                 &qualities),
            D3DERR_NOTAVAILABLE);
  D3DCAPS9 caps{};
  EXPECT_EQ(direct3D->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), E_OUTOFMEMORY);

  D3DDISPLAYMODE mode{};
  EXPECT_EQ(direct3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 0, &mode), S_OK);
  EXPECT_EQ(direct3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 0, &mode), D3DERR_DRIVERINTERNALERROR);
  EXPECT_EQ(direct3D->CallCount("EnumAdapterModes"), 2u);
  direct3D->Release();
}

TEST(TestDirect3D, CreateDeviceChecksItsArgumentsAndRecordsEveryCall) {
  auto* direct3D = new TestDirect3D(TwoFormats());
  D3DPRESENT_PARAMETERS parameters{};
  parameters.Windowed = TRUE;
  parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
  // Compared by value only; no window stands behind it.
  const HWND window = reinterpret_cast<HWND>(0x10);
  struct Row {
    const char* name;
    UINT adapter;
    D3DDEVTYPE type;
    DWORD flags;
    HRESULT result;
  };
  // Exactly one of the hardware, software and mixed processing flags is required, and
  // D3DCREATE_PUREDEVICE is not one of them.
  const Row rows[] = {
      {"hardware processing", 0, D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING, S_OK},
      {"no processing flag", 0, D3DDEVTYPE_HAL, D3DCREATE_PUREDEVICE, D3DERR_INVALIDCALL},
      {"two processing flags", 0, D3DDEVTYPE_HAL,
       D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL},
      {"no such type", 0, D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DERR_NOTAVAILABLE},
      {"no such adapter", 3, D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts as a non-null value so that a failed CreateDevice has to clear it; on success the
    // real pointer replaces it.
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(0x1);
    EXPECT_EQ(direct3D->CreateDevice(row.adapter, row.type, window, row.flags, &parameters, &device), row.result);
    if (SUCCEEDED(row.result)) {
      ASSERT_NE(device, nullptr);
      auto* recording = static_cast<RecordingDevice*>(device);
      EXPECT_EQ(recording->FocusWindow(), window);
      EXPECT_EQ(recording->BehaviorFlags(), row.flags);
      EXPECT_EQ(direct3D->RefCount(), 2u) << "the device holds the Direct3D object";
      // Gives back the device's reference on direct3D; if it were kept, the final Release could
      // not reach 0.
      device->Release();
    } else {
      EXPECT_EQ(device, nullptr);
    }
    // The call is logged whether it succeeded or not, which is why the total below equals the
    // number of rows.
    EXPECT_EQ(direct3D->CreateDeviceCalls().back().result, row.result);
  }
  EXPECT_EQ(direct3D->CreateDeviceCalls().size(), std::size(rows));

  // Changed on the live object through Machine(), after the rows have run. The arguments below are
  // well formed, so the configured result is what comes back.
  direct3D->Machine().createDeviceResult = D3DERR_OUTOFVIDEOMEMORY;
  IDirect3DDevice9* device = nullptr;
  EXPECT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(direct3D->Release(), 0u);
}

}  // namespace
