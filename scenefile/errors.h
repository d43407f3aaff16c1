#pragma once
// Failures of the scene file library are raised by throwing one of these codes as a signed 32-bit
// integer (not an object): `throw scenefile::ErrBadMarker;` and `catch (std::int32_t code)`.

#include <cstdint>

namespace scenefile {

using ErrorCode = std::int32_t;

inline constexpr ErrorCode ErrNotSceneFile = static_cast<ErrorCode>(0x89671B58u);  // header probe failed
inline constexpr ErrorCode ErrWrongMode = static_cast<ErrorCode>(0x89671B59u);     // operation not allowed in this mode
// A payload read, or the bytes a count from the file asks for, run past the end of the chunk's own
// data or past the end of the file.
inline constexpr ErrorCode ErrShortChunk = static_cast<ErrorCode>(0x89671B5Au);
inline constexpr ErrorCode ErrBadMarker = static_cast<ErrorCode>(0x89671B5Bu);  // no "HEAD" / "FOOT"
// A chunk's lengths disagree (dataLength above chunkLength, a chunk reaching outside its parent or the
// file), or a size field lies outside what the format allows.
inline constexpr ErrorCode ErrBadLength = static_cast<ErrorCode>(0x89671B5Cu);
inline constexpr ErrorCode ErrBadContext = static_cast<ErrorCode>(0x89671B5Du);  // chunk in the wrong place
// Chunks nested deeper than MaxChunkDepth: refused so that reading never exhausts the stack.
inline constexpr ErrorCode ErrTooDeep = static_cast<ErrorCode>(0x89671B5Eu);
inline constexpr ErrorCode ErrNullArgument = static_cast<ErrorCode>(0x89671B5Fu);
inline constexpr ErrorCode ErrOutOfMemory = static_cast<ErrorCode>(0x89671B60u);
inline constexpr ErrorCode ErrOpenFailed = static_cast<ErrorCode>(0x89671B61u);
inline constexpr ErrorCode ErrNoFile = static_cast<ErrorCode>(0x89671B62u);

// The name of a code ("ErrBadContext"), or null for a value that is not one of these codes.
const char* ErrorName(ErrorCode code);

}  // namespace scenefile
