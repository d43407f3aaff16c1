#pragma once
// Byte layout of the Zemlith scene format (.zem, .zeb): a 24-byte file header, then a tree of chunks.
// Every chunk is "HEAD" id chunkLength dataLength authorLength author, its own data (dataLength bytes),
// its child chunks (chunkLength - dataLength bytes), then "FOOT" mark. The mark LastChunkMark closes a
// level. All integers are little-endian; floats are IEEE-754 single precision.

#include <cstdint>

namespace scenefile {

inline constexpr char FileMagic[4] = {'Z', 'Z', 'E', 'M'};
inline constexpr char HeadMarker[4] = {'H', 'E', 'A', 'D'};
inline constexpr char FootMarker[4] = {'F', 'O', 'O', 'T'};

inline constexpr std::uint32_t FileVersion = 0x02000000u;     // what files are written with
inline constexpr std::uint32_t MinFileVersion = 0x02000000u;  // accepted: top 16 bits 0x0200
inline constexpr std::uint32_t MaxFileVersion = 0x0200FFFFu;

inline constexpr std::uint32_t FileHeaderSize = 24;
inline constexpr std::uint32_t ChunkHeaderFixedSize = 15;  // plus authorLength bytes of author tag
inline constexpr std::uint32_t ChunkFooterSize = 6;
inline constexpr std::uint16_t LastChunkMark = 0xF001;
inline constexpr std::uint16_t NotLastChunkMark = 0x0000;  // any other value than LastChunkMark
inline constexpr std::uint32_t MaxAuthorLength = 255;

// Chunk ids read by the system; any other id is skipped whole.
inline constexpr std::uint16_t ChunkGroup = 0x0010;
inline constexpr std::uint16_t ChunkMesh = 0x0020;
inline constexpr std::uint16_t ChunkSurfaces = 0x0030;
inline constexpr std::uint16_t ChunkIndices = 0x0040;
inline constexpr std::uint16_t ChunkVertices = 0x0050;
inline constexpr std::uint16_t ChunkEntity = 0x0080;
inline constexpr std::uint16_t ChunkMaterials = 0x0090;
inline constexpr std::uint16_t ChunkTextures = 0x00A0;

// Mesh flags: which optional fields follow the mesh's flags word.
inline constexpr std::uint32_t MeshHasMatrix = 0x01;
inline constexpr std::uint32_t MeshHasBounds = 0x02;
inline constexpr std::uint32_t MeshHasExtraValue = 0x04;
inline constexpr std::uint32_t MeshHasUserData = 0x08;

// Surface flags. File order: extraVector, extraByte, styleFlags, dataBlock (note 0x008 before 0x004),
// layer count (when any layer flag is set), the set layer arrays, user data.
inline constexpr std::uint32_t SurfaceHasExtraVector = 0x001;
inline constexpr std::uint32_t SurfaceHasExtraByte = 0x002;
inline constexpr std::uint32_t SurfaceHasDataBlock = 0x004;
inline constexpr std::uint32_t SurfaceHasStyleFlags = 0x008;
inline constexpr std::uint32_t SurfaceHasLayerTextures = 0x010;
inline constexpr std::uint32_t SurfaceHasLayerMaterials = 0x020;
inline constexpr std::uint32_t SurfaceHasLayerExtra1 = 0x040;
inline constexpr std::uint32_t SurfaceHasLayerExtra2 = 0x080;
inline constexpr std::uint32_t SurfaceHasUserData = 0x100;
inline constexpr std::uint32_t SurfaceLayerFlags = 0x0F0;

// Index-list entry: storage width bits and primitive type in indexFlags; indexKind 1 is read.
inline constexpr std::uint8_t Index16Bit = 0x01;
inline constexpr std::uint8_t Index32Bit = 0x02;
inline constexpr std::uint8_t IndexKindRead = 1;

// Primitive types (index flags bits 2..7, vertexPrimitive).
inline constexpr std::uint8_t PrimitiveTriangleStrip = 0x04;
inline constexpr std::uint8_t PrimitiveTriangleList = 0x08;
inline constexpr std::uint8_t PrimitiveTriangleFan = 0x10;

// Vertex lists: vertexKind 1 is read; vertexFlags select the per-vertex fields in this order.
inline constexpr std::uint8_t VertexKindRead = 1;
inline constexpr std::uint32_t VertexHasPosition = 0x01;
inline constexpr std::uint32_t VertexHasExtra1 = 0x02;
inline constexpr std::uint32_t VertexHasNormal = 0x04;
inline constexpr std::uint32_t VertexHasExtra2 = 0x08;
inline constexpr std::uint32_t VertexHasExtra3 = 0x10;
inline constexpr std::uint32_t VertexHasExtra4 = 0x20;
inline constexpr std::uint32_t VertexHasTexCoords = 0x40;
inline constexpr std::uint32_t VertexHasTexLayout = 0x80;  // else one set of 2 floats

// Texture entries: kind 1 names an image file; embedded data is at most 65535 bytes.
inline constexpr std::uint8_t TextureKindImageFile = 1;
inline constexpr std::uint32_t MaxTextureDataSize = 0xFFFF;

// Fixed sizes of payload pieces, used to check counts against the bytes a chunk has left.
inline constexpr std::uint32_t MinSurfaceEntrySize = 4;    // flags
inline constexpr std::uint32_t MinIndexEntrySize = 4;      // count, indexFlags, indexKind
inline constexpr std::uint32_t MinVertexEntrySize = 7;     // primitive, count, flags
inline constexpr std::uint32_t MinMaterialEntrySize = 69;  // name length byte + 4 colours + power
inline constexpr std::uint32_t MinTextureEntrySize = 8;    // kind, name length, extraByte, dataSize

// The 24-byte file header.
struct FileHeader {
  char magic[4];
  std::uint32_t version;
  std::uint32_t word2;  // handed back to the opener, not interpreted
  std::uint32_t word3;  // handed back to the opener, not interpreted
  std::uint32_t word4;  // never read
  std::uint32_t word5;  // never read
};

// In-memory form of a chunk header.
struct ChunkHeader {
  char marker[4];
  std::uint16_t id;
  std::uint32_t chunkLength;  // from the end of the header to the footer: own data plus children
  std::uint32_t dataLength;   // from the end of the header to the first child: own data
  std::uint8_t authorLength;
  char author[255];  // authorLength bytes used, no terminating zero
};

// Size in the file of a chunk header with this author tag length.
constexpr std::uint32_t ChunkHeaderSize(std::uint8_t authorLength) { return ChunkHeaderFixedSize + authorLength; }

}  // namespace scenefile
