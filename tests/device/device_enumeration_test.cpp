// The catalogue built from described machines, compared whole: which adapters, modes, devices and
// configurations survive, and in which order.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "device/application_device_enumerator.h"
#include "platform/testing/direct3d/test_direct3d.h"
#include "tests/device/catalogue_text.h"
#include "tests/device/test_machines.h"

namespace {

// These are the D3DPRESENT_INTERVAL_ values: IMMEDIATE is 80000000, DEFAULT is 0, and ONE to FOUR
// are the bits 1, 2, 4 and 8.
const std::string Fs = "pi80000000,0,1,2,4,8";  // every interval, as a fullscreen configuration lists them
const std::string Win = "pi80000000,0,1";        // windowed configurations never wait more than one blank

// The Typical() HAL device's configurations for a given vertex-processing list.
std::string TypicalConfigurations(const std::string& vp) {
  // Adapter format 22 (X8R8G8B8) pairs with back buffers 21 (A8R8G8B8) and 22, while 23 (R5G6B5)
  // pairs only with itself. Each pair comes fullscreen first, then windowed. "ms0:1,4:2" reads as
  // type 0 with one quality level and type 4 with two; depth-stencil formats 80 and 75 are D16 and
  // D24S8.
  return "22/21f ds80,75 ms0:1,4:2 vp" + vp + " " + Fs + ";22/21w ds80,75 ms0:1,4:2 vp" + vp + " " + Win +
         ";22/22f ds80,75 ms0:1,4:2 vp" + vp + " " + Fs + ";22/22w ds80,75 ms0:1,4:2 vp" + vp + " " + Win +
         ";23/23f ds80,75 ms0:1 vp" + vp + " " + Fs + ";23/23w ds80,75 ms0:1 vp" + vp + " " + Win;
}

// What the application's hook leaves of the machine's modes: 320x200 and the 1024x768 mode with
// refresh rate 0, both listed in the base-class row below, are gone.
const std::string TypicalModes = "modes 640x480@60/22 640x480@75/22 800x600@60/22 640x480@60/23";

// The machine is a function so that each row builds its own and can adjust it before use. The
// result and the catalogue are checked separately, which lets a failing enumeration also state
// what it must keep.
struct Case {
  const char* name;
  std::function<TestMachine()> machine;
  bool application;  // ApplicationDeviceEnumerator, else the accept-all base class
  HRESULT result;
  std::string catalogue;
};

// The text is taken while the enumerator is alive, and the inner blocks destroy the enumerator
// before the last Release. The count thus goes from 1 to 2 during the enumeration, back to 1 at
// the end of the block, and must reach 0 here.
HRESULT EnumerateMachine(const Case& c, std::string* catalogue) {
  auto* direct3D = new TestDirect3D(c.machine());
  HRESULT result;
  if (c.application) {
    ApplicationDeviceEnumerator enumerator;
    result = enumerator.Enumerate(direct3D);
    *catalogue = CatalogueText(enumerator.GetAdapters());
  } else {
    DeviceEnumerator enumerator;
    result = enumerator.Enumerate(direct3D);
    *catalogue = CatalogueText(enumerator.GetAdapters());
  }
  EXPECT_EQ(direct3D->Release(), 0u) << "the enumerator gives back its Direct3D reference";
  return result;
}

TEST(DeviceEnumeration, BuildsTheCatalogueOfEachMachine) {
  const Case cases[] = {
      {"typical card, application hooks", Typical, true, S_OK,
       "adapter 0 'Card' " + TypicalModes + " | 1{" + TypicalConfigurations("4,3,1") + "}\n"},
      {"typical card, base class accepts every mode and mixed processing", Typical, false, S_OK,
       "adapter 0 'Card' modes 640x480@60/22 320x200@60/22 640x480@75/22 1024x768@0/22 800x600@60/22 "
       "640x480@60/23 | 1{" +
           TypicalConfigurations("4,3,2,1") + "}\n"},
      {"adapter without an acceptable mode is left out and ordinals keep their values",
       [] {
         TestMachine m = Typical();
         // Each of the five modes fails the application's minimum in some way: too small, 59 Hz,
         // or a rate of 0. 639x480 and 640x479 miss by a single pixel, next to the 640x480@60 that
         // the typical card gets accepted.
         m.adapters.insert(m.adapters.begin(),
                           Adapter("Small", Mode(640, 480, 59, D3DFMT_X8R8G8B8),
                                   {Mode(320, 240, 60, D3DFMT_X8R8G8B8), Mode(640, 480, 59, D3DFMT_X8R8G8B8),
                                    Mode(800, 600, 0, D3DFMT_R5G6B5), Mode(639, 480, 60, D3DFMT_X8R8G8B8),
                                    Mode(640, 479, 60, D3DFMT_X8R8G8B8)},
                                   {Hal(0)}));
         // The insertion moved the typical card to ordinal 1, so its HAL device is rebuilt for
         // that ordinal.
         m.adapters[1].deviceTypes = {Hal(1)};
         return m;
       },
       true, S_OK, "adapter 1 'Card' " + TypicalModes + " | 1{" + TypicalConfigurations("4,3,1") + "}\n"},
      {"device types in the order HAL, SW, REF whatever the machine lists",
       [] {
         TestMachine m = Typical();
         TestDeviceType sw{D3DDEVTYPE_SW, CapableCaps(D3DDEVTYPE_SW, 0, false), S_OK};
         // Without any device capability bits the software device can offer only vertex processing
         // type 1.
         sw.caps.DevCaps = 0;
         // The machine lists REF, SW, HAL (2, 3, 1), and the catalogue must give 1, 3, 2.
         m.adapters[0].deviceTypes = {Ref(0), sw, Hal(0, false)};
         // Accepting a single format pair leaves one fullscreen and one windowed configuration per
         // device, which keeps the expected text short. Later rows narrow the machine in the same
         // way.
         m.deviceType = [](const TestCheck& c) { return c.adapterFormat == D3DFMT_R5G6B5 && c.backBufferFormat == D3DFMT_R5G6B5; };
         return m;
       },
       true, S_OK,
       "adapter 0 'Card' " + TypicalModes + " | 1{23/23f ds80,75 ms0:1 vp3,1 " + Fs +
           ";23/23w ds80,75 ms0:1 vp3,1 " + Win + "} 3{23/23f ds80,75 ms0:1 vp1 " + Fs +
           ";23/23w ds80,75 ms0:1 vp1 " + Win + "} 2{23/23f ds80,75 ms0:1 vp1 " + Fs +
           ";23/23w ds80,75 ms0:1 vp1 " + Win + "}\n"},
      {"a device type whose caps cannot be read is left out",
       [] {
         TestMachine m = Typical();
         // The REF device added next keeps the adapter in the catalogue, so the row shows that
         // unreadable caps cost only their own device and that the enumeration still returns S_OK.
         m.adapters[0].deviceTypes[0].capsResult = D3DERR_NOTAVAILABLE;
         m.adapters[0].deviceTypes.push_back(Ref(0));
         m.deviceType = [](const TestCheck& c) { return c.adapterFormat == D3DFMT_R5G6B5 && c.backBufferFormat == D3DFMT_R5G6B5; };
         return m;
       },
       true, S_OK,
       "adapter 0 'Card' " + TypicalModes + " | 2{23/23f ds80,75 ms0:1 vp1 " + Fs + ";23/23w ds80,75 ms0:1 vp1 " +
           Win + "}\n"},
      {"present intervals follow the caps; DEFAULT is always there",
       [] {
         TestMachine m = Typical();
         // ONE and FOUR are the bits 1 and 8. Fullscreen lists 0,1,8; windowed drops the 8, and
         // IMMEDIATE is missing from both because its bit is not set.
         m.adapters[0].deviceTypes[0].caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_FOUR;
         m.deviceType = [](const TestCheck& c) { return c.adapterFormat == D3DFMT_R5G6B5 && c.backBufferFormat == D3DFMT_R5G6B5; };
         return m;
       },
       true, S_OK,
       "adapter 0 'Card' " + TypicalModes +
           " | 1{23/23f ds80,75 ms0:1 vp4,3,1 pi0,1,8;23/23w ds80,75 ms0:1 vp4,3,1 pi0,1}\n"},
      {"no interval in the caps still leaves DEFAULT",
       [] {
         TestMachine m = Typical();
         // DEFAULT has the value 0, so no bit in the caps can announce it; it has to be listed
         // without a test of the caps.
         m.adapters[0].deviceTypes[0].caps.PresentationIntervals = 0;
         m.deviceType = [](const TestCheck& c) { return c.adapterFormat == D3DFMT_R5G6B5 && c.backBufferFormat == D3DFMT_R5G6B5 && c.windowed; };
         return m;
       },
       true, S_OK, "adapter 0 'Card' " + TypicalModes + " | 1{23/23w ds80,75 ms0:1 vp4,3,1 pi0}\n"},
      {"every depth-stencil format in table order when all pass",
       [] {
         TestMachine m = Typical();
         // With no format check installed all six depth-stencil formats pass: D32, D24X8, D16,
         // D24S8, D24X4S4 and D15S1. Their numbers, 71,77,80,75,79,73, are not ascending, so a
         // sorted list would fail here.
         m.deviceFormat = nullptr;
         m.deviceType = [](const TestCheck& c) { return c.adapterFormat == D3DFMT_R5G6B5 && c.backBufferFormat == D3DFMT_R5G6B5 && !c.windowed; };
         return m;
       },
       true, S_OK,
       "adapter 0 'Card' " + TypicalModes + " | 1{23/23f ds71,77,80,75,79,73 ms0:1 vp4,3,1 " + Fs + "}\n"},
      {"a configuration without a matching depth-stencil format is dropped",
       [] {
         TestMachine m = Typical();
         m.depthStencilMatch = [](const TestCheck& c) {
           // Back buffer 21 matches no depth-stencil format, so both 22/21 configurations
           // disappear. The 23/23 pair loses only D24S8 and stays with ds80, and 22/22 keeps both
           // formats.
           return c.backBufferFormat != D3DFMT_A8R8G8B8 && !(c.adapterFormat == D3DFMT_R5G6B5 && c.backBufferFormat == D3DFMT_R5G6B5 && c.format == D3DFMT_D24S8);
         };
         return m;
       },
       true, S_OK,
       "adapter 0 'Card' " + TypicalModes + " | 1{22/22f ds80,75 ms0:1,4:2 vp4,3,1 " + Fs +
           ";22/22w ds80,75 ms0:1,4:2 vp4,3,1 " + Win + ";23/23f ds80 ms0:1 vp4,3,1 " + Fs +
           ";23/23w ds80 ms0:1 vp4,3,1 " + Win + "}\n"},
      {"multisample types pair with their quality counts, 0 through 16",
       [] {
         TestMachine m = Typical();
         m.multiSampleQualities = [](const TestCheck& c) -> DWORD {
           // Types 0, 1, 4, 8, 12 and 16 get type / 2 + 1 quality levels, that is 1, 1, 3, 5, 7
           // and 9; the other types get 0 and are left out. The counts differ enough to expose a
           // count paired with the wrong type, and 16 checks that the last type is included.
           return c.multiSampleType % 4 == 0 || c.multiSampleType == 1 ? c.multiSampleType / 2 + 1 : 0;
         };
         m.deviceType = [](const TestCheck& c) { return c.adapterFormat == D3DFMT_R5G6B5 && c.backBufferFormat == D3DFMT_R5G6B5 && !c.windowed; };
         return m;
       },
       true, S_OK,
       "adapter 0 'Card' " + TypicalModes + " | 1{23/23f ds80,75 ms0:1,1:1,4:3,8:5,12:7,16:9 vp4,3,1 " + Fs + "}\n"},
      {"no multisample type at all drops every configuration, the device and the adapter",
       [] {
         TestMachine m = Typical();
         // Even type 0, no multisampling, is refused. A configuration needs at least one type, a
         // device at least one configuration and an adapter at least one device, so the catalogue
         // ends up empty, yet the result is still S_OK.
         m.multiSampleQualities = [](const TestCheck&) -> DWORD { return 0; };
         return m;
       },
       true, S_OK, ""},
      {"no back-buffer format passes the device-type check",
       [] {
         TestMachine m = Typical();
         m.deviceType = [](const TestCheck&) { return false; };
         return m;
       },
       true, S_OK, ""},
      {"without hardware transform and lighting only software processing",
       [] {
         TestMachine m = Typical();
         // The pure-device bit on its own must not bring in any hardware processing type. The row
         // uses the base class, which accepts mixed processing, so the absence of type 2 comes
         // from the caps and not from a hook.
         m.adapters[0].deviceTypes[0].caps.DevCaps = D3DDEVCAPS_PUREDEVICE;
         m.deviceType = [](const TestCheck& c) { return c.adapterFormat == D3DFMT_R5G6B5 && c.backBufferFormat == D3DFMT_R5G6B5 && !c.windowed; };
         return m;
       },
       false, S_OK,
       "adapter 0 'Card' modes 640x480@60/22 320x200@60/22 640x480@75/22 1024x768@0/22 800x600@60/22 "
       "640x480@60/23 | 1{23/23f ds80,75 ms0:1 vp1 " +
           Fs + "}\n"},
      {"a format none of whose modes passes gives no configurations",
       [] {
         TestMachine m = Typical();
         // The only R5G6B5 mode is too small for the application. The 23/23 pair is therefore
         // missing although the device check would accept it, and only format 24 (X1R5G5B5) yields
         // configurations.
         m.adapters[0].modes = {Mode(320, 200, 60, D3DFMT_R5G6B5), Mode(800, 600, 60, D3DFMT_X1R5G5B5)};
         return m;
       },
       true, S_OK,
       "adapter 0 'Card' modes 800x600@60/24 | 1{24/24f ds80,75 ms0:1 vp4,3,1 " + Fs +
           ";24/24w ds80,75 ms0:1 vp4,3,1 " + Win + "}\n"},
      {"modes of other formats are never asked for",
       [] {
         TestMachine m = Typical();
         // Size and rate would pass, so it is the format alone that leaves this adapter without
         // modes and out of the catalogue.
         m.adapters[0].modes = {Mode(800, 600, 60, D3DFMT_A8R8G8B8), Mode(800, 600, 60, D3DFMT_A2B10G10R10)};
         return m;
       },
       true, S_OK, ""},
      {"a failing mode query ends the enumeration; the adapters before stay",
       [] {
         TestMachine m = Typical();
         m.adapters.push_back(m.adapters[0]);
         m.adapters[1].description = "Second";
         m.adapters[1].deviceTypes = {Hal(1)};
         // A third adapter shows that the enumeration stops at the failure: neither the half-read
         // second adapter nor this one may appear.
         m.adapters.push_back(m.adapters[1]);
         m.enumAdapterModesResult = D3DERR_DRIVERINTERNALERROR;
         // Six modes are listed for this card in the base-class row, so counting from 0, calls 0
         // to 5 read the first adapter and 6 and 7 the second.
         m.enumAdapterModesFailsFromCall = 7;  // the second mode of the second adapter
         return m;
       },
       true, D3DERR_DRIVERINTERNALERROR,
       "adapter 0 'Card' " + TypicalModes + " | 1{" + TypicalConfigurations("4,3,1") + "}\n"},
      {"out of memory from a mode query travels up unchanged",
       [] {
         TestMachine m = Typical();
         // The failure comes before any adapter is complete, hence the empty catalogue. The exact
         // code matters, since a general E_FAIL would hide the cause from the caller.
         m.enumAdapterModesResult = E_OUTOFMEMORY;
         return m;
       },
       true, E_OUTOFMEMORY, ""},
      {"a machine without adapters", [] { return TestMachine{}; }, true, S_OK, ""},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the trace names the row that failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string catalogue;
    EXPECT_EQ(EnumerateMachine(c, &catalogue), c.result);
    EXPECT_EQ(catalogue, c.catalogue);
  }
}

// Each capability the application needs, missing on its own, removes the device (and so the adapter).
TEST(DeviceEnumeration, ApplicationNeedsDitherGouraudCounterClockwiseCullAndLessEqual) {
  struct Row {
    const char* name;
    // A pointer to member lets one loop clear bits in four different caps fields.
    DWORD D3DCAPS9::*member;
    DWORD bit;
  };
  const Row rows[] = {
      {"dither", &D3DCAPS9::RasterCaps, D3DPRASTERCAPS_DITHER},
      {"Gouraud colour", &D3DCAPS9::ShadeCaps, D3DPSHADECAPS_COLORGOURAUDRGB},
      {"cull counter-clockwise", &D3DCAPS9::PrimitiveMiscCaps, D3DPMISCCAPS_CULLCCW},
      {"depth less-or-equal", &D3DCAPS9::ZCmpCaps, D3DPCMPCAPS_LESSEQUAL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestMachine machine = Typical();
    // Only one bit is cleared on an otherwise capable device, so an empty catalogue can be blamed
    // on that capability alone.
    machine.adapters[0].deviceTypes[0].caps.*row.member &= ~row.bit;
    auto* direct3D = new TestDirect3D(machine);
    ApplicationDeviceEnumerator application;
    EXPECT_EQ(application.Enumerate(direct3D), S_OK);
    EXPECT_TRUE(application.GetAdapters().empty());
    // The base class runs on the same Direct3D object and still finds the adapter, which proves
    // that the application's own check removed the device and not a machine that is unusable
    // anyway.
    DeviceEnumerator base;
    EXPECT_EQ(base.Enumerate(direct3D), S_OK);
    EXPECT_EQ(base.GetAdapters().size(), 1u) << "the base class takes any device";
    // Gives back the test's own reference. Both enumerators still hold theirs until the end of the
    // iteration, so the count is not yet 0 and is not checked.
    direct3D->Release();
  }
}

// A null pointer must be refused before it is used or stored: the catalogue stays empty and
// GetDirect3D returns null.
TEST(DeviceEnumeration, NullDirect3DFails) {
  ApplicationDeviceEnumerator enumerator;
  EXPECT_EQ(enumerator.Enumerate(nullptr), E_FAIL);
  EXPECT_TRUE(enumerator.GetAdapters().empty());
  EXPECT_EQ(enumerator.GetDirect3D(), nullptr);
}

// The count is 1 after creation, 2 while the enumerator lives and 1 after its destruction. An
// extra reference taken per adapter or device and not returned would show in these numbers.
TEST(DeviceEnumeration, KeepsOneReferenceToDirect3DUntilDestroyed) {
  auto* direct3D = new TestDirect3D(Typical());
  {
    ApplicationDeviceEnumerator enumerator;
    ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK);
    EXPECT_EQ(enumerator.GetDirect3D(), direct3D);
    EXPECT_EQ(direct3D->RefCount(), 2u);
  }
  EXPECT_EQ(direct3D->RefCount(), 1u);
  direct3D->Release();
}

// A hook that vetoes windowed use of one back-buffer format leaves its fullscreen configuration, and
// the hooks see only candidates that Direct3D accepted.
class NoWindowedX8 : public DeviceEnumerator {
 public:
  // Log of the back-buffer candidates in the order in which the hook was asked about them.
  std::string seen;

 protected:
  // Logs before deciding, so a vetoed candidate also appears in the log.
  bool AcceptBackBufferFormat(D3DFORMAT format, bool windowed) override {
    seen += std::to_string(format) + (windowed ? "w " : "f ");
    return !(windowed && format == D3DFMT_X8R8G8B8);
  }
  bool AcceptDepthStencilFormat(D3DFORMAT format) override { return format != D3DFMT_D24S8; }
  // Refusing type 0 leaves only the 4-sample type, so the expected lists begin with ms4.
  bool AcceptMultiSampleType(D3DMULTISAMPLE_TYPE type) override { return type != D3DMULTISAMPLE_NONE; }
  bool AcceptPresentInterval(UINT interval) override { return interval != D3DPRESENT_INTERVAL_IMMEDIATE; }
  // Refusing every mode of format 23 removes that adapter format before its back buffers are
  // considered, which is why no 23 shows up in the log.
  bool AcceptDisplayMode(const D3DDISPLAYMODE& mode) override { return mode.Format == D3DFMT_X8R8G8B8; }
};

TEST(DeviceEnumeration, HooksVetoSingleCandidates) {
  auto* direct3D = new TestDirect3D(Typical());
  NoWindowedX8 enumerator;
  ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK);
  // Fullscreen is asked before windowed for each format. "22w" is present although the hook
  // refuses it, and back-buffer formats that failed the Direct3D check never reach the hook.
  EXPECT_EQ(enumerator.seen, "21f 21w 22f 22w ");
  EXPECT_EQ(CatalogueText(enumerator.GetAdapters()),
            "adapter 0 'Card' modes 640x480@60/22 320x200@60/22 640x480@75/22 1024x768@0/22 800x600@60/22 | "
            "1{22/21f ds80 ms4:2 vp4,3,2,1 pi0,1,2,4,8;22/21w ds80 ms4:2 vp4,3,2,1 pi0,1;"
            "22/22f ds80 ms4:2 vp4,3,2,1 pi0,1,2,4,8}\n");
  direct3D->Release();
}

TEST(DeviceEnumeration, AsksForTheIdentifierOfEveryAdapter) {
  TestMachine machine = Typical();
  // This adapter has no modes and no devices, so it cannot enter the catalogue. Its identifier is
  // requested all the same, which makes two calls for one surviving adapter.
  machine.adapters.push_back(Adapter("Tiny", Mode(320, 200, 60, D3DFMT_X8R8G8B8), {}, {}));
  auto* direct3D = new TestDirect3D(machine);
  ApplicationDeviceEnumerator enumerator;
  ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK);
  EXPECT_EQ(direct3D->CallCount("GetAdapterIdentifier"), 2u);
  ASSERT_EQ(enumerator.GetAdapters().size(), 1u);
  EXPECT_STREQ(enumerator.GetAdapters()[0]->identifier.Description, "Card");
  direct3D->Release();
}

}  // namespace
