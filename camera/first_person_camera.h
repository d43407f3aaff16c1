// The eye of a first person view: it sits at the player's position plus the eye offset, moves with every
// shift of the player and turns on its own axes. Pitch and roll belong to the camera, yaw is shared with
// the player (the player turns its own axes by the same yaw).
#pragma once

#include "camera/camera.h"

class FirstPersonCamera : public Camera {
 public:
  // previous may be null (the camera keeps the defaults); otherwise its eye and projection carry over.
  explicit FirstPersonCamera(const Camera* previous);

  // Pitch about the camera's own right axis, then yaw about the player's up, then roll about the
  // player's look, swinging the eye around the player's position. Without an owner nothing happens.
  // The axes are not renormalised here: the next view rebuild does it.
  void Turn(float pitch, float yaw, float roll) override;
  void CopyFrom(const Camera* previous) override;
  CameraMode Mode() const override { return FirstPersonMode; }
};
