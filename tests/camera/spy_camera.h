// A camera that records what the player asks of it, to check the arguments the player passes on.
#pragma once

#include <vector>

#include "camera/camera.h"
#include "camera/player.h"

class SpyCamera : public Camera {
 public:
  struct TurnCall {
    float pitch, yaw, roll;
  };
  struct FollowCall {
    float elapsedSeconds, lag;
  };

  void Turn(float pitch, float yaw, float roll) override { turns.push_back({pitch, yaw, roll}); }
  void Follow(float elapsedSeconds, float lag) override { follows.push_back({elapsedSeconds, lag}); }
  void Translate(const D3DXVECTOR3& offset) override {
    translated += offset;
    Camera::Translate(offset);
  }
  CameraMode Mode() const override { return mode; }

  // Hands a spy to the player as its camera in the given mode; the player owns it from then on.
  static SpyCamera* Install(Player& player, CameraMode mode) {
    auto* spy = new SpyCamera;
    spy->mode = mode;
    spy->SetOwner(&player);
    player.camera.reset(spy);
    player.cameraMode = mode;
    return spy;
  }

  CameraMode mode = FirstPersonMode;
  std::vector<TurnCall> turns;
  std::vector<FollowCall> follows;
  D3DXVECTOR3 translated{0, 0, 0};
};
