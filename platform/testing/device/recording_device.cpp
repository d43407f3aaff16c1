#include "platform/testing/device/recording_device.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "platform/testing/device/recording_resources.h"
#include "platform/testing/device/texture_layout.h"

namespace {

// ---- Direct3D 9's default state ---------------------------------------------------------------------

constexpr DWORD FloatBits(float f) { return __builtin_bit_cast(DWORD, f); }

struct StateDefault {
  DWORD state;
  DWORD value;
};

// Render states whose default is not 0. D3DRS_ZENABLE depends on the present parameters and is set
// separately.
constexpr StateDefault RenderStateDefaults[] = {
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_LASTPIXEL, TRUE},
    {D3DRS_SRCBLEND, 2},   // D3DBLEND_ONE
    {D3DRS_DESTBLEND, 1},  // D3DBLEND_ZERO
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_LOCALVIEWER, TRUE},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {37, FloatBits(1.0f)},    // D3DRS_FOGEND
    {38, FloatBits(1.0f)},    // D3DRS_FOGDENSITY
    {52, 0},                  // D3DRS_STENCILENABLE
    {53, 1},                  // D3DRS_STENCILFAIL: D3DSTENCILOP_KEEP
    {54, 1},                  // D3DRS_STENCILZFAIL
    {55, 1},                  // D3DRS_STENCILPASS
    {56, D3DCMP_ALWAYS},      // D3DRS_STENCILFUNC
    {58, 0xFFFFFFFFu},        // D3DRS_STENCILMASK
    {59, 0xFFFFFFFFu},        // D3DRS_STENCILWRITEMASK
    {60, 0xFFFFFFFFu},        // D3DRS_TEXTUREFACTOR
    {136, TRUE},              // D3DRS_CLIPPING
    {154, FloatBits(1.0f)},   // D3DRS_POINTSIZE
    {155, FloatBits(1.0f)},   // D3DRS_POINTSIZE_MIN
    {158, FloatBits(1.0f)},   // D3DRS_POINTSCALE_A
    {161, TRUE},              // D3DRS_MULTISAMPLEANTIALIAS
    {162, 0xFFFFFFFFu},       // D3DRS_MULTISAMPLEMASK
    {166, FloatBits(64.0f)},  // D3DRS_POINTSIZE_MAX
    {168, 0xFu},              // D3DRS_COLORWRITEENABLE
    {171, 1},                 // D3DRS_BLENDOP: D3DBLENDOP_ADD
};

constexpr StateDefault SamplerStateDefaults[] = {
    {D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP}, {D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP}, {D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP},
    {D3DSAMP_MAGFILTER, D3DTEXF_POINT},   {D3DSAMP_MINFILTER, D3DTEXF_POINT},   {D3DSAMP_MIPFILTER, D3DTEXF_NONE},
    {D3DSAMP_MAXANISOTROPY, 1},
};

// Transform states a device accepts: view, projection, eight texture matrices, 256 world matrices.
bool IsTransformState(DWORD state) {
  return state == D3DTS_VIEW || state == D3DTS_PROJECTION || (state >= D3DTS_TEXTURE0 && state < D3DTS_TEXTURE0 + 8) ||
         (state >= D3DTS_WORLD && state < 512);
}

D3DMATRIX IdentityMatrix() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

bool HasStencil(D3DFORMAT format) {
  return format == D3DFMT_D24S8 || format == D3DFMT_D15S1 || format == D3DFMT_D24X4S4;
}

bool IsPowerOfTwo(UINT v) { return v != 0 && (v & (v - 1)) == 0; }

// Indices a primitive type reads for a primitive count, or 0 for types indexed draws do not take.
std::uint64_t IndexCountOf(D3DPRIMITIVETYPE type, UINT primitiveCount) {
  std::uint64_t n = primitiveCount;
  switch (type) {
    case D3DPT_POINTLIST:
      return n;
    case D3DPT_LINELIST:
      return 2 * n;
    case D3DPT_LINESTRIP:
      return n + 1;
    case D3DPT_TRIANGLELIST:
      return 3 * n;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      return n + 2;
  }
  return 0;
}

// ---- Argument text ----------------------------------------------------------------------------------

class Args {
 public:
  Args& U(std::uint64_t v) { return Put(std::to_string(v)); }
  Args& I(std::int64_t v) { return Put(std::to_string(v)); }
  Args& Hex(DWORD v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return Put(text);
  }
  Args& F(float v) { return Put(FloatText(v)); }
  Args& S(const std::string& s) { return Put(s); }
  Args& Color(const D3DCOLORVALUE& c) {
    return Put("{" + FloatText(c.r) + " " + FloatText(c.g) + " " + FloatText(c.b) + " " + FloatText(c.a) + "}");
  }
  Args& Vector(const D3DVECTOR& v) {
    return Put("{" + FloatText(v.x) + " " + FloatText(v.y) + " " + FloatText(v.z) + "}");
  }
  Args& Matrix(const D3DMATRIX* m) {
    if (m == nullptr) return Put("null");
    std::string text = "{";
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        if (r + c > 0) text += " ";
        text += FloatText(m->m[r][c]);
      }
    }
    return Put(text + "}");
  }
  Args& Material(const D3DMATERIAL9* m) {
    if (m == nullptr) return Put("null");
    Args inner;
    inner.Color(m->Diffuse).Color(m->Ambient).Color(m->Specular).Color(m->Emissive).F(m->Power);
    return Put("{" + inner.text_ + "}");
  }
  Args& Light(const D3DLIGHT9* l) {
    if (l == nullptr) return Put("null");
    Args inner;
    inner.U(l->Type).Color(l->Diffuse).Color(l->Specular).Color(l->Ambient).Vector(l->Position);
    inner.Vector(l->Direction).F(l->Range).F(l->Falloff).F(l->Attenuation0).F(l->Attenuation1);
    inner.F(l->Attenuation2).F(l->Theta).F(l->Phi);
    return Put("{" + inner.text_ + "}");
  }
  Args& Viewport(const D3DVIEWPORT9* v) {
    if (v == nullptr) return Put("null");
    Args inner;
    inner.U(v->X).U(v->Y).U(v->Width).U(v->Height).F(v->MinZ).F(v->MaxZ);
    return Put("{" + inner.text_ + "}");
  }
  Args& Present(const D3DPRESENT_PARAMETERS* p) {
    if (p == nullptr) return Put("null");
    Args inner;
    inner.U(p->BackBufferWidth).U(p->BackBufferHeight).U(p->BackBufferFormat).U(p->BackBufferCount);
    inner.U(p->MultiSampleType).U(p->MultiSampleQuality).U(p->SwapEffect).I(p->Windowed);
    inner.I(p->EnableAutoDepthStencil).U(p->AutoDepthStencilFormat).Hex(p->Flags);
    inner.U(p->FullScreen_RefreshRateInHz).Hex(p->PresentationInterval);
    return Put("{" + inner.text_ + "}");
  }
  std::string Take() { return std::move(text_); }

 private:
  static std::string FloatText(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
  }
  Args& Put(const std::string& s) {
    if (!text_.empty()) text_ += ", ";
    text_ += s;
    return *this;
  }
  std::string text_;
};

}  // namespace

// ---- Construction and state -------------------------------------------------------------------------

RecordingDevice::RecordingDevice(IDirect3D9* direct3D, const D3DCAPS9& caps,
                                 const D3DPRESENT_PARAMETERS& presentParameters, HWND focusWindow, DWORD behaviorFlags)
    : direct3D_(direct3D),
      caps_(caps),
      presentParameters_(presentParameters),
      focusWindow_(focusWindow),
      behaviorFlags_(behaviorFlags) {
  if (direct3D_ != nullptr) direct3D_->AddRef();
  SetDefaultState();
}

RecordingDevice::~RecordingDevice() {
  // Bound resources hold references the device took; with none left the device cannot be
  // destroyed while anything is still bound, so this only guards against misuse.
  UnbindAll();
  SafeRelease(direct3D_);
}

void RecordingDevice::UnbindAll() {
  for (IDirect3DBaseTexture9*& texture : textures_) SafeRelease(texture);
  for (StreamBinding& stream : streams_) {
    SafeRelease(stream.buffer);
    stream = {};
  }
  SafeRelease(indices_);
}

void RecordingDevice::SetDefaultState() {
  std::memset(renderStates_, 0, sizeof renderStates_);
  for (const StateDefault& d : RenderStateDefaults) renderStates_[d.state] = d.value;
  renderStates_[D3DRS_ZENABLE] = presentParameters_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
  for (auto& stage : samplerStates_) {
    std::memset(stage, 0, sizeof stage);
    for (const StateDefault& d : SamplerStateDefaults) stage[d.state] = d.value;
  }
  transforms_.clear();
  viewport_ = {0, 0, presentParameters_.BackBufferWidth, presentParameters_.BackBufferHeight, 0.0f, 1.0f};
  lights_.clear();
  material_ = {};
  fvf_ = 0;
  UnbindAll();
}

bool RecordingDevice::TakeInjected(const char* method, HRESULT* result) {
  auto it = injections_.find(method);
  if (it == injections_.end() || it->second.empty()) return false;
  Injection& injection = it->second.front();
  *result = injection.result;
  if (injection.remaining != Always && --injection.remaining == 0) it->second.pop_front();
  return true;
}

void RecordingDevice::InjectFailure(const std::string& method, HRESULT result, UINT count) {
  assert(count > 0 && "an injected failure needs a count");
  injections_[method].push_back({result, count});
}

void RecordingDevice::ClearInjectedFailures() { injections_.clear(); }

void RecordingDevice::LoseDevice() { cooperativeLevel_ = D3DERR_DEVICELOST; }

void RecordingDevice::AllowReset() { cooperativeLevel_ = D3DERR_DEVICENOTRESET; }

void RecordingDevice::ClearLog() {
  calls_.clear();
  draws_.clear();
}

std::vector<std::string> RecordingDevice::CallTexts(const std::string& method) const {
  std::vector<std::string> texts;
  for (const RecordedCall& call : calls_) {
    if (method.empty() || call.method == method) texts.push_back(call.Text());
  }
  return texts;
}

StreamBinding RecordingDevice::StreamSource(UINT stream) const {
  return stream < MaxStreams ? streams_[stream] : StreamBinding{};
}

IDirect3DBaseTexture9* RecordingDevice::BoundTexture(DWORD stage) const {
  return stage < MaxTextureStages ? textures_[stage] : nullptr;
}

std::vector<DWORD> RecordingDevice::EnabledLights() const {
  std::vector<DWORD> enabled;
  for (const auto& [index, slot] : lights_) {
    if (slot.enabled) enabled.push_back(index);
  }
  return enabled;
}

std::string RecordingDevice::LabelOf(const IUnknown* resource) const {
  if (resource == nullptr) return "null";
  if (auto* vb = dynamic_cast<const RecordingVertexBuffer*>(resource)) {
    return vb->Label();
  }
  if (auto* ib = dynamic_cast<const RecordingIndexBuffer*>(resource)) {
    return ib->Label();
  }
  if (auto* tex = dynamic_cast<const RecordingTexture*>(resource)) {
    return tex->Label();
  }
  return "foreign";
}

// ---- Device and frame -------------------------------------------------------------------------------

HRESULT RecordingDevice::TestCooperativeLevel() {
  HRESULT hr = cooperativeLevel_;
  TakeInjected("TestCooperativeLevel", &hr);
  Record(
      "TestCooperativeLevel", [] { return std::string(); }, hr);
  return hr;
}

HRESULT RecordingDevice::GetDirect3D(IDirect3D9** direct3D) {
  if (direct3D == nullptr || direct3D_ == nullptr) return D3DERR_INVALIDCALL;
  direct3D_->AddRef();
  *direct3D = direct3D_;
  return D3D_OK;
}

HRESULT RecordingDevice::GetDeviceCaps(D3DCAPS9* caps) {
  if (caps == nullptr) return D3DERR_INVALIDCALL;
  *caps = caps_;
  return D3D_OK;
}

HRESULT RecordingDevice::Reset(D3DPRESENT_PARAMETERS* presentationParameters) {
  HRESULT hr = D3D_OK;
  if (!TakeInjected("Reset", &hr)) {
    if (presentationParameters == nullptr) {
      hr = D3DERR_INVALIDCALL;
    } else if (cooperativeLevel_ == D3DERR_DEVICELOST) {
      hr = D3DERR_DEVICELOST;
    } else {
      presentParameters_ = *presentationParameters;
      cooperativeLevel_ = D3D_OK;
      inScene_ = false;
      ++resetCount_;
      SetDefaultState();
    }
  }
  Record(
      "Reset", [&] { return Args().Present(presentationParameters).Take(); }, hr);
  return hr;
}

HRESULT RecordingDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                 const void* dirtyRegion) {
  HRESULT hr = D3D_OK;
  if (!TakeInjected("Present", &hr)) {
    if (inScene_) {
      hr = D3DERR_INVALIDCALL;
    } else if (cooperativeLevel_ != D3D_OK) {
      hr = D3DERR_DEVICELOST;
    } else {
      ++presentCount_;
    }
  }
  Record(
      "Present",
      [&] {
        return Args()
            .S(sourceRect ? "rect" : "null")
            .S(destRect ? "rect" : "null")
            .S(destWindowOverride ? "window" : "null")
            .S(dirtyRegion ? "region" : "null")
            .Take();
      },
      hr);
  return hr;
}

HRESULT RecordingDevice::BeginScene() {
  HRESULT hr = D3D_OK;
  if (!TakeInjected("BeginScene", &hr)) {
    if (inScene_) {
      hr = D3DERR_INVALIDCALL;
    } else {
      inScene_ = true;
    }
  }
  Record(
      "BeginScene", [] { return std::string(); }, hr);
  return hr;
}

HRESULT RecordingDevice::EndScene() {
  HRESULT hr = D3D_OK;
  if (!TakeInjected("EndScene", &hr)) {
    if (!inScene_) {
      hr = D3DERR_INVALIDCALL;
    } else {
      inScene_ = false;
    }
  }
  Record(
      "EndScene", [] { return std::string(); }, hr);
  return hr;
}

HRESULT RecordingDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  HRESULT hr = D3D_OK;
  if (!TakeInjected("Clear", &hr)) {
    bool depth = presentParameters_.EnableAutoDepthStencil != FALSE;
    if ((count > 0 && rects == nullptr) || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) ||
        ((flags & D3DCLEAR_ZBUFFER) && !depth) ||
        ((flags & D3DCLEAR_STENCIL) && !(depth && HasStencil(presentParameters_.AutoDepthStencilFormat)))) {
      hr = D3DERR_INVALIDCALL;
    }
  }
  Record(
      "Clear", [&] { return Args().U(count).S(rects ? "rects" : "null").Hex(flags).Hex(color).F(z).U(stencil).Take(); },
      hr);
  return hr;
}

// ---- Resources --------------------------------------------------------------------------------------

HRESULT RecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer9** vertexBuffer, void* sharedHandle) {
  std::string label;
  HRESULT hr = D3D_OK;
  if (vertexBuffer != nullptr) *vertexBuffer = nullptr;
  if (!TakeInjected("CreateVertexBuffer", &hr)) {
    if (vertexBuffer == nullptr || length == 0 || sharedHandle != nullptr) {
      hr = D3DERR_INVALIDCALL;
    } else {
      label = "vb" + std::to_string(nextVertexBuffer_++);
      D3DVERTEXBUFFER_DESC desc{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf};
      try {
        *vertexBuffer = new RecordingVertexBuffer(this, label, desc);
      } catch (const std::bad_alloc&) {
        *vertexBuffer = nullptr;
        label.clear();
        hr = E_OUTOFMEMORY;
      }
    }
  }
  Record(
      "CreateVertexBuffer",
      [&] { return Args().U(length).Hex(usage).Hex(fvf).U(pool).Take() + (label.empty() ? "" : " -> " + label); }, hr);
  return hr;
}

HRESULT RecordingDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DIndexBuffer9** indexBuffer, void* sharedHandle) {
  std::string label;
  HRESULT hr = D3D_OK;
  if (indexBuffer != nullptr) *indexBuffer = nullptr;
  if (!TakeInjected("CreateIndexBuffer", &hr)) {
    if (indexBuffer == nullptr || length == 0 || sharedHandle != nullptr ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) {
      hr = D3DERR_INVALIDCALL;
    } else {
      label = "ib" + std::to_string(nextIndexBuffer_++);
      D3DINDEXBUFFER_DESC desc{format, D3DRTYPE_INDEXBUFFER, usage, pool, length};
      try {
        *indexBuffer = new RecordingIndexBuffer(this, label, desc);
      } catch (const std::bad_alloc&) {
        *indexBuffer = nullptr;
        label.clear();
        hr = E_OUTOFMEMORY;
      }
    }
  }
  Record(
      "CreateIndexBuffer",
      [&] { return Args().U(length).Hex(usage).U(format).U(pool).Take() + (label.empty() ? "" : " -> " + label); }, hr);
  return hr;
}

HRESULT RecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                       D3DPOOL pool, IDirect3DTexture9** texture, void* sharedHandle) {
  std::string label;
  HRESULT hr = D3D_OK;
  if (texture != nullptr) *texture = nullptr;
  if (!TakeInjected("CreateTexture", &hr)) {
    UINT fullChain = width && height ? FullMipChainLength(width, height) : 0;
    bool tooLarge = (caps_.MaxTextureWidth != 0 && width > caps_.MaxTextureWidth) ||
                    (caps_.MaxTextureHeight != 0 && height > caps_.MaxTextureHeight);
    bool notPow2 = (caps_.TextureCaps & D3DPTEXTURECAPS_POW2) && !(IsPowerOfTwo(width) && IsPowerOfTwo(height));
    if (texture == nullptr || width == 0 || height == 0 || sharedHandle != nullptr || levels > fullChain ||
        LayoutOfTextureFormat(format).bytesPerUnit == 0 || tooLarge || notPow2) {
      hr = D3DERR_INVALIDCALL;
    } else {
      // Automatically generated mip levels are the driver's: the texture shows only its top level.
      UINT resolved = (usage & D3DUSAGE_AUTOGENMIPMAP) ? 1 : (levels == 0 ? fullChain : levels);
      label = "tex" + std::to_string(nextTexture_++);
      D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, width, height};
      try {
        *texture = new RecordingTexture(this, label, desc, resolved);
      } catch (const std::bad_alloc&) {
        *texture = nullptr;
        label.clear();
        hr = E_OUTOFMEMORY;
      }
    }
  }
  Record(
      "CreateTexture",
      [&] {
        return Args().U(width).U(height).U(levels).Hex(usage).U(format).U(pool).Take() +
               (label.empty() ? "" : " -> " + label);
      },
      hr);
  return hr;
}

// ---- Drawing state ----------------------------------------------------------------------------------

HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  HRESULT hr = D3D_OK;
  if (!TakeInjected("SetRenderState", &hr)) {
    if (state >= RenderStateCount) {
      hr = D3DERR_INVALIDCALL;
    } else {
      renderStates_[state] = value;
    }
  }
  Record(
      "SetRenderState", [&] { return Args().U(state).U(value).Take(); }, hr);
  return hr;
}

HRESULT RecordingDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (value == nullptr || state >= RenderStateCount) return D3DERR_INVALIDCALL;
  *value = renderStates_[state];
  return D3D_OK;
}

HRESULT RecordingDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  HRESULT hr = D3D_OK;
  if (!TakeInjected("SetSamplerState", &hr)) {
    if (sampler >= MaxTextureStages || type == 0 || type >= SamplerStateCount) {
      hr = D3DERR_INVALIDCALL;
    } else {
      samplerStates_[sampler][type] = value;
    }
  }
  Record(
      "SetSamplerState", [&] { return Args().U(sampler).U(type).U(value).Take(); }, hr);
  return hr;
}

HRESULT RecordingDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  if (value == nullptr || sampler >= MaxTextureStages || type == 0 || type >= SamplerStateCount) {
    return D3DERR_INVALIDCALL;
  }
  *value = samplerStates_[sampler][type];
  return D3D_OK;
}

HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  HRESULT hr = D3D_OK;
  if (!TakeInjected("SetTransform", &hr)) {
    if (matrix == nullptr || !IsTransformState(state)) {
      hr = D3DERR_INVALIDCALL;
    } else {
      transforms_[state] = *matrix;
    }
  }
  Record(
      "SetTransform", [&] { return Args().U(state).Matrix(matrix).Take(); }, hr);
  return hr;
}

HRESULT RecordingDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  if (matrix == nullptr || !IsTransformState(state)) return D3DERR_INVALIDCALL;
  auto it = transforms_.find(state);
  *matrix = it == transforms_.end() ? IdentityMatrix() : it->second;
  return D3D_OK;
}

HRESULT RecordingDevice::SetViewport(const D3DVIEWPORT9* viewport) {
  HRESULT hr = D3D_OK;
  if (!TakeInjected("SetViewport", &hr)) {
    if (viewport == nullptr) {
      hr = D3DERR_INVALIDCALL;
    } else {
      viewport_ = *viewport;
    }
  }
  Record(
      "SetViewport", [&] { return Args().Viewport(viewport).Take(); }, hr);
  return hr;
}

HRESULT RecordingDevice::GetViewport(D3DVIEWPORT9* viewport) {
  if (viewport == nullptr) return D3DERR_INVALIDCALL;
  *viewport = viewport_;
  return D3D_OK;
}

HRESULT RecordingDevice::SetLight(DWORD index, const D3DLIGHT9* light) {
  HRESULT hr = D3D_OK;
  if (!TakeInjected("SetLight", &hr)) {
    if (light == nullptr || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL) {
      hr = D3DERR_INVALIDCALL;
    } else {
      lights_[index].light = *light;
    }
  }
  Record(
      "SetLight", [&] { return Args().U(index).Light(light).Take(); }, hr);
  return hr;
}

HRESULT RecordingDevice::GetLight(DWORD index, D3DLIGHT9* light) {
  auto it = lights_.find(index);
  if (light == nullptr || it == lights_.end()) return D3DERR_INVALIDCALL;
  *light = it->second.light;
  return D3D_OK;
}

HRESULT RecordingDevice::LightEnable(DWORD index, BOOL enable) {
  HRESULT hr = D3D_OK;
  if (!TakeInjected("LightEnable", &hr)) {
    auto it = lights_.find(index);
    if (it == lights_.end()) {
      // Enabling a light that was never set gives it Direct3D's default: a white directional light
      // shining along +z.
      LightSlot slot;
      slot.light.Type = D3DLIGHT_DIRECTIONAL;
      slot.light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
      slot.light.Direction = {0.0f, 0.0f, 1.0f};
      it = lights_.emplace(index, slot).first;
    }
    it->second.enabled = enable != FALSE;
  }
  Record(
      "LightEnable", [&] { return Args().U(index).I(enable).Take(); }, hr);
  return hr;
}

HRESULT RecordingDevice::GetLightEnable(DWORD index, BOOL* enable) {
  auto it = lights_.find(index);
  if (enable == nullptr || it == lights_.end()) return D3DERR_INVALIDCALL;
  *enable = it->second.enabled ? TRUE : FALSE;
  return D3D_OK;
}

HRESULT RecordingDevice::SetMaterial(const D3DMATERIAL9* material) {
  HRESULT hr = D3D_OK;
  if (!TakeInjected("SetMaterial", &hr)) {
    if (material == nullptr) {
      hr = D3DERR_INVALIDCALL;
    } else {
      material_ = *material;
    }
  }
  Record(
      "SetMaterial", [&] { return Args().Material(material).Take(); }, hr);
  return hr;
}

HRESULT RecordingDevice::GetMaterial(D3DMATERIAL9* material) {
  if (material == nullptr) return D3DERR_INVALIDCALL;
  *material = material_;
  return D3D_OK;
}

HRESULT RecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  HRESULT hr = D3D_OK;
  std::string label = LabelOf(texture);
  if (!TakeInjected("SetTexture", &hr)) {
    if (stage >= MaxTextureStages || label == "foreign") {
      hr = D3DERR_INVALIDCALL;
    } else {
      if (texture != nullptr) texture->AddRef();
      SafeRelease(textures_[stage]);
      textures_[stage] = texture;
    }
  }
  Record(
      "SetTexture", [&] { return Args().U(stage).S(label).Take(); }, hr);
  return hr;
}

HRESULT RecordingDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
  if (texture == nullptr || stage >= MaxTextureStages) return D3DERR_INVALIDCALL;
  *texture = textures_[stage];
  if (*texture != nullptr) (*texture)->AddRef();
  return D3D_OK;
}

HRESULT RecordingDevice::SetFVF(DWORD fvf) {
  HRESULT hr = D3D_OK;
  if (!TakeInjected("SetFVF", &hr)) fvf_ = fvf;
  Record(
      "SetFVF", [&] { return Args().Hex(fvf).Take(); }, hr);
  return hr;
}

HRESULT RecordingDevice::GetFVF(DWORD* fvf) {
  if (fvf == nullptr) return D3DERR_INVALIDCALL;
  *fvf = fvf_;
  return D3D_OK;
}

// ---- Drawing ----------------------------------------------------------------------------------------

HRESULT RecordingDevice::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                                         UINT stride) {
  HRESULT hr = D3D_OK;
  std::string label = LabelOf(streamData);
  if (!TakeInjected("SetStreamSource", &hr)) {
    if (streamNumber >= MaxStreams || label == "foreign") {
      hr = D3DERR_INVALIDCALL;
    } else {
      if (streamData != nullptr) streamData->AddRef();
      SafeRelease(streams_[streamNumber].buffer);
      streams_[streamNumber] = {streamData, offsetInBytes, stride};
    }
  }
  Record(
      "SetStreamSource", [&] { return Args().U(streamNumber).S(label).U(offsetInBytes).U(stride).Take(); }, hr);
  return hr;
}

HRESULT RecordingDevice::SetIndices(IDirect3DIndexBuffer9* indexData) {
  HRESULT hr = D3D_OK;
  std::string label = LabelOf(indexData);
  if (!TakeInjected("SetIndices", &hr)) {
    if (label == "foreign") {
      hr = D3DERR_INVALIDCALL;
    } else {
      if (indexData != nullptr) indexData->AddRef();
      SafeRelease(indices_);
      indices_ = indexData;
    }
  }
  Record(
      "SetIndices", [&] { return Args().S(label).Take(); }, hr);
  return hr;
}

HRESULT RecordingDevice::ValidateDraw(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                                      UINT startIndex, UINT primitiveCount) const {
  if (!inScene_ || primitiveCount == 0 || numVertices == 0) return D3DERR_INVALIDCALL;
  auto* vb = static_cast<RecordingVertexBuffer*>(streams_[0].buffer);
  auto* ib = static_cast<RecordingIndexBuffer*>(indices_);
  if (vb == nullptr || ib == nullptr || streams_[0].stride == 0) return D3DERR_INVALIDCALL;
  if (vb->IsLocked() || ib->IsLocked()) return D3DERR_INVALIDCALL;
  std::uint64_t indexCount = IndexCountOf(type, primitiveCount);
  if (indexCount == 0 || std::uint64_t{startIndex} + indexCount > ib->IndexCount()) return D3DERR_INVALIDCALL;
  std::int64_t vertexCapacity =
      vb->Size() < streams_[0].offset ? 0 : (vb->Size() - streams_[0].offset) / streams_[0].stride;
  std::int64_t lowest = std::int64_t{baseVertexIndex} + minVertexIndex;
  std::int64_t end = lowest + numVertices;
  if (lowest < 0 || end > vertexCapacity) return D3DERR_INVALIDCALL;
  for (std::uint64_t i = 0; i < indexCount; ++i) {
    std::int64_t vertex = std::int64_t{baseVertexIndex} + ib->IndexAt(static_cast<UINT>(startIndex + i));
    if (vertex < lowest || vertex >= end) return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

HRESULT RecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                              UINT numVertices, UINT startIndex, UINT primitiveCount) {
  HRESULT hr = D3D_OK;
  if (!TakeInjected("DrawIndexedPrimitive", &hr)) {
    hr = ValidateDraw(type, baseVertexIndex, minVertexIndex, numVertices, startIndex, primitiveCount);
    if (SUCCEEDED(hr) && recording_) {
      RecordedDraw draw;
      draw.type = type;
      draw.baseVertexIndex = baseVertexIndex;
      draw.minVertexIndex = minVertexIndex;
      draw.numVertices = numVertices;
      draw.startIndex = startIndex;
      draw.primitiveCount = primitiveCount;
      draw.stream0 = streams_[0].buffer;
      draw.stream0Offset = streams_[0].offset;
      draw.stream0Stride = streams_[0].stride;
      draw.indices = indices_;
      draw.fvf = fvf_;
      draw.texture0 = textures_[0];
      draw.material = material_;
      auto world = transforms_.find(D3DTS_WORLD);
      draw.world = world == transforms_.end() ? IdentityMatrix() : world->second;
      draw.fillMode = renderStates_[D3DRS_FILLMODE];
      draws_.push_back(draw);
    }
  }
  Record(
      "DrawIndexedPrimitive",
      [&] {
        return Args()
            .U(type)
            .I(baseVertexIndex)
            .U(minVertexIndex)
            .U(numVertices)
            .U(startIndex)
            .U(primitiveCount)
            .Take();
      },
      hr);
  return hr;
}
