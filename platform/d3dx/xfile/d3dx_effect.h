// The effect interface that mesh subsets may carry. Nothing in this system creates effects: .x files
// come with empty effect instances, and the interface exists so that holders of per-subset effects can
// be written as D3DX programs write them.
#pragma once

#include "platform/d3d9/d3d9.h"

class ID3DXEffect : public IUnknown {
 public:
  // Starts drawing with the effect and reports its pass count.
  virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
  virtual HRESULT BeginPass(UINT pass) = 0;
  virtual HRESULT EndPass() = 0;
  virtual HRESULT End() = 0;
};
