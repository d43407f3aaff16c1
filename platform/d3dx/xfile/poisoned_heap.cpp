// The reader process's heap: every block is followed by 64 bytes whose bit pattern is a float NaN.
//
// The .x parser reads past the end of its vertex arrays on some damaged files (a face index equal to
// the vertex count) and then reports success. With this padding such a read yields NaN, which the
// parent's check of every float rejects, instead of plausible garbage from a neighbouring block. The
// functions replace the C library's allocator for this executable only (symbol interposition), and sit
// on glibc's own entry points.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {

constexpr size_t Header = 16;  // base pointer and size, just before the block
constexpr size_t Padding = 64;
constexpr unsigned char PoisonByte = 0xff;  // 0xffffffff is a NaN as float, 0xffff...ff as double

struct BlockHeader {
  void* base;
  size_t size;
};

void* Place(void* base, size_t offset, size_t size) {
  if (base == nullptr) return nullptr;
  auto* block = static_cast<unsigned char*>(base) + offset;
  BlockHeader header{base, size};
  std::memcpy(block - Header, &header, sizeof header);
  std::memset(block + size, PoisonByte, Padding);
  return block;
}

BlockHeader HeaderOf(void* pointer) {
  BlockHeader header;
  std::memcpy(&header, static_cast<unsigned char*>(pointer) - Header, sizeof header);
  return header;
}

bool Overflows(size_t size, size_t extra) { return size > SIZE_MAX - extra; }

void* Aligned(size_t alignment, size_t size) {
  if (alignment < Header) alignment = Header;
  if ((alignment & (alignment - 1)) != 0) return nullptr;
  if (Overflows(size, alignment + Padding)) return nullptr;
  return Place(__libc_memalign(alignment, alignment + size + Padding), alignment, size);
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  if (Overflows(size, Header + Padding)) {
    errno = ENOMEM;
    return nullptr;
  }
  void* block = Place(__libc_malloc(Header + size + Padding), Header, size);
  if (block == nullptr) errno = ENOMEM;
  return block;
}

void free(void* pointer) {
  if (pointer != nullptr) __libc_free(HeaderOf(pointer).base);
}

void* calloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) {
    errno = ENOMEM;
    return nullptr;
  }
  void* block = malloc(count * size);
  if (block != nullptr) std::memset(block, 0, count * size);
  return block;
}

void* realloc(void* pointer, size_t size) {
  if (pointer == nullptr) return malloc(size);
  if (size == 0) {
    free(pointer);
    return nullptr;
  }
  void* block = malloc(size);
  if (block == nullptr) return nullptr;
  size_t old = HeaderOf(pointer).size;
  std::memcpy(block, pointer, old < size ? old : size);
  free(pointer);
  return block;
}

void* reallocarray(void* pointer, size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(pointer, count * size);
}

void* memalign(size_t alignment, size_t size) { return Aligned(alignment, size); }
void* aligned_alloc(size_t alignment, size_t size) { return Aligned(alignment, size); }
void* valloc(size_t size) { return Aligned(4096, size); }
void* pvalloc(size_t size) { return Aligned(4096, (size + 4095) & ~size_t{4095}); }

int posix_memalign(void** result, size_t alignment, size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = Aligned(alignment, size);
  if (block == nullptr) return ENOMEM;
  *result = block;
  return 0;
}

size_t malloc_usable_size(void* pointer) { return pointer == nullptr ? 0 : HeaderOf(pointer).size; }

}  // extern "C"
