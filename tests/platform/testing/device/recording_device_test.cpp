/*
 * Pins down how the recording device answers as Direct3D 9 would: default state, argument checks,
 * buffer and texture memory, reference counts, draw checks, injected failures and device loss.
 * SetUp builds a 640x480 device before each fixture test, and a test that needs other caps or no
 * depth buffer swaps it through Make. State set on the device feeds both the call log and the draw
 * records, which keep the state of the moment of the draw. TearDown expects no live resources, so
 * a test has to unbind or reset, and release what it created, before it ends.
 */
#include "platform/testing/device/recording_device.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/testing/device/recording_resources.h"

namespace {

using ::testing::ElementsAre;

// With depth false the format stays D3DFMT_D16 but automatic depth creation is off, so the device
// has no depth buffer whatever the format says.
D3DPRESENT_PARAMETERS Windowed640x480(bool depth = true) {
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 640;
  pp.BackBufferHeight = 480;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  pp.EnableAutoDepthStencil = depth ? TRUE : FALSE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  return pp;
}

class RecordingDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { Make(D3DCAPS9{}, Windowed640x480()); }
  void TearDown() override {
    // Every test releases what it made: the device then goes with its last reference.
    EXPECT_EQ(device_->LiveResourceCount(), 0u);
    EXPECT_EQ(device_->Release(), 0u);
  }
  // Replaces the device made by SetUp. The old one is released without a check of its count, so
  // call this before creating resources on it.
  void Make(const D3DCAPS9& caps, const D3DPRESENT_PARAMETERS& pp) {
    if (device_ != nullptr) device_->Release();
    device_ = new RecordingDevice(nullptr, caps, pp, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING);
  }
  // A bound triangle list over `vertices` vertices of stride 12 and the given 16-bit indices.
  void BindTriangles(UINT vertices, std::initializer_list<WORD> indices) {
    // Creation gives the fixture one reference per buffer and the binding below adds the device's
    // own, so UnbindAndRelease has to drop both. An ASSERT failing here only leaves this helper,
    // and the calling test goes on.
    ASSERT_EQ(device_->CreateVertexBuffer(vertices * 12, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb_, nullptr), D3D_OK);
    ASSERT_EQ(device_->CreateIndexBuffer(static_cast<UINT>(indices.size() * 2), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                         &ib_, nullptr),
              D3D_OK);
    void* data = nullptr;
    // Offset 0 with size 0 locks the whole buffer, which holds two bytes per index: nine indices
    // take 18 bytes.
    ASSERT_EQ(ib_->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, std::data(indices), indices.size() * 2);
    ASSERT_EQ(ib_->Unlock(), D3D_OK);
    ASSERT_EQ(device_->SetStreamSource(0, vb_, 0, 12), D3D_OK);
    ASSERT_EQ(device_->SetIndices(ib_), D3D_OK);
  }
  // Ends a test that used BindTriangles. Unbinding drops the device's references and SafeRelease
  // the fixture's; with either half left out, LiveResourceCount stays above zero and TearDown
  // fails.
  void UnbindAndRelease() {
    device_->SetStreamSource(0, nullptr, 0, 0);
    device_->SetIndices(nullptr);
    SafeRelease(vb_);
    SafeRelease(ib_);
  }

  RecordingDevice* device_ = nullptr;
  // Counted references filled in by BindTriangles; the draw test also compares them with the
  // pointers stored in a recorded draw.
  IDirect3DVertexBuffer9* vb_ = nullptr;
  IDirect3DIndexBuffer9* ib_ = nullptr;
};

TEST_F(RecordingDeviceTest, StateStartsAtDirect3DDefaults) {
  struct Row {
    D3DRENDERSTATETYPE state;
    DWORD value;
  };
  // Depth testing is expected on because the fixture asks for an automatic depth buffer;
  // ZEnableFollowsTheDepthBuffer covers the other case.
  const Row rows[] = {
      {D3DRS_ZENABLE, D3DZB_TRUE},
      {D3DRS_FILLMODE, D3DFILL_SOLID},
      {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
      {D3DRS_ZWRITEENABLE, TRUE},
      {D3DRS_CULLMODE, D3DCULL_CCW},
      {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
      {D3DRS_LIGHTING, TRUE},
      {D3DRS_AMBIENT, 0},
      {D3DRS_SPECULARENABLE, FALSE},
      {D3DRS_NORMALIZENORMALS, FALSE},
      {D3DRS_ALPHABLENDENABLE, FALSE},
      {D3DRS_COLORVERTEX, TRUE},
      {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
      {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
  };
  for (const Row& row : rows) {
    // The odd start value shows that the getter wrote its result: a default of 0, such as that of
    // D3DRS_AMBIENT, would also be found in a zeroed variable nobody wrote to.
    DWORD value = 0xDEAD;
    ASSERT_EQ(device_->GetRenderState(row.state, &value), D3D_OK);
    EXPECT_EQ(value, row.value) << "render state " << row.state;
  }
  struct SamplerRow {
    D3DSAMPLERSTATETYPE type;
    DWORD value;
  };
  const SamplerRow samplerRows[] = {{D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP},
                                    {D3DSAMP_MINFILTER, D3DTEXF_POINT},
                                    {D3DSAMP_MAGFILTER, D3DTEXF_POINT},
                                    {D3DSAMP_MIPFILTER, D3DTEXF_NONE},
                                    {D3DSAMP_MAXANISOTROPY, 1}};
  // Two samplers far apart are read, so defaults filled in for sampler 0 alone would not pass.
  for (DWORD sampler : {0u, 7u}) {
    for (const SamplerRow& row : samplerRows) {
      DWORD value = 0xDEAD;
      ASSERT_EQ(device_->GetSamplerState(sampler, row.type, &value), D3D_OK);
      EXPECT_EQ(value, row.value) << "sampler " << sampler << " state " << row.type;
    }
  }
  D3DMATRIX m;
  for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) {
    ASSERT_EQ(device_->GetTransform(t, &m), D3D_OK);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f);
    }
  }
  D3DVIEWPORT9 vp;
  ASSERT_EQ(device_->GetViewport(&vp), D3D_OK);
  EXPECT_EQ(vp.Width, 640u);
  EXPECT_EQ(vp.Height, 480u);
  EXPECT_EQ(vp.MaxZ, 1.0f);
  // Starts at 1 so that the expected 0 has to come from the device.
  DWORD fvf = 1;
  ASSERT_EQ(device_->GetFVF(&fvf), D3D_OK);
  EXPECT_EQ(fvf, 0u);
  D3DLIGHT9 light;
  // A light cannot be read until SetLight or LightEnable has named its index.
  EXPECT_EQ(device_->GetLight(0, &light), D3DERR_INVALIDCALL);
}

TEST_F(RecordingDeviceTest, ZEnableFollowsTheDepthBuffer) {
  // The default follows the presentation parameters, so the device has to be made again without a
  // depth buffer. The 7 below matches neither outcome.
  Make(D3DCAPS9{}, Windowed640x480(false));
  DWORD value = 7;
  ASSERT_EQ(device_->GetRenderState(D3DRS_ZENABLE, &value), D3D_OK);
  EXPECT_EQ(value, DWORD{D3DZB_FALSE});
}

TEST_F(RecordingDeviceTest, StateKeepsWhatWasSetAndResetRestoresDefaults) {
  ASSERT_EQ(device_->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME), D3D_OK);
  ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC), D3D_OK);
  // The values set here differ from their defaults, so reading them back cannot be confused with
  // untouched state: the default identity would give 1 in _11, not 2.
  D3DMATRIX world{};
  world._11 = world._22 = world._33 = world._44 = 2.0f;
  ASSERT_EQ(device_->SetTransform(D3DTS_WORLD, &world), D3D_OK);
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_POINT;
  light.Range = 10.0f;
  ASSERT_EQ(device_->SetLight(3, &light), D3D_OK);
  ASSERT_EQ(device_->LightEnable(3, TRUE), D3D_OK);
  ASSERT_EQ(device_->LightEnable(5, TRUE), D3D_OK);  // never set: Direct3D's default light

  DWORD value = 0;
  device_->GetRenderState(D3DRS_FILLMODE, &value);
  EXPECT_EQ(value, DWORD{D3DFILL_WIREFRAME});
  device_->GetSamplerState(0, D3DSAMP_MINFILTER, &value);
  EXPECT_EQ(value, DWORD{D3DTEXF_ANISOTROPIC});
  D3DMATRIX got;
  device_->GetTransform(D3DTS_WORLD, &got);
  EXPECT_EQ(got._11, 2.0f);
  D3DLIGHT9 gotLight;
  ASSERT_EQ(device_->GetLight(3, &gotLight), D3D_OK);
  EXPECT_EQ(gotLight.Range, 10.0f);
  ASSERT_EQ(device_->GetLight(5, &gotLight), D3D_OK);
  // Enabling light 5 without setting it gave it a directional light along +z, while light 3 kept
  // the range it was given.
  EXPECT_EQ(gotLight.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(gotLight.Direction.z, 1.0f);
  EXPECT_EQ(gotLight.Diffuse.r, 1.0f);
  EXPECT_THAT(device_->EnabledLights(), ElementsAre(3u, 5u));

  // The new size differs from the first one, so the viewport shows whether Reset took its
  // dimensions from these parameters: 640 wide before, 800 after.
  D3DPRESENT_PARAMETERS pp = Windowed640x480();
  pp.BackBufferWidth = 800;
  pp.BackBufferHeight = 600;
  ASSERT_EQ(device_->Reset(&pp), D3D_OK);
  device_->GetRenderState(D3DRS_FILLMODE, &value);
  EXPECT_EQ(value, DWORD{D3DFILL_SOLID});
  device_->GetTransform(D3DTS_WORLD, &got);
  EXPECT_EQ(got._11, 1.0f);
  EXPECT_TRUE(device_->EnabledLights().empty());
  D3DVIEWPORT9 vp;
  device_->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 800u);
  EXPECT_EQ(device_->PresentParameters().BackBufferHeight, 600u);
  EXPECT_EQ(device_->ResetCount(), 1u);
}

TEST_F(RecordingDeviceTest, InvalidStateArgumentsFail) {
  D3DMATRIX m{};
  DWORD value;
  // Direct3D 9's render states end at 209, so 300 names none of them.
  EXPECT_EQ(device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(300), 1), D3DERR_INVALIDCALL);
  // Samplers run from 0 to 15, so 16 is the first index out of range, as it is for SetTexture
  // below. Sampler state types start at 1, which rules out 0.
  EXPECT_EQ(device_->SetSamplerState(16, D3DSAMP_MINFILTER, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(0), 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->GetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(99), &value), D3DERR_INVALIDCALL);
  // Transform 1 is unassigned: view is 2, projection 3 and world 256.
  EXPECT_EQ(device_->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(1), &m), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->SetTransform(D3DTS_WORLD, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->SetMaterial(nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->SetTexture(16, nullptr), D3DERR_INVALIDCALL);
  D3DLIGHT9 light{};  // type 0 is no light type
  EXPECT_EQ(device_->SetLight(0, &light), D3DERR_INVALIDCALL);
}

TEST_F(RecordingDeviceTest, CallsAreRecordedInOrderWithArguments) {
  D3DMATERIAL9 material{};
  material.Diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
  material.Power = 8.0f;
  // The log prints enumeration values as numbers, so D3DRS_CULLMODE and D3DCULL_NONE become 22 and
  // 1. Clear flags come out in hexadecimal: D3DCLEAR_TARGET is 1 and D3DCLEAR_ZBUFFER 2, giving
  // 0x3. The texts are compared whole, so a change of number format breaks this test.
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetMaterial(&material);
  device_->SetTexture(0, nullptr);
  device_->SetFVF(0x112);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  DWORD ignored;
  device_->GetRenderState(D3DRS_CULLMODE, &ignored);  // queries are not recorded
  EXPECT_THAT(device_->CallTexts(),
              ElementsAre("SetRenderState(22, 1)", "SetMaterial({{1 0.5 0.25 1}, {0 0 0 0}, {0 0 0 0}, {0 0 0 0}, 8})",
                          "SetTexture(0, null)", "SetFVF(0x112)", "Clear(0, null, 0x3, 0xFF000000, 1, 0)"));
  EXPECT_THAT(device_->CallTexts("SetFVF"), ElementsAre("SetFVF(0x112)"));
  // The log is emptied first, so the second check can only pass if SetFVF(2) left no entry while
  // recording was off.
  device_->ClearLog();
  EXPECT_TRUE(device_->Calls().empty());
  device_->SetRecording(false);
  device_->SetFVF(2);
  EXPECT_TRUE(device_->Calls().empty());
}

TEST_F(RecordingDeviceTest, BuffersKeepTheirContents) {
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  void* data = nullptr;
  // Offset 16 and size 8 cover bytes 16 to 23. The checks on bytes 15 and 24 show that the pointer
  // was shifted by the offset and that the untouched bytes of a new buffer are zero.
  ASSERT_EQ(vb->Lock(16, 8, &data, 0), D3D_OK);
  std::memset(data, 0xAB, 8);
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  auto* recorded = static_cast<RecordingVertexBuffer*>(vb);
  EXPECT_EQ(recorded->Contents()[15], 0);
  EXPECT_EQ(recorded->Contents()[16], 0xAB);
  EXPECT_EQ(recorded->Contents()[23], 0xAB);
  EXPECT_EQ(recorded->Contents()[24], 0);
  D3DVERTEXBUFFER_DESC desc;
  ASSERT_EQ(vb->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Size, 64u);
  EXPECT_EQ(desc.FVF, D3DFVF_XYZ);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  EXPECT_EQ(device_->LabelOf(vb), "vb1");

  struct LockCase {
    UINT offset, size;
    HRESULT result;
  };
  // The buffer has 64 bytes. An empty range at offset 64 is accepted while 65 is already outside,
  // and 60 + 8 ends at 68. The last row wraps in 32 bits, 0xFFFFFFF0 + 0x20 giving 0x10, so a
  // bounds check that merely added the two would let it through.
  const LockCase locks[] = {{0, 0, D3D_OK},
                            {0, 64, D3D_OK},
                            {63, 1, D3D_OK},
                            {64, 0, D3D_OK},
                            {60, 8, D3DERR_INVALIDCALL},
                            {65, 0, D3DERR_INVALIDCALL},
                            {0xFFFFFFF0u, 0x20, D3DERR_INVALIDCALL}};
  for (const LockCase& c : locks) {
    EXPECT_EQ(vb->Lock(c.offset, c.size, &data, 0), c.result) << c.offset << "+" << c.size;
    if (c.result == D3D_OK) vb->Unlock();
  }
  // The last row did not lock and each successful lock was undone in the loop, so no lock is open
  // here.
  EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
  IDirect3DDevice9* owner = nullptr;
  // GetDevice hands out a counted reference; without the release below, TearDown would find the
  // device count above zero.
  ASSERT_EQ(vb->GetDevice(&owner), D3D_OK);
  EXPECT_EQ(owner, device_);
  owner->Release();
  vb->Release();

  IDirect3DIndexBuffer9* ib = nullptr;
  EXPECT_EQ(device_->CreateIndexBuffer(12, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ib, nullptr), D3DERR_INVALIDCALL);
  ASSERT_EQ(device_->CreateIndexBuffer(12, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
  ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
  // 70000 does not fit in 16 bits, so reading it back shows that the index was kept at full width.
  // Twelve bytes at four per index make the count of 3.
  static_cast<UINT*>(data)[2] = 70000;
  ib->Unlock();
  EXPECT_EQ(static_cast<RecordingIndexBuffer*>(ib)->IndexCount(), 3u);
  EXPECT_EQ(static_cast<RecordingIndexBuffer*>(ib)->IndexAt(2), 70000u);
  ib->Release();
}

TEST_F(RecordingDeviceTest, TexturesKeepEveryLevel) {
  struct Case {
    UINT width, height, levels;
    D3DFORMAT format;
    DWORD usage;
    UINT expectedLevels;
    UINT lastLevelBytes;
  };
  // A level count of 0 asks for the full chain: 256 halves eight times down to 1, making 9 levels,
  // the last with one 4-byte pixel. Compressed levels count 4x4 blocks, so the 1x1 level of the
  // DXT1 chain still takes 8 bytes, and level 2 of the 64x64 DXT3 texture, 16x16 pixels, takes 4 *
  // 4 blocks of 16. With D3DUSAGE_AUTOGENMIPMAP a single level is reported, 16 * 16 * 2 = 512
  // bytes.
  const Case cases[] = {
      {256, 256, 0, D3DFMT_A8R8G8B8, 0, 9, 4},    {256, 128, 3, D3DFMT_X8R8G8B8, 0, 3, 64 * 32 * 4},
      {64, 64, 0, D3DFMT_DXT1, 0, 7, 8},          {64, 64, 3, D3DFMT_DXT3, 0, 3, 4 * 4 * 16},
      {32, 32, 1, D3DFMT_DXT5, 0, 1, 8 * 8 * 16}, {16, 16, 0, D3DFMT_R5G6B5, D3DUSAGE_AUTOGENMIPMAP, 1, 512},
      {8, 8, 0, D3DFMT_A4R4G4B4, 0, 4, 2},
  };
  for (const Case& c : cases) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        device_->CreateTexture(c.width, c.height, c.levels, c.usage, c.format, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), c.expectedLevels);
    auto* recorded = static_cast<RecordingTexture*>(texture);
    EXPECT_EQ(recorded->LevelContents(c.expectedLevels - 1).size(), c.lastLevelBytes) << c.format;
    D3DSURFACE_DESC desc;
    // Picks level 1 where there is one; with a single level, 1 % 1 gives 0, which stays in range.
    ASSERT_EQ(texture->GetLevelDesc(1 % c.expectedLevels, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, c.format);
    texture->Release();
  }
}

TEST_F(RecordingDeviceTest, TextureLocksAddressTheirRect) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(16, 16, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  D3DLOCKED_RECT locked;
  // A row of 16 pixels at 4 bytes is 64 bytes, so left 2 and top 3 put the first locked byte at 3
  // * 64 + 2 * 4 = 200.
  RECT rect{2, 3, 4, 5};
  ASSERT_EQ(texture->LockRect(0, &locked, &rect, 0), D3D_OK);
  EXPECT_EQ(locked.Pitch, 64);
  static_cast<BYTE*>(locked.pBits)[0] = 0x5A;
  EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
  ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
  EXPECT_EQ(static_cast<RecordingTexture*>(texture)->LevelContents(0)[3 * 64 + 2 * 4], 0x5A);
  EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
  // In order: a right edge past 16, zero width, a negative left edge, and a 9x9 rectangle that
  // fits level 0 but not level 1.
  const RECT bad[] = {{0, 0, 17, 1}, {4, 4, 4, 8}, {-1, 0, 2, 2}, {0, 0, 9, 9}};
  for (int i = 0; i < 4; ++i) {
    UINT level = i == 3 ? 1 : 0;  // level 1 is 8x8
    EXPECT_EQ(texture->LockRect(level, &locked, &bad[i], 0), D3DERR_INVALIDCALL) << i;
  }
  EXPECT_EQ(texture->LockRect(2, &locked, nullptr, 0), D3DERR_INVALIDCALL);
  texture->Release();

  ASSERT_EQ(device_->CreateTexture(16, 16, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  // In blocks this starts at column 1 and row 2, so the pointer lies 2 * 32 + 8 = 72 bytes into
  // the level.
  RECT block{4, 8, 8, 12};
  ASSERT_EQ(texture->LockRect(0, &locked, &block, 0), D3D_OK);
  EXPECT_EQ(locked.Pitch, 32);  // four blocks of 8 bytes per row of blocks
  EXPECT_EQ(static_cast<BYTE*>(locked.pBits) - static_cast<RecordingTexture*>(texture)->LevelContents(0).data(),
            2 * 32 + 8);
  texture->UnlockRect(0);
  // A left edge of 2 cuts through a 4x4 block, and part of a block has no address of its own.
  RECT unaligned{2, 0, 6, 4};
  EXPECT_EQ(texture->LockRect(0, &locked, &unaligned, 0), D3DERR_INVALIDCALL);
  texture->Release();
}

TEST_F(RecordingDeviceTest, TextureCreationChecksArgumentsAndCaps) {
  D3DCAPS9 caps{};
  caps.MaxTextureWidth = 256;
  caps.MaxTextureHeight = 256;
  caps.TextureCaps = D3DPTEXTURECAPS_POW2;
  Make(caps, Windowed640x480());
  struct Case {
    UINT width, height, levels;
    D3DFORMAT format;
  };
  // In order: zero width, wider than the cap of 256, a width of 24 that is no power of two, six
  // levels where 16x16 has five, a depth format, and no format.
  const Case bad[] = {{0, 16, 1, D3DFMT_A8R8G8B8},  {512, 16, 1, D3DFMT_A8R8G8B8}, {24, 16, 1, D3DFMT_A8R8G8B8},
                      {16, 16, 6, D3DFMT_A8R8G8B8}, {16, 16, 1, D3DFMT_D24S8},     {16, 16, 1, D3DFMT_UNKNOWN}};
  for (const Case& c : bad) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device_->CreateTexture(c.width, c.height, c.levels, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL)
        << c.width << "x" << c.height << " levels " << c.levels << " format " << c.format;
    // A failed creation leaves nothing to release, hence no Release in this loop.
    EXPECT_EQ(texture, nullptr);
  }
}

TEST_F(RecordingDeviceTest, BindingHoldsAReferenceUntilUnbound) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
  EXPECT_EQ(texture->Release(), 1u);  // the device still holds it
  EXPECT_EQ(device_->LiveResourceCount(), 1u);
  IDirect3DBaseTexture9* bound = nullptr;
  // The getter adds a reference, so the one in bound is released at once; the binding alone has to
  // keep the texture alive for the next step.
  ASSERT_EQ(device_->GetTexture(0, &bound), D3D_OK);
  EXPECT_EQ(bound, texture);
  bound->Release();
  EXPECT_THAT(device_->CallTexts("SetTexture"), ElementsAre("SetTexture(0, tex1)"));
  // Unbinding drops the last reference and the texture goes with it, so texture and bound must not
  // be used after this.
  ASSERT_EQ(device_->SetTexture(0, nullptr), D3D_OK);
  EXPECT_EQ(device_->LiveResourceCount(), 0u);
}

TEST_F(RecordingDeviceTest, ResetUnbindsEverything) {
  BindTriangles(3, {0, 1, 2});
  // Dropping the fixture's references first leaves the bindings as sole owners, so the count of 2
  // falls to 0 only if Reset unbinds both buffers.
  SafeRelease(vb_);
  SafeRelease(ib_);
  EXPECT_EQ(device_->LiveResourceCount(), 2u);
  D3DPRESENT_PARAMETERS pp = Windowed640x480();
  ASSERT_EQ(device_->Reset(&pp), D3D_OK);
  EXPECT_EQ(device_->LiveResourceCount(), 0u);
  EXPECT_EQ(device_->StreamSource(0).buffer, nullptr);
  EXPECT_EQ(device_->Indices(), nullptr);
}

TEST_F(RecordingDeviceTest, DrawsAreCheckedAgainstTheBoundBuffers) {
  // Three faces over six vertices: (0, 1, 2), (3, 4, 5) and (2, 3, 4), nine indices in total.
  BindTriangles(6, {0, 1, 2, 3, 4, 5, 2, 3, 4});
  struct Case {
    const char* what;
    INT base;
    UINT minIndex, numVertices, startIndex, primitives;
    HRESULT result;
  };
  // Three faces from index 3 would need 3 + 9 = 12 indices of the 9. The face at start 0 uses
  // index 0, below a minimum of 3. Five vertices from 0 allow indices up to 4, but the second face
  // uses 5. Base 1 with six vertices ends at 7 of 6, while with five it ends exactly at 6.
  const Case cases[] = {
      {"all", 0, 0, 6, 0, 3, D3D_OK},
      {"second face only", 0, 3, 3, 3, 1, D3D_OK},
      {"index range past the buffer", 0, 0, 6, 3, 3, D3DERR_INVALIDCALL},
      {"index below minVertexIndex", 0, 3, 3, 0, 1, D3DERR_INVALIDCALL},
      {"index at or beyond min + numVertices", 0, 0, 5, 0, 3, D3DERR_INVALIDCALL},
      {"vertices beyond the vertex buffer", 1, 0, 6, 0, 1, D3DERR_INVALIDCALL},
      {"base vertex shifts the range", 1, 0, 5, 0, 1, D3D_OK},
      {"no primitives", 0, 0, 6, 0, 0, D3DERR_INVALIDCALL},
  };
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  for (const Case& c : cases) {
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, c.base, c.minIndex, c.numVertices, c.startIndex,
                                            c.primitives),
              c.result)
        << c.what;
  }
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  // The three accepted rows leave a draw record and the refused ones do not.
  EXPECT_EQ(device_->Draws().size(), 3u);
  EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 0, 3), D3DERR_INVALIDCALL)
      << "draws outside a scene fail";
  // The first two rows both succeed, so position 1 is the second face here and in the call log
  // below, where the leading 4 is D3DPT_TRIANGLELIST.
  const RecordedDraw& draw = device_->Draws()[1];
  EXPECT_EQ(draw.stream0, vb_);
  EXPECT_EQ(draw.indices, ib_);
  EXPECT_EQ(draw.startIndex, 3u);
  EXPECT_THAT(device_->CallTexts("DrawIndexedPrimitive")[1], "DrawIndexedPrimitive(4, 0, 3, 3, 3, 1)");
  UnbindAndRelease();
}

TEST_F(RecordingDeviceTest, DrawsSeeTheStateOfTheirMoment) {
  BindTriangles(3, {0, 1, 2});
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  D3DMATERIAL9 red{};
  red.Diffuse = {1, 0, 0, 1};
  D3DMATRIX world{};
  world._11 = world._22 = world._33 = world._44 = 1.0f;
  // With row vectors _41 is the x translation, 0 in the default identity, so this one element
  // tells the two draws apart.
  world._41 = 5.0f;
  device_->BeginScene();
  device_->SetFVF(D3DFVF_XYZ);
  // Drawn before the texture, material and transform are set. A record that referred to the live
  // state instead of keeping its own copy would show the later values for this draw too.
  device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1);
  device_->SetTexture(0, texture);
  device_->SetMaterial(&red);
  device_->SetTransform(D3DTS_WORLD, &world);
  device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1);
  device_->EndScene();
  ASSERT_EQ(device_->Draws().size(), 2u);
  EXPECT_EQ(device_->Draws()[0].texture0, nullptr);
  EXPECT_EQ(device_->Draws()[0].fvf, D3DFVF_XYZ);
  EXPECT_EQ(device_->Draws()[0].world._41, 0.0f);
  EXPECT_EQ(device_->Draws()[1].texture0, texture);
  EXPECT_EQ(device_->Draws()[1].material.Diffuse.r, 1.0f);
  EXPECT_EQ(device_->Draws()[1].world._41, 5.0f);
  device_->SetTexture(0, nullptr);
  texture->Release();
  UnbindAndRelease();
}

TEST_F(RecordingDeviceTest, SceneBracketsAreEnforced) {
  EXPECT_EQ(device_->EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->BeginScene(), D3D_OK);
  EXPECT_TRUE(device_->InScene());
  EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);
  // An open scene blocks Present, and the refused call is not counted: the one after EndScene
  // brings PresentCount to 1.
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->EndScene(), D3D_OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(device_->PresentCount(), 1u);
}

TEST_F(RecordingDeviceTest, ClearNeedsTheBuffersItClears) {
  struct Case {
    bool depth;
    D3DFORMAT depthFormat;
    DWORD flags;
    HRESULT result;
  };
  // D3DFMT_D16 has no stencil bits and D3DFMT_D24S8 has eight, which decides the stencil rows.
  // 0x10 lies outside the three clear flags 1, 2 and 4.
  const Case cases[] = {
      {false, D3DFMT_D16, D3DCLEAR_TARGET, D3D_OK},
      {false, D3DFMT_D16, D3DCLEAR_ZBUFFER, D3DERR_INVALIDCALL},
      {true, D3DFMT_D16, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3D_OK},
      {true, D3DFMT_D16, D3DCLEAR_STENCIL, D3DERR_INVALIDCALL},
      {true, D3DFMT_D24S8, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, D3D_OK},
      {true, D3DFMT_D24S8, 0x10, D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    D3DPRESENT_PARAMETERS pp = Windowed640x480(c.depth);
    pp.AutoDepthStencilFormat = c.depthFormat;
    // Each row needs a device built with its own depth setting, and a fresh one carries nothing
    // over from the row before.
    Make(D3DCAPS9{}, pp);
    EXPECT_EQ(device_->Clear(0, nullptr, c.flags, 0, 1.0f, 0), c.result) << "flags " << c.flags;
  }
  // A rectangle count of 1 contradicts the null pointer; clearing the whole target takes 0 and
  // null, as in the rows above.
  EXPECT_EQ(device_->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
}

TEST_F(RecordingDeviceTest, InjectedFailuresReplaceResults) {
  // Without a count the failure applies to one call and is then used up, so the identical creation
  // after it succeeds.
  device_->InjectFailure("CreateVertexBuffer", E_OUTOFMEMORY);
  IDirect3DVertexBuffer9* vb = nullptr;
  EXPECT_EQ(device_->CreateVertexBuffer(12, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), E_OUTOFMEMORY);
  EXPECT_EQ(vb, nullptr);
  ASSERT_EQ(device_->CreateVertexBuffer(12, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK) << "one failure only";
  vb->Release();

  device_->InjectFailure("Present", D3DERR_DEVICELOST, 2);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(device_->PresentCount(), 1u);
  // PresentCount skips the failed calls but the log keeps them with their results: of the three
  // Present entries at its end, size - 2 is the second failure.
  EXPECT_EQ(device_->Calls()[device_->Calls().size() - 2].result, D3DERR_DEVICELOST);

  // Always does not run out, so it has to be cleared before SetFVF works again.
  device_->InjectFailure("SetFVF", E_FAIL, RecordingDevice::Always);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(device_->SetFVF(2), E_FAIL);
  device_->ClearInjectedFailures();
  EXPECT_EQ(device_->SetFVF(2), D3D_OK);

  D3DPRESENT_PARAMETERS pp = Windowed640x480();
  device_->InjectFailure("Reset", D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->Reset(&pp), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->ResetCount(), 0u);
}

TEST_F(RecordingDeviceTest, LostDeviceWaitsForReset) {
  // Loss passes through three states: lost, where Reset fails too; ready for reset after
  // AllowReset, where TestCooperativeLevel changes its answer but Present still reports the loss;
  // and working again once Reset succeeds. The order matters, as Reset before AllowReset returns
  // D3DERR_DEVICELOST.
  device_->LoseDevice();
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  D3DPRESENT_PARAMETERS pp = Windowed640x480();
  EXPECT_EQ(device_->Reset(&pp), D3DERR_DEVICELOST);
  device_->AllowReset();
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->Reset(&pp), D3D_OK);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_FALSE(device_->IsLost());
}

TEST(RecordingDeviceDirect3D, HoldsTheDirect3DObjectItCameFrom) {
  // A minimal Direct3D whose only job is to count references.
  struct CountingDirect3D : RefCounted<IDirect3D9> {
    UINT GetAdapterCount() override { return 0; }
    HRESULT GetAdapterIdentifier(UINT, DWORD, D3DADAPTER_IDENTIFIER9*) override { return E_FAIL; }
    UINT GetAdapterModeCount(UINT, D3DFORMAT) override { return 0; }
    HRESULT EnumAdapterModes(UINT, D3DFORMAT, UINT, D3DDISPLAYMODE*) override { return E_FAIL; }
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE*) override { return E_FAIL; }
    HRESULT CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) override { return E_FAIL; }
    HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT) override {
      return E_FAIL;
    }
    HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE, DWORD*) override {
      return E_FAIL;
    }
    HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override { return E_FAIL; }
    HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9*) override { return E_FAIL; }
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice9**) override {
      return E_FAIL;
    }
  };
  // Made outside the fixture, whose device gets a null Direct3D object and so has nothing to
  // count.
  auto* direct3D = new CountingDirect3D;
  D3DCAPS9 caps{};
  caps.MaxActiveLights = 8;
  auto* device = new RecordingDevice(direct3D, caps, Windowed640x480(), nullptr, 0);
  // One reference comes from new and one is taken by the device. GetDirect3D adds a third, which
  // is released right after the comparison.
  EXPECT_EQ(direct3D->RefCount(), 2u);
  IDirect3D9* got = nullptr;
  ASSERT_EQ(device->GetDirect3D(&got), D3D_OK);
  EXPECT_EQ(got, direct3D);
  got->Release();
  D3DCAPS9 gotCaps{};
  ASSERT_EQ(device->GetDeviceCaps(&gotCaps), D3D_OK);
  EXPECT_EQ(gotCaps.MaxActiveLights, 8u);
  // The device has to go first: its end gives back the reference it held, which lets the last
  // Release return 0.
  device->Release();
  EXPECT_EQ(direct3D->Release(), 0u);
}

}  // namespace
