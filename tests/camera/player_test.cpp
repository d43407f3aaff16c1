/*
 * Checks how a Player steers its camera: turning within limits, moving, switching modes and
 * advancing by a frame. Where the question is what the player asks of the camera, a SpyCamera is
 * installed and its recorded calls are read; elsewhere a real camera shows the position and axes
 * that result. In first person mode turns and shifts reach the camera at once, while in orbit mode
 * a turned player's camera takes its new place only on the next Advance. Tests therefore install a
 * camera or switch to a mode first, and orbit tests advance before they read the camera.
 */
#include "camera/player.h"

#include "camera/first_person_camera.h"
#include "camera/orbit_camera.h"
#include "tests/camera/camera_checks.h"
#include "tests/camera/spy_camera.h"

namespace {

TEST(Player, StartsWithoutACameraAndTheDocumentedSettings) {
  Player player;
  EXPECT_EQ(player.camera, nullptr);
  // 0 is neither of the two modes; it is the value before the first switch.
  EXPECT_EQ(player.cameraMode, 0);
  EXPECT_EQ(player.maxHorizontalSpeed, 125);
  EXPECT_EQ(player.maxVerticalSpeed, 125);
  EXPECT_EQ(player.friction, 250);
  EXPECT_EQ(player.followLag, 0);
  EXPECT_EQ(player.gravity, D3DXVECTOR3(0, 0, 0));
  // Without a camera, turning is ignored.
  player.Turn(10, 10, 10);
  EXPECT_EQ(player.pitch, 0);
  EXPECT_EQ(player.look, D3DXVECTOR3(0, 0, 1));
}

TEST(Player, PitchAndRollAreLimitedAndOnlyTheFittingPartIsPassedOn) {
  struct Step {
    // The steps run on one player, so each starts from the angles stored by the one before. From
    // 89, -100 gives -11 and passes whole; the next -100 would give -111, is cut to -89, and
    // passes only -89 - (-11) = -78.
    float pitch, yaw, roll;  // asked
    float passedPitch, passedYaw, passedRoll;
    float storedPitch, storedYaw, storedRoll;
  } steps[] = {
      {100, 0, 0, 89, 0, 0, 89, 0, 0},  // cut to the limit
      {5, 0, 0, 0, 0, 0, 89, 0, 0},     // already at the limit: nothing turns
      {-100, 0, 0, -100, 0, 0, -11, 0, 0},
      {-100, 0, 0, -78, 0, 0, -89, 0, 0},
      {0, 10, 0, 0, 10, 0, -89, 10, 0},
      {0, -30, 0, 0, -30, 0, -89, 340, 0},  // yaw wraps, the argument is not limited
      {0, 30, 0, 0, 30, 0, -89, 10, 0},
      {0, 0, 25, 0, 0, 20, -89, 10, 20},
      {0, 0, -50, 0, 0, -40, -89, 10, -20},  // 20 - 50 = -30 is cut to -20
  };

  Player player;
  SpyCamera* spy = SpyCamera::Install(player, FirstPersonMode);
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.pitch << " " << s.yaw << " " << s.roll);
    player.Turn(s.pitch, s.yaw, s.roll);
    // Calling back() on an empty vector is undefined, so the test must stop here. A turn cut down
    // to nothing still reaches the camera, as zeros.
    ASSERT_FALSE(spy->turns.empty());
    EXPECT_FLOAT_EQ(spy->turns.back().pitch, s.passedPitch);
    EXPECT_FLOAT_EQ(spy->turns.back().yaw, s.passedYaw);
    EXPECT_FLOAT_EQ(spy->turns.back().roll, s.passedRoll);
    EXPECT_FLOAT_EQ(player.pitch, s.storedPitch);
    EXPECT_FLOAT_EQ(player.yaw, s.storedYaw);
    EXPECT_FLOAT_EQ(player.roll, s.storedRoll);
  }
}

TEST(Player, YawWrapsIntoOneTurn) {
  // Only values below 0 or above 360 wrap: 10 - 30 = -20 becomes 340 and 200 + 200 = 400 becomes
  // 40, while exactly 360 is kept.
  struct Case {
    float start, delta, stored;
  } cases[] = {{10, -30, 340}, {350, 20, 10}, {0, 360, 360}, {200, 200, 40}, {0, -0.5f, 359.5f}};
  for (const Case& c : cases) {
    Player player;
    SpyCamera::Install(player, FirstPersonMode);
    // Setting the angle directly leaves the axes unturned, which does not matter here as only the
    // stored yaw is checked.
    player.yaw = c.start;
    player.Turn(0, c.delta, 0);
    EXPECT_FLOAT_EQ(player.yaw, c.stored) << c.start << " + " << c.delta;
  }
}

TEST(Player, FirstPersonLimitsReachTheCamera) {
  Player player;
  ASSERT_TRUE(player.SwitchCameraMode(FirstPersonMode));
  player.Turn(100, 0, 0);  // 89 passed on: looking almost straight down
  const Camera& camera = *player.camera;
  ExpectNear(camera.Look(), Rotated({0, 0, 1}, {1, 0, 0}, 89));
  player.Turn(5, 0, 0);
  ExpectNear(camera.Look(), Rotated({0, 0, 1}, {1, 0, 0}, 89));
  // The roll goes about +z, where the unturned player looks, and not about the camera's own look,
  // which points almost straight down. Right moves to about (0.94, 0.34, 0).
  player.Turn(0, 0, 25);  // rolls by 20
  ExpectNear(camera.Right(), Rotated({1, 0, 0}, {0, 0, 1}, 20));
}

TEST(Player, FirstPersonTurnYawsOnlyThePlayersOwnAxes) {
  Player player;
  SpyCamera::Install(player, FirstPersonMode);
  player.Turn(30, 90, 10);  // pitch and roll are the camera's
  ExpectNear(player.look, {1, 0, 0});
  ExpectNear(player.right, {0, 0, -1});
  // An up axis still at (0, 1, 0) shows that neither pitch nor roll tipped the player.
  ExpectNear(player.up, {0, 1, 0});
}

TEST(Player, OrbitTurnYawsAboutTheWorldsUpThenPitchesAboutItsRight) {
  Player player;
  SpyCamera::Install(player, OrbitMode);
  player.Turn(0, 90, 0);
  ExpectNear(player.look, {1, 0, 0});
  ExpectNear(player.right, {0, 0, -1});
  player.Turn(30, 0, 15);  // roll does not turn the player
  // After the yaw the player's right is (0, 0, -1), so that is the axis the pitch goes about.
  ExpectNear(player.look, Rotated({1, 0, 0}, {0, 0, -1}, 30));
  ExpectNear(player.up, Rotated({0, 1, 0}, {0, 0, -1}, 30));
  ExpectNear(player.right, {0, 0, -1});
  // After pitching, a yaw still turns about the world's vertical, not the tipped up.
  player.Turn(0, 90, 0);
  // A yaw about the tipped up would have swung right onto the line of the old look, which is not
  // level; about the vertical it stays level.
  ExpectNear(player.right, {-1, 0, 0});
  // Turning about the vertical leaves the height of look as it was, at -0.5 after a pitch of 30
  // degrees.
  EXPECT_NEAR(player.look.y, Rotated({1, 0, 0}, {0, 0, -1}, 30).y, 1e-5);
}

TEST(Player, SwitchingModesKeepsTheEyeAndProjectionButResetsThePlayer) {
  Player player;
  ASSERT_TRUE(player.SwitchCameraMode(FirstPersonMode));
  Camera* first = player.camera.get();
  EXPECT_EQ(first->Mode(), FirstPersonMode);
  EXPECT_EQ(first->Owner(), &player);
  first->SetFieldOfView(70);
  first->ConfigureViewport(0, 0, 800, 600, 1.01f, 5000, nullptr);
  player.SetEyeOffset({0, 15, 0});
  player.Shift({5, 0, 5}, false);
  player.Turn(20, 40, 5);
  // Velocity and friction are given unusual values because the switch must keep them, while it
  // resets position, eye offset, axes and angles.
  player.velocity = {1, 2, 3};
  player.friction = 400;
  // Saved by value, since the switch to orbit mode replaces the camera that the raw pointer refers
  // to.
  D3DXVECTOR3 eye = first->Position(), look = first->Look();

  // The same mode: nothing changes.
  EXPECT_TRUE(player.SwitchCameraMode(FirstPersonMode));
  EXPECT_EQ(player.camera.get(), first);
  EXPECT_EQ(player.position, D3DXVECTOR3(5, 0, 5));
  EXPECT_FLOAT_EQ(player.yaw, 40);

  ASSERT_TRUE(player.SwitchCameraMode(OrbitMode));
  const Camera& orbit = *player.camera;
  EXPECT_EQ(orbit.Mode(), OrbitMode);
  EXPECT_EQ(player.cameraMode, OrbitMode);
  EXPECT_EQ(orbit.Owner(), &player);
  // The new camera starts as a copy of the old one, so eye and look match exactly although the
  // player itself is back at the origin.
  EXPECT_EQ(orbit.Position(), eye);
  EXPECT_EQ(orbit.Look(), look);
  EXPECT_EQ(orbit.FieldOfView(), 70);
  EXPECT_EQ(orbit.Viewport().Width, 800u);
  EXPECT_EQ(orbit.FarPlane(), 5000);
  EXPECT_EQ(player.position, D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(player.eyeOffset, D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(player.look, D3DXVECTOR3(0, 0, 1));
  EXPECT_EQ(player.up, D3DXVECTOR3(0, 1, 0));
  EXPECT_EQ(player.right, D3DXVECTOR3(1, 0, 0));
  EXPECT_EQ(player.pitch, 0);
  EXPECT_EQ(player.yaw, 0);
  EXPECT_EQ(player.roll, 0);
  EXPECT_EQ(player.velocity, D3DXVECTOR3(1, 2, 3));
  EXPECT_EQ(player.friction, 400);

  // The caller then sets the eye offset, which puts the eye right on the orbit point, looking at the
  // player from 20 units behind; turning the player swings it round.
  player.SetEyeOffset({0, 0, -20});
  EXPECT_EQ(player.camera->Position(), D3DXVECTOR3(0, 0, -20));
  ExpectNear(player.camera->Look(), {0, 0, 1});
  // The eye already stands on its orbit point, so a frame without a turn must not move it.
  player.Advance(0.016f);
  EXPECT_EQ(player.camera->Position(), D3DXVECTOR3(0, 0, -20));
  ExpectNear(player.camera->Look(), {0, 0, 1});
  player.Turn(0, 10, 0);
  // With the default followLag of 0, a single frame brings the camera all the way round.
  player.Advance(0.016f);
  ExpectNear(player.camera->Position(), Rotated({0, 0, -20}, {0, 1, 0}, 10), 1e-4f);
  ExpectNear(player.camera->Look(), Rotated({0, 0, 1}, {0, 1, 0}, 10));
}

TEST(Player, SwitchingToAnUnknownModeFailsAndChangesNothing) {
  Player player;
  EXPECT_FALSE(player.SwitchCameraMode(CameraMode{3}));
  EXPECT_EQ(player.camera, nullptr);
  ASSERT_TRUE(player.SwitchCameraMode(FirstPersonMode));
  player.Shift({1, 2, 3}, false);
  Camera* camera = player.camera.get();
  // 0 is refused too, so a player cannot be switched back to having no camera.
  for (int mode : {0, 3, -1}) {
    EXPECT_FALSE(player.SwitchCameraMode(CameraMode{mode}));
    EXPECT_EQ(player.camera.get(), camera);
    EXPECT_EQ(player.cameraMode, FirstPersonMode);
    EXPECT_EQ(player.position, D3DXVECTOR3(1, 2, 3));
  }
}

TEST(Player, SetEyeOffsetPlacesTheCameraRelativeToThePlayer) {
  Player player;
  player.SetEyeOffset({0, 1, 0});  // no camera: only stored
  EXPECT_EQ(player.eyeOffset, D3DXVECTOR3(0, 1, 0));
  ASSERT_TRUE(player.SwitchCameraMode(FirstPersonMode));
  player.Shift({10, 0, 0}, false);
  // The camera goes to position + offset: (10, 0, 0) + (0, 15, 0).
  player.SetEyeOffset({0, 15, 0});
  EXPECT_EQ(player.camera->Position(), D3DXVECTOR3(10, 15, 0));
}

TEST(Player, ShiftMovesPlayerAndCameraOrFeedsTheVelocity) {
  Player player;
  ASSERT_TRUE(player.SwitchCameraMode(FirstPersonMode));
  player.SetEyeOffset({0, 15, 0});
  player.Shift({1, 2, 3}, false);
  EXPECT_EQ(player.position, D3DXVECTOR3(1, 2, 3));
  EXPECT_EQ(player.camera->Position(), D3DXVECTOR3(1, 17, 3));
  // Fed to the velocity, the shift moves neither player nor camera until a later Advance.
  player.Shift({4, 0, 0}, true);
  EXPECT_EQ(player.velocity, D3DXVECTOR3(4, 0, 0));
  EXPECT_EQ(player.position, D3DXVECTOR3(1, 2, 3));
  EXPECT_EQ(player.camera->Position(), D3DXVECTOR3(1, 17, 3));
}

TEST(Player, WalkFollowsTheCamerasLookAndThePlayersOwnAxes) {
  const float s30 = std::sin(float(TestPi / 6)), c30 = std::cos(float(TestPi / 6));
  struct Case {
    DWORD directions;
    // Forward and backward follow the camera's pitched look, so forward by 10 is about (0, -5,
    // 8.66). Right and up come from the player, whose axes the first person pitch leaves level.
    // Opposite keys cancel, and combined ones are added without normalising: forward with right is
    // about 14.1 long.
    D3DXVECTOR3 shift;  // for distance 10, camera pitched down 30 degrees, player unturned
  } cases[] = {
      {Player::MoveForward, {0, -10 * s30, 10 * c30}},
      {Player::MoveBackward, {0, 10 * s30, -10 * c30}},
      {Player::MoveRight, {10, 0, 0}},
      {Player::MoveLeft, {-10, 0, 0}},
      {Player::MoveUp, {0, 10, 0}},
      {Player::MoveDown, {0, -10, 0}},
      {Player::MoveForward | Player::MoveBackward, {0, 0, 0}},
      {Player::MoveLeft | Player::MoveRight | Player::MoveUp, {0, 10, 0}},
      {Player::MoveForward | Player::MoveRight, {10, -10 * s30, 10 * c30}},
      {0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    for (bool toVelocity : {false, true}) {
      Player player;
      ASSERT_TRUE(player.SwitchCameraMode(FirstPersonMode));
      player.Turn(30, 0, 0);
      player.Walk(c.directions, 10, toVelocity);
      SCOPED_TRACE(testing::Message() << "directions " << c.directions << " toVelocity " << toVelocity);
      // The shift must land wholly in the velocity or in the position, and the other must stay
      // zero.
      ExpectNear(toVelocity ? player.velocity : player.position, c.shift);
      ExpectNear(toVelocity ? player.position : player.velocity, {0, 0, 0});
    }
  }
}

TEST(Player, OrbitModeIgnoresShiftAndWalkButTurnSwingsTheCamera) {
  Player player;
  ASSERT_TRUE(player.SwitchCameraMode(OrbitMode));
  player.SetEyeOffset({0, 0, -20});
  player.Advance(0.016f);
  player.Shift({1, 1, 1}, false);
  player.Shift({1, 1, 1}, true);
  player.Walk(Player::MoveForward | Player::MoveUp, 50, false);
  player.Walk(Player::MoveRight, 50, true);
  EXPECT_EQ(player.position, D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(player.velocity, D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(player.camera->Position(), D3DXVECTOR3(0, 0, -20));

  player.Turn(0, 90, 0);
  EXPECT_EQ(player.camera->Position(), D3DXVECTOR3(0, 0, -20));  // turning alone does not move it
  player.Advance(0.016f);
  // The offset (0, 0, -20) turns with the player: yaw 90 takes -z to -x.
  ExpectNear(player.camera->Position(), {-20, 0, 0}, 1e-4f);
  ExpectNear(player.camera->Look(), {1, 0, 0});
  player.Turn(30, 0, 0);
  player.Advance(0.016f);
  // Pitching the player down lifts the camera behind it, to about (-17.3, 10, 0), from where it
  // looks along the player's own look.
  ExpectNear(player.camera->Position(), Rotated({-20, 0, 0}, {0, 0, -1}, 30), 1e-4f);
  ExpectNear(player.camera->Look(), player.look);
}

TEST(Player, AdvancePassesTheFollowLag) {
  for (CameraMode mode : {FirstPersonMode, OrbitMode}) {
    Player player;
    SpyCamera* spy = SpyCamera::Install(player, mode);
    player.followLag = 0.75f;
    player.Advance(0.02f);
    // One Advance makes exactly one follow call in either mode. The test must stop here on another
    // count, as the lines below index the first entry.
    ASSERT_EQ(spy->follows.size(), 1u);
    EXPECT_EQ(spy->follows[0].elapsedSeconds, 0.02f);
    EXPECT_EQ(spy->follows[0].lag, 0.75f);
  }
}

}  // namespace
