// The per-frame work allocates nothing: this executable counts every operator new.
#include <gtest/gtest.h>

#include "camera/player.h"
#include "tests/camera/allocation_counter.h"

namespace {

TEST(PerFrameWork, AllocatesNothingInEitherMode) {
  for (CameraMode mode : {FirstPersonMode, OrbitMode}) {
    Player player;
    ASSERT_TRUE(player.SwitchCameraMode(mode));
    player.SetEyeOffset({0, 0, -20});
    player.friction = 400;
    // Counted from here because the switch above allocates the camera.
    long before = allocationCount;
    for (int i = 0; i < 100; ++i) {
      // Roll swings between -0.3 and 0 while pitch grows to 50 degrees, so the first person limits
      // cut nothing.
      player.Turn(0.5f, 1, i % 2 ? 0.3f : -0.3f);
      player.Walk(Player::MoveForward | Player::MoveUp, 8, true);
      player.Advance(1.0f / 60);
      player.camera->ApplyView(nullptr);
      player.camera->ViewMatrix();
      player.camera->ProjectionMatrix();
    }
    EXPECT_EQ(allocationCount - before, 0) << "mode " << mode;
  }
}

TEST(PerFrameWork, OnlyASwitchAllocatesOneCamera) {
  Player player;
  long before = allocationCount;
  ASSERT_TRUE(player.SwitchCameraMode(FirstPersonMode));
  EXPECT_EQ(allocationCount - before, 1);
  before = allocationCount;
  // Asking for the current mode keeps the existing camera, hence no allocation.
  ASSERT_TRUE(player.SwitchCameraMode(FirstPersonMode));
  EXPECT_EQ(allocationCount - before, 0);
}

TEST(PerFrameWork, AFailedCameraAllocationFailsTheSwitchAndChangesNothing) {
  Player player;
  // One failed allocation uses the flag up: the next switch succeeds without anyone resetting it.
  failNextAllocation = true;
  EXPECT_FALSE(player.SwitchCameraMode(FirstPersonMode));
  EXPECT_EQ(player.camera, nullptr);
  EXPECT_EQ(player.cameraMode, 0);

  ASSERT_TRUE(player.SwitchCameraMode(FirstPersonMode));
  // A successful switch resets position and yaw, so values other than zero reveal a reset done
  // before the allocation is known to have worked. For the same reason the old camera may be
  // released only after that.
  player.Shift({1, 2, 3}, false);
  player.Turn(0, 30, 0);
  Camera* camera = player.camera.get();
  failNextAllocation = true;
  EXPECT_FALSE(player.SwitchCameraMode(OrbitMode));
  EXPECT_EQ(player.camera.get(), camera);
  EXPECT_EQ(player.cameraMode, FirstPersonMode);
  EXPECT_EQ(player.position, D3DXVECTOR3(1, 2, 3));
  EXPECT_FLOAT_EQ(player.yaw, 30);
}

}  // namespace
