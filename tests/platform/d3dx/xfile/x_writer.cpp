// Binary tokens and the MSZIP block layout after Microsoft's "DirectX File Format" documentation:
// token words (name 1, string 2, integer list 6, float list 7, braces 10 and 11), and compressed files
// as a 16-byte header, the uncompressed size, then blocks of [uncompressed size, compressed size + 2,
// "CK", raw deflate data].
#include "x_writer.h"

#include <zlib.h>

#include <cstring>
#include <iomanip>
#include <sstream>

namespace {

// Writes the tree as text. materialCount and materialNames must be set before Write, because each
// mesh with face materials repeats them in its own list. The output accumulates in one stream, so
// a writer serves for one file.
class TextWriter {
 public:
  std::string Write(const XTestFile& file) {
    // Floats always carry a decimal point, as exporters write them: readers take "1,0" for one number
    // with a decimal comma.
    out << std::fixed << std::setprecision(6);
    // The first 16 characters are the file header, which WriteXFile cuts off before compressing;
    // the newline after them stays with the body.
    out << "xof 0303txt 0032\n";
    for (const XTestMaterial& m : file.materials) Material(m);
    Frame(file.root);
    return out.str();
  }

 private:
  // Each number ends with a semicolon, and a color adds one more to close itself, hence the double
  // ones after faceColor, specular and emissive. The power is a plain number and takes one.
  void Material(const XTestMaterial& m) {
    out << "Material " << m.name << " {\n  " << m.faceColor[0] << ";" << m.faceColor[1] << ";" << m.faceColor[2]
        << ";" << m.faceColor[3] << ";;\n  " << m.power << ";\n  " << m.specular[0] << ";" << m.specular[1] << ";"
        << m.specular[2] << ";;\n  " << m.emissive[0] << ";" << m.emissive[1] << ";" << m.emissive[2] << ";;\n";
    if (!m.textureName.empty()) out << "  TextureFilename { \"" << m.textureName << "\"; }\n";
    out << "}\n";
  }
  void Frame(const XTestFrame& f) {
    out << "Frame " << f.name << " {\n FrameTransformMatrix {\n  ";
    for (int i = 0; i < 16; ++i) out << f.transform[i] << (i == 15 ? ";;\n" : ",");
    out << " }\n";
    for (const XTestMesh& m : f.meshes) Mesh(m);
    for (const XTestFrame& c : f.children) Frame(c);
    out << "}\n";
  }
  // Writes the count, then the vectors: a semicolon ends each component, a comma separates vectors
  // and a further semicolon ends the list. The pairs (0,0) and (1,0) become "2;",
  // "0.000000;0.000000;," and "1.000000;0.000000;;".
  template <size_t N>
  void Vectors(const std::vector<std::array<float, N>>& values) {
    out << values.size() << ";\n";
    for (size_t i = 0; i < values.size(); ++i) {
      for (size_t k = 0; k < N; ++k) out << values[i][k] << ";";
      out << (i + 1 == values.size() ? ";\n" : ",\n");
    }
  }
  // Each face is its corner count and its indices: faces 0,1,2 and 0,2,3 become "2;", "3;0,1,2;,"
  // and "3;0,2,3;;".
  void Faces(const std::vector<std::array<uint32_t, 3>>& faces) {
    out << faces.size() << ";\n";
    for (size_t i = 0; i < faces.size(); ++i)
      out << "3;" << faces[i][0] << "," << faces[i][1] << "," << faces[i][2] << (i + 1 == faces.size() ? ";;\n" : ";,\n");
  }
  void Mesh(const XTestMesh& m) {
    out << "Mesh {\n";
    Vectors(m.positions);
    Faces(m.faces);
    if (!m.normals.empty()) {
      out << "MeshNormals {\n";
      Vectors(m.normals);
      // Normals reuse the position indices, so a mesh with normals needs one for every vertex its
      // faces use.
      Faces(m.faces);
      out << "}\n";
    }
    if (!m.texCoords.empty()) {
      out << "MeshTextureCoords {\n";
      Vectors(m.texCoords);
      out << "}\n";
    }
    if (!m.colors.empty()) {
      out << "MeshVertexColors {\n" << m.colors.size() << ";\n";
      for (size_t i = 0; i < m.colors.size(); ++i) {
        // Each color is preceded by the index of its vertex. One semicolon ends alpha and one the
        // color; the last entry has a third to end the list.
        out << i << ";" << m.colors[i][0] << ";" << m.colors[i][1] << ";" << m.colors[i][2] << ";" << m.colors[i][3]
            << (i + 1 == m.colors.size() ? ";;;\n" : ";;,\n");
      }
      out << "}\n";
    }
    if (!m.faceMaterials.empty()) {
      // The list refers by name to the materials written at the top of the file, in that same
      // order, so a face's number is an index into file.materials. All of them are listed, even
      // those no face uses.
      out << "MeshMaterialList {\n" << materialCount << ";\n" << m.faceMaterials.size() << ";\n";
      for (size_t i = 0; i < m.faceMaterials.size(); ++i)
        out << m.faceMaterials[i] << (i + 1 == m.faceMaterials.size() ? ";;\n" : ",\n");
      for (const std::string& name : materialNames) out << "{" << name << "}\n";
      out << "}\n";
    }
    out << "}\n";
  }

 public:
  size_t materialCount = 0;
  std::vector<std::string> materialNames;
  std::ostringstream out;
};

// Writes the tree as binary tokens, low byte first. Separators are not needed between numbers,
// since each list token carries its own count. materialNames must be set before Write, as it
// supplies both the count and the references of every material list.
class BinaryWriter {
 public:
  std::vector<uint8_t> Write(const XTestFile& file) {
    const char* header = "xof 0303bin 0032";
    // Takes the 16 characters without the terminating zero, and drops anything left from an
    // earlier Write.
    bytes.assign(header, header + 16);
    for (const XTestMaterial& m : file.materials) Material(m);
    Frame(file.root);
    return bytes;
  }
  std::vector<std::string> materialNames;

 private:
  void Word(uint16_t v) { bytes.insert(bytes.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
  void Dword(uint32_t v) {
    Word(static_cast<uint16_t>(v));
    Word(static_cast<uint16_t>(v >> 16));
  }
  // The length counts characters and no terminator follows: "Mesh" becomes 01 00, 04 00 00 00,
  // then its four letters.
  void Name(const std::string& s) {
    Word(1);
    Dword(static_cast<uint32_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  void String(const std::string& s) {
    Word(2);
    Dword(static_cast<uint32_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    Word(20);  // the semicolon that ends it
  }
  void Open() { Word(10); }
  void Close() { Word(11); }
  void Ints(const std::vector<uint32_t>& values) {
    Word(6);
    Dword(static_cast<uint32_t>(values.size()));
    for (uint32_t v : values) Dword(v);
  }
  void Floats(const std::vector<float>& values) {
    Word(7);
    Dword(static_cast<uint32_t>(values.size()));
    for (float v : values) {
      uint32_t bits;
      // Copies the bit pattern; a cast would convert the value to an integer.
      std::memcpy(&bits, &v, 4);
      Dword(bits);
    }
  }
  void Material(const XTestMaterial& m) {
    Name("Material");
    Name(m.name);
    Open();
    // One list of 11 floats covers four members (4 + 1 + 3 + 3), so their order here is all that
    // tells a reader which is which.
    Floats({m.faceColor[0], m.faceColor[1], m.faceColor[2], m.faceColor[3], m.power, m.specular[0], m.specular[1],
            m.specular[2], m.emissive[0], m.emissive[1], m.emissive[2]});
    if (!m.textureName.empty()) {
      Name("TextureFilename");
      Open();
      String(m.textureName);
      Close();
    }
    Close();
  }
  void Frame(const XTestFrame& f) {
    Name("Frame");
    Name(f.name);
    Open();
    Name("FrameTransformMatrix");
    Open();
    Floats(std::vector<float>(f.transform.begin(), f.transform.end()));
    Close();
    for (const XTestMesh& m : f.meshes) Mesh(m);
    for (const XTestFrame& c : f.children) Frame(c);
    Close();
  }
  template <size_t N>
  void Vectors(const std::vector<std::array<float, N>>& values) {
    // The count goes out as an integer list of one element, since it cannot share a token with the
    // floats that follow.
    Ints({static_cast<uint32_t>(values.size())});
    std::vector<float> flat;
    for (const auto& v : values) flat.insert(flat.end(), v.begin(), v.end());
    Floats(flat);
  }
  void Faces(const std::vector<std::array<uint32_t, 3>>& faces) {
    // Count, corner counts and indices share a single list: the faces 0,1,2 and 0,2,3 give the
    // nine integers 2, 3,0,1,2, 3,0,2,3.
    std::vector<uint32_t> list = {static_cast<uint32_t>(faces.size())};
    for (const auto& f : faces) list.insert(list.end(), {3, f[0], f[1], f[2]});
    Ints(list);
  }
  void Mesh(const XTestMesh& m) {
    Name("Mesh");
    Open();
    Vectors(m.positions);
    Faces(m.faces);
    if (!m.normals.empty()) {
      Name("MeshNormals");
      Open();
      Vectors(m.normals);
      Faces(m.faces);
      Close();
    }
    if (!m.texCoords.empty()) {
      Name("MeshTextureCoords");
      Open();
      Vectors(m.texCoords);
      Close();
    }
    if (!m.faceMaterials.empty()) {
      Name("MeshMaterialList");
      Open();
      std::vector<uint32_t> list = {static_cast<uint32_t>(materialNames.size()),
                                    static_cast<uint32_t>(m.faceMaterials.size())};
      list.insert(list.end(), m.faceMaterials.begin(), m.faceMaterials.end());
      Ints(list);
      // Each reference is a name in braces of its own, following the order of the materials in the
      // file.
      for (const std::string& name : materialNames) {
        Open();
        Name(name);
        Close();
      }
      Close();
    }
    Close();
  }
  std::vector<uint8_t> bytes;
};

// Packs body, which must come without its file header, behind the given 16-character header.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& body, const char* header) {
  std::vector<uint8_t> out(header, header + 16);
  auto dword = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto word = [&](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  // The stored size counts the header too, although the header itself is not compressed.
  dword(static_cast<uint32_t>(body.size() + 16));
  // 32 KB is the most an MSZIP block may hold uncompressed, and also the reach of deflate's
  // window.
  const size_t block = 32768;
  for (size_t start = 0; start < body.size(); start += block) {
    size_t length = std::min(block, body.size() - start);
    z_stream stream{};
    // The negative window bits ask for raw deflate, with no zlib header or checksum around the
    // data.
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // Every block is a deflate stream of its own, yet may refer back into the previous block's
    // uncompressed data, so a reader has to keep that output as history. Blocks before the last
    // are full, so exactly one block of data precedes any later start.
    if (start > 0) deflateSetDictionary(&stream, body.data() + start - block, block);
    // The bound is asked for after deflateInit2, as it depends on the stream's settings. It leaves
    // enough room for the single Z_FINISH call to write the whole block.
    std::vector<uint8_t> packed(deflateBound(&stream, length) + 16);
    stream.next_in = const_cast<uint8_t*>(body.data() + start);
    stream.avail_in = static_cast<uInt>(length);
    stream.next_out = packed.data();
    stream.avail_out = static_cast<uInt>(packed.size());
    deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    word(static_cast<uint32_t>(length));
    word(static_cast<uint32_t>(packed.size() + 2));
    out.push_back('C');
    out.push_back('K');
    out.insert(out.end(), packed.begin(), packed.end());
  }
  return out;
}

}  // namespace

// Writes the scene in the chosen encoding. The compressed forms are made from the plain ones: the
// 16-byte header is cut off and the rest packed behind a header marked tzip or bzip. The names
// keep the order of file.materials, which faceMaterials indexes.
std::vector<uint8_t> WriteXFile(const XTestFile& file, XEncoding encoding) {
  std::vector<std::string> names;
  for (const XTestMaterial& m : file.materials) names.push_back(m.name);
  if (encoding == XEncoding::Text || encoding == XEncoding::CompressedText) {
    TextWriter writer;
    writer.materialCount = names.size();
    writer.materialNames = names;
    std::string text = writer.Write(file);
    std::vector<uint8_t> bytes(text.begin(), text.end());
    if (encoding == XEncoding::Text) return bytes;
    return Compress(std::vector<uint8_t>(bytes.begin() + 16, bytes.end()), "xof 0303tzip0032");
  }
  BinaryWriter writer;
  writer.materialNames = names;
  std::vector<uint8_t> bytes = writer.Write(file);
  if (encoding == XEncoding::Binary) return bytes;
  return Compress(std::vector<uint8_t>(bytes.begin() + 16, bytes.end()), "xof 0303bzip0032");
}

// The offset sits in the last row, as Direct3D's row vectors need.
std::array<float, 16> Translation(float x, float y, float z) {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// Scales the three axes alike; the last element stays 1 so that the matrix remains affine.
std::array<float, 16> ScaleMatrix(float s) { return {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1}; }
