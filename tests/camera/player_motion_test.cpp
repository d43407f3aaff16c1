// The first person flight: acceleration by held keys, speed limits, friction and rest.
#include "camera/player.h"
#include "tests/camera/camera_checks.h"

namespace {

constexpr float KeyAcceleration = 500;  // what held direction keys put into the velocity per second

// A first person player with the application's walking settings.
void StartWalking(Player& player) {
  // A fatal assertion leaves only this helper, not the calling test, and needs a function that
  // returns void.
  ASSERT_TRUE(player.SwitchCameraMode(FirstPersonMode));
  player.maxHorizontalSpeed = player.maxVerticalSpeed = 90;
  player.friction = 400;
  player.SetEyeOffset({0, 15, 0});
}

// One frame of input: keys held accelerate, then the player advances. Returns the distance travelled
// per second in that frame.
float Frame(Player& player, DWORD directions, float dt) {
  D3DXVECTOR3 before = player.position;
  // The keys add to the velocity in proportion to dt, so the acceleration does not depend on the
  // frame rate: at 60 frames per second each frame adds 500 / 60, about 8.3.
  if (directions != 0) player.Walk(directions, dt * KeyAcceleration, true);
  player.Advance(dt);
  D3DXVECTOR3 moved = player.position - before;
  return D3DXVec3Length(&moved) / dt;
}

TEST(PlayerMotion, WalkingReachesAndHoldsTheSpeedLimitThenFrictionStopsItWithinAQuarterSecond) {
  struct Case {
    float dt;
    DWORD directions;
  } cases[] = {
      {1.0f / 60, Player::MoveForward},
      {1.0f / 144, Player::MoveForward},
      {1.0f / 30, Player::MoveRight},
      {1.0f / 60, Player::MoveUp},
      {1.0f / 60, Player::MoveBackward | Player::MoveLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dt " << c.dt << " directions " << c.directions);
    Player player;
    StartWalking(player);
    // A negative value means the limit has not been reached yet.
    float t = 0, reached = -1;
    for (; t < 3; t += c.dt) {
      float speed = Frame(player, c.directions, c.dt);
      EXPECT_LE(speed, 90.001f);
      // From this frame on the speed must stay within 0.001 of the limit, not merely touch it
      // once.
      if (reached < 0 && speed > 89.999f) reached = t;
      if (reached >= 0) {
        EXPECT_NEAR(speed, 90, 1e-3) << "at " << t << " s";
      }
    }
    EXPECT_GE(reached, 0);
    // Even with friction 400 working against the keys' 500, a gain of 100 per second remains,
    // which takes 90 / 100 = 0.9 s to reach the limit.
    EXPECT_LT(reached, 1.5f);
    // The camera travelled with the player.
    ExpectNear(player.camera->Position(), player.position + D3DXVECTOR3(0, 15, 0), 1e-3f);

    // Released: friction 400 takes at most 90 / 400 s, and the stop is exact.
    float stoppedAfter = -1;
    for (float since = 0; since < 1; since += c.dt) {
      D3DXVECTOR3 before = player.position;
      Frame(player, 0, c.dt);
      // Only an exactly unchanged position counts as a stop, so a player creeping on or swinging
      // about zero would leave this at -1.
      if (stoppedAfter < 0 && player.position == before) stoppedAfter = since;
    }
    EXPECT_GE(stoppedAfter, 0);
    // 90 / 400 is 0.225 s. Rounded up to whole frames of 1/30 s that makes 7 frames, or 0.233 s,
    // which still fits.
    EXPECT_LE(stoppedAfter, 0.25f);
    EXPECT_EQ(player.velocity, D3DXVECTOR3(0, 0, 0));
  }
}

TEST(PlayerMotion, ThreeKeysTogetherStillTravelAtTheLimit) {
  Player player;
  StartWalking(player);
  // The limit applies to the length of the velocity. Cutting each axis to 90 separately would let
  // three keys reach 90 * sqrt(3), about 156.
  float speed = 0;
  for (int i = 0; i < 240; ++i)
    speed = Frame(player, Player::MoveForward | Player::MoveRight | Player::MoveUp, 1.0f / 60);
  EXPECT_NEAR(speed, 90, 1e-3);
}

TEST(PlayerMotion, SpeedLimitIsMixedByTheTiltOfTheMotion) {
  // limit = horizontal + (vertical - horizontal) * asin(|tilt|) * 0.6366223
  auto expected = [](double horizontal, double vertical, double tiltDegrees) {
    // The arcsine of the tilt's sine is the angle itself in radians. For limits 90 and 170 at 30
    // degrees: 90 + 80 * 0.5236 * 0.6366 = 116.67.
    return horizontal + (vertical - horizontal) * std::abs(tiltDegrees) * TestPi / 180 * 0.6366223;
  };
  struct Case {
    float horizontal, vertical, tiltDegrees;
  } cases[] = {
      {90, 90, 0},
      {90, 90, 90},
      {90, 90, 37},
      {90, 170, 0},
      {90, 170, 30},
      {90, 170, 90},
      {90, 170, -45},
      {170, 90, 60},
      {170, 90, -90},
      {0, 0, 10},
      // A wide spread shows the constant itself: with 2 / pi the vertical limit would be 0.039 lower.
      {0, 10000, 90},
      {0, 10000, -50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.horizontal << "/" << c.vertical << " at " << c.tiltDegrees);
    Player player;
    ASSERT_TRUE(player.SwitchCameraMode(FirstPersonMode));
    player.maxHorizontalSpeed = c.horizontal;
    player.maxVerticalSpeed = c.vertical;
    // Friction would pull the speed below the limit being measured.
    player.friction = 0;
    double tilt = c.tiltDegrees * TestPi / 180;
    // 0.6 and 0.8 form a horizontal vector of length 1, so the direction has length 1 too and its
    // y is the sine of the tilt.
    D3DXVECTOR3 direction(float(std::cos(tilt) * 0.6), float(std::sin(tilt)), float(std::cos(tilt) * 0.8));
    // Far above the largest limit in the table, so each case is cut.
    player.Shift(direction * 1e6f, true);
    float speed = Frame(player, 0, 0.01f);
    double limit = expected(c.horizontal, c.vertical, c.tiltDegrees);
    EXPECT_NEAR(D3DXVec3Length(&player.velocity), limit, 1e-6 * limit + 1e-4);
    // The distance travelled must obey the limit as well as the stored velocity. The fixed part of
    // the tolerance serves the case whose limit is 0, where there is also no direction left to
    // compare.
    EXPECT_NEAR(speed, limit, 1e-5 * limit + 1e-4);
    // The direction of motion is kept.
    if (speed > 0) ExpectNear(Unit(player.position), direction, 1e-4f);
  }
  // Below the limit nothing is cut.
  Player player;
  ASSERT_TRUE(player.SwitchCameraMode(FirstPersonMode));
  player.friction = 0;
  // The length is 50, below the default limits of 125.
  player.Shift({0, 30, 40}, true);
  EXPECT_NEAR(Frame(player, 0, 0.01f), 50, 1e-3);
}

TEST(PlayerMotion, PlayerAtRestStaysExactlyAtRest) {
  for (CameraMode mode : {FirstPersonMode, OrbitMode}) {
    Player player;
    ASSERT_TRUE(player.SwitchCameraMode(mode));
    player.friction = 400;
    player.SetEyeOffset({0, 15, -20});
    // One frame lets the camera settle before its position is saved. After that, friction on a
    // zero velocity must neither nudge anything nor divide by the zero length, since a NaN fails
    // the equality checks.
    player.Advance(0.016f);
    D3DXVECTOR3 eye = player.camera->Position();
    for (int i = 0; i < 1000; ++i) player.Advance(0.016f);
    EXPECT_EQ(player.position, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(player.velocity, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(player.camera->Position(), eye);
    ExpectFinite(player.camera->ViewMatrix());
  }
}

TEST(PlayerMotion, GravityAcceleratesUpToTheVerticalLimit) {
  Player player;
  ASSERT_TRUE(player.SwitchCameraMode(FirstPersonMode));
  player.friction = 0;
  player.maxVerticalSpeed = 60;
  player.gravity = {0, -30, 0};
  float speed = Frame(player, 0, 0.5f);
  // Gravity adds 30 * 0.5 = 15, and the frame already travels at that speed, so the velocity
  // changes before the position does.
  EXPECT_NEAR(speed, 15, 1e-4);
  // Eleven frames would add up to 165 without a limit. The fall is straight down, so only the
  // vertical limit of 60 counts and the horizontal 125 plays no part.
  for (int i = 0; i < 10; ++i) speed = Frame(player, 0, 0.5f);
  EXPECT_NEAR(speed, 60, 1e-3);
  EXPECT_LT(player.position.y, 0);
}

TEST(PlayerMotion, OrbitModeDoesNotMove) {
  Player player;
  ASSERT_TRUE(player.SwitchCameraMode(OrbitMode));
  // Set directly because Shift and Walk are ignored in orbit mode. The velocity must come through
  // Advance untouched by gravity and the default friction.
  player.velocity = {10, 0, 0};
  player.gravity = {0, -10, 0};
  player.Advance(0.5f);
  EXPECT_EQ(player.position, D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(player.velocity, D3DXVECTOR3(10, 0, 0));
}

}  // namespace
