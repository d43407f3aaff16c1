// The player: angle limits, flight physics and the camera-mode switch. Motion is integrated with the
// explicit Euler step, one step per frame: velocity first, then position, then friction.
#include "camera/player.h"

#include <cassert>
#include <cmath>
#include <new>

#include "camera/first_person_camera.h"
#include "camera/orbit_camera.h"

namespace {

void RotateAbout(const D3DXVECTOR3& axis, float degrees, D3DXVECTOR3* a, D3DXVECTOR3* b,
                 D3DXVECTOR3* c = nullptr) {
  D3DXMATRIX rotation;
  D3DXMatrixRotationAxis(&rotation, &axis, degrees * RadiansPerDegree);
  D3DXVec3TransformNormal(a, a, &rotation);
  D3DXVec3TransformNormal(b, b, &rotation);
  if (c != nullptr) D3DXVec3TransformNormal(c, c, &rotation);
}

// Adds delta to the accumulated angle, keeps it within +-limit and returns the part of delta that fit.
float AccumulateLimited(float& angle, float delta, float limit) {
  angle += delta;
  if (angle > limit) {
    delta -= angle - limit;
    angle = limit;
  }
  if (angle < -limit) {
    delta -= angle + limit;
    angle = -limit;
  }
  return delta;
}

}  // namespace

Player::~Player() { camera.reset(); }

bool Player::SwitchCameraMode(CameraMode mode) {
  if (camera != nullptr && mode == cameraMode) return true;
  std::unique_ptr<Camera> next;
  switch (mode) {
    case FirstPersonMode:
      next.reset(new (std::nothrow) FirstPersonCamera(camera.get()));
      break;
    case OrbitMode:
      next.reset(new (std::nothrow) OrbitCamera(camera.get()));
      break;
    default:
      return false;
  }
  if (next == nullptr) return false;

  eyeOffset = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  up = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
  right = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
  look = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
  pitch = roll = yaw = 0.0f;

  cameraMode = mode;
  next->SetOwner(this);
  camera = std::move(next);  // deletes the old camera
  return true;
}

void Player::SetEyeOffset(const D3DXVECTOR3& offset) {
  eyeOffset = offset;
  if (camera != nullptr) camera->PlaceAt(position + offset);
}

void Player::Shift(const D3DXVECTOR3& offset, bool toVelocity) {
  if (cameraMode != FirstPersonMode || camera == nullptr) return;
  if (toVelocity) {
    velocity += offset;
    return;
  }
  position += offset;
  camera->Translate(offset);
}

void Player::Walk(DWORD directions, float distance, bool toVelocity) {
  if (cameraMode != FirstPersonMode || camera == nullptr) return;
  D3DXVECTOR3 shift(0.0f, 0.0f, 0.0f);
  if (directions & MoveForward) shift = camera->Look() * distance;
  if (directions & MoveBackward) shift -= camera->Look() * distance;
  if (directions & MoveRight) shift += right * distance;
  if (directions & MoveLeft) shift -= right * distance;
  if (directions & MoveUp) shift += up * distance;
  if (directions & MoveDown) shift -= up * distance;
  if (directions != 0) Shift(shift, toVelocity);
}

void Player::Turn(float pitchDegrees, float yawDegrees, float rollDegrees) {
  if (camera == nullptr) return;
  if (pitchDegrees != 0.0f) pitchDegrees = AccumulateLimited(pitch, pitchDegrees, PitchLimit);
  if (yawDegrees != 0.0f) {
    yaw += yawDegrees;
    if (yaw > FullTurn) yaw -= FullTurn;
    if (yaw < 0.0f) yaw += FullTurn;
  }
  if (rollDegrees != 0.0f) rollDegrees = AccumulateLimited(roll, rollDegrees, RollLimit);

  camera->Turn(pitchDegrees, yawDegrees, rollDegrees);

  if (cameraMode == OrbitMode) {
    // The orbiting player yaws about the world's vertical, so repeated turns never tip its horizon.
    if (yawDegrees != 0.0f) RotateAbout(D3DXVECTOR3(0.0f, 1.0f, 0.0f), yawDegrees, &look, &right, &up);
    if (pitchDegrees != 0.0f) RotateAbout(right, pitchDegrees, &look, &up);
  } else if (yawDegrees != 0.0f) {
    RotateAbout(up, yawDegrees, &look, &right);
  }

  D3DXVec3Normalize(&look, &look);
  D3DXVec3Cross(&right, &up, &look);
  D3DXVec3Normalize(&right, &right);
  D3DXVec3Cross(&up, &look, &right);
  D3DXVec3Normalize(&up, &up);
}

void Player::Advance(float elapsedSeconds) {
  assert(camera != nullptr && "Player::Advance before the first camera-mode switch");
  if (camera == nullptr) return;
  if (cameraMode != FirstPersonMode) {
    camera->Follow(elapsedSeconds, followLag);
    return;
  }

  velocity += gravity * elapsedSeconds;

  D3DXVECTOR3 heading;
  D3DXVec3Normalize(&heading, &velocity);
  // A unit vector's component can round a hair above 1, where asin has no value.
  float tilt = std::asin(std::fmin(std::fabs(heading.y), 1.0f));
  float limit = maxHorizontalSpeed + (maxVerticalSpeed - maxHorizontalSpeed) * tilt * TiltToMix;
  float speed = D3DXVec3Length(&velocity);
  if (speed > limit) velocity *= limit / speed;

  D3DXVECTOR3 step = velocity * elapsedSeconds;
  position += step;
  camera->Translate(step);

  camera->Follow(elapsedSeconds, followLag);

  D3DXVECTOR3 against = -velocity;
  D3DXVec3Normalize(&against, &against);
  float decel = elapsedSeconds * friction;
  float remaining = D3DXVec3Length(&velocity);
  // Taking away all that is left stops the player exactly; v - (v / |v|) |v| would leave rounding
  // crumbs that drift the player for ever.
  if (decel >= remaining) {
    velocity = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    return;
  }
  velocity += against * decel;
}
