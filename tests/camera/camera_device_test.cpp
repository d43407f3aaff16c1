// The camera's calls on the device, checked on the recording device.
#include "camera/first_person_camera.h"
#include "camera/player.h"
#include "platform/testing/device/recording_device.h"
#include "tests/camera/camera_checks.h"

namespace {

class CameraOnDevice : public ::testing::Test {
 protected:
  // The fixture owns the reference that new gives it and ends it with Release, not delete, as the
  // device is reference counted.
  CameraOnDevice() : device(new RecordingDevice(nullptr, D3DCAPS9{}, D3DPRESENT_PARAMETERS{}, nullptr, 0)) {}
  ~CameraOnDevice() override { device->Release(); }

  D3DXMATRIX Transform(D3DTRANSFORMSTATETYPE state) {
    D3DXMATRIX m;
    EXPECT_EQ(device->GetTransform(state, &m), D3D_OK);
    return m;
  }

  RecordingDevice* device;
};

TEST_F(CameraOnDevice, ApplySetsTheViewAndProjectionTransforms) {
  Player player;
  FirstPersonCamera camera(nullptr);
  // Without an owner the Turn below would do nothing, and the view would be checked unturned.
  camera.SetOwner(&player);
  camera.PlaceAt({0, 15, 0});
  camera.Turn(10, 30, 0);
  camera.SetFieldOfView(70);
  camera.ConfigureViewport(0, 0, 1024, 768, 1.01f, 5000, nullptr);

  camera.ApplyView(device);
  camera.ApplyProjection(device);
  EXPECT_FALSE(camera.ViewDirty());
  EXPECT_FALSE(camera.ProjectionDirty());
  EXPECT_EQ(device->CallTexts("SetTransform").size(), 2u);
  EXPECT_EQ(Transform(D3DTS_VIEW), camera.ViewMatrix());
  EXPECT_EQ(Transform(D3DTS_PROJECTION), camera.ProjectionMatrix());
  // Since the two matrices differ, the checks above would fail if the view and projection states
  // were swapped.
  EXPECT_NE(Transform(D3DTS_VIEW), Transform(D3DTS_PROJECTION));

  // A later move reaches the device at the next ApplyView.
  camera.Translate({0, 0, 5});
  camera.ApplyView(device);
  // _43 holds the view's translation along the look axis, which a move along world z changes.
  EXPECT_EQ(Transform(D3DTS_VIEW)._43, camera.ViewMatrix()._43);
  EXPECT_EQ(Transform(D3DTS_VIEW), camera.ViewMatrix());
}

TEST_F(CameraOnDevice, ConfigureViewportSetsTheDeviceViewportOnlyWhenGivenOne) {
  FirstPersonCamera camera(nullptr);
  camera.ConfigureViewport(5, 6, 320, 200, 1, 10, nullptr);
  EXPECT_TRUE(device->CallTexts("SetViewport").empty());

  // Every argument but the depth planes differs from the first call, so values kept from that one
  // cannot pass.
  camera.ConfigureViewport(7, 8, 800, 600, 1, 10, device);
  ASSERT_EQ(device->CallTexts("SetViewport").size(), 1u);
  D3DVIEWPORT9 vp{};
  ASSERT_EQ(device->GetViewport(&vp), D3D_OK);
  EXPECT_EQ(vp.X, 7u);
  EXPECT_EQ(vp.Y, 8u);
  EXPECT_EQ(vp.Width, 800u);
  EXPECT_EQ(vp.Height, 600u);
  // The depth range is the full 0 to 1, independent of the near and far planes 1 and 10 passed
  // above.
  EXPECT_EQ(vp.MinZ, 0);
  EXPECT_EQ(vp.MaxZ, 1);
}

TEST_F(CameraOnDevice, FailedCallsAreIgnoredAndTheCameraStaysUsable) {
  FirstPersonCamera camera(nullptr);
  device->InjectFailure("SetTransform", D3DERR_INVALIDCALL, RecordingDevice::Always);
  device->InjectFailure("SetViewport", D3DERR_INVALIDCALL, RecordingDevice::Always);
  camera.ConfigureViewport(0, 0, 640, 480, 1, 100, device);
  camera.ApplyView(device);
  camera.ApplyProjection(device);
  // The flags are cleared even though SetTransform failed, so they tell whether the camera's
  // matrices are current, not whether the device has them.
  EXPECT_FALSE(camera.ViewDirty());
  EXPECT_FALSE(camera.ProjectionDirty());
  device->ClearInjectedFailures();
  // The projection is no longer dirty here, yet it must still be sent: skipping clean matrices
  // would leave the device without it after the earlier failure.
  camera.ApplyProjection(device);
  EXPECT_EQ(Transform(D3DTS_PROJECTION), camera.ProjectionMatrix());
}

}  // namespace
