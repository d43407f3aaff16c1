// The per-frame work allocates nothing: this executable counts every operator new.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "camera/player.h"

namespace {
long allocations = 0;
}

// The replacement pairs malloc with free; GCC cannot see that and warns about the pairing.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(PerFrameWork, AllocatesNothingInEitherMode) {
  for (CameraMode mode : {FirstPersonMode, OrbitMode}) {
    Player player;
    ASSERT_TRUE(player.SwitchCameraMode(mode));
    player.SetEyeOffset({0, 0, -20});
    player.friction = 400;
    long before = allocations;
    for (int i = 0; i < 100; ++i) {
      player.Turn(0.5f, 1, i % 2 ? 0.3f : -0.3f);
      player.Walk(Player::MoveForward | Player::MoveUp, 8, true);
      player.Advance(1.0f / 60);
      player.camera->ApplyView(nullptr);
      player.camera->ViewMatrix();
      player.camera->ProjectionMatrix();
    }
    EXPECT_EQ(allocations - before, 0) << "mode " << mode;
  }
}

TEST(PerFrameWork, OnlyASwitchAllocatesOneCamera) {
  Player player;
  long before = allocations;
  ASSERT_TRUE(player.SwitchCameraMode(FirstPersonMode));
  EXPECT_EQ(allocations - before, 1);
  before = allocations;
  ASSERT_TRUE(player.SwitchCameraMode(FirstPersonMode));
  EXPECT_EQ(allocations - before, 0);
}

}  // namespace
