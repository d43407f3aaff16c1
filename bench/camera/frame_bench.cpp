// A frame's worth of player and camera work as the input step does it: a mouse turn, held keys, the
// advance by the frame time and the view rebuild and apply. Reports time per frame and heap allocations
// per frame (expected 0).
#include <benchmark/benchmark.h>

#include "camera/player.h"
#include "platform/testing/device/recording_device.h"
#include "tests/camera/allocation_counter.h"

namespace {

constexpr float FrameSeconds = 1.0f / 60;

void SetUp(Player& player, CameraMode mode) {
  player.SwitchCameraMode(mode);
  player.maxHorizontalSpeed = player.maxVerticalSpeed = mode == FirstPersonMode ? 90.0f : 0.0f;
  player.friction = mode == FirstPersonMode ? 400.0f : 0.0f;
  player.SetEyeOffset(mode == FirstPersonMode ? D3DXVECTOR3(0, 15, 0) : D3DXVECTOR3(0, 0, -20));
  player.camera->SetFieldOfView(70);
  player.camera->ConfigureViewport(0, 0, 640, 480, 1.01f, 5000, nullptr);
}

// device null: the view is rebuilt but not sent anywhere, which isolates the camera's own cost.
void RunFrames(benchmark::State& state, CameraMode mode, IDirect3DDevice9* device) {
  Player player;
  SetUp(player, mode);
  float turn = 0.5f;
  // Settle any first-use work (the device's first transform) before counting.
  player.Advance(FrameSeconds);
  player.camera->ApplyView(device);
  long before = allocationCount.load();
  for (auto _ : state) {
    turn = -turn;  // a small wobble of the mouse, so every frame turns and the view is rebuilt
    player.Turn(turn, 0.33333334f, 0);
    player.Walk(Player::MoveForward | Player::MoveRight, FrameSeconds * 500, true);
    player.Advance(FrameSeconds);
    if (device != nullptr)
      player.camera->ApplyView(device);
    else
      benchmark::DoNotOptimize(player.camera->ViewMatrix());
  }
  double frames = double(state.iterations());
  state.counters["allocs/frame"] = double(allocationCount.load() - before) / frames;
  state.SetItemsProcessed(state.iterations());
}

void FirstPersonFrame(benchmark::State& state) { RunFrames(state, FirstPersonMode, nullptr); }
void OrbitFrame(benchmark::State& state) { RunFrames(state, OrbitMode, nullptr); }

void FirstPersonFrameOnRecordingDevice(benchmark::State& state) {
  auto* device = new RecordingDevice(nullptr, D3DCAPS9{}, D3DPRESENT_PARAMETERS{}, nullptr, 0);
  device->SetRecording(false);  // the call log is test machinery, not the camera's cost
  RunFrames(state, FirstPersonMode, device);
  device->Release();
}

// The view rebuild alone (after a move), and the lazy path when nothing changed.
void ViewRebuild(benchmark::State& state) {
  Player player;
  SetUp(player, FirstPersonMode);
  player.Turn(15, 294.3f, 0);
  for (auto _ : state) {
    player.camera->Translate(D3DXVECTOR3(0.01f, 0, 0));
    benchmark::DoNotOptimize(player.camera->ViewMatrix());
  }
}

void ViewUnchanged(benchmark::State& state) {
  Player player;
  SetUp(player, FirstPersonMode);
  for (auto _ : state) benchmark::DoNotOptimize(player.camera->ViewMatrix());
}

BENCHMARK(ViewRebuild);
BENCHMARK(ViewUnchanged);
BENCHMARK(FirstPersonFrame);
BENCHMARK(OrbitFrame);
BENCHMARK(FirstPersonFrameOnRecordingDevice);

}  // namespace

BENCHMARK_MAIN();
