// Reference counting shared by every Direct3D and D3DX object. A holder takes its own reference with
// AddRef and gives it back with Release; the object deletes itself when the last reference goes.
#pragma once

#include <cassert>

#include "platform/win/win_types.h"

class IUnknown {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

// Implements AddRef/Release for an interface. Objects start with one reference, owned by their creator.
template <class Interface>
class RefCounted : public Interface {
 public:
  ULONG AddRef() override { return ++refCount_; }
  ULONG Release() override {
    assert(refCount_ > 0 && "Release on an object without references");
    ULONG left = --refCount_;
    if (left == 0) delete this;
    return left;
  }
  ULONG RefCount() const { return refCount_; }

 protected:
  RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

 private:
  ULONG refCount_ = 1;
};

// Releases and clears a reference; safe on null and safe to repeat.
template <class T>
inline void SafeRelease(T*& object) {
  if (object != nullptr) {
    object->Release();
    object = nullptr;
  }
}
