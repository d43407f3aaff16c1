// The moving body the user looks through: position, axes, angles with limits, velocity with gravity,
// friction and speed limits, and the current camera, which it owns.
//
// In first person mode the player flies freely along the camera's look and its own right and up axes and
// the camera moves with it; in orbit mode it stays put and only turns, and the orbit camera swings
// around it. The application writes the five settings fields (gravity, the speed limits, friction,
// followLag) and reads position, the axes, eyeOffset and camera. Advance and the input operations
// allocate nothing; only SwitchCameraMode allocates (one camera).
#pragma once

#include <memory>

#include "camera/camera.h"
#include "camera/camera_mode.h"
#include "platform/d3dx/math/d3dx_math.h"

class Player {
 public:
  // Direction flags for Walk; opposite flags cancel.
  static constexpr DWORD MoveForward = 1;
  static constexpr DWORD MoveBackward = 2;
  static constexpr DWORD MoveLeft = 4;
  static constexpr DWORD MoveRight = 8;
  static constexpr DWORD MoveUp = 16;
  static constexpr DWORD MoveDown = 32;

  // Angle limits in degrees.
  static constexpr float PitchLimit = 89.0f;
  static constexpr float RollLimit = 20.0f;
  static constexpr float FullTurn = 360.0f;
  // Mixes the horizontal and vertical speed limits by the tilt of the motion: asin(|n.y|) times this
  // runs from 0 (horizontal) to 1 (vertical). The 32-bit value 0.6366223, a little above 2 / pi.
  static constexpr float TiltToMix = 0.6366223f;

  Player() = default;
  virtual ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // True when the player now has a camera of that mode. Switching to the current mode changes nothing;
  // switching to another puts the player back at the origin with identity axes and zero angles (velocity
  // and the settings stay) and hands the new camera the old one's eye and projection. An unknown mode
  // or a failed allocation returns false and changes nothing.
  bool SwitchCameraMode(CameraMode mode);
  // Places the camera at position + offset (how the camera reads the offset afterwards is its own).
  void SetEyeOffset(const D3DXVECTOR3& offset);
  // First person mode only: into the velocity, or straight onto the position and the camera.
  void Shift(const D3DXVECTOR3& offset, bool toVelocity);
  // First person mode only: forward and backward along the camera's look (pitch included), the others
  // along the player's own axes.
  void Walk(DWORD directions, float distance, bool toVelocity);
  // Degrees. Pitch is kept within +-PitchLimit and roll within +-RollLimit, and the angle passed on to
  // the camera is cut to the part that fits; yaw wraps into 0..360 and passes on whole.
  void Turn(float pitchDegrees, float yawDegrees, float rollDegrees);
  // One frame: in first person mode gravity, the speed limit, the move and friction (which stops the
  // motion, never reverses it); in every mode the camera's Follow. Needs a camera.
  void Advance(float elapsedSeconds);

  std::unique_ptr<Camera> camera;
  CameraMode cameraMode = CameraMode{0};  // 0 until the first switch
  D3DXVECTOR3 position{0.0f, 0.0f, 0.0f};
  D3DXVECTOR3 up{0.0f, 1.0f, 0.0f};
  D3DXVECTOR3 right{1.0f, 0.0f, 0.0f};
  D3DXVECTOR3 look{0.0f, 0.0f, 1.0f};
  D3DXVECTOR3 eyeOffset{0.0f, 0.0f, 0.0f};
  float pitch = 0.0f;
  float roll = 0.0f;
  float yaw = 0.0f;
  D3DXVECTOR3 velocity{0.0f, 0.0f, 0.0f};
  D3DXVECTOR3 gravity{0.0f, 0.0f, 0.0f};
  float maxHorizontalSpeed = 125.0f;
  float maxVerticalSpeed = 125.0f;
  float friction = 250.0f;
  float followLag = 0.0f;
};
