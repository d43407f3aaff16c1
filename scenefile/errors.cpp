/*
 * Maps an error code to the name of its constant by searching a fixed table; a code newly added to
 * the header needs a row here too, or ErrorName returns null for it.
 */
#include "scenefile/errors.h"

namespace scenefile {

namespace {
struct NamedError {
  ErrorCode code;
  const char* name;
};
constexpr NamedError kErrorNames[] = {
    {ErrNotSceneFile, "ErrNotSceneFile"},
    {ErrWrongMode, "ErrWrongMode"},
    {ErrShortChunk, "ErrShortChunk"},
    {ErrBadMarker, "ErrBadMarker"},
    {ErrBadLength, "ErrBadLength"},
    {ErrBadContext, "ErrBadContext"},
    {ErrTooDeep, "ErrTooDeep"},
    {ErrNullArgument, "ErrNullArgument"},
    {ErrOutOfMemory, "ErrOutOfMemory"},
    {ErrOpenFailed, "ErrOpenFailed"},
    {ErrNoFile, "ErrNoFile"},
};
}  // namespace

const char* ErrorName(ErrorCode code) {
  for (const NamedError& e : kErrorNames) {
    if (e.code == code) return e.name;
  }
  return nullptr;
}

}  // namespace scenefile
