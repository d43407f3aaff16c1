// A Direct3D 9 device without a GPU. Tests and headless tools draw through it exactly as through the
// OpenGL device; it keeps every resource's contents on the CPU, keeps every piece of state with
// Direct3D 9's defaults until it is set, and records the calls made, in order, with their arguments,
// so a test can check exactly what a frame set and drew.
//
// Behaviour that Direct3D 9 documents and that callers must respect is enforced, so faults show up
// here rather than on a real driver:
//  - draws outside BeginScene/EndScene, nested scenes and Present inside a scene fail with
//    D3DERR_INVALIDCALL;
//  - DrawIndexedPrimitive checks the bound vertex and index buffers: every index read, plus the base
//    vertex, must lie inside [minVertexIndex, minVertexIndex + numVertices) and inside the vertex buffer;
//  - SetTexture, SetStreamSource and SetIndices hold a reference to what they bind (unbind with null
//    before releasing), and every resource holds a reference to the device;
//  - Clear of the depth or stencil buffer fails without such a buffer in the present parameters.
// Get* calls are not recorded; everything else is, failed calls included (with their result).
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

class RecordingVertexBuffer;
class RecordingIndexBuffer;
class RecordingTexture;

// One recorded call: the method's name, its arguments as text, and the result it returned.
// Resources appear by label ("vb1", "ib1", "tex1") or as "null"; floats in %g form; matrices and
// records as brace lists of their members in declaration order.
struct RecordedCall {
  std::string method;
  std::string arguments;
  HRESULT result = S_OK;
  // "Method(arguments)", the form tests usually compare against.
  std::string Text() const { return method + "(" + arguments + ")"; }
};

// The state a draw call saw, captured when it ran (pointers identify objects; no references are held).
struct RecordedDraw {
  D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
  INT baseVertexIndex = 0;
  UINT minVertexIndex = 0;
  UINT numVertices = 0;
  UINT startIndex = 0;
  UINT primitiveCount = 0;
  IDirect3DVertexBuffer9* stream0 = nullptr;
  UINT stream0Offset = 0;
  UINT stream0Stride = 0;
  IDirect3DIndexBuffer9* indices = nullptr;
  DWORD fvf = 0;
  IDirect3DBaseTexture9* texture0 = nullptr;
  D3DMATERIAL9 material{};
  D3DMATRIX world{};
  DWORD fillMode = 0;
};

struct StreamBinding {
  IDirect3DVertexBuffer9* buffer = nullptr;
  UINT offset = 0;
  UINT stride = 0;
};

class RecordingDevice : public RefCounted<IDirect3DDevice9> {
 public:
  static constexpr UINT MaxStreams = 16;
  static constexpr UINT MaxTextureStages = 16;
  static constexpr UINT RenderStateCount = 256;
  static constexpr UINT SamplerStateCount = 14;

  RecordingDevice(IDirect3D9* direct3D /*may be null; referenced*/, const D3DCAPS9& caps,
                  const D3DPRESENT_PARAMETERS& presentParameters, HWND focusWindow, DWORD behaviorFlags);

  // ---- IDirect3DDevice9 ----
  HRESULT TestCooperativeLevel() override;
  HRESULT GetDirect3D(IDirect3D9** direct3D) override;
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) override;
  HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                  const void* dirtyRegion) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;

  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** vertexBuffer,
                             void* sharedHandle) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer9** indexBuffer, void* sharedHandle) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, void* sharedHandle) override;

  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
  HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
  HRESULT SetMaterial(const D3DMATERIAL9* material) override;
  HRESULT GetMaterial(D3DMATERIAL9* material) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
  HRESULT SetFVF(DWORD fvf) override;
  HRESULT GetFVF(DWORD* fvf) override;

  HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                          UINT stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* indexData) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                               UINT startIndex, UINT primitiveCount) override;

  // ---- The record ----
  const std::vector<RecordedCall>& Calls() const { return calls_; }
  // The Text() of every recorded call, optionally only those of one method.
  std::vector<std::string> CallTexts(const std::string& method = {}) const;
  const std::vector<RecordedDraw>& Draws() const { return draws_; }
  // Forgets the recorded calls and draws; state and resources stay.
  void ClearLog();
  // Tools that use the device headlessly switch recording off so long runs do not grow the log.
  void SetRecording(bool on) { recording_ = on; }

  // ---- Current state beyond the interface's Get* methods ----
  StreamBinding StreamSource(UINT stream) const;
  IDirect3DIndexBuffer9* Indices() const { return indices_; }
  IDirect3DBaseTexture9* BoundTexture(DWORD stage) const;
  const D3DPRESENT_PARAMETERS& PresentParameters() const { return presentParameters_; }
  HWND FocusWindow() const { return focusWindow_; }
  DWORD BehaviorFlags() const { return behaviorFlags_; }
  bool InScene() const { return inScene_; }
  UINT PresentCount() const { return presentCount_; }
  UINT ResetCount() const { return resetCount_; }
  // Indices of the lights that are enabled, in increasing order.
  std::vector<DWORD> EnabledLights() const;
  // Resources created by this device and not yet destroyed.
  UINT LiveResourceCount() const { return liveResources_; }
  // The label of a resource of this device, "null" for null, "foreign" for anything else.
  std::string LabelOf(const IUnknown* resource) const;

  // ---- Failures for tests to inject ----
  // The next `count` calls of `method` (its IDirect3DDevice9 name) return `result` and do nothing else.
  // A count of Always makes it permanent until ClearInjectedFailures.
  static constexpr UINT Always = ~0u;
  void InjectFailure(const std::string& method, HRESULT result, UINT count = 1);
  void ClearInjectedFailures();
  // Device loss as Direct3D 9 reports it: after LoseDevice, TestCooperativeLevel reports
  // D3DERR_DEVICELOST and Present and Reset fail with it; after AllowReset, TestCooperativeLevel
  // reports D3DERR_DEVICENOTRESET and Reset may succeed, which ends the loss.
  void LoseDevice();
  void AllowReset();
  bool IsLost() const { return cooperativeLevel_ != D3D_OK; }

  // Called by the resources of this device as they come and go.
  void NoteResourceCreated() { ++liveResources_; }
  void NoteResourceDestroyed() { --liveResources_; }

 private:
  ~RecordingDevice() override;

  void SetDefaultState();
  void UnbindAll();
  // Formats the arguments only while recording, so a device with recording off costs no text.
  template <class MakeArguments>
  void Record(const char* method, MakeArguments&& makeArguments, HRESULT result) {
    if (recording_) calls_.push_back({method, makeArguments(), result});
  }
  // Takes an injected result for the method, if one is pending.
  bool TakeInjected(const char* method, HRESULT* result);
  HRESULT ValidateDraw(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                       UINT startIndex, UINT primitiveCount) const;

  IDirect3D9* direct3D_;
  D3DCAPS9 caps_;
  D3DPRESENT_PARAMETERS presentParameters_;
  HWND focusWindow_;
  DWORD behaviorFlags_;

  DWORD renderStates_[RenderStateCount];
  DWORD samplerStates_[MaxTextureStages][SamplerStateCount];
  std::map<DWORD, D3DMATRIX> transforms_;  // only those set; the rest are identity
  D3DVIEWPORT9 viewport_{};
  struct LightSlot {
    D3DLIGHT9 light{};
    bool enabled = false;
  };
  std::map<DWORD, LightSlot> lights_;
  D3DMATERIAL9 material_{};
  IDirect3DBaseTexture9* textures_[MaxTextureStages] = {};
  DWORD fvf_ = 0;
  StreamBinding streams_[MaxStreams] = {};
  IDirect3DIndexBuffer9* indices_ = nullptr;

  bool inScene_ = false;
  HRESULT cooperativeLevel_ = D3D_OK;
  UINT presentCount_ = 0;
  UINT resetCount_ = 0;
  UINT liveResources_ = 0;
  UINT nextVertexBuffer_ = 1;
  UINT nextIndexBuffer_ = 1;
  UINT nextTexture_ = 1;

  bool recording_ = true;
  std::vector<RecordedCall> calls_;
  std::vector<RecordedDraw> draws_;
  struct Injection {
    HRESULT result;
    UINT remaining;
  };
  std::map<std::string, std::deque<Injection>> injections_;
};
