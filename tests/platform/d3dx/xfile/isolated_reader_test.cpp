// The parent's side of the isolated reader: whatever the child does, the caller gets a status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/d3dx/xfile/isolated_x_reader.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the reader with a shell script, so each way a child can end is produced on purpose.
class FakeReader {
 public:
  explicit FakeReader(const std::string& body) {
    char pattern[] = "/tmp/lod_fake_reader_XXXXXX";
    dir_ = mkdtemp(pattern);
    path_ = dir_ + "/reader.sh";
    std::ofstream(path_) << "#!/bin/sh\n" << body << "\n";
    chmod(path_.c_str(), 0755);
    setenv("LOD_XFILE_READER", path_.c_str(), 1);
  }
  ~FakeReader() {
    unsetenv("LOD_XFILE_READER");
    fs::remove_all(dir_);
  }

 private:
  std::string dir_, path_;
};

}  // namespace

TEST(IsolatedXReader, EveryWayTheChildEndsIsAStatus) {
  struct Case {
    const char* script;
    XReadStatus expected;
  } cases[] = {
      {"exit 2", XReadStatus::ReaderFailed},
      {"kill -SEGV $$", XReadStatus::ReaderCrashed},
      {"kill -ABRT $$", XReadStatus::ReaderCrashed},
      {"printf 'not a record'", XReadStatus::BadRecord},
      {"printf 'LXMR'; exit 0", XReadStatus::BadRecord},
      {"exec sleep 30", XReadStatus::ReaderTimedOut},
      {"exec 1>&-; exec sleep 30", XReadStatus::ReaderTimedOut},  // closes the pipe but keeps running
  };
  XReadLimits limits;
  limits.wallMilliseconds = 1500;  // room for a loaded machine to start a shell; the hanging cases wait it out
  for (const Case& c : cases) {
    FakeReader reader(c.script);
    XMeshRecord record;
    std::string detail;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadXFileIsolated("/dev/null", limits, &record, &detail), c.expected) << c.script << ": " << detail;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.script;
    EXPECT_EQ(record.vertexCount, 0u);
  }
}

TEST(IsolatedXReader, FloodsAreCutAtTheRecordLimit) {
  FakeReader reader("exec yes");
  XReadLimits limits;
  limits.maxRecordBytes = 1 << 20;
  XMeshRecord record;
  EXPECT_EQ(ReadXFileIsolated("/dev/null", limits, &record, nullptr), XReadStatus::BadRecord);
}

TEST(IsolatedXReader, AMissingReaderIsReported) {
  setenv("LOD_XFILE_READER", "/nonexistent/lod-xfile-reader", 1);
  XMeshRecord record;
  EXPECT_EQ(ReadXFileIsolated("/dev/null", XReadLimits{}, &record, nullptr), XReadStatus::ReaderMissing);
  unsetenv("LOD_XFILE_READER");
  EXPECT_FALSE(FindXFileReader().empty());
}

TEST(IsolatedXReader, WorksInAProgramWithoutStandardStreams) {
  // A viewer started from a desktop may have no standard streams at all.
  std::string shared;
  const char* fromEnvironment = std::getenv("LOD_SHARED_DIR");
  shared = fromEnvironment ? fromEnvironment : "../shared";
  std::string file = shared + "/realdata/x/assimp/test/models/X/test_cube_text.x";
  if (!fs::exists(file)) GTEST_SKIP() << "shared real data is absent";
  std::fflush(stdout);
  std::fflush(stderr);
  int saved[3];
  for (int fd = 0; fd < 3; ++fd) saved[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  for (int fd = 0; fd < 3; ++fd) close(fd);
  XMeshRecord record;
  XReadStatus status = ReadXFileIsolated(file, XReadLimits{}, &record, nullptr);
  for (int fd = 0; fd < 3; ++fd) {
    dup2(saved[fd], fd);
    close(saved[fd]);
  }
  EXPECT_EQ(status, XReadStatus::Ok);
  EXPECT_GT(record.vertexCount, 0u);
}
