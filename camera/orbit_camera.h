// The eye of an orbit view: it sits at the eye offset read in the player's own axes (x along right, y
// along up, z along look), follows that point each frame with an optional lag and always looks at the
// player. It ignores shifts and turns; turning the player swings it around.
#pragma once

#include "camera/camera.h"

class OrbitCamera : public Camera {
 public:
  // previous may be null (the camera keeps the defaults); otherwise its eye and projection carry over.
  explicit OrbitCamera(const Camera* previous);

  // The orbit eye moves only by Follow and PlaceAt.
  void Translate(const D3DXVECTOR3& offset) override;
  // Also aims at the owner. Choosing orbit mode places the eye exactly on its orbit point, where Follow
  // has no distance to cover and so would never aim: without this the eye would keep looking wherever
  // the previous camera looked until the player turned.
  void PlaceAt(const D3DXVECTOR3& newPosition) override;
  // Moves the eye towards the desired point: all the way with lag 0, else the fraction elapsed / lag of
  // the remaining distance, never past it, and straight onto it once within SnapDistance. Re-aims at
  // the player only after a move.
  void Follow(float elapsedSeconds, float lag) override;
  void CopyFrom(const Camera* previous) override;
  CameraMode Mode() const override { return OrbitMode; }

  static constexpr float SnapDistance = 0.01f;
};
