// The renderer through the real GL device in a real window: what a frame of the viewer sets, drawn
// into single- and multisampled back buffers, read back and compared with the lighting equations;
// Reset brings back Direct3D's defaults and earlier resources keep drawing.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gl/gl_read_back.h"
#include "platform/win/win32.h"
#include "tests/gl/render/lighting_reference.h"
#include "tests/gl/render/render_fixture.h"

namespace {

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// PeekMessageA returns at once when the queue is empty, so this drains what is waiting and never
// blocks. The null window takes messages for all windows of the thread.
void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Runs each test once per multisample type, with its own window and device. A test calls MakeQuad
// before DrawFrame, which binds the buffers made there, and then ReadBack.
class DeviceRenderTest : public ::testing::TestWithParam<D3DMULTISAMPLE_TYPE> {
 protected:
  static constexpr UINT Size = 64;

  void SetUp() override {
    PrepareGlForTests();
    direct3D_ = Direct3DCreate9(D3D_SDK_VERSION);
    if (direct3D_ == nullptr) GTEST_SKIP() << "no OpenGL 3.3 core context on this display";
    // A missing sample count skips the test rather than failing it. This comes before the window
    // is made, so TearDown then has only direct3D_ to release.
    if (FAILED(direct3D_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, GetParam(), nullptr))) {
      GTEST_SKIP() << "multisample type " << GetParam() << " not offered";
    }
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "render test";
    // The class is not unregistered in TearDown, so later tests register the same name again. The
    // result is not checked here; the window handle below is.
    RegisterClassA(&windowClass);
    window_ = CreateWindowExA(0, "render test", "render test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    ShowWindow(window_, SW_SHOW);
    PumpMessages();
    parameters_ = Parameters();
    ASSERT_EQ(direct3D_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters_,
                                      &device_),
              D3D_OK);
  }
  // GoogleTest also calls this after a skip or a fatal failure in SetUp, so any member may still
  // be null. Bound resources are held by the device, so they are unbound before the releases. The
  // device goes before the window it presents to.
  void TearDown() override {
    if (device_ != nullptr) {
      device_->SetStreamSource(0, nullptr, 0, 0);
      device_->SetIndices(nullptr);
      device_->SetTexture(0, nullptr);
    }
    SafeRelease(vertices_);
    SafeRelease(indices_);
    SafeRelease(device_);
    if (window_ != nullptr) DestroyWindow(window_);
    SafeRelease(direct3D_);
    PumpMessages();
  }
  // Built afresh for each use, because CreateDevice and Reset take a pointer they may write
  // through. The back buffer is 64 by 64 whatever the window's size, so pixel positions in the
  // tests are fixed.
  D3DPRESENT_PARAMETERS Parameters() const {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = Size;
    p.BackBufferHeight = Size;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.MultiSampleType = GetParam();
    // Direct3D allows multisampling only with this swap effect.
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    return p;
  }
  // A quad over the whole target facing the camera, normals towards it.
  void MakeQuad() {
    // Top left, top right, bottom left, bottom right; each is a position, a normal and texture
    // coordinates.
    const TestVertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1, 0, 0}, {1, 1, 0.5f, 0, 0, -1, 1, 0},
                                {-1, -1, 0.5f, 0, 0, -1, 0, 1}, {1, -1, 0.5f, 0, 0, -1, 1, 1}};
    // Both triangles run clockwise on screen, so D3DCULL_CCW keeps them.
    const WORD order[6] = {0, 1, 2, 1, 3, 2};
    // Managed buffers survive Reset; in the default pool they would have to be released before it.
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof quad, D3DUSAGE_WRITEONLY, TestFvf, D3DPOOL_MANAGED, &vertices_,
                                          nullptr),
              D3D_OK);
    ASSERT_EQ(device_->CreateIndexBuffer(sizeof order, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices_,
                                         nullptr),
              D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(vertices_->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, quad, sizeof quad);
    ASSERT_EQ(vertices_->Unlock(), D3D_OK);
    ASSERT_EQ(indices_->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, order, sizeof order);
    ASSERT_EQ(indices_->Unlock(), D3D_OK);
  }
  // The states of the viewer's frame, then the quad.
  void DrawFrame(const D3DLIGHT9& light, const D3DMATERIAL9& material) {
    ASSERT_EQ(device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_DITHERENABLE, TRUE), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_LIGHTING, TRUE), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_SPECULARENABLE, TRUE), D3D_OK);
    // 0x0D is 13, so the ambient light is 13 / 255, about 0.051 in each channel.
    ASSERT_EQ(device_->SetRenderState(D3DRS_AMBIENT, 0x000D0D0D), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE), D3D_OK);
    ASSERT_EQ(device_->SetFVF(TestFvf), D3D_OK);
    ASSERT_EQ(device_->SetLight(0, &light), D3D_OK);
    ASSERT_EQ(device_->LightEnable(0, TRUE), D3D_OK);
    ASSERT_EQ(device_->SetMaterial(&material), D3D_OK);
    // With no texture on the first stage, the pixels show the lighting result alone.
    ASSERT_EQ(device_->SetTexture(0, nullptr), D3D_OK);
    ASSERT_EQ(device_->SetStreamSource(0, vertices_, 0, sizeof(TestVertex)), D3D_OK);
    ASSERT_EQ(device_->SetIndices(indices_), D3D_OK);
    // The depth of 1 lets the quad at 0.5 pass the test on every call. The colour differs from the
    // lit quad, so a frame without the quad would be noticed.
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x0079D3FF, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
  }
  // Uses EXPECT because the fatal ASSERT macros need a function returning void. After a failure
  // the vector may not hold a full image, so callers check its size before indexing.
  std::vector<D3DCOLOR> ReadBack() {
    std::vector<D3DCOLOR> pixels;
    UINT width = 0, height = 0;
    EXPECT_TRUE(GlReadBackBuffer(device_, &pixels, &width, &height));
    EXPECT_EQ(width, Size);
    EXPECT_EQ(height, Size);
    return pixels;
  }

  // Null until SetUp has made them, which is what TearDown goes by after an early exit.
  IDirect3D9* direct3D_ = nullptr;
  HWND window_ = nullptr;
  D3DPRESENT_PARAMETERS parameters_{};
  IDirect3DDevice9* device_ = nullptr;
  IDirect3DVertexBuffer9* vertices_ = nullptr;
  IDirect3DIndexBuffer9* indices_ = nullptr;
};

// A D3DCOLOR holds red at shift 16, green at 8 and blue at 0: for 0x0079D3FF, shift 16 gives 0x79,
// which is 121.
int Channel(D3DCOLOR c, int shift) { return static_cast<int>((c >> shift) & 0xff); }

TEST_P(DeviceRenderTest, AFrameOfTheViewerMatchesTheLightingEquations) {
  MakeQuad();
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {0.7f, 0.6f, 0.5f, 0};
  light.Direction = {0.3f, -0.2f, 1.0f};
  // Diffuse, ambient, specular, emissive, power. The normal meets the light at 1 / sqrt(1.13),
  // about 0.941, so red is 0.9 * 0.7 * 0.941 + 0.051 + 0.05, about 0.694 or 177 of 255. Specular
  // is zero in both material and light, so the power adds nothing.
  D3DMATERIAL9 material{{0.9f, 0.8f, 0.7f, 1}, {1, 1, 1, 1}, {}, {0.05f, 0.1f, 0.0f, 0}, 4};
  DrawFrame(light, material);
  LightingSetup setup;
  // The test sets no transforms on the device, so its defaults, the identity, are what the
  // reference must use.
  setup.world = setup.view = IdentityMatrix();
  setup.material = material;
  setup.lights = {light};
  setup.ambient = 0x000D0D0D;
  setup.specularEnable = true;
  setup.normalizeNormals = true;
  int expected[3];
  PixelOf(LightVertex(setup, {0, 0, 0.5f}, {0, 0, -1}), expected);  // a directional light lights it evenly
  std::vector<D3DCOLOR> pixels = ReadBack();
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(Size * Size));
  // Rows follow one another from the top, hence y * Size + x. The tolerance of 2 leaves room for
  // rounding and for dithering, which DrawFrame turns on.
  for (auto [x, y] : {std::pair{1, 1}, {32, 32}, {62, 62}, {5, 50}}) {
    D3DCOLOR got = pixels[y * Size + x];
    EXPECT_NEAR(Channel(got, 16), expected[0], 2) << x << ", " << y;
    EXPECT_NEAR(Channel(got, 8), expected[1], 2) << x << ", " << y;
    EXPECT_NEAR(Channel(got, 0), expected[2], 2) << x << ", " << y;
  }
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // Present let the window layer draw and swapped; the renderer's state must still hold.
  DrawFrame(light, material);
  // No tolerance here: the same device given the same input must repeat the frame exactly.
  EXPECT_EQ(ReadBack(), pixels);
}

TEST_P(DeviceRenderTest, ResourcesBelongToTheDeviceAndSurviveReset) {
  MakeQuad();
  IDirect3DDevice9* owner = nullptr;
  ASSERT_EQ(vertices_->GetDevice(&owner), D3D_OK);
  EXPECT_EQ(owner, device_);
  // GetDevice added a reference; kept, it would hold the device alive past TearDown.
  owner->Release();
  // Both states are set away from their defaults, so finding the defaults after Reset proves they
  // were restored.
  ASSERT_EQ(device_->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
  ASSERT_EQ(device_->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME), D3D_OK);
  D3DPRESENT_PARAMETERS again = Parameters();
  ASSERT_EQ(device_->Reset(&again), D3D_OK);
  // The starting values also differ from the expected ones, so a getter that wrote nothing would
  // fail the test.
  DWORD lighting = FALSE, fill = 0;
  ASSERT_EQ(device_->GetRenderState(D3DRS_LIGHTING, &lighting), D3D_OK);
  ASSERT_EQ(device_->GetRenderState(D3DRS_FILLMODE, &fill), D3D_OK);
  EXPECT_EQ(lighting, static_cast<DWORD>(TRUE));
  EXPECT_EQ(fill, static_cast<DWORD>(D3DFILL_SOLID));
  // The quad made before the reset still draws: unlit it is white all over.
  ASSERT_EQ(device_->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
  // Reset drops the vertex format and the bindings as well, so they are set again. Culling is back
  // at its default, D3DCULL_CCW, which keeps the clockwise quad.
  ASSERT_EQ(device_->SetFVF(TestFvf), D3D_OK);
  ASSERT_EQ(device_->SetStreamSource(0, vertices_, 0, sizeof(TestVertex)), D3D_OK);
  ASSERT_EQ(device_->SetIndices(indices_), D3D_OK);
  // Cleared to black, so white can only come from the quad.
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
  std::vector<D3DCOLOR> pixels = ReadBack();
  ASSERT_FALSE(pixels.empty());
  // The mask drops the top byte, which carries no colour in an X8R8G8B8 buffer.
  EXPECT_EQ(pixels[32 * Size + 32] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(pixels[0] & 0xFFFFFF, 0xFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Samples, DeviceRenderTest,
                         ::testing::Values(D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_4_SAMPLES),
                         [](const ::testing::TestParamInfo<D3DMULTISAMPLE_TYPE>& info) {
                           // Names must be unique within the suite, so another sample count in the
                           // list needs its own name here.
                           return info.param == D3DMULTISAMPLE_NONE ? std::string("Single") : std::string("FourSamples");
                         });

}  // namespace
