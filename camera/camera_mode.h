// The two kinds of camera and the angle unit shared by the camera family and the player.
#pragma once

#include <cstdint>

// 32-bit so the player's "no camera yet" value 0 fits beside the two modes.
enum CameraMode : std::int32_t {
  FirstPersonMode = 1,
  OrbitMode = 2,
};

// Angles at every camera and player interface are degrees; this is pi / 180 rounded to a 32-bit float.
constexpr float RadiansPerDegree = 0.017453292f;
