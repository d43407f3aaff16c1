#pragma once
// Helpers for the scene file tests: temporary files, reading with the error as a value, and a tiny
// little-endian byte builder for fixtures written by hand.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "scenefile/errors.h"
#include "scenefile/scene_reader.h"

namespace scenefile::testing {

using Bytes = std::vector<std::uint8_t>;

// Every temporary path handed out, removed when the test process ends so runs leave nothing behind.
struct TempFiles {
  std::set<std::string> paths;
  ~TempFiles() {
    for (const std::string& path : paths) std::remove(path.c_str());
  }
};
inline TempFiles& TempFileRegistry() {
  static TempFiles files;
  return files;
}

// A path in the test's temporary directory that no other test process uses (other builds' runs of the
// same test may be going on at the same time).
inline std::string TempPath(const std::string& name) {
  std::string path = ::testing::TempDir() + "scenefile_" + std::to_string(getpid()) + "_" + name;
  TempFileRegistry().paths.insert(path);
  return path;
}

// Writes bytes to a file in the test's temporary directory and returns its path: a fresh file for every
// call, or with a tag the same file for every call with that tag (for loops over many variants).
inline std::string WriteTemp(const Bytes& bytes, const std::string& tag = "") {
  static int counter = 0;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name =
      std::string(info ? info->name() : "t") + "_" + (tag.empty() ? std::to_string(counter++) : tag) + ".zem";
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const std::string path = TempPath(name);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr) << path;
  if (f) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

// Reads path into reader; returns 0 on success or the code thrown.
inline ErrorCode ReadInto(SceneFileReader& reader, const std::string& path, std::uint32_t options = 0) {
  try {
    reader.ReadFile(path.c_str(), options);
  } catch (ErrorCode code) {
    return code;
  }
  return 0;
}

inline ErrorCode ReadBytes(const Bytes& bytes, std::uint32_t options = 0) {
  SceneFileReader reader;
  return ReadInto(reader, WriteTemp(bytes), options);
}

inline std::string CodeName(ErrorCode code) {
  if (code == 0) return "success";
  const char* name = ErrorName(code);
  return name ? name : "unknown code";
}

// Little-endian byte builder.
struct ByteBuilder {
  Bytes bytes;
  ByteBuilder& U8(std::uint32_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  ByteBuilder& U16(std::uint32_t v) { return U8(v).U8(v >> 8); }
  ByteBuilder& U32(std::uint32_t v) { return U16(v).U16(v >> 16); }
  ByteBuilder& F32(float v) {
    std::uint32_t bits;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, 4);
    return U32(bits);
  }
  ByteBuilder& Text(const std::string& s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  ByteBuilder& Zeros(std::size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
  ByteBuilder& Raw(std::initializer_list<std::uint8_t> list) {
    bytes.insert(bytes.end(), list);
    return *this;
  }
  // The 24-byte file header with the given version.
  ByteBuilder& FileHeader(std::uint32_t version = 0x02000000) { return Text("ZZEM").U32(version).Zeros(16); }
  ByteBuilder& Head(std::uint16_t id, std::uint32_t chunkLength, std::uint32_t dataLength,
                    const std::string& author = "") {
    return Text("HEAD")
        .U16(id)
        .U32(chunkLength)
        .U32(dataLength)
        .U8(static_cast<std::uint32_t>(author.size()))
        .Text(author);
  }
  ByteBuilder& Foot(bool last) { return Text("FOOT").U16(last ? 0xF001 : 0); }
};

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One chunk framed by hand: header, payload, children (already framed), footer.
inline Bytes Chunk(std::uint16_t id, const Bytes& payload, const Bytes& children = {}, bool last = true,
                   const std::string& author = "") {
  const auto data = static_cast<std::uint32_t>(payload.size());
  return Cat({ByteBuilder().Head(id, data + static_cast<std::uint32_t>(children.size()), data, author).bytes, payload,
              children, ByteBuilder().Foot(last).bytes});
}

inline Bytes File(const Bytes& chunks) { return Cat({ByteBuilder().FileHeader().bytes, chunks}); }

}  // namespace scenefile::testing
