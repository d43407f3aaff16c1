// Writes the seed corpora of the .x fuzz targets: a small mesh file in every encoding, and the records
// the reader process sends for them. Usage: make_xfile_seeds CORPUS_DIR
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/d3dx/xfile/x_mesh_record.h"
#include "tests/platform/d3dx/xfile/x_writer.h"

namespace {

// Creates the directory on demand and overwrites a file of the same name, so the tool can be run
// again over an existing corpus.
void Save(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(dir);
  // Binary mode keeps newline bytes as they are. The temporary stream flushes and closes at the
  // end of this statement.
  std::ofstream(dir + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  std::string root = argv[1];
  XTestFile file;
  // One material has a texture name with a backslash and one has an empty name, so the seeds hold
  // both cases.
  file.materials = {{"Red", {1, 0, 0, 1}, 20, {0.5f, 0.5f, 0.5f}, {0, 0, 0}, "Textures\\Rock.bmp"},
                    {"Green", {0, 1, 0, 1}, 5, {0, 0, 0}, {0, 0, 0}, ""}};
  XTestMesh quad;
  quad.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  quad.faces = {{0, 1, 2}, {0, 2, 3}};
  quad.normals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
  quad.texCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // One material index per face: triangle 0-1-2 takes Red and triangle 0-2-3 takes Green.
  quad.faceMaterials = {0, 1};
  file.root = XTestFrame{"Root", Translation(1, 2, 3), {quad}, {}};
  Save(root + "/fuzz_xfile_load", "quad_text.x", WriteXFile(file, XEncoding::Text));
  Save(root + "/fuzz_xfile_load", "quad_binary.x", WriteXFile(file, XEncoding::Binary));
  Save(root + "/fuzz_xfile_load", "quad_tzip.x", WriteXFile(file, XEncoding::CompressedText));

  // The same quad written out flat: 4 vertices make 12 position floats, and 2 triangles make 6
  // indices and 2 attributes.
  XMeshRecord record;
  record.vertexCount = 4;
  record.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  record.normals = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
  record.texCoords = {0, 0, 1, 0, 1, 1, 0, 1};
  record.indices = {0, 1, 2, 0, 2, 3};
  record.attributes = {0, 1};
  record.materials.resize(2);
  record.materials[0].textureName = "Textures\\Rock.bmp";
  Save(root + "/fuzz_xfile_record", "quad.rec", SerializeXMeshRecord(record));
  // The record is reused, so colours are added only after quad.rec has been saved without them.
  record.hasColors = true;
  record.colors = {0xffffffffu, 0xff0000ffu, 0x80ff0000u, 0};
  Save(root + "/fuzz_xfile_record", "quad_colors.rec", SerializeXMeshRecord(record));
  return 0;
}
