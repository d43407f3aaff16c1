#include "camera/first_person_camera.h"
#include "camera/orbit_camera.h"
#include "camera/player.h"
#include "tests/camera/camera_checks.h"

namespace {

TEST(FirstPersonCamera, DoesNotTurnWithoutAnOwner) {
  FirstPersonCamera camera(nullptr);
  camera.ViewMatrix();
  camera.Turn(10, 20, 5);
  EXPECT_FALSE(camera.ViewDirty());
  EXPECT_EQ(camera.Look(), D3DXVECTOR3(0, 0, 1));
}

TEST(FirstPersonCamera, ZeroTurnOnlyMarksTheViewDirty) {
  Player player;
  FirstPersonCamera camera(nullptr);
  camera.SetOwner(&player);
  camera.PlaceAt({1, 2, 3});
  camera.ViewMatrix();
  camera.Turn(0, 0, 0);
  EXPECT_TRUE(camera.ViewDirty());
  EXPECT_EQ(camera.Position(), D3DXVECTOR3(1, 2, 3));
  EXPECT_EQ(camera.Look(), D3DXVECTOR3(0, 0, 1));
  EXPECT_EQ(camera.Up(), D3DXVECTOR3(0, 1, 0));
  EXPECT_EQ(camera.Right(), D3DXVECTOR3(1, 0, 0));
}

// Pitch about the camera's right, then yaw about the player's up, then roll about the player's look with
// the eye swinging around the player: worked out independently, rotation by rotation.
TEST(FirstPersonCamera, TurnsPitchThenYawThenRollAboutTheirAxes) {
  struct Case {
    float pitch, yaw, roll;
    float playerYaw;  // the player's own axes turned about the world's up first
  } cases[] = {
      {30, 0, 0, 0},   {0, 45, 0, 0},      {0, 0, 10, 0},   {20, 30, -15, 0},
      {-60, 90, 5, 0}, {15, -120, 20, 40}, {89, 0, 0, -75}, {0, 0, -20, 200},
  };
  for (const Case& c : cases) {
    Player player;
    player.position = {3, -1, 2};
    player.look = Rotated({0, 0, 1}, {0, 1, 0}, c.playerYaw);
    player.right = Rotated({1, 0, 0}, {0, 1, 0}, c.playerYaw);
    FirstPersonCamera camera(nullptr);
    camera.SetOwner(&player);
    D3DXVECTOR3 eye = player.position + D3DXVECTOR3(0, 15, 0);
    camera.PlaceAt(eye);

    D3DXVECTOR3 look(0, 0, 1), up(0, 1, 0), right(1, 0, 0);
    auto turn = [&](D3DXVECTOR3 axis, float degrees) {  // a copy: the axis may be turned itself
      look = Rotated(look, axis, degrees);
      up = Rotated(up, axis, degrees);
      right = Rotated(right, axis, degrees);
    };
    if (c.pitch != 0) turn(right, c.pitch);
    if (c.yaw != 0) turn(player.up, c.yaw);
    if (c.roll != 0) {
      eye = Rotated(eye - player.position, player.look, c.roll) + player.position;
      turn(player.look, c.roll);
    }

    camera.Turn(c.pitch, c.yaw, c.roll);
    SCOPED_TRACE(testing::Message() << c.pitch << " " << c.yaw << " " << c.roll << " " << c.playerYaw);
    ExpectNear(camera.Look(), look);
    ExpectNear(camera.Up(), up);
    ExpectNear(camera.Right(), right);
    ExpectNear(camera.Position(), eye, 1e-4f);
    EXPECT_TRUE(camera.ViewDirty());
  }
}

TEST(FirstPersonCamera, RollSwingsTheEyeSidewaysAboutThePlayersLookAxis) {
  Player player;
  player.position = {2, 0, 0};
  FirstPersonCamera camera(nullptr);
  camera.SetOwner(&player);
  camera.PlaceAt({2, 10, 0});  // eye offset straight up
  camera.Turn(0, 0, 10);
  double s = std::sin(10 * TestPi / 180), c = std::cos(10 * TestPi / 180);
  ExpectNear(camera.Position(), {float(2 - 10 * s), float(10 * c), 0});
  // The eye stays on the circle about the player, and the camera's up leans the same way.
  D3DXVECTOR3 arm = camera.Position() - player.position;
  EXPECT_NEAR(D3DXVec3Length(&arm), 10, 1e-5);
  ExpectNear(camera.Up(), {float(-s), float(c), 0});
}

TEST(FirstPersonCamera, MovesWithTranslateButIgnoresFollow) {
  Player player;
  FirstPersonCamera camera(nullptr);
  camera.SetOwner(&player);
  player.eyeOffset = {0, 0, -20};
  camera.Translate({1, 2, 3});
  camera.ViewMatrix();
  camera.Follow(0.5f, 0);
  EXPECT_EQ(camera.Position(), D3DXVECTOR3(1, 2, 3));
  EXPECT_FALSE(camera.ViewDirty());
}

TEST(OrbitCamera, IgnoresTranslateAndTurn) {
  Player player;
  OrbitCamera camera(nullptr);
  camera.SetOwner(&player);
  camera.PlaceAt({0, 0, -20});
  camera.ViewMatrix();
  camera.Translate({5, 5, 5});
  camera.Turn(10, 20, 5);
  EXPECT_EQ(camera.Position(), D3DXVECTOR3(0, 0, -20));
  EXPECT_EQ(camera.Look(), D3DXVECTOR3(0, 0, 1));
  EXPECT_FALSE(camera.ViewDirty());
}

TEST(OrbitCamera, FollowCoversTheLagFractionOfTheDistanceAndNeverOvershoots) {
  struct Case {
    float lag, elapsed, fraction;
  } cases[] = {
      {0, 0.016f, 1},    // no lag: all the way every frame
      {2, 0.5f, 0.25f},  // a quarter
      {1, 0.1f, 0.1f},   //
      {0.5f, 0.5f, 1},   // elapsed == lag: all of it
      {0.1f, 0.5f, 1},   // elapsed > lag: all of it, not five times it
  };
  for (const Case& c : cases) {
    Player player;
    player.position = {1, 2, 3};
    player.eyeOffset = {0, 0, -20};
    OrbitCamera camera(nullptr);
    camera.SetOwner(&player);
    D3DXVECTOR3 start(11, 7, 3), desired(1, 2, -17);
    camera.PlaceAt(start);
    camera.Follow(c.elapsed, c.lag);
    SCOPED_TRACE(testing::Message() << "lag " << c.lag << " elapsed " << c.elapsed);
    ExpectNear(camera.Position(), start + (desired - start) * c.fraction, 1e-4f);
    if (c.fraction == 1) {
      EXPECT_EQ(camera.Position(), desired);
    }
    ExpectNear(camera.Look(), Unit(player.position - camera.Position()));
    ExpectOrthonormal(camera);
    EXPECT_GT(Dot(camera.Up(), player.up), 0);
    EXPECT_TRUE(camera.ViewDirty());
  }
}

TEST(OrbitCamera, ReadsTheEyeOffsetInThePlayersAxes) {
  struct Case {
    float playerYaw;
    D3DXVECTOR3 offset, desired;
  } cases[] = {
      {0, {0, 0, -20}, {0, 0, -20}},
      {90, {0, 0, -20}, {-20, 0, 0}},  // player looks along +x: behind is -x
      {90, {3, 4, 0}, {0, 4, -3}},     // right of a player looking along +x is -z
      {180, {1, 0, -5}, {-1, 0, 5}},
  };
  for (const Case& c : cases) {
    Player player;
    player.position = {10, 0, 10};
    player.look = Rotated({0, 0, 1}, {0, 1, 0}, c.playerYaw);
    player.right = Rotated({1, 0, 0}, {0, 1, 0}, c.playerYaw);
    player.eyeOffset = c.offset;
    OrbitCamera camera(nullptr);
    camera.SetOwner(&player);
    camera.Follow(0.016f, 0);
    ExpectNear(camera.Position(), c.desired + player.position, 1e-4f);
  }
}

TEST(OrbitCamera, SnapsOntoTheDesiredPointWithinOneHundredthAndLeavesItAloneWhenOnIt) {
  Player player;
  player.eyeOffset = {0, 0, -20};
  const D3DXVECTOR3 desired(0, 0, -20);
  struct Case {
    D3DXVECTOR3 start;
    bool moves;
  } cases[] = {
      {{0.005f, 0, -20}, true},   // within 0.01: straight onto it
      {{0, 0.0099f, -20}, true},  //
      {{0, 0, -20}, false},       // on it: not moved, not re-aimed
  };
  for (const Case& c : cases) {
    // Start from a camera that looks elsewhere, so a re-aim shows.
    FirstPersonCamera turned(nullptr);
    turned.SetOwner(&player);
    turned.Turn(0, 90, 0);
    OrbitCamera camera(&turned);
    camera.PlaceAt(c.start);  // before it has an owner, so it is not aimed yet
    camera.SetOwner(&player);
    camera.ViewMatrix();
    camera.Follow(0.01f, 2);  // a long lag would cover only 1/200 of the way
    EXPECT_EQ(camera.Position(), desired);
    if (c.moves) {
      ExpectNear(camera.Look(), Unit(-desired));
      EXPECT_TRUE(camera.ViewDirty());
    } else {
      EXPECT_EQ(camera.Look(), turned.Look());
      EXPECT_FALSE(camera.ViewDirty());
    }
  }
}

TEST(OrbitCamera, PlacingAimsAtTheOwner) {
  Player player;
  player.position = {1, 2, 3};
  const D3DXVECTOR3 places[] = {{1, 2, -17}, {21, 2, 3}, {-5, 10, 0}};
  for (const D3DXVECTOR3& place : places) {
    FirstPersonCamera turned(nullptr);
    turned.SetOwner(&player);
    turned.Turn(40, 120, 0);
    OrbitCamera camera(&turned);
    camera.SetOwner(&player);
    camera.PlaceAt(place);
    EXPECT_EQ(camera.Position(), place);
    ExpectNear(camera.Look(), Unit(player.position - place));
    ExpectOrthonormal(camera);
    EXPECT_TRUE(camera.ViewDirty());
  }
  // Without an owner there is nothing to aim at: the axes stay.
  OrbitCamera lone(nullptr);
  lone.PlaceAt({0, 0, 5});
  EXPECT_EQ(lone.Look(), D3DXVECTOR3(0, 0, 1));
}

TEST(OrbitCamera, DoesNotFollowWithoutAnOwner) {
  OrbitCamera camera(nullptr);
  camera.PlaceAt({4, 4, 4});
  camera.ViewMatrix();
  camera.Follow(1, 0);
  EXPECT_EQ(camera.Position(), D3DXVECTOR3(4, 4, 4));
  EXPECT_FALSE(camera.ViewDirty());
}

}  // namespace
