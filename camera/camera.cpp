// Camera base: lazy view and projection matrices and the operations every camera kind shares.
// The view matrix is the inverse of the eye's rigid frame: the axes as columns and the eye position
// projected onto them, negated, as the translation row (the usual left-handed look-at construction).
#include "camera/camera.h"

#include <cassert>
#include <cmath>

#include "camera/player.h"

Camera::Camera() {
  D3DXMatrixIdentity(&viewMatrix);
  D3DXMatrixIdentity(&projectionMatrix);
}

void Camera::SetOwner(Player* player) { owner = player; }

void Camera::ClearOwner() { owner = nullptr; }

void Camera::PlaceAt(const D3DXVECTOR3& newPosition) {
  position = newPosition;
  viewDirty = true;
}

void Camera::Translate(const D3DXVECTOR3& offset) {
  position += offset;
  viewDirty = true;
}

void Camera::Turn(float, float, float) {}

void Camera::Follow(float, float) {}

void Camera::CopyFrom(const Camera*) {}

void Camera::CopyDetailsFrom(const Camera* previous) {
  if (previous == nullptr) return;
  position = previous->position;
  right = previous->right;
  look = previous->look;
  up = previous->up;
  fieldOfView = previous->fieldOfView;
  nearPlane = previous->nearPlane;
  farPlane = previous->farPlane;
  viewport = previous->viewport;
  viewDirty = true;
  projectionDirty = true;
}

void Camera::ConfigureViewport(DWORD x, DWORD y, DWORD width, DWORD height, float nearPlane, float farPlane,
                               IDirect3DDevice9* device) {
  viewport = D3DVIEWPORT9{x, y, width, height, 0.0f, 1.0f};
  this->nearPlane = nearPlane;
  this->farPlane = farPlane;
  projectionDirty = true;
  if (device != nullptr) device->SetViewport(&viewport);
}

void Camera::SetFieldOfView(float degrees) {
  fieldOfView = degrees;
  projectionDirty = true;
}

namespace {

// A viewport without area (a window restored with no client height) has no aspect ratio; coinciding
// planes have no depth range; a field of view of 0 or 180 degrees or more has no finite scale.
bool DescribesAProjection(const D3DVIEWPORT9& viewport, float fieldOfView, float nearPlane, float farPlane) {
  return viewport.Width != 0 && viewport.Height != 0 && nearPlane != farPlane && std::isfinite(nearPlane) &&
         std::isfinite(farPlane) && fieldOfView > 0.0f && fieldOfView < 180.0f;
}

}  // namespace

const D3DXMATRIX& Camera::ProjectionMatrix() {
  // Unusable settings leave the flag set, so the first usable ones rebuild.
  if (projectionDirty && DescribesAProjection(viewport, fieldOfView, nearPlane, farPlane)) {
    float aspect = static_cast<float>(viewport.Width) / static_cast<float>(viewport.Height);
    D3DXMatrixPerspectiveFovLH(&projectionMatrix, fieldOfView * RadiansPerDegree, aspect, nearPlane,
                               farPlane);
    projectionDirty = false;
  }
  return projectionMatrix;
}

const D3DXMATRIX& Camera::ViewMatrix() {
  if (viewDirty) {
    // Turns between rebuilds let the axes drift; re-orthonormalise keeping the look direction.
    D3DXVec3Normalize(&look, &look);
    D3DXVec3Cross(&right, &up, &look);
    D3DXVec3Normalize(&right, &right);
    D3DXVec3Cross(&up, &look, &right);
    D3DXVec3Normalize(&up, &up);

    viewMatrix._11 = right.x;
    viewMatrix._21 = right.y;
    viewMatrix._31 = right.z;
    viewMatrix._12 = up.x;
    viewMatrix._22 = up.y;
    viewMatrix._32 = up.z;
    viewMatrix._13 = look.x;
    viewMatrix._23 = look.y;
    viewMatrix._33 = look.z;
    viewMatrix._41 = -D3DXVec3Dot(&position, &right);
    viewMatrix._42 = -D3DXVec3Dot(&position, &up);
    viewMatrix._43 = -D3DXVec3Dot(&position, &look);
    viewDirty = false;
  }
  return viewMatrix;
}

void Camera::ApplyView(IDirect3DDevice9* device) {
  if (device != nullptr) device->SetTransform(D3DTS_VIEW, &ViewMatrix());
}

void Camera::ApplyProjection(IDirect3DDevice9* device) {
  if (device != nullptr) device->SetTransform(D3DTS_PROJECTION, &ProjectionMatrix());
}

void Camera::AimAt(const D3DXVECTOR3& target) {
  assert(owner != nullptr && "Camera::AimAt needs an owner for its up reference");
  if (owner == nullptr) return;
  D3DXMATRIX m;
  D3DXMatrixLookAtLH(&m, &position, &target, &owner->up);
  D3DXVECTOR3 newRight(m._11, m._21, m._31);
  D3DXVECTOR3 newUp(m._12, m._22, m._32);
  D3DXVECTOR3 newLook(m._13, m._23, m._33);
  // The look-at frame degenerates to zero axes when there is no direction to the target or it lies
  // along the up reference; zero axes would stay zero through every later rebuild.
  if (D3DXVec3LengthSq(&newLook) == 0.0f || D3DXVec3LengthSq(&newRight) == 0.0f) return;
  right = newRight;
  up = newUp;
  look = newLook;
  viewDirty = true;
}
