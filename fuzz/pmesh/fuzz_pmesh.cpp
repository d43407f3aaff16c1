// The collapse engine on any mesh the bytes describe: coincident and duplicated vertices, degenerate,
// repeated and non-manifold faces, seams, several attributes, pinned vertices. Every level must keep its
// indices in the active vertex prefix, and walking down and back up must restore the full mesh exactly.
//
// Layout: byte 0 vertex count (1..64), byte 1 face count (0..127), byte 2 flags (bit 0 normals, bit 1
// texture coordinates, bit 2 vertex weights, bit 3 count vertices instead of faces), byte 3 minimum; then
// per vertex 3 bytes of position on a 4 x 4 x 4 grid (so vertices coincide) and 2 bytes of attributes;
// then per face 3 index bytes (mod vertex count) and 1 attribute byte (mod 4). Missing bytes read as 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/d3dx/pmesh/pm_replay.h"
#include "platform/d3dx/pmesh/pm_simplify.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  uint8_t Next() { return at < size ? data[at++] : 0; }
};

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  const uint32_t vertexCount = 1 + r.Next() % 64;
  const uint32_t faceCount = r.Next() % 128;
  const uint8_t flags = r.Next();
  const uint32_t minimum = r.Next();
  std::vector<float> positions, normals, texcoords, weights;
  for (uint32_t v = 0; v < vertexCount; ++v) {
    for (int k = 0; k < 3; ++k) positions.push_back(float(r.Next() % 4));
    const uint8_t a = r.Next(), b = r.Next();
    normals.insert(normals.end(), {float(a & 1), float((a >> 1) & 1), float((a >> 2) & 1)});
    texcoords.insert(texcoords.end(), {float(a >> 4) / 15.0f, float(b) / 255.0f});
    weights.push_back(float(b % 3));
  }
  std::vector<uint32_t> indices, attributes;
  for (uint32_t f = 0; f < faceCount; ++f) {
    for (int k = 0; k < 3; ++k) indices.push_back(r.Next() % vertexCount);
    attributes.push_back(r.Next() % 4);
  }
  if (faceCount == 0) return 0;

  pm::Input in;
  in.vertexCount = vertexCount;
  in.positions = positions.data();
  if (flags & 1) in.normals = normals.data();
  if (flags & 2) in.texcoords = texcoords.data();
  if (flags & 4) in.vertexWeights = weights.data();
  in.faceCount = faceCount;
  in.indices = indices.data();
  in.attributes = attributes.data();
  in.limit = (flags & 8) ? pm::Limit::Vertices : pm::Limit::Faces;
  in.minimum = minimum;

  const pm::Sequence seq = pm::Simplify(in);
  pm::Replay::Layout layout;
  pm::Replay replay(in, seq, &layout);
  std::vector<uint32_t> live = layout.indices;
  const std::vector<uint32_t> full = live;
  Require(replay.MaxFaces() == faceCount);
  Require(replay.MinFaces() <= replay.MaxFaces());
  if (in.limit == pm::Limit::Faces) Require(replay.MinFaces() >= std::min(minimum, faceCount));
  pm::DirtyRange dirty;
  for (uint32_t n = replay.MaxFaces(); n > 0; --n) {
    replay.SetNumFaces(n - 1, live.data(), &dirty);
    for (uint32_t s = 0; s < replay.AttributeCount(); ++s) {
      for (uint32_t i = replay.FaceStart(s) * 3; i < (replay.FaceStart(s) + replay.FaceCount(s)) * 3; ++i) {
        Require(live[i] < replay.NumVertices());
      }
    }
    if (replay.NumFaces() == replay.MinFaces()) break;
    n = replay.NumFaces() + 1;
  }
  replay.SetNumVertices(0, live.data(), &dirty);
  replay.SetNumFaces(0xFFFFFFFFu, live.data(), &dirty);
  Require(live == full);
  return 0;
}
