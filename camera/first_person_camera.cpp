// First person camera: turns about its own and the player's axes.
#include "camera/first_person_camera.h"

#include "camera/player.h"

FirstPersonCamera::FirstPersonCamera(const Camera* previous) { FirstPersonCamera::CopyFrom(previous); }

void FirstPersonCamera::CopyFrom(const Camera* previous) { CopyDetailsFrom(previous); }

void FirstPersonCamera::Turn(float pitch, float yaw, float roll) {
  if (owner == nullptr) return;
  D3DXMATRIX rotation;
  auto turnAxes = [&] {
    D3DXVec3TransformNormal(&look, &look, &rotation);
    D3DXVec3TransformNormal(&up, &up, &rotation);
    D3DXVec3TransformNormal(&right, &right, &rotation);
  };
  // Each rotation's axis is taken at that moment: yaw and roll see the axes pitch left behind.
  if (pitch != 0.0f) {
    D3DXMatrixRotationAxis(&rotation, &right, pitch * RadiansPerDegree);
    turnAxes();
  }
  if (yaw != 0.0f) {
    D3DXMatrixRotationAxis(&rotation, &owner->up, yaw * RadiansPerDegree);
    turnAxes();
  }
  if (roll != 0.0f) {
    D3DXMatrixRotationAxis(&rotation, &owner->look, roll * RadiansPerDegree);
    D3DXVECTOR3 fromPlayer = position - owner->position;
    D3DXVec3TransformCoord(&position, &fromPlayer, &rotation);
    position += owner->position;
    turnAxes();
  }
  viewDirty = true;
}
