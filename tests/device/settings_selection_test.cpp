// The windowed and fullscreen choices made from catalogues of described machines.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "device/application_device_enumerator.h"
#include "platform/testing/direct3d/test_direct3d.h"
#include "tests/device/catalogue_text.h"
#include "tests/device/test_machines.h"

namespace {

constexpr D3DFORMAT X8 = D3DFMT_X8R8G8B8;
constexpr D3DFORMAT A8 = D3DFMT_A8R8G8B8;
constexpr D3DFORMAT R565 = D3DFMT_R5G6B5;

// A refresh rate of 0 and an unknown format leave those two to the desktop mode. On the typical
// card, with its desktop at 60 Hz in format 22, this leads to 640x480@60/22.
const D3DDISPLAYMODE StartUpPreferred = Mode(640, 480, 0, D3DFMT_UNKNOWN);

// Direct3D accepts exactly the listed (adapter format, back-buffer format, windowed) combinations.
std::function<bool(const TestCheck&)> Combinations(std::vector<std::tuple<D3DFORMAT, D3DFORMAT, bool>> list) {
  // The list is captured by value because the returned function outlives the parameter. An empty
  // list accepts nothing.
  return [list](const TestCheck& c) {
    for (const auto& [adapterFormat, backBufferFormat, windowed] : list) {
      if (c.adapterFormat == adapterFormat && c.backBufferFormat == backBufferFormat && (c.windowed != 0) == windowed) {
        return true;
      }
    }
    return false;
  };
}

// Two or three adapters with the typical card's modes; device types and accepted combinations per case.
TestMachine Adapters(std::vector<std::vector<TestDeviceType>> types) {
  // Typical() supplies the machine-wide behaviour and the model adapter; the outer vector gives
  // one entry per adapter, the inner one its device types.
  TestMachine machine = Typical();
  machine.adapters.clear();
  for (size_t i = 0; i < types.size(); ++i) {
    TestAdapter adapter = Typical().adapters[0];
    adapter.description = "Card " + std::to_string(i);
    adapter.deviceTypes = types[i];
    // Keeps the ordinal in the caps equal to the adapter's position, whatever ordinal the row
    // passed to Hal or Ref.
    for (auto& type : adapter.deviceTypes) type.caps.AdapterOrdinal = static_cast<UINT>(i);
    machine.adapters.push_back(adapter);
  }
  return machine;
}

enum class Choice { Windowed, Fullscreen };

// A row without a preferred mode passes a null pointer to the fullscreen choice; the windowed
// choice takes no preference at all.
struct Case {
  const char* name;
  std::function<TestMachine()> machine;
  Choice choice;
  std::optional<D3DDISPLAYMODE> preferred;  // fullscreen only
  bool requireHal;
  bool requireRef;
  std::string expected;  // ModeSettingsText of the chosen block, or "" when nothing is found
};

// Taken together, the windowed rows fix a ranking: a HAL device whose back buffer equals the
// desktop format comes first, then the first HAL candidate, then the first candidate of any type.
// The fullscreen rows also test how a mode is picked from the adapter's list.
TEST(SettingsSelection, ChoosesTheBestCandidate) {
  const Case cases[] = {
      // ---- windowed ----
      {"windowed: HAL with back buffer equal to the desktop format", Typical, Choice::Windowed, {}, false, false,
       "a0 1024x768@60/22 t1 bb22 ds80 ms0 q0 vp4 pi80000000"},
      {"windowed: a HAL with another back-buffer format when that is all there is",
       [] {
         TestMachine m = Typical();
         // The matching pair X8/X8 exists only for fullscreen, so it must not count here, and the
         // windowed A8 back buffer is taken (bb21).
         m.deviceType = Combinations({{X8, A8, true}, {X8, X8, false}});
         return m;
       },
       Choice::Windowed, {}, false, false, "a0 1024x768@60/22 t1 bb21 ds80 ms0 q0 vp4 pi80000000"},
      {"windowed: only candidates whose adapter format is the desktop's",
       [] {
         TestMachine m = Typical();
         // Configurations for format 22 come earlier in the catalogue, but the desktop now uses
         // 23, so only 23/23 qualifies. The mode is the desktop's own 800x600@72, which is not in
         // the adapter's mode list.
         m.adapters[0].desktopMode = Mode(800, 600, 72, R565);
         return m;
       },
       Choice::Windowed, {}, false, false, "a0 800x600@72/23 t1 bb23 ds80 ms0 q0 vp4 pi80000000"},
      {"windowed: HAL with other formats beats an earlier REF, and the walk goes on to identical formats",
       [] {
         TestMachine m = Adapters({{Ref(0)}, {Hal(1)}, {Hal(2, false)}});
         // Adapter 0 offers a REF with identical formats, adapter 1 a HAL with back buffer 21,
         // adapter 2 a HAL with 22. The best candidate moves from 0 to 1 to 2, and vp3 confirms
         // that the device made by Hal(2, false) was taken.
         m.deviceType = [](const TestCheck& c) {
           if (c.adapterFormat != D3DFMT_X8R8G8B8 || !c.windowed) return false;
           if (c.adapter == 1) return c.backBufferFormat == D3DFMT_A8R8G8B8;
           return c.backBufferFormat == D3DFMT_X8R8G8B8;
         };
         return m;
       },
       Choice::Windowed, {}, false, false, "a2 1024x768@60/22 t1 bb22 ds80 ms0 q0 vp3 pi80000000"},
      {"windowed: without identical formats the first HAL candidate stays",
       [] {
         TestMachine m = Adapters({{Ref(0)}, {Hal(1)}, {Hal(2, false)}});
         // Both HAL adapters offer only back buffer 21, so they rank equal and the earlier one
         // must stay: a1 with vp4, where adapter 2 would show vp3.
         m.deviceType = [](const TestCheck& c) {
           return c.adapterFormat == D3DFMT_X8R8G8B8 && c.windowed &&
                  (c.adapter == 0 ? c.backBufferFormat == D3DFMT_X8R8G8B8 : c.backBufferFormat == D3DFMT_A8R8G8B8);
         };
         return m;
       },
       Choice::Windowed, {}, false, false, "a1 1024x768@60/22 t1 bb21 ds80 ms0 q0 vp4 pi80000000"},
      {"windowed: the first candidate when there is no HAL, whatever its formats", [] { return Adapters({{Ref(0)}, {Ref(1)}}); },
       Choice::Windowed, {}, false, false, "a0 1024x768@60/22 t2 bb21 ds80 ms0 q0 vp1 pi80000000"},
      {"windowed: the default adapter's desktop mode even when another adapter is chosen",
       [] {
         TestMachine m = Adapters({{Hal(0)}, {Hal(1)}});
         m.adapters[0].desktopMode = Mode(640, 480, 60, R565);
         // Adapter 0 has no mode in its own desktop format 23, hence no configuration that
         // qualifies, and adapter 1 is chosen. The mode in the result is still adapter 0's
         // 640x480@60, not the 1280x1024@75 of adapter 1.
         m.adapters[0].modes = {Mode(800, 600, 60, X8)};
         m.adapters[1].desktopMode = Mode(1280, 1024, 75, R565);
         return m;
       },
       Choice::Windowed, {}, false, false, "a1 640x480@60/23 t1 bb23 ds80 ms0 q0 vp4 pi80000000"},
      {"windowed: requiring REF passes over HAL", [] { return Adapters({{Hal(0), Ref(0)}}); }, Choice::Windowed,
       {}, false, true, "a0 1024x768@60/22 t2 bb21 ds80 ms0 q0 vp1 pi80000000"},
      {"windowed: requiring HAL on a REF-only machine finds nothing", [] { return Adapters({{Ref(0)}}); },
       Choice::Windowed, {}, true, false, ""},
      {"windowed: requiring both finds nothing", [] { return Adapters({{Hal(0), Ref(0)}}); }, Choice::Windowed, {},
       true, true, ""},
      {"windowed: no windowed configuration",
       [] {
         TestMachine m = Typical();
         m.deviceType = Combinations({{X8, X8, false}});
         return m;
       },
       Choice::Windowed, {}, false, false, ""},
      {"windowed: an empty catalogue", [] { return TestMachine{}; }, Choice::Windowed, {}, false, false, ""},
      {"windowed: first entries: no multisampling, D32 first, DEFAULT without IMMEDIATE",
       [] {
         TestMachine m = Typical();
         m.deviceFormat = nullptr;
         // Without the IMMEDIATE bit the interval list starts with DEFAULT, so the result has pi0
         // where other rows have pi80000000. Likewise D32 (71) now heads the depth-stencil list.
         m.adapters[0].deviceTypes[0].caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE;
         return m;
       },
       Choice::Windowed, {}, false, false, "a0 1024x768@60/22 t1 bb22 ds71 ms0 q0 vp4 pi0"},
      {"windowed: the first multisample type accepted, quality 0",
       [] {
         TestMachine m = Typical();
         m.multiSampleQualities = [](const TestCheck& c) -> DWORD {
           // Type 4 is the only one accepted and has three quality levels. The choice takes level
           // 0, not the highest, which would be 2.
           return c.multiSampleType == D3DMULTISAMPLE_4_SAMPLES ? 3 : 0;
         };
         return m;
       },
       Choice::Windowed, {}, false, false, "a0 1024x768@60/22 t1 bb22 ds80 ms4 q0 vp4 pi80000000"},

      // ---- fullscreen ----
      {"fullscreen: 640 x 480 at the desktop refresh rate and format", Typical, Choice::Fullscreen,
       StartUpPreferred, false, false, "a0 640x480@60/22 t1 bb22 ds80 ms0 q0 vp4 pi80000000"},
      {"fullscreen: the last mode 640 wide when the desktop rate is not listed",
       [] {
         TestMachine m = Typical();
         m.adapters[0].desktopMode = Mode(1024, 768, 85, X8);
         // The desktop runs at 85 Hz and no 640-wide mode does. 640x480@60, 640x480@75 and
         // 640x512@70 are left, and the last one wins, which shows that the height does not
         // decide. 800x600@85 has the right rate but the wrong width.
         m.adapters[0].modes = {Mode(640, 480, 60, X8), Mode(640, 480, 75, X8), Mode(800, 600, 85, X8),
                                Mode(640, 512, 70, X8), Mode(1024, 768, 85, X8)};
         return m;
       },
       Choice::Fullscreen, StartUpPreferred, false, false, "a0 640x512@70/22 t1 bb22 ds80 ms0 q0 vp4 pi80000000"},
      {"fullscreen: the first mode of the format when none is 640 wide",
       [] {
         TestMachine m = Typical();
         // The first entry has the wrong format and is passed over, so the first mode of format 22
         // is 800x600@60, not the 1024x768 that equals the desktop size.
         m.adapters[0].modes = {Mode(1024, 768, 60, R565), Mode(800, 600, 60, X8), Mode(1024, 768, 60, X8)};
         return m;
       },
       Choice::Fullscreen, StartUpPreferred, false, false, "a0 800x600@60/22 t1 bb22 ds80 ms0 q0 vp4 pi80000000"},
      {"fullscreen: the desktop format wins over an earlier HAL configuration of another format",
       [] {
         TestMachine m = Typical();
         // The format 22 configurations come first and are HAL too, so only the match with the
         // desktop format can bring 23/23 to the front.
         m.adapters[0].desktopMode = Mode(1024, 768, 60, R565);
         return m;
       },
       Choice::Fullscreen, StartUpPreferred, false, false, "a0 640x480@60/23 t1 bb23 ds80 ms0 q0 vp4 pi80000000"},
      {"fullscreen: a HAL of the desktop format with another back buffer, when that is all",
       [] {
         TestMachine m = Typical();
         // The R565 pair has identical formats but is not in the desktop format; the X8 adapter
         // format with an A8 back buffer is. The desktop format weighs more, so the result is bb21
         // on format 22.
         m.deviceType = Combinations({{X8, A8, false}, {R565, R565, false}});
         return m;
       },
       Choice::Fullscreen, StartUpPreferred, false, false, "a0 640x480@60/22 t1 bb21 ds80 ms0 q0 vp4 pi80000000"},
      {"fullscreen: without a preference the desktop mode itself",
       [] {
         TestMachine m = Typical();
         // The typical list lacks the desktop's own 1024x768@60, so it is added here; otherwise
         // the choice could not land on exactly that mode.
         m.adapters[0].modes.push_back(Mode(1024, 768, 60, X8));
         return m;
       },
       Choice::Fullscreen, std::nullopt, false, false, "a0 1024x768@60/22 t1 bb22 ds80 ms0 q0 vp4 pi80000000"},
      {"fullscreen: a preferred refresh rate is honoured", Typical, Choice::Fullscreen, Mode(640, 480, 75, D3DFMT_UNKNOWN),
       false, false, "a0 640x480@75/22 t1 bb22 ds80 ms0 q0 vp4 pi80000000"},
      {"fullscreen: a preferred format is honoured", Typical, Choice::Fullscreen, Mode(0, 0, 0, R565), false, false,
       "a0 640x480@60/23 t1 bb23 ds80 ms0 q0 vp4 pi80000000"},
      {"fullscreen: a HAL on a later adapter beats REF, with that adapter's desktop rate",
       [] {
         TestMachine m = Adapters({{Ref(0)}, {Hal(1)}});
         // The 75 Hz comes from the desktop of the chosen adapter 1. This differs from the
         // windowed choice, which reports the default adapter's desktop mode.
         m.adapters[1].desktopMode = Mode(1280, 1024, 75, X8);
         m.deviceType = Combinations({{X8, A8, false}});
         return m;
       },
       Choice::Fullscreen, StartUpPreferred, false, false, "a1 640x480@75/22 t1 bb21 ds80 ms0 q0 vp4 pi80000000"},
      {"fullscreen: requiring REF", [] { return Adapters({{Hal(0), Ref(0)}}); }, Choice::Fullscreen,
       StartUpPreferred, false, true, "a0 640x480@60/22 t2 bb21 ds80 ms0 q0 vp1 pi80000000"},
      {"fullscreen: no fullscreen configuration",
       [] {
         TestMachine m = Typical();
         // Only a windowed pair is accepted, so the fullscreen choice has no candidate and must
         // report failure.
         m.deviceType = Combinations({{X8, X8, true}});
         return m;
       },
       Choice::Fullscreen, StartUpPreferred, false, false, ""},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* direct3D = new TestDirect3D(c.machine());
    ApplicationDeviceEnumerator enumerator;
    ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK);

    // A record filled with markers shows whether a failed choice left it alone.
    DeviceSettings settings;
    // The flag starts as the opposite of what success would set. A successful choice has to flip
    // it, and a failed one must leave it as it is.
    settings.windowed = c.choice == Choice::Fullscreen;
    settings.windowedSettings.adapterOrdinal = 77;
    settings.fullscreenSettings.adapterOrdinal = 88;
    // Snapshots taken before the choice make it possible to compare whole blocks afterwards, not
    // just the marker ordinals.
    const std::string untouchedWindowed = ModeSettingsText(settings.windowedSettings);
    const std::string untouchedFullscreen = ModeSettingsText(settings.fullscreenSettings);

    bool found;
    if (c.choice == Choice::Windowed) {
      found = enumerator.ChooseWindowedSettings(settings, c.requireHal, c.requireRef);
    } else {
      // The pointer refers into the row's optional, which lives for the whole loop; null stands
      // for no preference.
      found = enumerator.ChooseFullscreenSettings(settings, c.preferred ? &*c.preferred : nullptr, c.requireHal,
                                                  c.requireRef);
    }
    const ModeSettings& chosen = c.choice == Choice::Windowed ? settings.windowedSettings : settings.fullscreenSettings;
    const ModeSettings& other = c.choice == Choice::Windowed ? settings.fullscreenSettings : settings.windowedSettings;
    // An empty expectation means more than a false result: the flag and both blocks must also be
    // unchanged, so that a caller can keep its earlier settings.
    if (c.expected.empty()) {
      EXPECT_FALSE(found);
      EXPECT_EQ(settings.windowed, c.choice == Choice::Fullscreen);
      EXPECT_EQ(ModeSettingsText(settings.windowedSettings), untouchedWindowed);
      EXPECT_EQ(ModeSettingsText(settings.fullscreenSettings), untouchedFullscreen);
    } else {
      EXPECT_TRUE(found);
      EXPECT_EQ(settings.windowed, c.choice == Choice::Windowed);
      EXPECT_EQ(ModeSettingsText(chosen), c.expected);
      // A successful choice fills only its own block. Start-up depends on this, because it makes
      // both choices into one record.
      EXPECT_EQ(ModeSettingsText(other),
                c.choice == Choice::Windowed ? untouchedFullscreen : untouchedWindowed);
    }
    // Drops the test's reference; the enumerator, still in scope, gives back its own when the
    // iteration ends.
    direct3D->Release();
  }
}

// Start-up chooses fullscreen first and windowed second, so it runs windowed whenever it can.
TEST(SettingsSelection, StartUpEndsWindowedWhenAWindowedConfigurationExists) {
  struct Row {
    const char* name;
    std::vector<std::tuple<D3DFORMAT, D3DFORMAT, bool>> combinations;
    bool windowed;
  };
  const Row rows[] = {
      {"both kinds", {{D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, false}, {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true}}, true},
      {"fullscreen only", {{D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, false}}, false},
      {"windowed only", {{D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true}}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestMachine machine = Typical();
    machine.deviceType = Combinations(row.combinations);
    auto* direct3D = new TestDirect3D(machine);
    ApplicationDeviceEnumerator enumerator;
    ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK);
    DeviceSettings settings{};
    // The results are ignored because a choice that finds nothing leaves the record alone. With
    // both kinds available the first call clears the flag and the second sets it, so the order
    // decides. With fullscreen only, the second call fails and the flag stays false; with windowed
    // only, the first call fails and the second sets it.
    enumerator.ChooseFullscreenSettings(settings, &StartUpPreferred, false, false);
    enumerator.ChooseWindowedSettings(settings, false, false);
    EXPECT_EQ(settings.windowed, row.windowed);
    direct3D->Release();
  }
}

// Before Enumerate the catalogue is empty, and both choices must report false rather than rely on
// a first adapter or on a Direct3D object.
TEST(SettingsSelection, NothingIsChosenBeforeEnumeration) {
  DeviceEnumerator enumerator;
  DeviceSettings settings{};
  EXPECT_FALSE(enumerator.ChooseWindowedSettings(settings, false, false));
  EXPECT_FALSE(enumerator.ChooseFullscreenSettings(settings, &StartUpPreferred, false, false));
}

}  // namespace
