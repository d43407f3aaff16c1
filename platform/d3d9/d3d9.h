// The Direct3D 9 interfaces the viewer draws through. platform/gl implements them on OpenGL 3.3;
// platform/testing holds a described machine and a recording device for tests.
#pragma once

#include "platform/d3d9/d3d9_caps.h"
#include "platform/d3d9/d3d9_types.h"
#include "platform/d3d9/unknown.h"

// Declared ahead because GetDevice and GetDirect3D name interfaces that are defined further down;
// pointers need no more than this.
class IDirect3D9;
class IDirect3DDevice9;

class IDirect3DResource9 : public IUnknown {
 public:
  // The device that created the resource, with a reference added for the caller.
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
};

class IDirect3DVertexBuffer9 : public IDirect3DResource9 {
 public:
  // size 0 locks from offset to the end. The data becomes the buffer's contents at Unlock.
  virtual HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) = 0;
  // Ends the access that Lock gave; the pointer from Lock must not be used afterwards.
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

class IDirect3DIndexBuffer9 : public IDirect3DResource9 {
 public:
  // Offset and size count bytes, not indices: index 6 of a 16-bit buffer starts at byte 12.
  virtual HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
};

// The common base lets SetTexture and GetTexture work without naming a concrete texture kind.
class IDirect3DBaseTexture9 : public IDirect3DResource9 {
 public:
  virtual DWORD GetLevelCount() = 0;
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
 public:
  // Level 0 is the largest and each further level halves both sides, never below 1: level 3 of a
  // 256x64 texture is 32x8.
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  // rect null locks the whole level. Block-compressed levels are locked in whole 4x4 blocks and their
  // Pitch is the byte size of one row of blocks.
  virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) = 0;
  // Takes the same level that was given to LockRect, since levels are locked one by one.
  virtual HRESULT UnlockRect(UINT level) = 0;
};

// A state machine: transforms, lights, material, textures, vertex format, stream and indices stay
// set until changed, and a draw call uses whatever is current. Code that changes state for a while
// has to put the old value back itself, which is what the Get methods allow.
class IDirect3DDevice9 : public IUnknown {
 public:
  // ---- Device and frame ----
  virtual HRESULT TestCooperativeLevel() = 0;
  // Hands out a counted reference, as GetDevice does on resources, so the caller has to Release
  // it.
  virtual HRESULT GetDirect3D(IDirect3D9** direct3D) = 0;
  virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
  // Brings back a device for which TestCooperativeLevel reports D3DERR_DEVICENOTRESET. Resources
  // in D3DPOOL_DEFAULT have to be released before the call and created again after it, and device
  // state has to be set anew.
  virtual HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) = 0;
  virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                          const void* dirtyRegion) = 0;
  // Draw calls belong between BeginScene and EndScene, and Present comes after EndScene.
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  // A count of 0 with null rects clears the whole viewport. The flags choose the buffers, so
  // color, z and stencil matter only when their own flag is set.
  virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                        DWORD stencil) = 0;

  // ---- Resources ----
  virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** vertexBuffer, void* sharedHandle) = 0;
  // The length is in bytes and the format gives the index width: 6 indices need 12 bytes as
  // D3DFMT_INDEX16 and 24 as D3DFMT_INDEX32.
  virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** indexBuffer, void* sharedHandle) = 0;
  // With levels 0 the full chain down to 1x1 is made: 8x4 gives 8x4, 4x2, 2x1 and 1x1, four
  // levels.
  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DTexture9** texture, void* sharedHandle) = 0;

  // ---- Drawing state ----
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
  virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;
  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
  virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
  virtual HRESULT GetLight(DWORD index, D3DLIGHT9* light) = 0;
  // Separate from SetLight: describing a light does not switch it on.
  virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
  virtual HRESULT GetLightEnable(DWORD index, BOOL* enable) = 0;
  virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
  virtual HRESULT GetMaterial(D3DMATERIAL9* material) = 0;
  // A null texture unbinds the stage.
  virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
  // The returned texture carries a reference for the caller, who has to Release it even when only
  // saving and restoring state.
  virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) = 0;
  virtual HRESULT SetFVF(DWORD fvf) = 0;
  virtual HRESULT GetFVF(DWORD* fvf) = 0;

  // ---- Drawing ----
  virtual HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                                  UINT stride) = 0;
  virtual HRESULT SetIndices(IDirect3DIndexBuffer9* indexData) = 0;
  // baseVertexIndex is added to each index read, so index 2 with base 100 fetches vertex 102.
  // minVertexIndex and numVertices bound the vertices used, counted before the base is added. For
  // a triangle list, 2 primitives read 6 indices from startIndex on.
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                       UINT numVertices, UINT startIndex, UINT primitiveCount) = 0;
};

class IDirect3D9 : public IUnknown {
 public:
  virtual UINT GetAdapterCount() = 0;
  virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
  virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
  // Valid modes run from 0 to GetAdapterModeCount minus 1, counted for the same format.
  virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) = 0;
  virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) = 0;
  virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                  D3DFORMAT backBufferFormat, BOOL windowed) = 0;
  virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
  // On success qualityLevels receives a count, so the usable MultiSampleQuality values are 0 to
  // that count minus 1.
  virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                             BOOL windowed, D3DMULTISAMPLE_TYPE multiSampleType,
                                             DWORD* qualityLevels) = 0;
  virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                         D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
  virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) = 0;
  // The parameters are not const because the call may write back what it chose, such as a back
  // buffer size that was given as 0 for a windowed device.
  virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                               D3DPRESENT_PARAMETERS* presentationParameters,
                               IDirect3DDevice9** returnedDevice) = 0;
};

// The real Direct3D of this machine (platform/gl), or null when the SDK version is not 32 or no
// OpenGL 3.3 context can be had.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);
