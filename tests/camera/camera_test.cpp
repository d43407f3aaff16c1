/*
 * Checks a camera's axes, matrices and settings without a device, mostly by comparing them with
 * values the tests work out separately. A camera rebuilds its view or projection only when
 * ViewMatrix or ProjectionMatrix is called, and rebuilding the view also straightens the axes.
 * Tests that need repaired axes therefore ask for the view matrix first, and tests that need the
 * raw ones read them before that. Input that allows no result is expected to leave the last usable
 * state in place.
 */
#include <random>

#include "camera/first_person_camera.h"
#include "camera/orbit_camera.h"
#include "camera/player.h"
#include "tests/camera/camera_checks.h"

namespace {

// A first person camera whose axes a test can knock out of shape, as many turns would.
class DriftedCamera : public FirstPersonCamera {
 public:
  DriftedCamera() : FirstPersonCamera(nullptr) {}
  // Writing the axes directly bypasses the camera's own turning, so the view must be marked dirty
  // by hand; otherwise a cached matrix could be returned and the axes never repaired.
  void SetAxes(const D3DXVECTOR3& r, const D3DXVECTOR3& u, const D3DXVECTOR3& l) {
    right = r;
    up = u;
    look = l;
    viewDirty = true;
  }
};

// world point -> (its offset from the eye along right, up, look), in double precision.
D3DXVECTOR3 EyeCoordinates(const Camera& camera, const D3DXVECTOR3& q) {
  // These dot products use the axes as they are now, so they agree with the view matrix only once
  // it has been rebuilt from the same axes.
  D3DXVECTOR3 d = q - camera.Position();
  return {float(Dot(d, camera.Right())), float(Dot(d, camera.Up())), float(Dot(d, camera.Look()))};
}

void ExpectViewMapsWorldToEye(Camera& camera) {
  // Fetched before the loop because building it may change the axes that EyeCoordinates reads.
  const D3DXMATRIX& view = camera.ViewMatrix();
  // The origin picks out the translation row alone, and the eye itself must land on (0, 0, 0).
  const D3DXVECTOR3 points[] = {{0, 0, 0}, {1, 2, 3}, {-50, 7, 12}, camera.Position()};
  for (const D3DXVECTOR3& q : points) {
    D3DXVECTOR3 out;
    ExpectNear(*D3DXVec3TransformCoord(&out, &q, &view), EyeCoordinates(camera, q), 1e-3f);
  }
  // A last column of (0, 0, 0, 1) keeps w at 1, so the division in D3DXVec3TransformCoord has no
  // effect.
  EXPECT_EQ(view._14, 0);
  EXPECT_EQ(view._24, 0);
  EXPECT_EQ(view._34, 0);
  EXPECT_EQ(view._44, 1);
}

TEST(Camera, StartsWithTheDocumentedSettings) {
  FirstPersonCamera camera(nullptr);
  EXPECT_EQ(camera.FieldOfView(), 60);
  EXPECT_EQ(camera.NearPlane(), 1);
  EXPECT_EQ(camera.FarPlane(), 100);
  const D3DVIEWPORT9& vp = camera.Viewport();
  EXPECT_EQ(vp.X, 0u);
  EXPECT_EQ(vp.Y, 0u);
  EXPECT_EQ(vp.Width, 640u);
  EXPECT_EQ(vp.Height, 480u);
  EXPECT_EQ(vp.MinZ, 0);
  EXPECT_EQ(vp.MaxZ, 1);
  EXPECT_EQ(camera.Position(), D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(camera.Look(), D3DXVECTOR3(0, 0, 1));
  EXPECT_EQ(camera.Up(), D3DXVECTOR3(0, 1, 0));
  EXPECT_EQ(camera.Right(), D3DXVECTOR3(1, 0, 0));
  // Both flags start set, so the first request for either matrix builds it from these defaults.
  EXPECT_TRUE(camera.ViewDirty());
  EXPECT_TRUE(camera.ProjectionDirty());
  EXPECT_EQ(camera.Owner(), nullptr);
  EXPECT_EQ(camera.Mode(), FirstPersonMode);
  EXPECT_EQ(OrbitCamera(nullptr).Mode(), OrbitMode);
}

TEST(Camera, ViewMatrixOfAYawedCameraHasKnownValues) {
  Player player;
  FirstPersonCamera camera(nullptr);
  camera.SetOwner(&player);
  camera.PlaceAt({1, 2, 3});
  camera.Turn(0, 90, 0);            // look +z -> +x, right +x -> -z
  // The axes stand in the columns: right (0, 0, -1), up (0, 1, 0), look (1, 0, 0). The last row is
  // minus the eye's dot product with each of them, so (1, 2, 3) gives 3, -2 and -1.
  D3DXMATRIX expected(0, 0, 1, 0,   //
                      0, 1, 0, 0,   //
                      -1, 0, 0, 0,  //
                      3, -2, -1, 1);
  ExpectNear(camera.ViewMatrix(), expected);
  EXPECT_FALSE(camera.ViewDirty());
}

TEST(Camera, ViewMatrixAgreesWithAnIndependentComputationAfterTurnsAndMoves) {
  Player player;
  player.position = {4, -2, 9};
  FirstPersonCamera camera(nullptr);
  camera.SetOwner(&player);
  // The steps add up on one camera, so each check sees the combined effect of the turns and moves
  // before it.
  struct Step {
    D3DXVECTOR3 move;
    float pitch, yaw, roll;
  } steps[] = {
      {{0, 0, 0}, 0, 0, 0},  {{5, 0, 0}, 30, 0, 0},      {{0, -3, 2}, 0, -45, 0},
      {{1, 1, 1}, 0, 0, 15}, {{-8, 2, 0}, -20, 170, -5}, {{0, 0, 100}, 89, 0, 0},
  };
  for (const Step& s : steps) {
    camera.Translate(s.move);
    camera.Turn(s.pitch, s.yaw, s.roll);
    ExpectViewMapsWorldToEye(camera);
    ExpectOrthonormal(camera);
  }
}

TEST(Camera, RebuildRepairsDriftedAxesKeepingTheLookDirection) {
  struct Case {
    D3DXVECTOR3 right, up, look;
  } cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 2.5f}},               // look too long
      {{5, 5, 5}, {0.1f, 1, 0.05f}, {0, 0, 1}},           // up tilted, right garbage
      {{1, 0, 0}, {0, 0.9f, 0.3f}, {0.2f, -0.1f, 0.9f}},  // everything a bit off
      {{0, 0, 0}, {0, 3, 0}, {1, 0, 1}},                  // right lost entirely
  };
  // Right has to be rebuilt from up and look, since two cases give it a useless value. Look is
  // only brought to length 1: (0, 0, 2.5) becomes (0, 0, 1).
  for (const Case& c : cases) {
    DriftedCamera camera;
    camera.SetAxes(c.right, c.up, c.look);
    camera.ViewMatrix();
    ExpectOrthonormal(camera);
    ExpectNear(camera.Look(), Unit(c.look));
    // up stays in the plane of the old up and look, on the old up's side.
    D3DXVECTOR3 normal(c.up.y * c.look.z - c.up.z * c.look.y, c.up.z * c.look.x - c.up.x * c.look.z,
                       c.up.x * c.look.y - c.up.y * c.look.x);
    // The normal is old up x old look. In the last case (0, 3, 0) x (1, 0, 1) = (3, 0, -3), and
    // the repaired up must be at right angles to it.
    EXPECT_NEAR(Dot(camera.Up(), normal), 0, 1e-5);
    // The plane check alone would also accept an up axis that had flipped over.
    EXPECT_GT(Dot(camera.Up(), c.up), 0);
    ExpectViewMapsWorldToEye(camera);
  }
}

TEST(Camera, ManySmallTurnsComeOutOrthonormalWithTheirLookDirection) {
  Player player;
  FirstPersonCamera camera(nullptr);
  camera.SetOwner(&player);
  camera.PlaceAt({0, 15, 0});
  // A fixed seed repeats the same turns on each run, so a failure can be reproduced.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> angle(-3, 3);
  for (int i = 0; i < 20000; ++i) camera.Turn(angle(random), angle(random), angle(random));
  // Read before ViewMatrix normalises the axes; read later, the repaired look would only be
  // compared with itself. The loop asks for no matrix, so the error of all the turns meets a
  // single rebuild.
  D3DXVECTOR3 drifted = camera.Look();
  camera.ViewMatrix();
  ExpectOrthonormal(camera, 1e-6);
  ExpectNear(camera.Look(), Unit(drifted), 1e-6f);
  ExpectViewMapsWorldToEye(camera);
}

TEST(Camera, MovingChangesOnlyTheTranslationRow) {
  Player player;
  FirstPersonCamera camera(nullptr);
  camera.SetOwner(&player);
  camera.Turn(25, -60, 10);
  D3DXMATRIX before = camera.ViewMatrix();
  const D3DXVECTOR3 moves[] = {{10, 0, 0}, {0, -4, 7}, {-100, 50, 3}};
  for (const D3DXVECTOR3& move : moves) {
    camera.Translate(move);
    EXPECT_TRUE(camera.ViewDirty());
    D3DXMATRIX after = camera.ViewMatrix();
    // Rows 0 to 2 hold the axes, which a move must not touch; only row 3 depends on the position.
    for (UINT r = 0; r < 3; ++r)
      for (UINT c = 0; c < 4; ++c) EXPECT_NEAR(after(r, c), before(r, c), 1e-6) << r << c;
    ExpectViewMapsWorldToEye(camera);
  }
  // PlaceAt replaces the position where Translate adds to it, so the earlier moves leave no trace.
  camera.PlaceAt({3, 3, 3});
  EXPECT_EQ(camera.Position(), D3DXVECTOR3(3, 3, 3));
  EXPECT_TRUE(camera.ViewDirty());
  ExpectViewMapsWorldToEye(camera);
}

TEST(Camera, ProjectionTakesItsAspectRatioFromTheViewport) {
  struct Case {
    DWORD width, height;
  } cases[] = {{640, 480}, {1920, 1080}, {100, 1000}, {1, 1}, {3, 2}};
  for (const Case& c : cases) {
    FirstPersonCamera camera(nullptr);
    camera.SetFieldOfView(70);
    camera.ConfigureViewport(10, 20, c.width, c.height, 1.01f, 5000, nullptr);
    EXPECT_TRUE(camera.ProjectionDirty());
    const D3DXMATRIX& p = camera.ProjectionMatrix();
    EXPECT_FALSE(camera.ProjectionDirty());
    // The cotangent of half the vertical field of view: 70 degrees gives 1 / tan(35 degrees),
    // about 1.428.
    double yScale = 1 / std::tan(70 * TestPi / 360);
    EXPECT_NEAR(p._22, yScale, 1e-5);
    // Evaluated from left to right in double, so height / width is never an integer division. For
    // 640 by 480 the result is 1.428 * 480 / 640, about 1.071.
    EXPECT_NEAR(p._11, yScale * c.height / c.width, 1e-5);
    // With w equal to the eye's z, _33 and _43 map the near plane to depth 0 and the far plane to
    // 1.
    EXPECT_NEAR(p._33, 5000 / (5000 - 1.01), 1e-5);
    EXPECT_NEAR(p._43, -1.01 * 5000 / (5000 - 1.01), 1e-4);
    EXPECT_EQ(p._34, 1);
    EXPECT_EQ(p._44, 0);
    const D3DVIEWPORT9& vp = camera.Viewport();
    EXPECT_EQ(vp.X, 10u);
    EXPECT_EQ(vp.Y, 20u);
    EXPECT_EQ(vp.MinZ, 0);
    EXPECT_EQ(vp.MaxZ, 1);
    EXPECT_EQ(camera.NearPlane(), 1.01f);
    EXPECT_EQ(camera.FarPlane(), 5000);
  }
}

TEST(Camera, FieldOfViewChangeRebuildsTheProjection) {
  FirstPersonCamera camera(nullptr);
  EXPECT_NEAR(camera.ProjectionMatrix()._22, 1 / std::tan(TestPi / 6), 1e-5);  // 60 degrees
  camera.SetFieldOfView(90);
  EXPECT_TRUE(camera.ProjectionDirty());
  // Half of 90 degrees is 45, whose tangent is 1.
  EXPECT_NEAR(camera.ProjectionMatrix()._22, 1, 1e-5);
}

// A viewport without area has no aspect ratio. Choice: keep the last projection built (identity before
// the first) and rebuild as soon as the viewport has an area again.
TEST(Camera, ViewportWithoutAreaKeepsTheLastProjectionAndNeverMakesANaN) {
  struct Case {
    DWORD width, height;
  } empty[] = {{640, 0}, {0, 480}, {0, 0}};
  for (const Case& c : empty) {
    FirstPersonCamera fresh(nullptr);
    fresh.ConfigureViewport(0, 0, c.width, c.height, 1, 100, nullptr);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&fresh.ProjectionMatrix()));

    FirstPersonCamera camera(nullptr);
    // Must be a copy: ProjectionMatrix returns a reference, and the check below would otherwise
    // compare the matrix with itself.
    D3DXMATRIX good = camera.ProjectionMatrix();
    camera.ConfigureViewport(0, 0, c.width, c.height, 2, 300, nullptr);
    ExpectFinite(camera.ProjectionMatrix());
    EXPECT_EQ(camera.ProjectionMatrix(), good);
    // The flag survives a request that could build nothing, so the next request tries again.
    EXPECT_TRUE(camera.ProjectionDirty());
    camera.ConfigureViewport(0, 0, 800, 400, 2, 300, nullptr);
    // An 800 by 400 viewport has an aspect ratio of 2, which halves _11 against _22. The value of
    // _33 shows that the new planes, 2 and 300, are in use.
    EXPECT_NEAR(camera.ProjectionMatrix()._11, camera.ProjectionMatrix()._22 / 2, 1e-5);
    EXPECT_NEAR(camera.ProjectionMatrix()._33, 300 / 298.0, 1e-5);
    EXPECT_FALSE(camera.ProjectionDirty());
  }
}

TEST(Camera, SettingsWithoutAProjectionKeepTheLastOne) {
  struct Case {
    // Equal planes make far - near zero, 0 degrees has no finite cotangent, 180 degrees flattens
    // the picture to nothing, a negative angle mirrors it, and an infinite far plane turns far /
    // (far - near) into NaN.
    float fieldOfView, nearPlane, farPlane;
  } cases[] = {{70, 5, 5}, {0, 1, 100}, {180, 1, 100}, {-10, 1, 100}, {70, 1, INFINITY}};
  for (const Case& c : cases) {
    FirstPersonCamera camera(nullptr);
    D3DXMATRIX good = camera.ProjectionMatrix();
    camera.SetFieldOfView(c.fieldOfView);
    camera.ConfigureViewport(0, 0, 640, 480, c.nearPlane, c.farPlane, nullptr);
    EXPECT_EQ(camera.ProjectionMatrix(), good) << c.fieldOfView << " " << c.nearPlane << " " << c.farPlane;
    EXPECT_TRUE(camera.ProjectionDirty());
  }
}

TEST(Camera, ApplyWithoutADeviceLeavesTheMatricesDirty) {
  FirstPersonCamera camera(nullptr);
  camera.ApplyView(nullptr);
  camera.ApplyProjection(nullptr);
  // Nothing was sent, so both flags must stay set for a later call that has a device.
  EXPECT_TRUE(camera.ViewDirty());
  EXPECT_TRUE(camera.ProjectionDirty());
}

TEST(Camera, AimAtTurnsTheAxesTowardsTheTargetAndKeepsThePosition) {
  Player player;
  FirstPersonCamera camera(nullptr);
  camera.SetOwner(&player);
  camera.PlaceAt({0, 0, -10});
  struct Case {
    D3DXVECTOR3 target, look, right;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}},
      {{10, 0, -10}, {1, 0, 0}, {0, 0, -1}},
      {{0, 0, -20}, {0, 0, -1}, {-1, 0, 0}},
      {{3, 4, 5}, Unit({3, 4, 15}), Unit({15, 0, -3})},
  };
  // One camera serves the cases in turn, so each aim starts from the axes the last one left, yet
  // the result may depend only on eye and target. In the last case target - eye is (3, 4, 15), and
  // (0, 1, 0) x (3, 4, 15) gives the right axis (15, 0, -3) before normalising.
  for (const Case& c : cases) {
    // Clears the dirty flag, so the check after AimAt shows that AimAt set it.
    camera.ViewMatrix();
    camera.AimAt(c.target);
    EXPECT_TRUE(camera.ViewDirty());
    EXPECT_EQ(camera.Position(), D3DXVECTOR3(0, 0, -10));
    ExpectNear(camera.Look(), c.look);
    ExpectNear(camera.Right(), c.right);
    ExpectOrthonormal(camera);
  }
}

// Undefined in the original design: no direction to aim along. Choice: the axes stay as they are.
TEST(Camera, AimAtWithoutADirectionKeepsTheAxes) {
  Player player;
  FirstPersonCamera camera(nullptr);
  camera.SetOwner(&player);
  camera.PlaceAt({1, 2, 3});
  camera.Turn(10, 20, 0);
  // Repairs the axes before they are saved; a later rebuild could otherwise change their last
  // digits and break the exact comparisons.
  camera.ViewMatrix();
  D3DXVECTOR3 look = camera.Look(), up = camera.Up(), right = camera.Right();
  // The second target lies at (0, 48, 0) from the eye. Its cross product with up is zero, so no
  // right axis can be formed.
  const D3DXVECTOR3 targets[] = {{1, 2, 3}, {1, 50, 3}};  // the eye itself; straight along the owner's up
  for (const D3DXVECTOR3& target : targets) {
    camera.AimAt(target);
    EXPECT_EQ(camera.Look(), look);
    EXPECT_EQ(camera.Up(), up);
    EXPECT_EQ(camera.Right(), right);
    ExpectFinite(camera.ViewMatrix());
  }
}

TEST(Camera, CopyTakesEyeAndProjectionButNotOwnerOrCache) {
  Player player;
  FirstPersonCamera first(nullptr);
  first.SetOwner(&player);
  first.PlaceAt({5, 6, 7});
  first.Turn(-30, 45, 0);
  first.SetFieldOfView(70);
  first.ConfigureViewport(1, 2, 800, 600, 1.01f, 5000, nullptr);
  // Building both matrices clears the flags of the first camera and settles its axes, so the dirty
  // flags found on the copies are their own.
  D3DXMATRIX view = first.ViewMatrix(), projection = first.ProjectionMatrix();

  OrbitCamera orbit(&first);
  FirstPersonCamera again(&orbit);
  for (Camera* copy : {static_cast<Camera*>(&orbit), static_cast<Camera*>(&again)}) {
    EXPECT_EQ(copy->Owner(), nullptr);
    EXPECT_TRUE(copy->ViewDirty());
    EXPECT_TRUE(copy->ProjectionDirty());
    EXPECT_EQ(copy->Position(), first.Position());
    EXPECT_EQ(copy->Look(), first.Look());
    EXPECT_EQ(copy->Up(), first.Up());
    EXPECT_EQ(copy->Right(), first.Right());
    EXPECT_EQ(copy->FieldOfView(), 70);
    EXPECT_EQ(copy->NearPlane(), 1.01f);
    EXPECT_EQ(copy->FarPlane(), 5000);
    EXPECT_EQ(copy->Viewport().Width, 800u);
    EXPECT_EQ(copy->Viewport().Y, 2u);
    // Checked last, since these calls rebuild the copies' matrices and would clear the flags
    // tested above.
    ExpectNear(copy->ViewMatrix(), view);
    EXPECT_EQ(copy->ProjectionMatrix(), projection);
  }
}

}  // namespace
