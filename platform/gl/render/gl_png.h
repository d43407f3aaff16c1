// Writes read-back pixels to a PNG file, so tests and tools can show a person what was drawn.
#pragma once

#include <cstddef>
#include <cstdint>

// rgba: width * height * 4 bytes, top row first. Alpha is dropped: back buffers are shown opaque, and
// an X8R8G8B8 target's alpha means nothing. False when the file cannot be written.
bool WriteRgbaPng(const char* path, std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba);

class GlRenderer;
// The renderer's target as drawn so far (a back buffer after a frame), written to path.
bool WriteTargetPng(const GlRenderer& renderer, const char* path);
