// Reads a .x file in a child process (lod-xfile-reader) and returns the checked mesh record.
//
// The child gets an address-space limit and a CPU limit, the parent a wall-clock deadline after which
// the child is killed; a crash, abort, hang or blow-up of the child is an ordinary failed read and the
// calling process goes on. Everything the child sends goes through ParseXMeshRecord.
#pragma once

#include <cstdint>
#include <string>

#include "platform/d3dx/xfile/x_mesh_record.h"

// Real files parse in well under a second; the limits only bound what a damaged file can cost.
struct XReadLimits {
  uint32_t addressSpaceMb = 1024;
  uint32_t cpuSeconds = 5;
  uint32_t wallMilliseconds = 8000;
  uint64_t maxRecordBytes = 1ull << 30;
};

enum class XReadStatus {
  Ok,
  ReaderMissing,   // the helper executable was not found or could not be started
  ReaderFailed,    // the helper reported that the file is not a readable .x mesh
  ReaderCrashed,   // killed by a signal (crash, abort, CPU or memory limit)
  ReaderTimedOut,  // still running at the deadline
  BadRecord,       // what came back failed the checks
};

const char* XReadStatusName(XReadStatus status);

// The helper executable: $LOD_XFILE_READER when set, else lod-xfile-reader beside the running program,
// else the one the build made. Empty when none exists.
std::string FindXFileReader();

// `path` must name an existing file (resolution is the caller's job). On Ok `record` holds the mesh;
// otherwise it is empty and `detail` (when given) says what happened.
XReadStatus ReadXFileIsolated(const std::string& path, const XReadLimits& limits, XMeshRecord* record,
                              std::string* detail);
