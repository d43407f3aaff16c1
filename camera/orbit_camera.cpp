// Orbit camera: follows a point fixed in the player's frame and looks at the player. The lag is a
// proportional approach: each frame covers elapsed / lag of what remains, capped at all of it.
#include "camera/orbit_camera.h"

#include "camera/player.h"

OrbitCamera::OrbitCamera(const Camera* previous) { OrbitCamera::CopyFrom(previous); }

void OrbitCamera::CopyFrom(const Camera* previous) { CopyDetailsFrom(previous); }

void OrbitCamera::Translate(const D3DXVECTOR3&) {}

void OrbitCamera::PlaceAt(const D3DXVECTOR3& newPosition) {
  Camera::PlaceAt(newPosition);
  if (owner != nullptr) AimAt(owner->position);
}

void OrbitCamera::Follow(float elapsedSeconds, float lag) {
  if (owner == nullptr) return;
  float factor = 1.0f;
  if (lag != 0.0f) factor = (1.0f / lag) * elapsedSeconds;

  const D3DXMATRIX orientation(owner->right.x, owner->right.y, owner->right.z, 0.0f,  //
                               owner->up.x, owner->up.y, owner->up.z, 0.0f,           //
                               owner->look.x, owner->look.y, owner->look.z, 0.0f,     //
                               0.0f, 0.0f, 0.0f, 1.0f);
  D3DXVECTOR3 desired;
  D3DXVec3TransformCoord(&desired, &owner->eyeOffset, &orientation);
  desired += owner->position;

  D3DXVECTOR3 delta = desired - position;
  float distance = D3DXVec3Length(&delta);
  D3DXVECTOR3 direction;
  D3DXVec3Normalize(&direction, &delta);

  float step = distance * factor;
  if (step > distance) step = distance;
  if (distance < SnapDistance) step = distance;
  if (step > 0.0f) {
    // Covering the whole distance lands exactly on the desired point, free of rounding.
    if (step == distance)
      position = desired;
    else
      position += direction * step;
    AimAt(owner->position);
    viewDirty = true;
  }
}
