// lod-tool dump FILE [--hierarchy]: shows what a scene file holds.
//
// Output, one item per line, in this order:
//   1. The chunk tree, in file order, every chunk including those the reader skips:
//        chunk depth=D offset=O id=0xIIII chunkLength=C dataLength=L author="TAG"
//      depth 0 is the top level; offset is the file position of the chunk's header. Where the walk
//      cannot go on inside a chunk (children nested deeper than MaxChunkDepth, bytes that do not frame
//      a chunk), it prints
//        skipped the rest of offset=O: NAME 0xCODE
//      for the chunk at O and goes on after that chunk's footer. The reader never reads inside such a
//      chunk without failing itself, so a file the reader accepts is always dumped in full.
//   2. The records read by the scene reader (KeepHierarchy with --hierarchy), list by list: meshes,
//      textures, materials, entities, groups. Nested records are indented by two spaces per level
//      (a mesh's surfaces, a surface's vertices, a group's children). Every field is printed, whether its
//      flag is set or not; floats with 9 significant digits (%.9g), flags in hexadecimal, byte buffers as
//      hexadecimal digits, strings and author tags quoted with \" \\ and \xHH escapes (a null string
//      prints as null).
//   3. On success the totals over all records, nested ones included:
//        meshes M surfaces S vertices V indices I materials T textures X entities E groups G
//      On failure, instead, the last line is `error NAME 0xCODE` (the scene reader's error, else the
//      chunk walk's) and the exit status is 2. Records read before the failure are still printed.

#include "tools/lod_tool/cmd_dump.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "scenefile/chunk_reader.h"
#include "scenefile/errors.h"
#include "scenefile/scene_reader.h"

using namespace scenefile;

namespace {

struct Totals {
  std::uint64_t meshes = 0, surfaces = 0, vertices = 0, indices = 0, materials = 0, textures = 0, entities = 0,
                groups = 0;
};

class Printer {
 public:
  explicit Printer(std::FILE* out) : out_(out) {}

  void Line(int indent, const std::string& text) { std::fprintf(out_, "%*s%s\n", indent * 2, "", text.c_str()); }

  static std::string Quoted(const char* bytes, std::size_t n) {
    std::string s = "\"";
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == '"' || c == '\\') {
        s += '\\';
        s += static_cast<char>(c);
      } else if (c < 0x20 || c >= 0x7F) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        s += hex;
      } else {
        s += static_cast<char>(c);
      }
    }
    return s + "\"";
  }
  static std::string Str(const char* text) { return text ? Quoted(text, std::strlen(text)) : "null"; }
  static std::string F(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.9g", static_cast<double>(v));
    return b;
  }
  static std::string Floats(const float* v, std::size_t n) {
    std::string s = "[";
    for (std::size_t i = 0; i < n; ++i) s += (i ? " " : "") + F(v[i]);
    return s + "]";
  }
  static std::string Color(const SceneColor& c) {
    const float v[4] = {c.r, c.g, c.b, c.a};
    return Floats(v, 4);
  }
  static std::string Hex32(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08" PRIX32, v);
    return b;
  }
  static std::string Hex8(std::uint32_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "0x%02" PRIX32, v);
    return b;
  }
  static std::string Bytes(const std::uint8_t* data, std::size_t n) {
    if (!data) return "null";
    std::string s;
    char b[4];
    for (std::size_t i = 0; i < n; ++i) {
      std::snprintf(b, sizeof b, "%02X", data[i]);
      s += b;
    }
    return s.empty() ? "-" : s;
  }
  template <typename T>
  static std::string Values(const T* v, std::size_t n) {
    if (!v) return "null";
    std::string s = "[";
    for (std::size_t i = 0; i < n; ++i) s += (i ? " " : "") + std::to_string(v[i]);
    return s + "]";
  }

 private:
  std::FILE* out_;
};

void PrintSurface(Printer& p, int indent, std::size_t index, const SceneSurface& s, Totals& totals) {
  ++totals.surfaces;
  totals.vertices += s.vertexCount;
  totals.indices += s.indexCount;
  p.Line(indent, "surface " + std::to_string(index) + " flags=" + Printer::Hex32(s.flags) +
                     " extraVector=" + Printer::Floats(s.extraVector, 3) + " extraByte=" + std::to_string(s.extraByte) +
                     " styleFlags=" + Printer::Hex32(s.styleFlags));
  p.Line(indent + 1, "dataBlock kind=" + std::to_string(s.dataBlock.kind) +
                         " size=" + std::to_string(s.dataBlock.size) +
                         " data=" + Printer::Bytes(s.dataBlock.data, s.dataBlock.size));
  p.Line(indent + 1, "layerCount=" + std::to_string(s.layerCount) +
                         " layerTextures=" + Printer::Values(s.layerTextures, s.layerCount) +
                         " layerMaterials=" + Printer::Values(s.layerMaterials, s.layerCount) +
                         " layerExtra1=" + Printer::Values(s.layerExtra1, s.layerCount) +
                         " layerExtra2=" + Printer::Values(s.layerExtra2, s.layerCount));
  p.Line(indent + 1,
         "userDataSize=" + std::to_string(s.userDataSize) + " userData=" + Printer::Bytes(s.userData, s.userDataSize));
  p.Line(indent + 1,
         "vertexFlags=" + Printer::Hex32(s.vertexFlags) + " vertexPrimitive=" + Printer::Hex8(s.vertexPrimitive) +
             " vertexCount=" + std::to_string(s.vertexCount) + " texSetCount=" + std::to_string(s.texSetCount) +
             " texSetSizes=" + Printer::Values(s.texSetSizes, s.texSetCount));
  for (std::size_t j = 0; j < s.vertexCount; ++j) {
    const SceneVertex& v = s.vertices[j];
    std::string sets = "[";
    for (std::size_t k = 0; k < v.texSetCount; ++k) {
      const std::size_t size = k < s.texSetCount && s.texSetSizes ? s.texSetSizes[k] : 0;
      sets += (k ? " " : "") + (v.texSets[k] ? Printer::Floats(v.texSets[k], size) : std::string("null"));
    }
    sets += "]";
    p.Line(indent + 1, "vertex " + std::to_string(j) + " position=" + Printer::Floats(v.position, 3) +
                           " extra1=" + Printer::Hex32(v.extra1) + " normal=" + Printer::Floats(v.normal, 3) +
                           " extra2=" + Printer::Hex32(v.extra2) + " extra3=" + Printer::Hex32(v.extra3) +
                           " extra4=" + Printer::Hex32(v.extra4) + " texSets=" + sets);
  }
  p.Line(indent + 1, "indexKind=" + std::to_string(s.indexKind) + " indexFlags=" + Printer::Hex8(s.indexFlags) +
                         " indexCount=" + std::to_string(s.indexCount) +
                         " indices=" + Printer::Values(s.indices, s.indexCount));
}

void PrintMesh(Printer& p, int indent, const SceneMesh& m, Totals& totals) {
  ++totals.meshes;
  p.Line(indent, "mesh name=" + Printer::Str(m.name) + " flags=" + Printer::Hex32(m.flags) +
                     " extraValue=" + Printer::Hex32(m.extraValue) + " surfaceCount=" + std::to_string(m.surfaceCount));
  p.Line(indent + 1, "matrix=" + Printer::Floats(m.matrix, 16));
  p.Line(indent + 1, "boundsMin=" + Printer::Floats(m.boundsMin, 3) + " boundsMax=" + Printer::Floats(m.boundsMax, 3));
  p.Line(indent + 1,
         "userDataSize=" + std::to_string(m.userDataSize) + " userData=" + Printer::Bytes(m.userData, m.userDataSize));
  for (std::size_t i = 0; i < m.surfaceCount; ++i) {
    if (m.surfaces[i]) PrintSurface(p, indent + 1, i, *m.surfaces[i], totals);
  }
}

void PrintEntity(Printer& p, int indent, const SceneEntity& e, Totals& totals) {
  ++totals.entities;
  p.Line(indent, "entity author=" + Printer::Quoted(e.author, e.authorLength) + " type=" + std::to_string(e.type) +
                     " name=" + Printer::Str(e.name) + " dataSize=" + std::to_string(e.dataSize));
  p.Line(indent + 1, "matrix=" + Printer::Floats(e.matrix, 16));
  p.Line(indent + 1, "data=" + Printer::Bytes(e.data, e.dataSize));
}

void PrintGroup(Printer& p, int indent, const SceneGroup& g, Totals& totals) {
  ++totals.groups;
  p.Line(indent, "group name=" + Printer::Str(g.name) + " childCount=" + std::to_string(g.childCount));
  for (std::size_t i = 0; i < g.childCount; ++i) {
    const SceneRecord* child = g.children[i];
    if (auto* m = dynamic_cast<const SceneMesh*>(child)) {
      PrintMesh(p, indent + 1, *m, totals);
    } else if (auto* e = dynamic_cast<const SceneEntity*>(child)) {
      PrintEntity(p, indent + 1, *e, totals);
    } else if (auto* sub = dynamic_cast<const SceneGroup*>(child)) {
      PrintGroup(p, indent + 1, *sub, totals);
    } else {
      p.Line(indent + 1, "null");
    }
  }
}

void PrintChunk(Printer& p, std::uint32_t depth, const OpenChunk& c) {
  char b[160];
  std::snprintf(b, sizeof b,
                "chunk depth=%" PRIu32 " offset=%" PRId64 " id=0x%04X chunkLength=%" PRIu32 " dataLength=%" PRIu32
                " author=",
                depth, c.position, static_cast<unsigned>(c.header.id), c.header.chunkLength, c.header.dataLength);
  p.Line(0, b + Printer::Quoted(c.header.author, c.header.authorLength));
}

void PrintSkipped(Printer& p, const OpenChunk& c, ErrorCode code) {
  const char* name = ErrorName(code);
  char b[96];
  std::snprintf(b, sizeof b, "skipped the rest of offset=%" PRId64 ": %s 0x%08" PRIX32, c.position,
                name ? name : "ErrUnknown", static_cast<std::uint32_t>(code));
  p.Line(0, b);
}

// Walks every chunk of the file without recursion. The reader reads the children of groups, meshes and
// surface lists only, and skips every other chunk whole; the walk looks inside those too, so what it
// cannot read inside a chunk ends that chunk's listing, and the walk goes on at the chunk's footer as
// the reader does. Errors at the top level are the file's own and are thrown as the reader raises them.
void WalkChunks(const char* path, Printer& p) {
  ChunkFileReader reader;
  reader.Open(path, ReaderRead, nullptr);
  if (!reader.NextChunk(nullptr, true)) return;
  PrintChunk(p, 0, *reader.CurrentChunk());
  bool descend = true;  // into the current chunk's children, else on to its next sibling
  for (;;) {
    const std::uint32_t depth = reader.Depth();
    bool opened = false;
    try {
      opened = reader.NextChunk(nullptr, descend);
    } catch (ErrorCode code) {
      // Still at the same depth when moving on: the current chunk's own footer failed, so the rest of
      // the chunk around it is given up. One level up: the header after its footer failed.
      if (!descend && reader.Depth() == depth) reader.LeaveChunk();
      if (reader.Depth() == 0) throw;
      PrintSkipped(p, *reader.CurrentChunk(), code);
      descend = false;
      continue;
    }
    if (opened) {
      PrintChunk(p, reader.Depth() - 1, *reader.CurrentChunk());
      descend = true;
    } else if (!descend && reader.Depth() == 0) {
      return;  // the last chunk of the top level is closed
    } else {
      descend = false;  // no (more) children: on to the next sibling, climbing out of finished levels
    }
  }
}

int Usage(std::FILE* err) {
  std::fprintf(err, "usage: lod-tool dump FILE [--hierarchy]\n");
  return 1;
}

}  // namespace

int LodTool_dump(int argc, char** argv, std::FILE* out, std::FILE* err) {
  const char* path = nullptr;
  std::uint32_t options = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--hierarchy")) {
      options |= KeepHierarchy;
    } else if (!path && argv[i][0] != '-') {
      path = argv[i];
    } else {
      return Usage(err);
    }
  }
  if (!path) return Usage(err);

  Printer p(out);
  bool failed = false;
  ErrorCode walkError = 0, readError = 0;
  try {
    WalkChunks(path, p);
  } catch (ErrorCode code) {
    failed = true;
    walkError = code;
  }

  SceneFileReader reader;
  try {
    reader.ReadFile(path, options);
  } catch (ErrorCode code) {
    readError = code;
  }

  Totals totals;
  for (const SceneMesh* m : reader.meshes) PrintMesh(p, 0, *m, totals);
  for (const SceneTexture* t : reader.textures) {
    ++totals.textures;
    p.Line(0, "texture kind=" + std::to_string(t->kind) + " name=" + Printer::Str(t->name) +
                  " extraByte=" + std::to_string(t->extraByte) + " dataSize=" + std::to_string(t->dataSize) +
                  " data=" + Printer::Bytes(t->data, t->dataSize));
  }
  for (const SceneMaterial* m : reader.materials) {
    ++totals.materials;
    p.Line(0, "material name=" + Printer::Str(m->name) + " diffuse=" + Printer::Color(m->diffuse) +
                  " ambient=" + Printer::Color(m->ambient) + " emissive=" + Printer::Color(m->emissive) +
                  " specular=" + Printer::Color(m->specular) + " power=" + Printer::F(m->power));
  }
  for (const SceneEntity* e : reader.entities) PrintEntity(p, 0, *e, totals);
  for (const SceneGroup* g : reader.groups) PrintGroup(p, 0, *g, totals);

  if (readError || failed) {
    const ErrorCode code = readError ? readError : walkError;
    const char* name = ErrorName(code);
    std::fprintf(out, "error %s 0x%08" PRIX32 "\n", name ? name : "ErrUnknown", static_cast<std::uint32_t>(code));
    return 2;
  }
  std::fprintf(out,
               "meshes %" PRIu64 " surfaces %" PRIu64 " vertices %" PRIu64 " indices %" PRIu64 " materials %" PRIu64
               " textures %" PRIu64 " entities %" PRIu64 " groups %" PRIu64 "\n",
               totals.meshes, totals.surfaces, totals.vertices, totals.indices, totals.materials, totals.textures,
               totals.entities, totals.groups);
  return 0;
}
