// The viewer's eye: position, three orthonormal axes, field of view, clipping planes and viewport, turned
// lazily into the view and projection matrices the device draws with.
//
// A camera belongs to a Player, which creates and deletes it; the camera points back at that player (not
// owning) because the camera kinds move and turn relative to the player's position and axes. Nothing here
// allocates: the matrices are rebuilt in place, at most once per change.
#pragma once

#include "camera/camera_mode.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/math/d3dx_math.h"

class Player;

class Camera {
 public:
  Camera();
  virtual ~Camera() = default;
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  // ---- Overridden by the camera kinds ----
  virtual void SetOwner(Player* player);
  virtual void ClearOwner();
  virtual void PlaceAt(const D3DXVECTOR3& newPosition);
  virtual void Translate(const D3DXVECTOR3& offset);
  // Degrees. The base camera does not turn.
  virtual void Turn(float pitch, float yaw, float roll);
  // Seconds; lag 0 means none. The base camera does not follow.
  virtual void Follow(float elapsedSeconds, float lag);
  // Takes over the eye and projection settings of the camera being replaced (null: keep the defaults).
  virtual void CopyFrom(const Camera* previous);
  virtual CameraMode Mode() const = 0;

  // ---- Shared by every kind ----
  // device may be null; the application passes null and keeps the device's own viewport.
  void ConfigureViewport(DWORD x, DWORD y, DWORD width, DWORD height, float nearPlane, float farPlane,
                         IDirect3DDevice9* device);
  void SetFieldOfView(float degrees);
  // Rebuilt first when something it depends on changed.
  const D3DXMATRIX& ViewMatrix();
  // Aspect ratio Width / Height of the configured viewport. While the settings describe no projection
  // (a viewport without area, near plane equal to far plane, a field of view outside 0 to 180 degrees)
  // the last projection built is kept (identity before the first) and the rebuild waits for usable
  // settings, so no infinity or NaN ever reaches the device.
  const D3DXMATRIX& ProjectionMatrix();
  // device may be null: then nothing happens and the matrix stays as it is (dirty or not).
  void ApplyView(IDirect3DDevice9* device);
  void ApplyProjection(IDirect3DDevice9* device);
  // Turns the axes to look at target, using the owner's up as the up reference; position stays. A
  // target at the eye, or straight along the owner's up, gives no direction: the axes are kept.
  void AimAt(const D3DXVECTOR3& target);

  const D3DXVECTOR3& Position() const { return position; }
  float FarPlane() const { return farPlane; }
  float NearPlane() const { return nearPlane; }
  float FieldOfView() const { return fieldOfView; }
  const D3DVIEWPORT9& Viewport() const { return viewport; }
  const D3DXVECTOR3& Look() const { return look; }
  const D3DXVECTOR3& Right() const { return right; }
  const D3DXVECTOR3& Up() const { return up; }
  Player* Owner() const { return owner; }
  bool ViewDirty() const { return viewDirty; }
  bool ProjectionDirty() const { return projectionDirty; }

 protected:
  // What CopyFrom copies in both camera kinds: eye, axes and projection settings, not the owner or the
  // cached matrices, which are rebuilt.
  void CopyDetailsFrom(const Camera* previous);

  Player* owner = nullptr;
  D3DXMATRIX viewMatrix;
  D3DXMATRIX projectionMatrix;
  bool viewDirty = true;
  bool projectionDirty = true;
  float fieldOfView = 60.0f;
  float nearPlane = 1.0f;
  float farPlane = 100.0f;
  D3DVIEWPORT9 viewport{0, 0, 640, 480, 0.0f, 1.0f};
  D3DXVECTOR3 position{0.0f, 0.0f, 0.0f};
  D3DXVECTOR3 up{0.0f, 1.0f, 0.0f};
  D3DXVECTOR3 look{0.0f, 0.0f, 1.0f};
  D3DXVECTOR3 right{1.0f, 0.0f, 0.0f};
};
