#pragma once
// ChunkFileReader: the generic reader of the scene format's chunk frame. It opens and checks a file,
// keeps the stack of open chunks, steps into and across chunks by their lengths and marks, and hands
// each chunk to the handler registered for its id. Handlers read their payload with the payload read
// operations below and call ReadChildren when they want the chunk's children.
//
// Every failure is raised by throwing an ErrorCode (scenefile/errors.h). Beyond the frame's own
// checks, the reader refuses anything that would make it read or allocate outside the file:
//   - a chunk header must lie inside its parent's children (or the file, at the top level), its
//     dataLength may not exceed its chunkLength, and the whole chunk with its footer must fit there
//     too (ErrBadLength; ErrShortChunk for a header cut short);
//   - payload reads stop at the end of the current chunk's own data (ErrShortChunk), so a handler never
//     reads a child's bytes or the parent's footer as payload, and a short file is never taken as read;
//   - chunks nest at most MaxChunkDepth deep (ErrTooDeep), so the recursion through handlers is bounded.
// The reader uses a buffered C stream; positions are 64-bit inside, 32-bit at Seek and Tell.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "scenefile/errors.h"
#include "scenefile/format.h"
#include "scenefile/records.h"

namespace scenefile {

enum ReaderMode : std::uint32_t { ReaderClosed = 0, ReaderRead = 1, ReaderWrite = 2 };
enum SeekOrigin : int { SeekFromStart = SEEK_SET, SeekFromCurrent = SEEK_CUR };

// Deepest nesting of open chunks that is read; scene files in practice use a handful of levels.
inline constexpr std::uint32_t MaxChunkDepth = 256;

struct ChunkFooter {
  char marker[4];
  std::uint16_t mark;
};

// One open chunk. Handlers get a pointer to it and must not keep it after they return.
struct OpenChunk {
  ChunkHeader header;
  std::int64_t position;  // file position of the first byte of the chunk's header
  OpenChunk* above;       // the chunk opened inside this one, or null
  OpenChunk* below;       // the enclosing chunk, or null
};

// Handler: (user pointer given at registration, the chunk being dispatched, ReadChildren's context).
// The result is ignored; handlers report failure by throwing an ErrorCode.
using ChunkHandlerFn = bool (*)(void* user, OpenChunk* chunk, void* context);

struct ChunkHandler {
  std::uint16_t id;
  ChunkHandlerFn fn;
  void* user;
  ChunkHandler* next;
};

// Header probe: the first 16 bytes can be read, begin with "ZZEM" and carry an accepted version.
bool IsSceneFile(const char* path);

class ChunkFileReader {
 public:
  ChunkFileReader();
  ChunkFileReader(const ChunkFileReader&) = delete;
  ChunkFileReader& operator=(const ChunkFileReader&) = delete;
  virtual ~ChunkFileReader();

  // mode ReaderRead opens an existing scene file (header, if given, receives 4 words: magic, version,
  // word 2, word 3); mode ReaderWrite creates the file and writes the 24-byte file header. Any file open
  // before is closed first; on failure the reader stays closed.
  virtual void Open(const char* path, std::uint32_t mode, std::uint32_t* header);
  // Default: requires read mode and does nothing, so the chunk is skipped whole.
  virtual void OnUnknownChunk(OpenChunk* chunk, void* context);
  // Closes the file, frees the open chunks, clears the author filter; the handlers stay. Repeatable.
  virtual void Close();

  bool IsOpen() const { return file != nullptr; }
  std::uint32_t Mode() const { return mode; }
  // Raw transfers at the current position; return the number of bytes moved.
  std::size_t Read(void* buffer, std::size_t size);
  std::size_t Write(const void* buffer, std::size_t size);
  // Hands buffered writes to the file: a full disk refuses them only here. False when it does.
  bool Flush();
  void Seek(std::int32_t offset, SeekOrigin origin);
  std::int32_t Tell() const;
  // Size of the open file in bytes (read mode).
  std::int64_t FileSize() const { return fileSize_; }

  // Chunk operations; all but CurrentChunk require read mode (ErrWrongMode).
  bool Run(void* context);
  bool ReadChildren(void* context);
  bool NextChunk(ChunkHeader* header, bool descend);
  // Makes the enclosing chunk current without reading the rest of the current one or its footer; the
  // next NextChunk(header, false) goes on at the enclosing chunk's footer. For walks that give up inside
  // a chunk whose content they cannot read (lod-tool dump). Nothing happens at the top level.
  void LeaveChunk();
  void ReadChunkHeader(ChunkHeader* header);
  void ReadChunkFooter(ChunkFooter* footer);
  OpenChunk* CurrentChunk() const { return top; }
  // Number of chunks open (0 at the top level).
  std::uint32_t Depth() const { return depth_; }

  bool RegisterHandler(std::uint16_t id, ChunkHandlerFn fn, void* user);
  void ClearHandlers();
  void SetAuthorFilter(const void* bytes, std::size_t length);
  bool AuthorMatches(const void* bytes, std::size_t length) const;

  // Payload reads, bounded by the current chunk's own data (by the file at the top level); a read or
  // skip that does not fit raises ErrShortChunk and reads nothing.
  std::uint32_t ReadString(int width, char** out);  // out untouched for length 0
  void ReadDataBlock(SceneDataBlock* block);
  std::uint64_t PayloadLeft() const;
  void RequirePayload(std::uint64_t size) const;
  void ReadPayload(void* buffer, std::uint64_t size);
  void SkipPayload(std::uint64_t size);
  std::uint8_t ReadU8();
  std::uint16_t ReadU16();
  std::uint32_t ReadU32();
  float ReadF32();
  void ReadFloats(float* out, std::size_t count);

 protected:
  std::uint32_t mode = ReaderClosed;
  std::FILE* file = nullptr;
  OpenChunk* top = nullptr;
  char authorFilter[255] = {};
  std::uint8_t authorFilterLength = 0;
  ChunkHandler* handlers = nullptr;

 private:
  void RequireRead() const;
  void SeekTo(std::int64_t position);
  // Reads a chunk header at the current position that must end by limit.
  void ReadChunkHeaderWithin(ChunkHeader* header, std::int64_t limit);
  // End of the region the next chunk at the current level must fit in.
  std::int64_t LevelLimit() const;
  void Dispatch(OpenChunk* chunk, void* context);

  std::int64_t position_ = 0;
  std::int64_t fileSize_ = 0;
  std::uint32_t depth_ = 0;
};

// Byte offsets of an open chunk's parts.
inline std::int64_t ChunkDataStart(const OpenChunk& c) { return c.position + ChunkHeaderSize(c.header.authorLength); }
inline std::int64_t ChunkDataEnd(const OpenChunk& c) { return ChunkDataStart(c) + c.header.dataLength; }
inline std::int64_t ChunkFooterStart(const OpenChunk& c) { return ChunkDataStart(c) + c.header.chunkLength; }

}  // namespace scenefile
