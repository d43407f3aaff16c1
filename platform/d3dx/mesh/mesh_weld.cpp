// Vertex welding: coincident vertices whose every component lies within its epsilon become one vertex.
// Coincidence is decided first (through the caller's adjacency, or through positions), then each
// coincident set is merged greedily in vertex order: a vertex joins the first kept vertex it matches.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/d3dx/mesh/fvf_layout.h"
#include "platform/d3dx/mesh/mesh_object.h"
#include "platform/d3dx/mesh/parallel.h"

namespace {

constexpr float DefaultWeldEpsilon = 1.0e-6f;
// A coincident set is compared against at most this many kept vertices, so a file with thousands of
// distinct vertices on one point cannot make welding quadratic.
constexpr std::size_t MaxKeptCompared = 64;

float EpsilonOf(const D3DXWELDEPSILONS& eps, const FvfElement& e) {
  switch (e.component) {
    case FvfComponent::Position:
      return eps.Position;
    case FvfComponent::BlendWeights:
      return eps.BlendWeights;
    case FvfComponent::Normal:
      return eps.Normal;
    case FvfComponent::PSize:
      return eps.PSize;
    case FvfComponent::Diffuse:
      return eps.Diffuse;
    case FvfComponent::Specular:
      return eps.Specular;
    case FvfComponent::Texcoord:
      return eps.Texcoord[e.set];
  }
  return 0.0f;
}

bool ElementMatches(const BYTE* a, const BYTE* b, const FvfElement& e, float epsilon) {
  if (e.floatCount == 0) {
    // A colour: four byte channels compared as fractions of full intensity.
    for (int c = 0; c < 4; ++c) {
      float d = std::fabs(static_cast<float>(a[e.offset + c]) - static_cast<float>(b[e.offset + c])) / 255.0f;
      if (!(d <= epsilon)) return false;
    }
    return true;
  }
  for (UINT i = 0; i < e.floatCount; ++i) {
    // Equal bits always match: packed blend indices in the last weight may read as NaN.
    if (std::memcmp(a + e.offset + 4 * i, b + e.offset + 4 * i, 4) == 0) continue;
    float x, y;
    std::memcpy(&x, a + e.offset + 4 * i, 4);
    std::memcpy(&y, b + e.offset + 4 * i, 4);
    if (!(std::fabs(x - y) <= epsilon)) return false;
  }
  return true;
}

UINT ElementBytes(const FvfElement& e) { return e.floatCount == 0 ? 4 : e.floatCount * 4; }

}  // namespace

HRESULT D3DXWeldVertices(ID3DXMesh* meshIn, DWORD flags, const D3DXWELDEPSILONS* epsilons, const DWORD* adjacencyIn,
                         DWORD* adjacencyOut, DWORD* faceRemap, ID3DXBuffer** vertexRemap) {
  if (vertexRemap != nullptr) *vertexRemap = nullptr;
  MeshObject* mesh = meshIn ? MeshObject::From(meshIn) : nullptr;
  if (mesh == nullptr || mesh->IsLocked() || !mesh->IndicesInRange()) return D3DERR_INVALIDCALL;
  D3DXWELDEPSILONS eps;
  if (epsilons != nullptr) {
    eps = *epsilons;
  } else {
    std::fill_n(reinterpret_cast<float*>(&eps), sizeof eps / sizeof(float), DefaultWeldEpsilon);
  }
  const bool weldAll = (flags & D3DXWELDEPSILONS_WELDALL) != 0;
  const bool partial = (flags & D3DXWELDEPSILONS_WELDPARTIALMATCHES) != 0;
  const bool removeVertices = !(partial && (flags & D3DXWELDEPSILONS_DONOTREMOVEVERTICES));
  const bool acrossAttributes = (flags & D3DXWELDEPSILONS_DONOTSPLIT) != 0;

  try {
    const DWORD faceCount = mesh->GetNumFaces();
    const DWORD vertexCount = mesh->GetNumVertices();
    const UINT stride = mesh->GetNumBytesPerVertex();
    const FvfLayout layout = LayoutOfFvf(mesh->GetFVF());
    std::vector<UINT> indices = mesh->Indices32();
    // Only partial matches write into the vertices; otherwise they are read where they are.
    std::vector<BYTE> partialCopy;
    if (partial) partialCopy = mesh->Vertices();
    BYTE* const vertexBytes = partial ? partialCopy.data() : const_cast<BYTE*>(mesh->Vertices().data());
    MeshView view = mesh->View(indices);
    view.positions = vertexBytes;

    std::vector<UINT> reps = adjacencyIn ? PointRepsFromAdjacency(view, adjacencyIn)
                                         : PointRepsFromPositions(view, std::max(eps.Position, 0.0f));

    // Only vertices that share a point with another can merge; a welded mesh has none, and then each
    // vertex stays as it is.
    std::atomic<bool> anyShared{false};
    mesh_parallel::ForCheapRanges(vertexCount, [&](std::size_t first, std::size_t last, std::size_t) {
      for (std::size_t v = first; v < last; ++v) {
        if (reps[v] != v) {
          anyShared.store(true, std::memory_order_relaxed);
          return;
        }
      }
    });
    std::vector<UINT> target(vertexCount);
    mesh_parallel::ForCheapRanges(vertexCount, [&](std::size_t first, std::size_t last, std::size_t) {
      for (std::size_t v = first; v < last; ++v) target[v] = static_cast<UINT>(v);
    });
    if (anyShared.load()) {
      // The attribute of each vertex's faces; vertices of several attributes are never merged unless the
      // caller allows it, since sorting by attribute would split them again.
      constexpr UINT Mixed = 0xFFFFFFFEu;
      std::vector<UINT> attributeOf(vertexCount, UNUSED32);
      const std::vector<DWORD>& attributes = mesh->Attributes();
      for (DWORD f = 0; f < faceCount; ++f) {
        for (int k = 0; k < 3; ++k) {
          UINT& a = attributeOf[indices[3 * f + k]];
          if (a == UNUSED32)
            a = attributes[f];
          else if (a != attributes[f])
            a = Mixed;
        }
      }

      // Members of each coincident set, in vertex order: counting sort by representative.
      std::vector<UINT> start(vertexCount + 1, 0);
      for (UINT v = 0; v < vertexCount; ++v) ++start[reps[v] + 1];
      for (UINT v = 0; v < vertexCount; ++v) start[v + 1] += start[v];
      std::vector<UINT> members(vertexCount);
      {
        std::vector<UINT> fill(start.begin(), start.end() - 1);
        for (UINT v = 0; v < vertexCount; ++v) members[fill[reps[v]]++] = v;
      }

      std::vector<UINT> kept;
      for (UINT r = 0; r < vertexCount; ++r) {
        if (start[r + 1] - start[r] < 2) continue;
        kept.clear();
        for (UINT m = start[r]; m < start[r + 1]; ++m) {
          UINT v = members[m];
          BYTE* vData = vertexBytes + std::size_t{v} * stride;
          UINT into = UNUSED32;
          for (std::size_t i = 0; i < kept.size() && i < MaxKeptCompared && into == UNUSED32; ++i) {
            UINT k = kept[i];
            if (!acrossAttributes && (attributeOf[k] != attributeOf[v] || attributeOf[v] == Mixed)) continue;
            const BYTE* kData = vertexBytes + std::size_t{k} * stride;
            if (weldAll) {
              into = k;
              break;
            }
            bool all = true;
            for (const FvfElement& e : layout.elements) {
              if (ElementMatches(vData, kData, e, EpsilonOf(eps, e))) {
                // Partial matches take the kept vertex's value, so the two agree on that component.
                if (partial) std::memcpy(vData + e.offset, kData + e.offset, ElementBytes(e));
              } else {
                all = false;
              }
            }
            if (all && removeVertices) into = k;
          }
          if (into == UNUSED32) {
            kept.push_back(v);
          } else {
            target[v] = into;
          }
        }
      }
    }

    // Compact: the vertices that stay keep their order.
    std::vector<UINT> newOf, order;
    if (anyShared.load()) {
      newOf.assign(vertexCount, UNUSED32);
      for (UINT v = 0; v < vertexCount; ++v) {
        if (target[v] == v) {
          newOf[v] = static_cast<UINT>(order.size());
          order.push_back(v);
        }
      }
    } else {
      newOf = target;
      order = target;
    }
    // With nothing merged and nothing rewritten, the contents stay as they are and only the table's
    // vertex ranges are recomputed (from the same indices).
    const bool unchanged = order.size() == vertexCount && !partial;
    std::vector<BYTE> newVertices;
    std::vector<UINT> newIndices;
    if (!unchanged) {
      newVertices.resize(order.size() * stride);
      for (std::size_t i = 0; i < order.size(); ++i) {
        std::memcpy(newVertices.data() + i * stride, vertexBytes + std::size_t{order[i]} * stride, stride);
      }
      newIndices.resize(indices.size());
      for (std::size_t i = 0; i < indices.size(); ++i) newIndices[i] = newOf[target[indices[i]]];
    }
    const std::vector<UINT>& finalIndices = unchanged ? indices : newIndices;

    // Adjacency survives welding: merged vertices were coincident, so shared edges stay shared.
    // Adjacency written over itself needs no copy.
    std::vector<DWORD> newAdjacency;
    if (adjacencyOut != nullptr && adjacencyOut != adjacencyIn) {
      newAdjacency.resize(indices.size());
      if (adjacencyIn != nullptr) {
        std::copy_n(adjacencyIn, indices.size(), newAdjacency.begin());
      } else {
        AdjacencyFromPointReps(view, reps, newAdjacency.data());
      }
    }
    ID3DXBuffer* remapBuffer = nullptr;
    if (vertexRemap != nullptr) {
      HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(order.size() * 4), &remapBuffer);
      if (FAILED(hr)) return hr;
      std::memcpy(remapBuffer->GetBufferPointer(), order.data(), order.size() * 4);
    }

    // Welding keeps the attribute table's faces; its vertex ranges follow the renumbering.
    std::vector<D3DXATTRIBUTERANGE> table = mesh->AttributeTable();
    for (D3DXATTRIBUTERANGE& range : table) {
      UINT low = UNUSED32, high = 0;
      for (std::size_t i = 3 * std::size_t{range.FaceStart}; i < 3 * (std::size_t{range.FaceStart} + range.FaceCount);
           ++i) {
        low = std::min(low, finalIndices[i]);
        high = std::max(high, finalIndices[i]);
      }
      range.VertexStart = range.FaceCount ? low : 0;
      range.VertexCount = range.FaceCount ? high - low + 1 : 0;
    }
    // The adjacency GenerateAdjacency keeps for the mesh survives when every merged vertex was of its
    // point: representatives are never merged away (a vertex only merges into an earlier one, and a
    // point's representative is its lowest vertex), every other vertex was only ever matched against
    // representatives, so the points, and with the face order kept the adjacency, stay as they were.
    // Partial matches move positions and forget it.
    MeshObject::KnownAdjacency known;
    if (!unchanged) {
      known = mesh->TakeKnownAdjacency();
      bool keeps = !known.Empty() && !partial && known.reps.size() == vertexCount;
      for (UINT v = 0; v < vertexCount && keeps; ++v) keeps = known.reps[v] == known.reps[target[v]];
      if (keeps) {
        std::vector<UINT> reps(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) reps[i] = newOf[known.reps[order[i]]];
        known.reps.swap(reps);
      } else {
        known = MeshObject::KnownAdjacency();
      }
    }
    HRESULT hr = unchanged ? mesh->SetAttributeTable(table.data(), static_cast<DWORD>(table.size()))
                           : mesh->Replace(std::move(newVertices), static_cast<DWORD>(order.size()), newIndices,
                                           std::vector<DWORD>(mesh->Attributes()), std::move(table));
    if (FAILED(hr)) {
      SafeRelease(remapBuffer);
      return hr;
    }
    if (!known.Empty()) mesh->KeepKnownAdjacency(std::move(known));
    if (faceRemap != nullptr) {
      for (DWORD f = 0; f < faceCount; ++f) faceRemap[f] = f;
    }
    if (adjacencyOut != nullptr && adjacencyOut != adjacencyIn) {
      std::copy(newAdjacency.begin(), newAdjacency.end(), adjacencyOut);
    }
    if (vertexRemap != nullptr) *vertexRemap = remapBuffer;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
