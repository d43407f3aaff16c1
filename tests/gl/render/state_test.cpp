// Direct3D's defaults, argument checks, the state cache (unchanged state and empty draws cost no GL
// call), references held by the renderer, and draws from buffers.
#include <cstring>
#include <functional>

#include "platform/gl/render/gl_call_count.h"
#include "tests/gl/render/render_fixture.h"

namespace {

using StateTest = RenderTest;

TEST_F(StateTest, RenderStatesStartAtDirect3DDefaults) {
  struct Case {
    D3DRENDERSTATETYPE state;
    DWORD value;
  } cases[] = {
      {D3DRS_ZENABLE, D3DZB_TRUE},  // the target has a depth buffer
      {D3DRS_FILLMODE, D3DFILL_SOLID},         {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
      {D3DRS_ZWRITEENABLE, TRUE},              {D3DRS_CULLMODE, D3DCULL_CCW},
      {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},         {D3DRS_DITHERENABLE, FALSE},
      {D3DRS_SPECULARENABLE, FALSE},           {D3DRS_LIGHTING, TRUE},
      {D3DRS_AMBIENT, 0},                      {D3DRS_NORMALIZENORMALS, FALSE},
      {D3DRS_LOCALVIEWER, TRUE},               {D3DRS_COLORVERTEX, TRUE},
      {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
  };
  // Defaults again after changes and ResetToDefaults.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      // A value no case expects, so a getter that returns D3D_OK without writing is caught.
      DWORD value = 0xdeadbeef;
      ASSERT_EQ(renderer_->GetRenderState(c.state, &value), D3D_OK);
      EXPECT_EQ(value, c.value) << "state " << c.state << " round " << round;
      // Moves each state off its default to a value the renderer accepts: a default of 1 becomes
      // 2, anything else becomes 1. The second round then proves that ResetToDefaults really
      // restores it, rather than finding it untouched.
      ASSERT_EQ(renderer_->SetRenderState(c.state, c.value == 1 ? 2 : 1), D3D_OK);
    }
    renderer_->ResetToDefaults();
  }
  struct SamplerCase {
    D3DSAMPLERSTATETYPE type;
    DWORD value;
  } samplers[] = {{D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP}, {D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP},
                  {D3DSAMP_MAGFILTER, D3DTEXF_POINT},   {D3DSAMP_MINFILTER, D3DTEXF_POINT},
                  {D3DSAMP_MIPFILTER, D3DTEXF_NONE},    {D3DSAMP_MAXANISOTROPY, 1}};
  for (const SamplerCase& c : samplers) {
    DWORD value = 0xdeadbeef;
    ASSERT_EQ(renderer_->GetSamplerState(0, c.type, &value), D3D_OK);
    EXPECT_EQ(value, c.value) << "sampler state " << c.type;
  }
  D3DMATRIX matrix;
  // All three transforms start as the identity, so untransformed vertices are already in clip
  // space.
  for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) {
    ASSERT_EQ(renderer_->GetTransform(t, &matrix), D3D_OK);
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) EXPECT_EQ(matrix.m[i][j], i == j ? 1.0f : 0.0f);
    }
  }
  D3DVIEWPORT9 viewport;
  // The default viewport comes from the size given to SetTarget, here the full 64x64.
  ASSERT_EQ(renderer_->GetViewport(&viewport), D3D_OK);
  EXPECT_EQ(viewport.Width, static_cast<DWORD>(Width));
  EXPECT_EQ(viewport.Height, static_cast<DWORD>(Height));
  EXPECT_EQ(viewport.MaxZ, 1.0f);
  // Starts at 1 because the expected default is 0, which an unwritten variable could otherwise
  // match.
  DWORD fvf = 1;
  ASSERT_EQ(renderer_->GetFVF(&fvf), D3D_OK);
  EXPECT_EQ(fvf, 0u);
}

TEST_F(StateTest, RejectsValuesItCannotCarryOut) {
  // Mostly values just outside a valid range: fill and cull modes run from 1 to 3, so 0 and 4 are
  // tried, and depth functions end at 8, so 9 is. The others are a feature the renderer refuses to
  // turn on and a state number that does not exist.
  struct Case {
    D3DRENDERSTATETYPE state;
    DWORD value;
  } renderCases[] = {{D3DRS_FILLMODE, 0},   {D3DRS_FILLMODE, 4},          {D3DRS_CULLMODE, 0},
                     {D3DRS_CULLMODE, 4},   {D3DRS_ZFUNC, 9},             {D3DRS_SHADEMODE, 0},
                     {D3DRS_ZENABLE, 3},    {D3DRS_AMBIENTMATERIALSOURCE, 3}, {D3DRS_ALPHABLENDENABLE, 1},
                     {static_cast<D3DRENDERSTATETYPE>(9999), 0}};
  for (const Case& c : renderCases) {
    EXPECT_EQ(renderer_->SetRenderState(c.state, c.value), D3DERR_INVALIDCALL) << c.state << " = " << c.value;
  }
  DWORD fill = 0;
  ASSERT_EQ(renderer_->GetRenderState(D3DRS_FILLMODE, &fill), D3D_OK);
  EXPECT_EQ(fill, static_cast<DWORD>(D3DFILL_SOLID));  // unchanged by the refused calls
  // There is one texture stage and one stream, as TestCaps reports, so index 1 is refused here and
  // in the SetTexture and SetStreamSource calls below.
  EXPECT_EQ(renderer_->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
  EXPECT_EQ(renderer_->SetSamplerState(0, D3DSAMP_MINFILTER, 6), D3DERR_INVALIDCALL);
  EXPECT_EQ(renderer_->SetSamplerState(0, D3DSAMP_ADDRESSU, 0), D3DERR_INVALIDCALL);
  D3DMATRIX m{};
  EXPECT_EQ(renderer_->SetTransform(D3DTS_TEXTURE0, &m), D3DERR_INVALIDCALL);
  EXPECT_EQ(renderer_->SetTransform(D3DTS_WORLD, nullptr), D3DERR_INVALIDCALL);
  // Against a 64x64 target: 65 is too wide, 10 + 60 ends at 70, a zero width is empty, and the
  // last two leave the depth range 0 to 1.
  const D3DVIEWPORT9 badViewports[] = {{0, 0, 65, 64, 0, 1}, {10, 0, 60, 64, 0, 1}, {0, 0, 0, 64, 0, 1},
                                       {0, 0, 64, 64, -0.5f, 1}, {0, 0, 64, 64, 0, 2}};
  for (const D3DVIEWPORT9& v : badViewports) EXPECT_EQ(renderer_->SetViewport(&v), D3DERR_INVALIDCALL);
  // Pretransformed positions are refused, and so is a format with no position at all.
  EXPECT_EQ(renderer_->SetFVF(D3DFVF_XYZRHW), D3DERR_INVALIDCALL);
  EXPECT_EQ(renderer_->SetFVF(D3DFVF_NORMAL), D3DERR_INVALIDCALL);
  EXPECT_EQ(renderer_->SetTexture(1, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(renderer_->SetStreamSource(1, nullptr, 0, 0), D3DERR_INVALIDCALL);
  D3DLIGHT9 light{};
  EXPECT_EQ(renderer_->SetLight(0, &light), D3DERR_INVALIDCALL);  // type 0
  // Also shows that the refused SetLight left nothing behind at index 0.
  EXPECT_EQ(renderer_->GetLight(0, &light), D3DERR_INVALIDCALL);  // never set
  // MaxLightIndex is an exclusive bound: the index equal to it is already refused.
  EXPECT_EQ(renderer_->LightEnable(GlRenderer::MaxLightIndex, TRUE), D3DERR_INVALIDCALL);
}

TEST_F(StateTest, LightsEnableUpToTheLimitAndDefaultWhenNeverSet) {
  // The indices 0, 10, 20 and so on show that the limit is on how many lights are on at once, not
  // on how high their indices go.
  for (DWORD i = 0; i < GlRenderer::MaxLights; ++i) ASSERT_EQ(renderer_->LightEnable(i * 10, TRUE), D3D_OK);
  // Every place is taken and 5 is not among the lights that are on, so it is refused. Index 10
  // takes no second place when enabled again, and turning it off frees the place that 5 then gets.
  EXPECT_EQ(renderer_->LightEnable(5, TRUE), D3DERR_INVALIDCALL);
  EXPECT_EQ(renderer_->LightEnable(10, TRUE), D3D_OK);  // already on
  ASSERT_EQ(renderer_->LightEnable(10, FALSE), D3D_OK);
  EXPECT_EQ(renderer_->LightEnable(5, TRUE), D3D_OK);
  // Light 5 was enabled without a SetLight, which gives it Direct3D's default: a white directional
  // light shining along +z.
  D3DLIGHT9 light{};
  ASSERT_EQ(renderer_->GetLight(5, &light), D3D_OK);
  EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(light.Diffuse.r, 1.0f);
  EXPECT_EQ(light.Direction.z, 1.0f);
  BOOL enabled = FALSE;
  ASSERT_EQ(renderer_->GetLightEnable(10, &enabled), D3D_OK);
  EXPECT_EQ(enabled, FALSE);
  // Reset forgets the definitions as well as the enable flags, so light 5 is back to never set.
  renderer_->ResetToDefaults();
  EXPECT_EQ(renderer_->GetLight(5, &light), D3DERR_INVALIDCALL);
}

// A lit textured triangle through every kind of state, so the cache has something to keep.
class CacheTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // A skip in the base SetUp does not stop this function, and renderer_ would be null below.
    if (IsSkipped()) return;
    Bind({{-1, 1, 0.5f, 0, 0, -1, 0, 0}, {1, 1, 0.5f, 0, 0, -1, 1, 0}, {-1, -1, 0.5f, 0, 0, -1, 0, 1}}, {0, 1, 2});
    // Zero levels asks for the full mip chain, 4x4, 2x2 and 1x1, which the mip filter set in
    // ApplyAll can use.
    ASSERT_EQ(renderer_->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_, nullptr), D3D_OK);
    ApplyAll();
    // This draw brings GL up to date with everything ApplyAll set. Without it, the first counted
    // draw of a test would also pay for that setup.
    ASSERT_EQ(DrawAll(), D3D_OK);
  }
  void TearDown() override {
    // The test may have been skipped, leaving no renderer. Unbinding first drops the renderer's
    // reference, so the release below is the last one, made while the context still exists.
    if (renderer_ != nullptr) renderer_->SetTexture(0, nullptr);
    SafeRelease(texture_);
    RenderTest::TearDown();
  }
  // What a frame of the viewer sets, every call with the same values each time.
  void ApplyAll() {
    D3DMATRIX world{};
    // Used for world, view and projection alike. Scaling w along with x, y and z cancels in the
    // perspective divide: (-1, 1, 0.5, 1) becomes (-0.125, 0.125, 0.0625, 0.125) and lands at (-1,
    // 1, 0.5) again, so the triangle keeps its place although no matrix is the identity.
    world._11 = world._22 = world._33 = world._44 = 0.5f;
    // Filled by position: diffuse, ambient, specular, emissive, then the specular power 8.
    D3DMATERIAL9 material{{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}, {1, 1, 1, 1}, {}, 8};
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1};
    D3DVIEWPORT9 viewport{0, 0, Width, Height, 0, 1};
    EXPECT_EQ(renderer_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE), D3D_OK);
    EXPECT_EQ(renderer_->SetRenderState(D3DRS_DITHERENABLE, TRUE), D3D_OK);
    EXPECT_EQ(renderer_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD), D3D_OK);
    EXPECT_EQ(renderer_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW), D3D_OK);
    EXPECT_EQ(renderer_->SetRenderState(D3DRS_LIGHTING, TRUE), D3D_OK);
    EXPECT_EQ(renderer_->SetRenderState(D3DRS_SPECULARENABLE, TRUE), D3D_OK);
    EXPECT_EQ(renderer_->SetRenderState(D3DRS_AMBIENT, 0x000D0D0D), D3D_OK);
    EXPECT_EQ(renderer_->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID), D3D_OK);
    EXPECT_EQ(renderer_->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE), D3D_OK);
    EXPECT_EQ(renderer_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE), D3D_OK);
    EXPECT_EQ(renderer_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC), D3D_OK);
    EXPECT_EQ(renderer_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR), D3D_OK);
    EXPECT_EQ(renderer_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR), D3D_OK);
    EXPECT_EQ(renderer_->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, 8), D3D_OK);
    EXPECT_EQ(renderer_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP), D3D_OK);
    EXPECT_EQ(renderer_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP), D3D_OK);
    EXPECT_EQ(renderer_->SetFVF(TestFvf), D3D_OK);
    EXPECT_EQ(renderer_->SetTransform(D3DTS_WORLD, &world), D3D_OK);
    EXPECT_EQ(renderer_->SetTransform(D3DTS_VIEW, &world), D3D_OK);
    EXPECT_EQ(renderer_->SetTransform(D3DTS_PROJECTION, &world), D3D_OK);
    EXPECT_EQ(renderer_->SetViewport(&viewport), D3D_OK);
    EXPECT_EQ(renderer_->SetLight(0, &light), D3D_OK);
    EXPECT_EQ(renderer_->LightEnable(0, TRUE), D3D_OK);
    EXPECT_EQ(renderer_->SetMaterial(&material), D3D_OK);
    EXPECT_EQ(renderer_->SetTexture(0, texture_), D3D_OK);
    EXPECT_EQ(renderer_->SetStreamSource(0, vertexBuffer_, 0, sizeof(TestVertex)), D3D_OK);
    EXPECT_EQ(renderer_->SetIndices(indexBuffer_), D3D_OK);
  }
  IDirect3DTexture9* texture_ = nullptr;
};

TEST_F(CacheTest, UnchangedStateAndEmptyDrawsCostNoGlCall) {
  std::uint64_t before = GlCallCount();
  ApplyAll();
  // The matrices, light, material and viewport are locals rebuilt in each ApplyAll, so the
  // renderer must compare their contents with what it holds; comparing addresses would not do.
  EXPECT_EQ(GlCallCount(), before) << "setting states to their current values";
  // A primitive count of zero succeeds and must return before any GL work.
  EXPECT_EQ(renderer_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 0), D3D_OK);
  EXPECT_EQ(GlCallCount(), before) << "an empty draw";
  ASSERT_EQ(DrawAll(), D3D_OK);
  EXPECT_EQ(GlCallCount(), before + 1) << "a draw with nothing changed is the draw call alone";
}

TEST_F(CacheTest, AChangeCostsOnlyItsOwnCalls) {
  D3DMATERIAL9 other{{0.5f, 0.5f, 0.5f, 1}, {}, {}, {}, 1};
  D3DMATRIX world{};
  world._11 = world._22 = world._33 = world._44 = 1.0f;
  // Each count includes the draw itself, so 2 means one call for the change. The world matrix is
  // allowed two. Counting change and draw together leaves the renderer free to make the call at
  // once or to put it off until the draw.
  struct Case {
    const char* name;
    std::function<void()> change;
    std::uint64_t calls;  // GL calls of the change and the draw after it
  } cases[] = {
      {"cull mode", [&] { renderer_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW); }, 2},
      {"fill mode", [&] { renderer_->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME); }, 2},
      {"material", [&] { renderer_->SetMaterial(&other); }, 2},
      {"world", [&] { renderer_->SetTransform(D3DTS_WORLD, &world); }, 3},
      {"texture", [&] { renderer_->SetTexture(0, nullptr); }, 2},
      {"address", [&] { renderer_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP); }, 2},
      {"lighting", [&] { renderer_->SetRenderState(D3DRS_LIGHTING, FALSE); }, 2},
  };
  for (const Case& c : cases) {
    std::uint64_t before = GlCallCount();
    c.change();
    ASSERT_EQ(DrawAll(), D3D_OK);
    EXPECT_EQ(GlCallCount() - before, c.calls) << c.name;
    // ApplyAll sets every state the cases touch, and the draw after it flushes them to GL, so the
    // next case starts with nothing pending and its count holds only its own change.
    ApplyAll();
    ASSERT_EQ(DrawAll(), D3D_OK);
  }
}

TEST_F(CacheTest, RestoreGlStateRecoversFromForeignGlCalls) {
  ClearTo(0);
  ASSERT_EQ(DrawAll(), D3D_OK);
  // The reference image, drawn while the renderer's record of GL state is still right.
  Image expected = Read();
  // What a resolve and an overlay might leave behind.
  ClearTo(0);
  // These calls go straight to GL, so the renderer's cache still believes its own program, vertex
  // array, framebuffer and viewport are current. The target was cleared just before, so the
  // earlier triangle cannot pass for a new one.
  glUseProgram(0);
  glBindVertexArray(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, 3, 3);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindSampler(0, 0);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glEnable(GL_BLEND);
  // Without this, the cache would see no change and skip the calls needed, and the draw would run
  // with no program, into the wrong framebuffer, as lines in a 3x3 viewport.
  renderer_->RestoreGlState();
  ASSERT_EQ(DrawAll(), D3D_OK);
  Image got = Read();
  // The same state in the same context must give the same bytes, so no tolerance is used.
  EXPECT_EQ(got.rgba, expected.rgba);
}

TEST_F(StateTest, RendererHoldsReferencesAndDropsThemOnReset) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(renderer_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  // One vertex named three times draws nothing visible; it is enough to give the renderer a stream
  // and indices to hold.
  Bind({{0, 0, 0.5f, 0, 0, -1, 0, 0}}, {0, 0, 0});
  ASSERT_EQ(renderer_->SetTexture(0, texture), D3D_OK);
  EXPECT_EQ(texture->AddRef(), 3u);  // ours, the renderer's, this one
  texture->Release();
  IDirect3DBaseTexture9* got = nullptr;
  ASSERT_EQ(renderer_->GetTexture(0, &got), D3D_OK);
  EXPECT_EQ(got, texture);
  // GetTexture hands out a reference of its own, which the caller has to give back. Without this,
  // the count below would not reach zero.
  got->Release();
  renderer_->ResetToDefaults();
  // Zero means ours was the last reference, so reset gave up the renderer's. The pointer is dead
  // from here on.
  EXPECT_EQ(texture->Release(), 0u);
  // One reference from the fixture plus this one. It is returned at once, because TearDown
  // releases the fixture's own.
  EXPECT_EQ(vertexBuffer_->AddRef(), 2u);  // the renderer let go of the stream too
  vertexBuffer_->Release();
}

TEST(ResourcesOutliveTheRenderer, KeepTheirContentsAndLoseTheirDevice) {
  GlTestContext context(8, 8);
  if (!context.Ok()) GTEST_SKIP() << context.Error();
  IDirect3DVertexBuffer9* buffer = nullptr;
  IDirect3DTexture9* texture = nullptr;
  {
    // The inner block destroys the renderer while the context and both resources live on.
    GlRenderer renderer(nullptr, TestCaps());
    renderer.SetTarget(context.Framebuffer(), 8, 8);
    ASSERT_EQ(renderer.CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    ASSERT_EQ(renderer.CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    std::memset(data, 0x5A, 64);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    // Left bound on purpose: the renderer has to drop this reference when it is destroyed, or the
    // buffer's final Release would not return 0.
    ASSERT_EQ(renderer.SetStreamSource(0, buffer, 0, 16), D3D_OK);
  }
  void* data = nullptr;
  // Bytes 8 to 15 of the 64 written through the renderer's buffer, now read with the renderer
  // gone.
  ASSERT_EQ(buffer->Lock(8, 8, &data, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(static_cast<std::uint8_t*>(data)[0], 0x5A);
  EXPECT_EQ(buffer->Unlock(), D3D_OK);
  IDirect3DDevice9* device = nullptr;
  // The resource must report that it has no device rather than hand out the destroyed one.
  EXPECT_EQ(buffer->GetDevice(&device), D3DERR_INVALIDCALL);
  D3DLOCKED_RECT locked;
  // Locking and unlocking still have to work without a device; only the result is checked here,
  // not the texels.
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
  EXPECT_EQ(buffer->Release(), 0u);
  EXPECT_EQ(texture->Release(), 0u);
}

// Resources are unlocked without the device, perhaps while another device's context is current: the
// upload still goes to their own context, and the other context stays current afterwards.
TEST(TwoContexts, UnlockUploadsIntoTheResourcesOwnContext) {
  GlTestContext first(8, 8);
  if (!first.Ok()) GTEST_SKIP() << first.Error();
  GlRenderer renderer(nullptr, TestCaps());
  renderer.SetTarget(first.Framebuffer(), 8, 8);
  renderer.ResetToDefaults();
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(renderer.CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  IDirect3DVertexBuffer9* buffer = nullptr;
  // Position, colour and texture coordinate in the order the FVF set below expects, 24 bytes a
  // vertex.
  struct Vertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
  };
  ASSERT_EQ(renderer.CreateVertexBuffer(4 * sizeof(Vertex), 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
  IDirect3DIndexBuffer9* indices = nullptr;
  ASSERT_EQ(renderer.CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);

  // Creating it makes it current, so each unlock that follows happens with the wrong context for
  // these resources.
  GlTestContext second(8, 8);  // now current
  ASSERT_TRUE(second.Ok());
  void* data = nullptr;
  D3DLOCKED_RECT locked;
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  *static_cast<DWORD*>(locked.pBits) = 0xFF00FF00u;
  // The single texel is now opaque green.
  ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
  ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
  const Vertex quad[4] = {{-1, 1, 0.5f, 0xFFFFFFFF, 0, 0}, {1, 1, 0.5f, 0xFFFFFFFF, 1, 0},
                          {-1, -1, 0.5f, 0xFFFFFFFF, 0, 1}, {1, -1, 0.5f, 0xFFFFFFFF, 1, 1}};
  std::memcpy(data, quad, sizeof quad);
  ASSERT_EQ(buffer->Unlock(), D3D_OK);
  ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3D_OK);
  const WORD order[6] = {0, 1, 2, 1, 3, 2};
  std::memcpy(data, order, sizeof order);
  ASSERT_EQ(indices->Unlock(), D3D_OK);
  GLint secondBuffer = -1;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &secondBuffer);
  EXPECT_EQ(secondBuffer, static_cast<GLint>(second.Framebuffer())) << "the second context is current again";

  // The switches between contexts happened outside the renderer's own calls, so its GL state is
  // put back before it draws.
  first.MakeCurrent();
  renderer.RestoreGlState();
  // With lighting off, the white vertex colour is multiplied by the texel, so the quad takes the
  // texture's colour.
  ASSERT_EQ(renderer.SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
  ASSERT_EQ(renderer.SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
  ASSERT_EQ(renderer.SetStreamSource(0, buffer, 0, sizeof(Vertex)), D3D_OK);
  ASSERT_EQ(renderer.SetIndices(indices), D3D_OK);
  ASSERT_EQ(renderer.SetTexture(0, texture), D3D_OK);
  ASSERT_EQ(renderer.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
  ASSERT_EQ(renderer.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
  std::vector<std::uint8_t> rgba(8 * 8 * 4);
  ASSERT_TRUE(renderer.ReadTarget(rgba.data(), rgba.size()));
  // Pixel (4, 4) starts at byte (4 * 8 + 4) * 4 = 144. The clear was black, so a green of 255
  // needs all three uploads: the vertices and indices to cover the pixel and the texture to colour
  // it.
  EXPECT_EQ(rgba[(4 * 8 + 4) * 4 + 0], 0);
  EXPECT_EQ(rgba[(4 * 8 + 4) * 4 + 1], 255);
  EXPECT_EQ(rgba[(4 * 8 + 4) * 4 + 2], 0);
  // Drops the renderer's references first, so the releases below give up the last ones while the
  // first context is current.
  renderer.ResetToDefaults();
  texture->Release();
  buffer->Release();
  indices->Release();
}

TEST_F(StateTest, BufferLocksAreChecked) {
  IDirect3DIndexBuffer9* indices = nullptr;
  // An index buffer takes only the two index formats, and a length of zero is refused as well.
  EXPECT_EQ(renderer_->CreateIndexBuffer(16, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &indices, nullptr),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(renderer_->CreateIndexBuffer(0, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr),
            D3DERR_INVALIDCALL);
  ASSERT_EQ(renderer_->CreateIndexBuffer(16, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
  D3DINDEXBUFFER_DESC desc;
  ASSERT_EQ(indices->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Format, D3DFMT_INDEX32);
  EXPECT_EQ(desc.Size, 16u);
  void* data = nullptr;
  // Offset 17 starts past the 16 bytes, and 8 + 9 = 17 ends past them.
  EXPECT_EQ(indices->Lock(17, 0, &data, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(indices->Lock(8, 9, &data, 0), D3DERR_INVALIDCALL);
  // The refused locks must not leave the buffer marked as locked, so there is nothing to unlock.
  EXPECT_EQ(indices->Unlock(), D3DERR_INVALIDCALL);
  ASSERT_EQ(indices->Lock(16, 0, &data, 0), D3D_OK);  // an empty lock at the end
  EXPECT_EQ(indices->Unlock(), D3D_OK);
  indices->Release();
}

// Vertices for a column of quads, each a different colour, so draws can pick any of them.
struct ColorVertex {
  // 16 bytes with no normal, laid out as D3DFVF_XYZ | D3DFVF_DIFFUSE; the two must change
  // together.
  float x, y, z;
  D3DCOLOR color;
};

class DrawTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    if (IsSkipped()) return;
    // Vertex colours then reach the target unchanged, which is what lets the tests compare pixels
    // with a tolerance of 0.
    ASSERT_EQ(renderer_->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
  }
};

TEST_F(DrawTest, BaseVertexAndThirtyTwoBitIndicesAndPartialUpdates) {
  // Two full-screen quads: red at vertices 0..3, green at 4..7.
  ColorVertex vertices[8];
  // Both quads cover the same area, so the colour of a pixel tells which four vertices a draw
  // used.
  for (int q = 0; q < 2; ++q) {
    D3DCOLOR c = q == 0 ? 0xFFFF0000 : 0xFF00FF00;
    vertices[q * 4 + 0] = {-1, 1, 0.5f, c};
    vertices[q * 4 + 1] = {1, 1, 0.5f, c};
    vertices[q * 4 + 2] = {-1, -1, 0.5f, c};
    vertices[q * 4 + 3] = {1, -1, 0.5f, c};
  }
  BindRaw(vertices, 8, sizeof(ColorVertex), D3DFVF_XYZ | D3DFVF_DIFFUSE, {0, 1, 2, 1, 3, 2});
  IDirect3DIndexBuffer9* wide = nullptr;
  ASSERT_EQ(renderer_->CreateIndexBuffer(6 * 4, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &wide, nullptr), D3D_OK);
  void* data = nullptr;
  ASSERT_EQ(wide->Lock(0, 0, &data, 0), D3D_OK);
  const DWORD indices[6] = {0, 1, 2, 1, 3, 2};
  std::memcpy(data, indices, sizeof indices);
  ASSERT_EQ(wide->Unlock(), D3D_OK);

  // The base vertex is added to each index: with 4, indices 0 to 3 reach vertices 4 to 7 and the
  // quad is green. Both index widths must give the same result.
  struct Case {
    bool wideIndices;
    INT baseVertex;
    DWORD expected;
  } cases[] = {{false, 0, 0xFF0000}, {false, 4, 0x00FF00}, {true, 0, 0xFF0000}, {true, 4, 0x00FF00}};
  for (const Case& c : cases) {
    ClearTo(0);
    ASSERT_EQ(renderer_->SetIndices(c.wideIndices ? wide : indexBuffer_), D3D_OK);
    ASSERT_EQ(renderer_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, c.baseVertex, 0, 4, 0, 2), D3D_OK);
    EXPECT_TRUE(PixelNear(Read(), 32, 32, c.expected, 0)) << c.wideIndices << " " << c.baseVertex;
  }
  // Rewrite only the second quad's colour: the first must keep red.
  ASSERT_EQ(vertexBuffer_->Lock(4 * sizeof(ColorVertex), 4 * sizeof(ColorVertex), &data, 0), D3D_OK);
  // The pointer starts at the locked offset, byte 64, so element 0 here is vertex 4 of the buffer.
  for (int i = 0; i < 4; ++i) static_cast<ColorVertex*>(data)[i].color = 0xFF0000FF;
  ASSERT_EQ(vertexBuffer_->Unlock(), D3D_OK);
  // Base 0 shows that the partial upload left the red quad alone, and base 4 that the new blue
  // arrived.
  for (auto [base, expected] : {std::pair{0, 0xFF0000u}, {4, 0x0000FFu}}) {
    ClearTo(0);
    ASSERT_EQ(renderer_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, base, 0, 4, 0, 2), D3D_OK);
    EXPECT_TRUE(PixelNear(Read(), 32, 32, expected, 0));
  }
  // A triangle strip through the same indices.
  ClearTo(0);
  ASSERT_EQ(renderer_->SetIndices(wide), D3D_OK);
  // A strip of two triangles reads 2 + 2 = 4 indices, here 0, 1, 2, 1. The second triangle names
  // vertex 1 twice and covers nothing.
  ASSERT_EQ(renderer_->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 0, 4, 0, 2), D3D_OK);
  EXPECT_TRUE(PixelNear(Read(), 10, 10, 0xFF0000, 0));  // the strip (0, 1, 2), (1, 2, 1): the top-left half
  // The renderer gives up its reference, so the next line frees the buffer.
  renderer_->SetIndices(nullptr);
  wide->Release();
}

TEST_F(DrawTest, DrawsOutsideTheBuffersAreRefused) {
  // Colours are all zero because only the return codes are checked.
  ColorVertex vertices[4] = {{-1, 1, 0.5f, 0}, {1, 1, 0.5f, 0}, {-1, -1, 0.5f, 0}, {1, -1, 0.5f, 0}};
  BindRaw(vertices, 4, sizeof(ColorVertex), D3DFVF_XYZ | D3DFVF_DIFFUSE, {0, 1, 2, 1, 3, 2});
  // Four vertices and six indices are bound, and a draw has to stay within both. Lists use three
  // indices a triangle, two a line and one a point, so 2 triangles, 3 lines or 6 points use
  // exactly six. Tripling 0xFFFFFFFF overflows 32 bits and must still be refused.
  struct Case {
    D3DPRIMITIVETYPE type;
    INT base;
    UINT minIndex, count, start, primitives;
    HRESULT result;
  } cases[] = {
      {D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2, D3D_OK},
      {D3DPT_TRIANGLELIST, 0, 0, 4, 0, 3, D3DERR_INVALIDCALL},   // nine indices of six
      {D3DPT_TRIANGLELIST, 0, 0, 4, 4, 1, D3DERR_INVALIDCALL},   // indices 4..6
      {D3DPT_TRIANGLELIST, 1, 0, 4, 0, 2, D3DERR_INVALIDCALL},   // vertices 1..4 of four
      {D3DPT_TRIANGLELIST, -1, 0, 4, 0, 2, D3DERR_INVALIDCALL},  // vertex -1
      {D3DPT_TRIANGLELIST, 0, 0, 5, 0, 2, D3DERR_INVALIDCALL},
      {D3DPT_TRIANGLELIST, 0, 0, 4, 0, 0xFFFFFFFFu, D3DERR_INVALIDCALL},
      {static_cast<D3DPRIMITIVETYPE>(7), 0, 0, 4, 0, 1, D3DERR_INVALIDCALL},
      {D3DPT_LINELIST, 0, 0, 4, 0, 3, D3D_OK},
      {D3DPT_POINTLIST, 0, 0, 4, 0, 6, D3D_OK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(renderer_->DrawIndexedPrimitive(c.type, c.base, c.minIndex, c.count, c.start, c.primitives), c.result)
        << c.type << " base " << c.base << " start " << c.start << " primitives " << c.primitives;
  }
  ASSERT_EQ(renderer_->SetIndices(nullptr), D3D_OK);
  // With no index buffer bound, the draw accepted in the first case is refused.
  EXPECT_EQ(renderer_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL);
}

// The declared range alone is not enough, so the indices themselves must be checked. The last draw
// shows it too: base 1 with three vertices declares 1 to 3, which fits, but index 3 becomes vertex
// 4 of a stream that ends at 3.
TEST_F(DrawTest, IndicesNamingVerticesOutsideTheStreamAreRefused) {
  ColorVertex vertices[4] = {{-1, 1, 0.5f, 0}, {1, 1, 0.5f, 0}, {-1, -1, 0.5f, 0}, {1, -1, 0.5f, 0}};
  // The second triangle names vertex 7 of four, whatever range the draw declares.
  BindRaw(vertices, 4, sizeof(ColorVertex), D3DFVF_XYZ | D3DFVF_DIFFUSE, {0, 1, 2, 1, 7, 2});
  EXPECT_EQ(renderer_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL);
  // Only the indices a draw reads count: this one stops before the 7, while the next starts at
  // index 3 and reads 1, 7, 2.
  EXPECT_EQ(renderer_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1), D3D_OK);  // first triangle only
  EXPECT_EQ(renderer_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 1), D3DERR_INVALIDCALL);
  // Mended, the index is fine again.
  void* data = nullptr;
  // Byte 8 is the fifth 16-bit index, the one holding 7.
  ASSERT_EQ(indexBuffer_->Lock(8, 2, &data, 0), D3D_OK);
  *static_cast<WORD*>(data) = 3;
  ASSERT_EQ(indexBuffer_->Unlock(), D3D_OK);
  // The same draw was refused above, so anything remembered about the old indices must not outlast
  // the unlock.
  EXPECT_EQ(renderer_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
  // A base vertex moves every index: 0..3 plus 1 leaves the stream.
  EXPECT_EQ(renderer_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 3, 0, 2), D3DERR_INVALIDCALL);
}

}  // namespace
