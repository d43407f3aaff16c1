// The player and camera driven the way the application's start-up, Camera menu and input step drive
// them, through the same calls.
#include "camera/player.h"
#include "tests/camera/camera_checks.h"

namespace {

// A failed ASSERT_TRUE leaves only this helper: the calling test goes on, without the settings
// below.
void ChooseFirstPerson(Player& player, const D3DXVECTOR3& eyeOffset) {
  ASSERT_TRUE(player.SwitchCameraMode(FirstPersonMode));
  player.gravity = {0, 0, 0};
  player.maxHorizontalSpeed = player.maxVerticalSpeed = 90;
  player.friction = 400;
  player.SetEyeOffset(eyeOffset);
  player.followLag = 0;
}

void ChooseOrbit(Player& player) {
  ASSERT_TRUE(player.SwitchCameraMode(OrbitMode));
  player.gravity = {0, 0, 0};
  player.friction = 0;
  player.maxHorizontalSpeed = player.maxVerticalSpeed = 0;
  player.SetEyeOffset({0, 0, -20});
  player.followLag = 0;
}

// The orbit zoom of a right-button drag: the eye goes farther back by dy, never closer than 5.
void Zoom(Player& player, float dy) {
  // The eye sits behind the player, so z is negative and a positive dy lowers it further: from
  // -20, a dy of 10 gives -30. From -27, a dy of -30 would give 3, in front of the player, and is
  // held at -5.
  float z = player.eyeOffset.z - dy;
  if (z >= -5) z = -5;
  player.SetEyeOffset({0, 0, z});
}

TEST(ApplicationUse, StartUpPlacesTheEyeAboveTheStartLookingDownAndAcross) {
  Player player;
  ChooseFirstPerson(player, {0, 15, 0});
  const D3DXVECTOR3 start(1241.25f, 501.403f, -225.027f);
  player.Shift(start - player.position, false);
  player.Turn(15, 294.3f, 0);
  Camera& camera = *player.camera;
  camera.SetFieldOfView(70);
  camera.ConfigureViewport(0, 0, 640, 480, 1.01f, 5000, nullptr);

  EXPECT_EQ(player.position, start);
  ExpectNear(camera.Position(), start + D3DXVECTOR3(0, 15, 0), 1e-3f);
  EXPECT_FLOAT_EQ(player.pitch, 15);
  EXPECT_FLOAT_EQ(player.yaw, 294.3f);
  // Pitch comes first, about the unturned x axis, and tilts the look down to about (0, -0.26,
  // 0.97); the yaw about the vertical then keeps that slope.
  D3DXVECTOR3 look = Rotated(Rotated({0, 0, 1}, {1, 0, 0}, 15), {0, 1, 0}, 294.3);
  ExpectNear(camera.Look(), look);
  ExpectNear(player.look, Rotated({0, 0, 1}, {0, 1, 0}, 294.3));  // the player only yaws
  camera.ViewMatrix();
  ExpectOrthonormal(camera);
  EXPECT_EQ(camera.FarPlane(), 5000);
  ExpectFinite(camera.ProjectionMatrix());
}

TEST(ApplicationUse, FirstPersonAgainKeepsThePlayerAndLowersTheEye) {
  Player player;
  ChooseFirstPerson(player, {0, 15, 0});
  player.Shift({100, 20, 30}, false);
  Camera* camera = player.camera.get();
  ChooseFirstPerson(player, {0, 10, 0});
  // Choosing the mode again keeps the same camera object, and the new offset replaces the old one:
  // 20 + 10 puts the eye at height 30.
  EXPECT_EQ(player.camera.get(), camera);
  EXPECT_EQ(player.position, D3DXVECTOR3(100, 20, 30));
  EXPECT_EQ(camera->Position(), D3DXVECTOR3(100, 30, 30));
}

TEST(ApplicationUse, OrbitLooksAtTheOriginFromBehindAndZoomsBackAlongThePlayersLook) {
  Player player;
  ChooseFirstPerson(player, {0, 15, 0});
  player.Shift({500, 50, 500}, false);
  player.Turn(15, 294.3f, 0);
  ChooseOrbit(player);
  // Entering orbit mode undoes the earlier shift and turn, so the offset of -20 lies along the
  // world's z again.
  EXPECT_EQ(player.position, D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(player.camera->Position(), D3DXVECTOR3(0, 0, -20));
  ExpectNear(player.camera->Look(), {0, 0, 1});

  player.Turn(0, 90, 0);  // a left-button drag to the right
  player.Advance(1.0f / 60);
  // The player now looks along +x, so 20 behind it is -x; with no lag a single Advance covers the
  // whole way.
  ExpectNear(player.camera->Position(), {-20, 0, 0}, 1e-4f);

  struct Step {
    // The steps build on each other, starting from -20; the third and fourth reach the limit of
    // -5, and the last starts from there.
    float dy, z;
  } zooms[] = {{10, -30}, {-3, -27}, {-30, -5}, {-1, -5}, {4, -9}};
  for (const Step& s : zooms) {
    Zoom(player, s.dy);
    player.Advance(1.0f / 60);
    EXPECT_EQ(player.eyeOffset.z, s.z);
    ExpectNear(player.camera->Position(), {s.z, 0, 0}, 1e-4f);
    ExpectNear(player.camera->Look(), {1, 0, 0});
  }
}

}  // namespace
