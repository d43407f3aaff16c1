/*
 * Runs the helper executable on one file and collects the mesh record it writes to its standard
 * output. The parent reads the pipe until end of file, the deadline or the size limit, then reaps
 * the child, and only after that judges the outcome and parses the bytes. One deadline covers both
 * reading and reaping, so a child that closes its output but keeps running is still stopped. Once
 * the helper has been looked up, each return passes through Finish, which keeps the record empty
 * unless the status is Ok.
 */
#include "platform/d3dx/xfile/isolated_x_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr const char* ReaderName = "lod-xfile-reader";

bool IsExecutable(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// readlink adds no terminator, so the string is built from the returned length. A program at
// "/app" gives an empty directory, and the slash added by FindXFileReader still yields a path in
// the root.
std::string ProgramDirectory() {
  std::vector<char> buffer(4096);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  std::string path(buffer.data(), static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

using Clock = std::chrono::steady_clock;

// Waits for the child until the deadline; kills it when the deadline passes. Returns the wait status.
int Reap(pid_t child, Clock::time_point deadline, bool* timedOut) {
  int status = 0;
  for (;;) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return status;
    // Nothing is left to wait for. The 0 returned reads as a normal exit with code 0, so the
    // record's own checks decide the outcome.
    if (done < 0 && errno != EINTR) return 0;
    if (Clock::now() >= deadline) {
      *timedOut = true;
      kill(child, SIGKILL);
      // Blocks until the killed child is collected; otherwise it would stay behind as a zombie.
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

XReadStatus Finish(XReadStatus status, const std::string& text, std::string* detail, XMeshRecord* record) {
  if (detail != nullptr) *detail = text;
  if (status != XReadStatus::Ok) *record = XMeshRecord{};
  return status;
}

}  // namespace

const char* XReadStatusName(XReadStatus status) {
  switch (status) {
    case XReadStatus::Ok: return "ok";
    case XReadStatus::ReaderMissing: return "reader missing";
    case XReadStatus::ReaderFailed: return "not a readable .x mesh";
    case XReadStatus::ReaderCrashed: return "reader crashed";
    case XReadStatus::ReaderTimedOut: return "reader timed out";
    case XReadStatus::BadRecord: return "bad mesh record";
  }
  return "unknown";
}

std::string FindXFileReader() {
  // A set variable is final: if it names nothing executable the search ends with an empty result
  // instead of falling back. An empty value counts as unset.
  if (const char* fromEnvironment = std::getenv("LOD_XFILE_READER"); fromEnvironment && *fromEnvironment)
    return IsExecutable(fromEnvironment) ? std::string(fromEnvironment) : std::string();
  std::string beside = ProgramDirectory() + "/" + ReaderName;
  if (IsExecutable(beside)) return beside;
#ifdef LOD_XFILE_READER_PATH
  if (IsExecutable(LOD_XFILE_READER_PATH)) return LOD_XFILE_READER_PATH;
#endif
  return {};
}

XReadStatus ReadXFileIsolated(const std::string& path, const XReadLimits& limits, XMeshRecord* record,
                              std::string* detail) {
  *record = XMeshRecord{};
  std::string reader = FindXFileReader();
  if (reader.empty()) return Finish(XReadStatus::ReaderMissing, "lod-xfile-reader not found", detail, record);

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return Finish(XReadStatus::ReaderMissing, "no pipe", detail, record);
  // A program started without standard streams gets the pipe on descriptors 0 to 2, where the child's
  // own redirections would clobber it; move both ends above them.
  for (int& fd : pipeFds) {
    if (fd > STDERR_FILENO) continue;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    fd = moved;
  }
  if (pipeFds[0] < 0 || pipeFds[1] < 0) {
    if (pipeFds[0] >= 0) close(pipeFds[0]);
    if (pipeFds[1] >= 0) close(pipeFds[1]);
    return Finish(XReadStatus::ReaderMissing, "no pipe", detail, record);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The pipe ends are close-on-exec, but the duplicate on standard output is not, so it is the one
  // copy of the pipe the helper keeps.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  // These strings must outlive the posix_spawn call, because argv holds pointers into them.
  std::string addressMb = std::to_string(limits.addressSpaceMb);
  std::string cpuSeconds = std::to_string(limits.cpuSeconds);
  std::vector<char*> argv = {const_cast<char*>(reader.c_str()), const_cast<char*>(path.c_str()),
                             addressMb.data(), cpuSeconds.data(), nullptr};
  pid_t child = 0;
  int spawned = posix_spawn(&child, reader.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or read would never report end of file after the child
  // exits.
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    return Finish(XReadStatus::ReaderMissing, "lod-xfile-reader could not be started", detail, record);
  }

  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits.wallMilliseconds);
  std::vector<uint8_t> bytes;
  bool timedOut = false, tooLarge = false, outOfMemory = false;
  uint8_t chunk[65536];
  for (;;) {
    // Rounds down to whole milliseconds, so less than one left already counts as expired.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd waitFor{pipeFds[0], POLLIN, 0};
    int ready = poll(&waitFor, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;  // the deadline is checked at the top
    ssize_t n = read(pipeFds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Checked before appending, so the buffer never exceeds the limit: with a limit of 100 bytes
    // and 90 held, a chunk of 20 is refused whole.
    if (bytes.size() + static_cast<size_t>(n) > limits.maxRecordBytes) {
      tooLarge = true;
      break;
    }
    try {
      bytes.insert(bytes.end(), chunk, chunk + n);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
      break;
    }
  }
  close(pipeFds[0]);
  // A child that is still writing is ended here, since nobody will read the rest.
  if (timedOut || tooLarge || outOfMemory) kill(child, SIGKILL);
  // After a timeout the deadline passed is the present moment, so Reap goes almost at once to its
  // blocking wait. In the other cases the child may use what remains of the original deadline to
  // exit.
  int status = Reap(child, timedOut ? Clock::now() : deadline, &timedOut);

  // The parent's own kills are ruled out first, because a child ended by SIGKILL would otherwise
  // be reported as crashed.
  if (timedOut) return Finish(XReadStatus::ReaderTimedOut, "killed at the deadline", detail, record);
  if (tooLarge || outOfMemory) return Finish(XReadStatus::BadRecord, "record too large", detail, record);
  if (WIFSIGNALED(status))
    return Finish(XReadStatus::ReaderCrashed, "reader ended by signal " + std::to_string(WTERMSIG(status)), detail, record);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return Finish(XReadStatus::ReaderFailed, "reader exit status " + std::to_string(WEXITSTATUS(status)), detail, record);
  std::string why;
  if (!ParseXMeshRecord(bytes.data(), bytes.size(), record, &why))
    return Finish(XReadStatus::BadRecord, why, detail, record);
  return Finish(XReadStatus::Ok, "", detail, record);
}
