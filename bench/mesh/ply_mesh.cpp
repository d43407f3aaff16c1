/*
 * Reads the whole file into memory, turns the text header into ordered property lists for vertices
 * and faces, then walks the binary body with a single cursor. The declared property order alone
 * decides where each value lies, so skipped properties must still advance the cursor by their
 * exact size. Vertex data is expected before face data. A failure sets the error text and returns
 * false, possibly with the mesh already partly filled.
 */
#include "bench/mesh/ply_mesh.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Gives 0 for an unknown name and also for the empty count type of a property that is not a list;
// ReadPly treats 0 as bad data.
int SizeOfType(const std::string& type) {
  if (type == "char" || type == "uchar" || type == "int8" || type == "uint8") return 1;
  if (type == "short" || type == "ushort" || type == "int16" || type == "uint16") return 2;
  if (type == "int" || type == "uint" || type == "float" || type == "int32" || type == "uint32" || type == "float32")
    return 4;
  if (type == "double" || type == "float64") return 8;
  return 0;
}

// Builds the value from the highest byte down, as the file is little-endian: bytes 34 12 give
// 0x12, then 0x1234. There is no sign extension, so an int32 index of -1 reads as 4294967295 and
// fails the range check.
std::uint64_t ReadUnsigned(const unsigned char* p, int size) {
  std::uint64_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

double ReadReal(const unsigned char* p, const std::string& type) {
  if (type == "float" || type == "float32") {
    float f;
    // Copied rather than cast because values in the packed body need not be aligned.
    std::memcpy(&f, p, 4);
    return f;
  }
  if (type == "double" || type == "float64") {
    double d;
    std::memcpy(&d, p, 8);
    return d;
  }
  return static_cast<double>(ReadUnsigned(p, SizeOfType(type)));
}

struct Property {
  std::string name, type, countType;  // countType set for lists
};

}  // namespace

bool ReadPly(const std::string& path, PlyMesh* mesh, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return *error = "cannot open " + path, false;
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The header has to end within the first 4096 bytes, which keeps the search out of the binary
  // body.
  std::string text(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 4096));
  std::size_t end = text.find("end_header\n");
  if (text.rfind("ply\n", 0) != 0 || end == std::string::npos) return *error = "not a PLY file", false;
  std::istringstream header(text.substr(0, end));
  std::string line;
  std::uint64_t vertexCount = 0, faceCount = 0;
  std::vector<Property> vertexProps, faceProps;
  std::vector<Property>* current = nullptr;
  while (std::getline(header, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "format") {
      words >> word;
      if (word != "binary_little_endian") return *error = "only binary little-endian PLY is read", false;
    } else if (word == "element") {
      std::string name;
      std::uint64_t count;
      words >> name >> count;
      // Property lines that follow belong to this element until the next element line.
      current = name == "vertex" ? &vertexProps : name == "face" ? &faceProps : nullptr;
      if (name == "vertex")
        vertexCount = count;
      else if (name == "face")
        faceCount = count;
      else
        return *error = "unexpected element " + name, false;
    } else if (word == "property" && current != nullptr) {
      Property p;
      words >> p.type;
      // A list names its count type first: in "list uchar int vertex_indices", uchar is the count
      // type and int the item type.
      if (p.type == "list") words >> p.countType >> p.type;
      words >> p.name;
      current->push_back(p);
    }
  }
  // 11 is the length of "end_header" plus its newline; with the marker at 200, the body starts at
  // 211.
  const unsigned char* p = bytes.data() + end + 11;
  const unsigned char* limit = bytes.data() + bytes.size();
  mesh->positions.assign(vertexCount * 3, 0.0f);
  for (std::uint64_t v = 0; v < vertexCount; ++v) {
    for (const Property& prop : vertexProps) {
      int size = SizeOfType(prop.type);
      if (size == 0 || !prop.countType.empty() || limit - p < size) return *error = "bad vertex data", false;
      int axis = prop.name == "x" ? 0 : prop.name == "y" ? 1 : prop.name == "z" ? 2 : -1;
      if (axis >= 0) mesh->positions[3 * v + axis] = static_cast<float>(ReadReal(p, prop.type));
      p += size;
    }
  }
  mesh->indices.reserve(faceCount * 3);
  for (std::uint64_t f = 0; f < faceCount; ++f) {
    for (const Property& prop : faceProps) {
      int countSize = SizeOfType(prop.countType);
      int size = SizeOfType(prop.type);
      if (countSize == 0 || size == 0 || limit - p < countSize) return *error = "bad face data", false;
      std::uint64_t n = ReadUnsigned(p, countSize);
      p += countSize;
      if (static_cast<std::uint64_t>(limit - p) < n * size) return *error = "truncated face data", false;
      if (prop.name == "vertex_indices" || prop.name == "vertex_index") {
        // Fans the polygon around its first corner: four corners give 0 1 2 and 0 2 3, fewer than
        // three give nothing. Writing k + 1 < n avoids the wrap that n - 1 would have at zero.
        for (std::uint64_t k = 1; k + 1 < n; ++k) {
          for (std::uint64_t c : {std::uint64_t{0}, k, k + 1}) {
            std::uint64_t index = ReadUnsigned(p + c * size, size);
            // Callers look up positions by these indices without a check of their own.
            if (index >= vertexCount) return *error = "index out of range", false;
            mesh->indices.push_back(static_cast<unsigned>(index));
          }
        }
      }
      p += n * size;
    }
  }
  return true;
}
