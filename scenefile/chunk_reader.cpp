/*
 * Walks a tree of length-framed chunks in a file and hands each one to the handler registered for
 * its id. Open checks the file, then Run enters the loop in ReadChildren: NextChunk pushes a chunk
 * onto the stack headed by top, Dispatch calls its handler, and the following NextChunk reads that
 * chunk's footer and pops it. A handler recurses by calling ReadChildren for the chunk at top.
 * position_ mirrors the stream's offset, so every transfer or seek must go through Read, Write or
 * SeekTo.
 */
#include "scenefile/chunk_reader.h"

#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

namespace scenefile {

static_assert(std::endian::native == std::endian::little,
              "payloads are copied as little-endian values straight into records");

namespace {

constexpr std::size_t StreamBufferSize = 1 << 16;
// Also the size of the discard buffer in SeekTo.
constexpr std::int64_t ShortSkip = 512;

std::uint32_t LittleEndian32(const unsigned char* b) {
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}

std::uint16_t LittleEndian16(const unsigned char* b) { return static_cast<std::uint16_t>(b[0] | b[1] << 8); }

bool VersionAccepted(std::uint32_t version) { return version >= MinFileVersion && version <= MaxFileVersion; }

}  // namespace

bool IsSceneFile(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  unsigned char words[4][4];
  bool ok = true;
  // Words 2 and 3 are not examined, but a file too short to hold them fails the probe.
  for (auto& word : words) ok = ok && std::fread(word, 1, 4, f) == 4;
  std::fclose(f);
  return ok && std::memcmp(words[0], FileMagic, 4) == 0 && VersionAccepted(LittleEndian32(words[1]));
}

ChunkFileReader::ChunkFileReader() = default;

ChunkFileReader::~ChunkFileReader() {
  ClearHandlers();
  ChunkFileReader::Close();
}

void ChunkFileReader::Open(const char* path, std::uint32_t openMode, std::uint32_t* header) {
  // Tested before Close, so a wrong mode leaves a file that is already open untouched.
  if (openMode != ReaderRead && openMode != ReaderWrite) throw ErrWrongMode;
  Close();
  if (openMode == ReaderRead) {
    if (!IsSceneFile(path)) throw ErrNotSceneFile;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) throw ErrOpenFailed;
    // The C library requires setvbuf before any other operation on the stream.
    std::setvbuf(f, nullptr, _IOFBF, StreamBufferSize);
    if (fseeko(f, 0, SEEK_END) != 0) {
      std::fclose(f);
      throw ErrOpenFailed;
    }
    const std::int64_t size = ftello(f);
    if (size < 0 || fseeko(f, 0, SEEK_SET) != 0) {
      std::fclose(f);
      throw ErrOpenFailed;
    }
    file = f;
    fileSize_ = size;
    position_ = 0;
    // This leaves position_ at 16, which does no harm: NextChunk seeks to FileHeaderSize before
    // the first chunk.
    if (header) {
      unsigned char bytes[16] = {};
      Read(bytes, sizeof bytes);
      for (int i = 0; i < 4; ++i) header[i] = LittleEndian32(bytes + 4 * i);
    }
  } else {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) throw ErrOpenFailed;
    file = f;
    position_ = 0;
    unsigned char bytes[FileHeaderSize] = {};
    std::memcpy(bytes, FileMagic, 4);
    const std::uint32_t version = FileVersion;
    std::memcpy(bytes + 4, &version, 4);
    if (Write(bytes, sizeof bytes) != sizeof bytes) {
      Close();
      throw ErrOpenFailed;
    }
  }
  // Set last, so a throw above leaves the mode at ReaderClosed. Read and Write test only file and
  // already work before this point.
  mode = openMode;
}

void ChunkFileReader::OnUnknownChunk(OpenChunk*, void*) { RequireRead(); }

void ChunkFileReader::Close() {
  if (file) std::fclose(file);
  file = nullptr;
  while (top) {
    OpenChunk* below = top->below;
    delete top;
    top = below;
  }
  depth_ = 0;
  authorFilterLength = 0;
  mode = ReaderClosed;
  position_ = 0;
  fileSize_ = 0;
}

std::size_t ChunkFileReader::Read(void* buffer, std::size_t size) {
  if (!file || size == 0) return 0;
  const std::size_t got = std::fread(buffer, 1, size, file);
  // Counts the bytes really moved, so position_ stays right after a short read.
  position_ += static_cast<std::int64_t>(got);
  return got;
}

std::size_t ChunkFileReader::Write(const void* buffer, std::size_t size) {
  if (!file || size == 0) return 0;
  const std::size_t put = std::fwrite(buffer, 1, size, file);
  position_ += static_cast<std::int64_t>(put);
  return put;
}

bool ChunkFileReader::Flush() { return file && std::fflush(file) == 0; }

void ChunkFileReader::Seek(std::int32_t offset, SeekOrigin origin) {
  if (!file) return;
  const std::int64_t target = origin == SeekFromStart ? offset : position_ + offset;
  if (target >= 0) SeekTo(target);
}

std::int32_t ChunkFileReader::Tell() const { return static_cast<std::int32_t>(position_); }

void ChunkFileReader::SeekTo(std::int64_t target) {
  if (target == position_) return;
  // Short forward steps (over a footer, a few unread payload bytes) are read past inside the stream's
  // buffer: a seek costs a system call each time, which dominates files of many small chunks.
  if (mode == ReaderRead && target > position_ && target - position_ <= ShortSkip && target <= fileSize_) {
    // The distance is 1 to ShortSkip here, so it fits the buffer. Write mode and targets past the
    // end of the file take the real seek below.
    unsigned char discard[ShortSkip];
    const auto n = static_cast<std::size_t>(target - position_);
    if (Read(discard, n) != n) throw ErrShortChunk;
    return;
  }
  if (fseeko(file, target, SEEK_SET) != 0) throw ErrShortChunk;
  position_ = target;
}

void ChunkFileReader::RequireRead() const {
  if (mode != ReaderRead) throw ErrWrongMode;
}

bool ChunkFileReader::Run(void* context) {
  RequireRead();
  if (!file) throw ErrNoFile;
  return ReadChildren(context);
}

bool ChunkFileReader::ReadChildren(void* context) {
  RequireRead();
  if (!file) throw ErrNoFile;
  if (!NextChunk(nullptr, true)) return true;
  do {
    // The handler gets this pointer; the chunk stays allocated until the NextChunk in the loop
    // condition pops it.
    OpenChunk* chunk = top;
    // Entity chunks pass whatever their author tag. Others need an empty tag or one equal to the
    // filter; a refused chunk is skipped together with its children.
    if (chunk->header.id == ChunkEntity || AuthorMatches(chunk->header.author, chunk->header.authorLength)) {
      Dispatch(chunk, context);
    }
    // NextChunk steps on from top, so an inner chunk left open would make it read the wrong
    // footer. ReadChildren keeps this rule itself, as its last NextChunk pops the last child.
    assert(top == chunk && "a chunk handler must leave its own chunk current when it returns");
  } while (NextChunk(nullptr, false));
  return true;
}

void ChunkFileReader::Dispatch(OpenChunk* chunk, void* context) {
  for (ChunkHandler* h = handlers; h; h = h->next) {
    if (h->id == chunk->header.id) {
      h->fn(h->user, chunk, context);
      return;
    }
  }
  OnUnknownChunk(chunk, context);
}

std::int64_t ChunkFileReader::LevelLimit() const { return top ? ChunkFooterStart(*top) : fileSize_; }

// Works from the lengths in the header, not from where the handler stopped reading. For a chunk at
// 24 with no author, dataLength 10 and chunkLength 40, data starts at 39, a first child at 49, the
// footer at 79 and the next sibling at 85. With no chunk open, descend does not affect the start,
// which is the end of the file header.
bool ChunkFileReader::NextChunk(ChunkHeader* header, bool descend) {
  RequireRead();
  if (!top) {
    SeekTo(FileHeaderSize);
  } else if (descend) {
    SeekTo(ChunkDataEnd(*top));
  } else {
    SeekTo(ChunkFooterStart(*top));
    ChunkFooter footer;
    ReadChunkFooter(&footer);
    // Popped before the next header is read, so that LevelLimit gives the parent's region. When
    // the mark ends the level, the parent is left current.
    LeaveChunk();
    if (footer.mark == LastChunkMark) return false;
  }

  const std::int64_t p = position_;
  ChunkHeader next;
  if (descend) {
    // The usual childless chunk: its footer follows its data, no room for a header. Answered without
    // reading, and without the exception the marker check below would cost.
    if (LevelLimit() - p < 4) return false;
    try {
      ReadChunkHeaderWithin(&next, LevelLimit());
    } catch (ErrorCode code) {
      // Other codes mean that "HEAD" was there but the chunk is damaged, which must not pass for a
      // missing child.
      if (code != ErrBadMarker) throw;
      // No "HEAD" where the first child would start: the chunk has no children.
      SeekTo(p);
      return false;
    }
  } else {
    // A footer that does not close its level promises a sibling, so a wrong marker here goes to
    // the caller as an error.
    ReadChunkHeaderWithin(&next, LevelLimit());
  }
  if (depth_ >= MaxChunkDepth) throw ErrTooDeep;

  // Allocated only after the header has passed its checks, so the throws above never leave a
  // half-filled entry on the stack.
  OpenChunk* opened = new (std::nothrow) OpenChunk;
  if (!opened) throw ErrOutOfMemory;
  opened->header = next;
  // The header's first byte, not position_, which has already moved on to the chunk's data.
  opened->position = p;
  opened->above = nullptr;
  opened->below = top;
  if (top) top->above = opened;
  top = opened;
  ++depth_;
  if (header) *header = next;
  return true;
}

void ChunkFileReader::LeaveChunk() {
  RequireRead();
  if (!top) return;
  OpenChunk* left = top;
  top = left->below;
  if (top) top->above = nullptr;
  delete left;
  --depth_;
}

void ChunkFileReader::ReadChunkHeader(ChunkHeader* header) {
  RequireRead();
  ReadChunkHeaderWithin(header, fileSize_);
}

void ChunkFileReader::ReadChunkHeaderWithin(ChunkHeader* header, std::int64_t limit) {
  RequireRead();
  const std::int64_t available = limit - position_;
  unsigned char fixed[ChunkHeaderFixedSize];
  // A marker cut short by the end of its region counts as a wrong marker.
  if (available < 4 || Read(fixed, 4) != 4 || std::memcmp(fixed, HeadMarker, 4) != 0) throw ErrBadMarker;
  if (available < ChunkHeaderFixedSize || Read(fixed + 4, ChunkHeaderFixedSize - 4) != ChunkHeaderFixedSize - 4) {
    throw ErrShortChunk;
  }
  std::memcpy(header->marker, fixed, 4);
  header->id = LittleEndian16(fixed + 4);
  header->chunkLength = LittleEndian32(fixed + 6);
  header->dataLength = LittleEndian32(fixed + 10);
  header->authorLength = fixed[14];
  const std::int64_t headerSize = ChunkHeaderSize(header->authorLength);
  if (available < headerSize) throw ErrShortChunk;
  // The length comes from one byte, at most 255, and so cannot overrun author.
  if (header->authorLength && Read(header->author, header->authorLength) != header->authorLength) {
    throw ErrShortChunk;
  }
  if (header->dataLength > header->chunkLength) throw ErrBadLength;
  // Summed in 64 bits, so a chunkLength near 0xFFFFFFFF cannot wrap. With no author and
  // chunkLength 40 the chunk needs 15 + 40 + 6 = 61 bytes.
  if (headerSize + std::int64_t{header->chunkLength} + ChunkFooterSize > available) throw ErrBadLength;
}

void ChunkFileReader::ReadChunkFooter(ChunkFooter* footer) {
  RequireRead();
  unsigned char bytes[ChunkFooterSize];
  const std::size_t got = Read(bytes, sizeof bytes);
  if (got < 4 || std::memcmp(bytes, FootMarker, 4) != 0) throw ErrBadMarker;
  if (got < sizeof bytes) throw ErrShortChunk;
  std::memcpy(footer->marker, bytes, 4);
  footer->mark = LittleEndian16(bytes + 4);
}

bool ChunkFileReader::RegisterHandler(std::uint16_t id, ChunkHandlerFn fn, void* user) {
  // An id already in the list has its entry replaced in place, so no id appears twice.
  for (ChunkHandler* h = handlers; h; h = h->next) {
    if (h->id == id) {
      h->fn = fn;
      h->user = user;
      return true;
    }
  }
  ChunkHandler* node = new (std::nothrow) ChunkHandler{id, fn, user, handlers};
  if (!node) return false;
  handlers = node;
  return true;
}

void ChunkFileReader::ClearHandlers() {
  while (handlers) {
    ChunkHandler* next = handlers->next;
    delete handlers;
    handlers = next;
  }
}

void ChunkFileReader::SetAuthorFilter(const void* bytes, std::size_t length) {
  if (!bytes) {
    authorFilterLength = 0;
    return;
  }
  if (length > MaxAuthorLength) length = MaxAuthorLength;
  std::memcpy(authorFilter, bytes, length);
  authorFilterLength = static_cast<std::uint8_t>(length);
}

bool ChunkFileReader::AuthorMatches(const void* bytes, std::size_t length) const {
  if (length == 0) return true;
  // Comparing lengths first makes "AB" differ from "ABC" and keeps memcmp within the bytes set in
  // authorFilter.
  return length == authorFilterLength && std::memcmp(bytes, authorFilter, length) == 0;
}

// ---- payload reads

std::uint64_t ChunkFileReader::PayloadLeft() const {
  const std::int64_t end = top ? ChunkDataEnd(*top) : fileSize_;
  // The position can lie beyond the chunk's own data, for example after its children were read;
  // that counts as nothing left.
  return end > position_ ? static_cast<std::uint64_t>(end - position_) : 0;
}

void ChunkFileReader::RequirePayload(std::uint64_t size) const {
  if (size > PayloadLeft()) throw ErrShortChunk;
}

void ChunkFileReader::ReadPayload(void* buffer, std::uint64_t size) {
  RequireRead();
  RequirePayload(size);
  if (Read(buffer, static_cast<std::size_t>(size)) != size) throw ErrShortChunk;
}

void ChunkFileReader::SkipPayload(std::uint64_t size) {
  RequireRead();
  RequirePayload(size);
  SeekTo(position_ + static_cast<std::int64_t>(size));
}

std::uint8_t ChunkFileReader::ReadU8() {
  std::uint8_t v;
  ReadPayload(&v, 1);
  return v;
}

std::uint16_t ChunkFileReader::ReadU16() {
  unsigned char b[2];
  ReadPayload(b, 2);
  return LittleEndian16(b);
}

std::uint32_t ChunkFileReader::ReadU32() {
  unsigned char b[4];
  ReadPayload(b, 4);
  return LittleEndian32(b);
}

float ChunkFileReader::ReadF32() { return std::bit_cast<float>(ReadU32()); }

// Copies the bytes unconverted, relying on the little-endian assertion at the top.
void ChunkFileReader::ReadFloats(float* out, std::size_t count) { ReadPayload(out, count * sizeof(float)); }

std::uint32_t ChunkFileReader::ReadString(int width, char** out) {
  assert(width >= 1 && width <= 4 && out && "string length fields are 1 to 4 bytes wide");
  unsigned char b[4] = {};
  // Bytes beyond width stay zero, so a 2-byte field holding 05 00 decodes to 5.
  ReadPayload(b, static_cast<std::uint64_t>(width));
  const std::uint32_t n = LittleEndian32(b);
  if (n == 0) return 0;
  // Checked before malloc, so a length from the file cannot request more memory than the chunk has
  // data.
  RequirePayload(n);
  char* text = static_cast<char*>(std::malloc(std::size_t{n} + 1));
  if (!text) throw ErrOutOfMemory;
  // The caller's pointer must be null or come from malloc, since a non-empty string replaces it.
  // The old text survives a failed allocation.
  std::free(*out);
  *out = text;
  ReadPayload(text, n);
  text[n] = '\0';
  return n;
}

void ChunkFileReader::ReadDataBlock(SceneDataBlock* block) {
  if (!block) throw ErrNullArgument;
  block->kind = ReadU8();
  const std::uint16_t size = ReadU16();
  // The block is emptied before the size is checked, so a throw below cannot leave data pointing
  // at freed memory. On entry data must be null or come from malloc.
  std::free(block->data);
  block->data = nullptr;
  block->size = 0;
  if (size == 0) return;
  RequirePayload(size);
  block->data = static_cast<std::uint8_t*>(std::malloc(size));
  if (!block->data) throw ErrOutOfMemory;
  block->size = size;
  ReadPayload(block->data, size);
}

}  // namespace scenefile
