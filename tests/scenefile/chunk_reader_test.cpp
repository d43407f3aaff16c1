/*
 * Builds small scene files in memory, writes them to temporary paths and checks how the chunk
 * reader walks them. SceneFileWriter makes well-formed files, while ByteBuilder lays out bytes by
 * hand for headers and damaged frames. Handlers registered by chunk id before Run read the payload
 * through the reader, and call ReadChildren to go one level down. Failures are thrown as ErrorCode
 * values, which the tests catch and compare, with 0 standing for none. Recorder turns a whole walk
 * into one line of letters and depths, so that order, nesting and skipped chunks show in a single
 * comparison.
 */
#include "scenefile/chunk_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "scenefile/scene_writer.h"
#include "tests/scenefile/scene_test_util.h"

namespace scenefile {
namespace {

using testing::ByteBuilder;
using testing::Bytes;
using testing::CodeName;
using testing::WriteTemp;

// Logs every dispatched chunk as "<letter>@<depth>" (the letter is the chunk's first payload byte) and
// every unknown one as "?<letter>"; handlers of the ids in descend read their children.
class Recorder : public ChunkFileReader {
 public:
  std::vector<std::string> log;
  // Ids that are not in here leave their children unread, and the walk must then step over them by
  // itself.
  std::set<std::uint16_t> descend;

  // Handlers are plain functions, so the recorder passes itself as the user pointer and Dispatched
  // casts it back.
  void Handle(std::uint16_t id) { RegisterHandler(id, &Dispatched, this); }
  void OnUnknownChunk(OpenChunk* chunk, void*) override { log.push_back("?" + Letter(chunk)); }
  // Counts the links of the reader's own handler list, which shows whether a second registration
  // added a node or reused one.
  int HandlerNodes() const {
    int n = 0;
    for (ChunkHandler* h = handlers; h; h = h->next) ++n;
    return n;
  }
  // Turns a thrown code into a return value. The log keeps what was dispatched before the failure,
  // so a test can check both.
  ErrorCode RunFile(const std::string& path) {
    try {
      Open(path.c_str(), ReaderRead, nullptr);
      Run(nullptr);
    } catch (ErrorCode code) {
      return code;
    }
    return 0;
  }

 private:
  // Takes one byte from the current chunk's payload. A chunk without data gives "-", because
  // reading from it would throw.
  std::string Letter(OpenChunk* chunk) {
    if (chunk->header.dataLength == 0) return "-";
    return std::string(1, static_cast<char>(ReadU8()));
  }
  static bool Dispatched(void* user, OpenChunk* chunk, void* context) {
    auto* self = static_cast<Recorder*>(user);
    // Depth already counts the chunk being handled, so 1 is taken off to make the top level 0. The
    // entry is logged before the children are read, so a parent comes before its children.
    self->log.push_back(self->Letter(chunk) + "@" + std::to_string(self->Depth() - 1));
    if (self->descend.count(chunk->header.id)) self->ReadChildren(context);
    return true;
  }
};

std::string Joined(const std::vector<std::string>& log) {
  std::string s;
  for (const std::string& e : log) s += (s.empty() ? "" : " ") + e;
  return s;
}

// A chunk with a one-letter payload.
void Letter(SceneFileWriter& w, std::uint16_t id, char letter, const char* author = nullptr) {
  // The chunk is left open, so the next Letter becomes its child until the caller ends it with
  // EndChunk. The tag length is stored in one byte, which limits author to 255 characters.
  w.BeginChunk(id, author, static_cast<std::uint8_t>(author ? std::strlen(author) : 0));
  w.PutU8(static_cast<std::uint8_t>(letter));
}

TEST(ChunkFileReader, HeaderProbe) {
  // The high half of the version must be 0x0200 and the low half is free, so 0x02000000 and
  // 0x0200FFFF are the two ends and the values next to them fail. The probe needs 16 bytes: 4 of
  // magic, 4 of version and 8 more.
  struct Case {
    const char* what;
    Bytes bytes;
    bool accepted;
  };
  const Case cases[] = {
      {"lowest version", ByteBuilder().Text("ZZEM").U32(0x02000000).Zeros(8).bytes, true},
      {"highest version, exactly 16 bytes", ByteBuilder().Text("ZZEM").U32(0x0200FFFF).Zeros(8).bytes, true},
      {"one below", ByteBuilder().Text("ZZEM").U32(0x01FFFFFF).Zeros(8).bytes, false},
      {"one above", ByteBuilder().Text("ZZEM").U32(0x02010000).Zeros(8).bytes, false},
      {"wrong magic", ByteBuilder().Text("ZZEX").U32(0x02000000).Zeros(8).bytes, false},
      {"15 bytes", ByteBuilder().Text("ZZEM").U32(0x02000000).Zeros(7).bytes, false},
      {"empty", Bytes{}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSceneFile(WriteTemp(c.bytes).c_str()), c.accepted) << c.what;
  EXPECT_FALSE(IsSceneFile((::testing::TempDir() + "no_such_scene.zem").c_str()));
}

TEST(ChunkFileReader, OpenFailuresLeaveTheReaderClosed) {
  struct Case {
    const char* what;
    std::string path;
    std::uint32_t mode;
    ErrorCode error;
    bool openBefore;  // a failing open also closes the file opened before it
  };
  const std::string good = WriteTemp(ByteBuilder().FileHeader().bytes);
  const Case cases[] = {
      {"mode 3", good, 3, ErrWrongMode, false},
      {"mode 0", good, 0, ErrWrongMode, false},
      {"missing file", ::testing::TempDir() + "no_such_scene.zem", ReaderRead, ErrNotSceneFile, true},
      {"15 bytes", WriteTemp(ByteBuilder().Text("ZZEM").U32(0x02000000).Zeros(7).bytes), ReaderRead, ErrNotSceneFile,
       true},
      {"unwritable", ::testing::TempDir() + "no_such_dir/x.zem", ReaderWrite, ErrOpenFailed, true},
  };
  for (const Case& c : cases) {
    ChunkFileReader reader;
    // With a file already open, the checks below show that the failed Open closed it, and not
    // merely that nothing was opened.
    if (c.openBefore) reader.Open(good.c_str(), ReaderRead, nullptr);
    ErrorCode got = 0;
    try {
      reader.Open(c.path.c_str(), c.mode, nullptr);
    } catch (ErrorCode code) {
      got = code;
    }
    EXPECT_EQ(got, c.error) << c.what << ": " << CodeName(got);
    EXPECT_FALSE(reader.IsOpen()) << c.what;
    EXPECT_EQ(reader.Mode(), ReaderClosed) << c.what;
  }
}

TEST(ChunkFileReader, OpenHandsBackTheHeaderWords) {
  // The file header is six words, 24 bytes. Open hands back the first four and stops at offset 16,
  // so the words 11 and 13 are not returned.
  const std::string path = WriteTemp(ByteBuilder().Text("ZZEM").U32(0x0200ABCD).U32(7).U32(9).U32(11).U32(13).bytes);
  ChunkFileReader reader;
  std::uint32_t header[4] = {};
  reader.Open(path.c_str(), ReaderRead, header);
  EXPECT_EQ(std::memcmp(&header[0], "ZZEM", 4), 0);
  EXPECT_EQ(header[1], 0x0200ABCDu);
  EXPECT_EQ(header[2], 7u);
  EXPECT_EQ(header[3], 9u);
  EXPECT_EQ(reader.Tell(), 16);
}

TEST(ChunkFileReader, WriteModeWritesTheFileHeaderOnly) {
  const std::string path = testing::TempPath("write_mode.zem");
  {
    // The inner block ends the writer's life before the file is read back, so nothing is still
    // waiting in its buffer.
    ChunkFileReader writer;
    writer.Open(path.c_str(), ReaderWrite, nullptr);
    EXPECT_EQ(writer.Tell(), 24);
    struct Op {
      const char* what;
      // Lambdas without captures convert to plain function pointers, so each operation fits in the
      // table with its name.
      void (*run)(ChunkFileReader&);
    };
    const Op ops[] = {
        {"ReadChildren", [](ChunkFileReader& r) { r.ReadChildren(nullptr); }},
        {"Run", [](ChunkFileReader& r) { r.Run(nullptr); }},
        {"NextChunk", [](ChunkFileReader& r) { r.NextChunk(nullptr, true); }},
        {"ReadChunkHeader",
         [](ChunkFileReader& r) {
           ChunkHeader h;
           r.ReadChunkHeader(&h);
         }},
        {"OnUnknownChunk", [](ChunkFileReader& r) { r.OnUnknownChunk(nullptr, nullptr); }},
    };
    // Every operation must fail on the mode alone. The null arguments do no harm because the mode
    // is tested before they are used.
    for (const Op& op : ops) {
      ErrorCode got = 0;
      try {
        op.run(writer);
      } catch (ErrorCode code) {
        got = code;
      }
      EXPECT_EQ(got, ErrWrongMode) << op.what;
    }
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Larger than the 24 bytes expected, so that anything written after the header would show up in
  // n.
  unsigned char bytes[64];
  const std::size_t n = std::fread(bytes, 1, sizeof bytes, f);
  std::fclose(f);
  // The version 0x02000000 is stored with its low byte first. The 16 bytes not listed are zero, as
  // C++ fills the rest of the array.
  const unsigned char expected[24] = {'Z', 'Z', 'E', 'M', 0, 0, 0, 2};
  ASSERT_EQ(n, 24u);
  EXPECT_EQ(std::memcmp(bytes, expected, 24), 0);
}

TEST(ChunkFileReader, ClosedReaderRefusesChunkOperations) {
  ChunkFileReader reader;
  ErrorCode got = 0;
  try {
    reader.ReadChildren(nullptr);
  } catch (ErrorCode code) {
    got = code;
  }
  EXPECT_EQ(got, ErrWrongMode) << "the mode is tested before the file";
  // Closing must be harmless on a reader that never opened a file, and also when repeated.
  reader.Close();
  reader.Close();
  EXPECT_FALSE(reader.IsOpen());
}

TEST(ChunkFileReader, WriterFramesChunksAsTheFormatLaysThemOut) {
  SceneFileWriter w;
  Letter(w, 0x10, 'A');
  w.BeginChunk(0x20, "ED", 2);
  w.EndChunk();
  w.EndChunk();
  // A chunk's length leaves out its own header and footer but includes its children whole. For the
  // outer chunk that is 1 byte of data, the child's 15-byte header with its 2-byte tag, and the
  // child's 6-byte footer, 24 in all. Both footers carry the last mark because each chunk is the
  // last of its level.
  const Bytes expected = ByteBuilder()
                             .FileHeader()
                             .Head(0x10, 1 + 15 + 2 + 6, 1)
                             .Text("A")
                             .Head(0x20, 0, 0, "ED")
                             .Foot(true)
                             .Foot(true)
                             .bytes;
  EXPECT_EQ(w.Bytes(), expected);
}

TEST(ChunkFileReader, EmptyFileOf24BytesHasNoChunks) {
  Recorder r;
  r.Handle(1);
  // The walk meets the end of the file where the first chunk header would be, and takes that as no
  // chunks rather than as an error.
  EXPECT_EQ(r.RunFile(WriteTemp(ByteBuilder().FileHeader().bytes)), 0);
  EXPECT_TRUE(r.log.empty());
}

TEST(ChunkFileReader, WalkDispatchesByIdAndAuthorAndSkipsUnknownChunksWhole) {
  SceneFileWriter w;
  Letter(w, 1, 'A');  // descends
  Letter(w, 2, 'B');  // descends, but has no children
  w.EndChunk();
  Letter(w, 3, 'C', "ED");  // tagged: not dispatched
  Letter(w, 1, 'X');
  w.EndChunk();
  w.EndChunk();
  Letter(w, 0x80, 'D', "ED");  // an entity is dispatched whatever its tag
  Letter(w, 1, 'Y');           // an entity's children are not read by its handler
  w.EndChunk();
  w.EndChunk();
  w.EndChunk();
  Letter(w, 5, 'E');  // unknown: OnUnknownChunk, children skipped
  Letter(w, 1, 'Z');
  w.EndChunk();
  w.EndChunk();
  Letter(w, 3, 'F');
  w.EndChunk();
  Recorder r;
  // Id 3 is registered, so only its tag can keep C from being dispatched. Id 5 is not, so E goes
  // to OnUnknownChunk.
  for (std::uint16_t id : {1, 2, 3, 0x80}) r.Handle(id);
  r.descend = {1, 2};
  ASSERT_EQ(r.RunFile(WriteTemp(w.Bytes())), 0);
  // C is missing without even a "?", so a chunk with a foreign tag is passed over silently. X, Y
  // and Z are the children of skipped, unread and unknown chunks, and none may appear. F shows
  // that the walk found its place again after E.
  EXPECT_EQ(Joined(r.log), "A@0 B@1 D@1 ?E F@0");
}

TEST(ChunkFileReader, AuthorFilterAdmitsExactlyItsTag) {
  SceneFileWriter w;
  Letter(w, 3, 'A', "ED");
  w.EndChunk();
  Letter(w, 3, 'B', "EDX");
  w.EndChunk();
  Letter(w, 3, 'C');
  w.EndChunk();
  const std::string path = WriteTemp(w.Bytes());
  Recorder r;
  r.Handle(3);
  r.Open(path.c_str(), ReaderRead, nullptr);
  // With the filter "ED", the tag "EDX" is kept out although it begins the same, so the lengths
  // must agree too. Untagged chunks pass under any filter.
  r.SetAuthorFilter("ED", 2);
  r.Run(nullptr);
  EXPECT_EQ(Joined(r.log), "A@0 C@0");
  EXPECT_TRUE(r.AuthorMatches("ED", 2));
  EXPECT_TRUE(r.AuthorMatches(nullptr, 0));
  EXPECT_FALSE(r.AuthorMatches("E", 1));
  // A null tag removes the filter whatever length comes with it, and after that "ED" no longer
  // matches.
  r.SetAuthorFilter(nullptr, 5);
  EXPECT_FALSE(r.AuthorMatches("ED", 2));
}

TEST(ChunkFileReader, RegisteringAnIdAgainReplacesItsHandler) {
  Recorder r;
  r.RegisterHandler(
      7, [](void*, OpenChunk*, void*) { return true; }, nullptr);
  r.RegisterHandler(
      8, [](void*, OpenChunk*, void*) { return true; }, nullptr);
  // Takes over id 7 from the first handler. There are still two nodes, and the log entry below can
  // only come from the new one.
  r.Handle(7);
  EXPECT_EQ(r.HandlerNodes(), 2);
  SceneFileWriter w;
  Letter(w, 7, 'A');
  w.EndChunk();
  ASSERT_EQ(r.RunFile(WriteTemp(w.Bytes())), 0);
  EXPECT_EQ(Joined(r.log), "A@0");
  r.Close();
  EXPECT_EQ(r.HandlerNodes(), 2) << "Close keeps the handlers";
  r.ClearHandlers();
  EXPECT_EQ(r.HandlerNodes(), 0);
}

TEST(ChunkFileReader, LongestAuthorTagMakesA270ByteHeader) {
  // The tag length is a single byte, so 255 is the longest there is. With the 15 fixed bytes that
  // makes a header of 270.
  const std::string author(255, 'a');
  SceneFileWriter w;
  Letter(w, 0x80, 'Q', author.c_str());
  w.EndChunk();
  struct Seen : ChunkFileReader {
    std::int64_t headerSize = 0;
    char letter = 0;
    static bool Fn(void* user, OpenChunk* c, void*) {
      auto* self = static_cast<Seen*>(user);
      self->headerSize = ChunkDataStart(*c) - c->position;
      // Reading the right letter shows that the payload starts directly after the tag.
      self->letter = static_cast<char>(self->ReadU8());
      return true;
    }
  } r;
  r.RegisterHandler(0x80, &Seen::Fn, &r);
  r.Open(WriteTemp(w.Bytes()).c_str(), ReaderRead, nullptr);
  r.Run(nullptr);
  EXPECT_EQ(r.headerSize, 270);
  EXPECT_EQ(r.letter, 'Q');
}

TEST(ChunkFileReader, ReadStringAllocatesLengthPlusOne) {
  SceneFileWriter w;
  w.BeginChunk(1);
  // The first argument is the width of the length field in bytes, 1 or 2, and ReadString must be
  // called with the same one. A null string is written as length 0.
  w.PutString(1, nullptr);
  w.PutString(1, "abc");
  w.PutString(2, "hello");
  // Stands where the next read expects a 1-byte length. It promises 200 characters while the chunk
  // has none left.
  w.PutU8(200);  // a length beyond the chunk's data
  w.EndChunk();
  struct Strings : ChunkFileReader {
    // An address that is never read through. It only has to come back unchanged, to show that a
    // string of length 0 does not set the pointer.
    char* empty = reinterpret_cast<char*>(0x1);  // must stay untouched
    char* three = nullptr;
    char* five = nullptr;
    std::uint32_t lengths[3] = {};
    ErrorCode beyond = 0;
    static bool Fn(void* user, OpenChunk*, void*) {
      auto* s = static_cast<Strings*>(user);
      s->lengths[0] = s->ReadString(1, &s->empty);
      s->lengths[1] = s->ReadString(1, &s->three);
      s->lengths[2] = s->ReadString(2, &s->five);
      char* never = nullptr;
      try {
        s->ReadString(1, &never);
      } catch (ErrorCode code) {
        s->beyond = code;
      }
      // A failed read must leave the caller's pointer alone, so there is nothing to free.
      EXPECT_EQ(never, nullptr);
      return true;
    }
  } r;
  r.RegisterHandler(1, &Strings::Fn, &r);
  r.Open(WriteTemp(w.Bytes()).c_str(), ReaderRead, nullptr);
  r.Run(nullptr);
  EXPECT_EQ(r.lengths[0], 0u);
  EXPECT_EQ(r.empty, reinterpret_cast<char*>(0x1));
  EXPECT_EQ(r.lengths[1], 3u);
  // Comparing 4 bytes takes in the terminator that the reader adds after the three characters.
  EXPECT_EQ(std::memcmp(r.three, "abc", 4), 0);
  EXPECT_EQ(r.lengths[2], 5u);
  EXPECT_STREQ(r.five, "hello");
  EXPECT_EQ(r.beyond, ErrShortChunk);
  // The strings belong to the caller and are released with free.
  std::free(r.three);
  std::free(r.five);
}

TEST(ChunkFileReader, ReadDataBlockNeedsADestination) {
  SceneFileWriter w;
  w.BeginChunk(1);
  // A data block is one byte of kind, a 16-bit size and then that many bytes.
  w.PutU8(9);
  w.PutU16(3);
  w.PutBytes("xyz", 3);
  w.EndChunk();
  struct Blocks : ChunkFileReader {
    SceneDataBlock block;
    ErrorCode nullError = 0;
    static bool Fn(void* user, OpenChunk*, void*) {
      auto* b = static_cast<Blocks*>(user);
      try {
        // The null destination is refused before anything is read. The call after it still finds
        // the kind byte first, which it could not if this one had moved the position.
        b->ReadDataBlock(nullptr);
      } catch (ErrorCode code) {
        b->nullError = code;
      }
      b->ReadDataBlock(&b->block);
      return true;
    }
  } r;
  r.RegisterHandler(1, &Blocks::Fn, &r);
  r.Open(WriteTemp(w.Bytes()).c_str(), ReaderRead, nullptr);
  r.Run(nullptr);
  EXPECT_EQ(r.nullError, ErrNullArgument);
  EXPECT_EQ(r.block.kind, 9);
  ASSERT_EQ(r.block.size, 3);
  EXPECT_EQ(std::memcmp(r.block.data, "xyz", 3), 0);
  // The block's bytes belong to the caller, like the strings of ReadString.
  std::free(r.block.data);
}

TEST(ChunkFileReader, DamagedFramesFailTheWalk) {
  // log holds the chunks dispatched before the error. A chunk with impossible lengths fails before
  // its handler runs, so the log is empty, while footers are checked after the handler, so its
  // entry is already there.
  struct Case {
    const char* what;
    Bytes bytes;
    ErrorCode error;  // 0: read without error
    const char* log;
  };
  // Head takes the id, the chunk length and the data length. The child that reaches past its
  // parent needs 15 + 10 + 6 = 31 bytes where 21 are left. In the case with 1 + 22, the child
  // needs 15 + 1 + 6 = 22 and fits exactly, so only the absent last mark is wrong. Bytes that are
  // no chunk header simply mean an empty level when they come first, but after a footer without
  // the last mark another chunk has to follow.
  const Case cases[] = {
      {"dataLength above chunkLength", ByteBuilder().FileHeader().Head(1, 1, 2).Text("A").Foot(true).bytes,
       ErrBadLength, ""},
      {"chunk reaches past the file", ByteBuilder().FileHeader().Head(1, 100, 1).Text("A").Foot(true).bytes,
       ErrBadLength, ""},
      {"footer cut off", ByteBuilder().FileHeader().Head(1, 1, 1).Text("A").Text("FOO").bytes, ErrBadLength, ""},
      {"child reaches past its parent",
       ByteBuilder().FileHeader().Head(1, 1 + 21, 1).Text("A").Head(2, 10, 1).Text("B").Foot(true).Foot(true).bytes,
       ErrBadLength, "A@0"},
      {"wrong footer marker", ByteBuilder().FileHeader().Head(1, 1, 1).Text("A").Text("FOOX").U16(0xF001).bytes,
       ErrBadMarker, "A@0"},
      {"top level without a last mark", ByteBuilder().FileHeader().Head(1, 1, 1).Text("A").Foot(false).bytes,
       ErrBadMarker, "A@0"},
      {"level without a last mark meets the parent's footer",
       ByteBuilder().FileHeader().Head(1, 1 + 22, 1).Text("A").Head(1, 1, 1).Text("B").Foot(false).Foot(true).bytes,
       ErrBadMarker, "A@0 B@1"},
      {"header cut short", ByteBuilder().FileHeader().Text("HEAD").Raw({1, 0, 0}).bytes, ErrShortChunk, ""},
      {"author tag cut short", ByteBuilder().FileHeader().Text("HEAD").U16(1).U32(0).U32(0).U8(9).Text("ab").bytes,
       ErrShortChunk, ""},
      {"a sibling cut short", ByteBuilder().FileHeader().Head(1, 1, 1).Text("A").Foot(false).Text("HEAD").bytes,
       ErrShortChunk, "A@0"},
      {"first bytes after the header are not a chunk", ByteBuilder().FileHeader().Text("JUNK").bytes, 0, ""},
      {"children region without a chunk is no children",
       ByteBuilder().FileHeader().Head(1, 1 + 4, 1).Text("A").Text("JUNK").Foot(true).bytes, 0, "A@0"},
  };
  for (const Case& c : cases) {
    Recorder r;
    r.Handle(1);
    // Lets the handler of id 1 read its children, which the cases with damage on the second level
    // need.
    r.descend = {1};
    EXPECT_EQ(r.RunFile(WriteTemp(c.bytes)), c.error) << c.what;
    EXPECT_EQ(Joined(r.log), c.log) << c.what;
  }
}

TEST(ChunkFileReader, PayloadReadsStopAtTheChunksOwnData) {
  // The chunk's data is 2 bytes; its child follows. Reading 4 must not take the child's bytes.
  SceneFileWriter w;
  w.BeginChunk(1);
  w.PutU16(0x4241);
  w.BeginChunk(2);
  w.EndChunk();
  w.EndChunk();
  struct Greedy : ChunkFileReader {
    ErrorCode error = 0;
    std::uint64_t left = 0;
    static bool Fn(void* user, OpenChunk*, void*) {
      auto* g = static_cast<Greedy*>(user);
      // Taken before the failing read, to show that only the chunk's own 2 bytes count and not
      // those of the child.
      g->left = g->PayloadLeft();
      try {
        // Must throw rather than return a value made of the two bytes that are there.
        g->ReadU32();
      } catch (ErrorCode code) {
        g->error = code;
      }
      return true;
    }
  } r;
  r.RegisterHandler(1, &Greedy::Fn, &r);
  r.Open(WriteTemp(w.Bytes()).c_str(), ReaderRead, nullptr);
  r.Run(nullptr);
  EXPECT_EQ(r.left, 2u);
  EXPECT_EQ(r.error, ErrShortChunk);
}

// Opens every chunk before closing any, so each one is the only child of the one before it.
Bytes Nested(std::uint32_t depth) {
  SceneFileWriter w;
  for (std::uint32_t i = 0; i < depth; ++i) Letter(w, 1, 'N');
  for (std::uint32_t i = 0; i < depth; ++i) w.EndChunk();
  return w.Bytes();
}

TEST(ChunkFileReader, NestingIsReadUpToTheLimitAndRefusedBeyond) {
  struct Case {
    std::uint32_t depth;
    ErrorCode error;
  };
  // The first two cases sit on either side of the limit. At 50000 levels the error must still come
  // at the limit, so the depth of the walk does not grow with the file.
  const Case cases[] = {{MaxChunkDepth, 0}, {MaxChunkDepth + 1, ErrTooDeep}, {50000, ErrTooDeep}};
  for (const Case& c : cases) {
    Recorder r;
    r.Handle(1);
    r.descend = {1};
    EXPECT_EQ(r.RunFile(WriteTemp(Nested(c.depth))), c.error) << c.depth;
    // The chunks down to the limit are dispatched before the error, and the first one beyond it is
    // not.
    EXPECT_EQ(r.log.size(), std::min(c.depth, MaxChunkDepth)) << c.depth;
  }
}

}  // namespace
}  // namespace scenefile

namespace scenefile {
namespace {

TEST(ChunkFileReader, RawTransfersReportWhatMoved) {
  const std::string path = WriteTemp(ByteBuilder().FileHeader().Text("abcdef").bytes);
  ChunkFileReader reader;
  reader.Open(path.c_str(), ReaderRead, nullptr);
  char buffer[16] = {};
  // The text starts after the 24-byte header. Reading "ab" moves to 26 and the relative seek skips
  // "cd" to 28, so of the 16 bytes then asked for only "ef" is left, and the position ends at the
  // file size, 30.
  reader.Seek(24, SeekFromStart);
  EXPECT_EQ(reader.Read(buffer, 2), 2u);
  reader.Seek(2, SeekFromCurrent);
  EXPECT_EQ(reader.Tell(), 28);
  EXPECT_EQ(reader.Read(buffer, sizeof buffer), 2u) << "a read at the end returns what was there";
  EXPECT_EQ(std::string(buffer, 2), "ef");
  EXPECT_EQ(reader.Tell(), 30);
  EXPECT_EQ(reader.FileSize(), 30);
  EXPECT_EQ(reader.Write("x", 1), 0u) << "a file opened for reading takes no writes";
}

TEST(ChunkFileReader, HandlersGetTheirUserPointerAndTheContextPassedThrough) {
  SceneFileWriter w;
  // Parent and child share an id, so one handler runs for both and the two calls can be compared.
  w.BeginChunk(4);
  w.BeginChunk(4);
  w.EndChunk();
  w.EndChunk();
  // Serves as the user pointer. The address of its context member is what the handler passes down
  // to the children, so the second call can be told from the first, which gets the one given to
  // Run.
  struct Probe {
    ChunkFileReader* reader;
    std::vector<void*> contexts;
    int context = 0;
  } probe;
  ChunkFileReader reader;
  probe.reader = &reader;
  reader.RegisterHandler(
      4,
      [](void* user, OpenChunk* chunk, void* context) {
        auto* p = static_cast<Probe*>(user);
        EXPECT_EQ(chunk, p->reader->CurrentChunk());
        p->contexts.push_back(context);
        p->reader->ReadChildren(&p->context);
        EXPECT_EQ(chunk, p->reader->CurrentChunk()) << "after its children the handler's chunk is current again";
        // Returning false does not stop the walk, and Run still returns true.
        return false;  // ignored
      },
      &probe);
  reader.Open(WriteTemp(w.Bytes()).c_str(), ReaderRead, nullptr);
  int top = 0;
  EXPECT_TRUE(reader.Run(&top));
  ASSERT_EQ(probe.contexts.size(), 2u);
  EXPECT_EQ(probe.contexts[0], &top);
  EXPECT_EQ(probe.contexts[1], &probe.context);
  // No chunk is current once the walk is over.
  EXPECT_EQ(reader.CurrentChunk(), nullptr);
}

}  // namespace
}  // namespace scenefile
