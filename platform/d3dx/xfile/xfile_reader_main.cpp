// lod-xfile-reader FILE [ADDRESS_SPACE_MB CPU_SECONDS]
//
// The isolated half of .x loading: reads FILE with assimp (assimp_x_reader.h) and writes one indexed
// mesh record (x_mesh_record.h) to standard output. It runs as its own process because assimp's .x
// parser crashes, aborts, overruns buffers and allocates without bound on damaged files; the limits it
// sets on itself first make a runaway parse end quickly, and the parent treats any such end as a failed
// load. Exit status: 0 record written, 2 not a readable file, 3 no triangles, 4 the pipe failed.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/d3dx/xfile/assimp_x_reader.h"

namespace {

void LimitSelf(unsigned long long addressSpaceMb, unsigned long long cpuSeconds) {
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  rlimit address{addressSpaceMb << 20, addressSpaceMb << 20};
  setrlimit(RLIMIT_AS, &address);
  rlimit cpu{cpuSeconds, cpuSeconds + 1};
  setrlimit(RLIMIT_CPU, &cpu);
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  unsigned long long addressMb = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1024;
  unsigned long long cpuSeconds = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 20;
  LimitSelf(addressMb, cpuSeconds);
  XMeshRecord record;
  switch (ReadXFileWithAssimp(argv[1], &record)) {
    case AssimpXResult::Ok: break;
    case AssimpXResult::NotReadable: return 2;
    case AssimpXResult::NoMesh: return 3;
  }
  return WriteAll(STDOUT_FILENO, SerializeXMeshRecord(record)) ? 0 : 4;
}
