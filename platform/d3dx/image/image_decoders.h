// The decoders from file bytes to an Image. Each accepts any bytes: damaged data gives an error,
// never a crash, an unbounded allocation or a hang. `DecodeImage` picks the decoder from the
// file's signature.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3dx/image/image.h"

ImageError DecodeImage(const uint8_t* data, size_t size, const DecodeLimits& limits, Image* image);

ImageError DecodePng(const uint8_t* data, size_t size, const DecodeLimits& limits, Image* image);
ImageError DecodeJpeg(const uint8_t* data, size_t size, const DecodeLimits& limits, Image* image);
ImageError DecodeBmp(const uint8_t* data, size_t size, const DecodeLimits& limits, Image* image);
ImageError DecodeTga(const uint8_t* data, size_t size, const DecodeLimits& limits, Image* image);
ImageError DecodeDds(const uint8_t* data, size_t size, const DecodeLimits& limits, Image* image);

// True when the bytes start like a file of that kind (TGA has no signature and is tried last).
bool LooksLikePng(const uint8_t* data, size_t size);
bool LooksLikeJpeg(const uint8_t* data, size_t size);
bool LooksLikeBmp(const uint8_t* data, size_t size);
bool LooksLikeDds(const uint8_t* data, size_t size);
