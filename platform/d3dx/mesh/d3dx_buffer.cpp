/*
 * Backs ID3DXBuffer with a zero-filled byte vector whose size is fixed at creation.
 */
#include <new>
#include <vector>

#include "platform/d3dx/mesh/d3dx_mesh.h"

namespace {

class Buffer : public RefCounted<ID3DXBuffer> {
 public:
  explicit Buffer(DWORD size) : bytes_(size, 0) {}
  // A buffer of zero bytes is still created, but its pointer is null.
  void* GetBufferPointer() override { return bytes_.empty() ? nullptr : bytes_.data(); }
  DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

 private:
  std::vector<BYTE> bytes_;
};

}  // namespace

HRESULT D3DXCreateBuffer(DWORD numBytes, ID3DXBuffer** buffer) {
  if (buffer == nullptr) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  try {
    *buffer = new Buffer(numBytes);
  } catch (const std::bad_alloc&) {
    // The throw skipped the assignment, so *buffer still holds null.
    return E_OUTOFMEMORY;
  }
  return S_OK;
}
