// A frame as the scene renderer issues it: 500 meshes totalling about 2 million triangles, each with its
// own world matrix, material and texture, under four lights. The same frame is drawn through the
// renderer's Direct3D calls and with bare GL calls on the same buffers and the same shader, frames
// alternating so both see the same machine state. Reports median frame times, their ratio (bare / ours,
// 1 means no overhead) and GL calls per frame against the Direct3D calls made.
//
// With the GL device built, "ours" goes through the device's IDirect3DDevice9 (a real window and back
// buffer); otherwise straight through the renderer the device forwards to.
//
// Usage: bench_render [frames]   (needs a display; run under xvfb-run without one)
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/gl/render/fixed_function_program.h"
#include "platform/gl/render/gl_call_count.h"
#include "platform/gl/render/gl_renderer.h"
#include "platform/gl/render/gl_resources.h"
#if LOD_BENCH_DEVICE
#include "platform/win/win32.h"
#endif

namespace {

// 500 meshes at 4000 triangles each give the 2,000,000 triangles of the frame.
constexpr int MeshCount = 500;
// Each of the 40 x 50 cells becomes two triangles. The grid has 41 x 51 = 2091 vertices, which
// must stay within 65536 because the indices are WORDs.
constexpr int GridX = 40, GridY = 50;  // 4000 triangles per mesh
constexpr int TargetWidth = 640, TargetHeight = 480;

// Eight packed floats, 32 bytes: position at offset 0, normal at 12, texture coordinates at 24.
// The FVF code 0x112 (position, normal, one texture set) and the glVertexAttribPointer offsets in
// Run both depend on this layout, so a change here must be made in all three places.
struct Vertex {
  float x, y, z, nx, ny, nz, u, v;
};

// Each mesh holds its own reference to a vertex and an index buffer, which Run releases at its
// end. Both the Direct3D path and the bare path draw from these same buffers.
struct Mesh {
  IDirect3DVertexBuffer9* vertices = nullptr;
  IDirect3DIndexBuffer9* indices = nullptr;
  UINT vertexCount = 0, triangleCount = 0;
  D3DMATRIX world{};
  // Indices into Run's arrays of 8 materials and 4 textures.
  int material = 0, texture = 0;
  GLuint vertexArray = 0;  // for the bare path
};

D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1;
  return m;
}

// Computes a * b in Direct3D's row-vector order, so a is applied first: Multiply(world, view)
// takes a point from mesh space to camera space. The sum starts from the zeroed r.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    }
  }
  return r;
}

// Takes its argument by value, so the caller's order survives the sort. The list must not be
// empty. 15 values give the one at index 7; an even count gives the upper of the two middle
// values, not their mean.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

// Draws the frames through api (the device or the renderer) and with bare GL into framebuffer; restore
// tells the renderer that bare GL calls were made.
template <class Api>
void Run(Api& api, GLuint framebuffer, const std::function<void()>& restore, int frames) {
    // Meshes: wavy grids spread over a 25 x 20 wall in front of the camera.
    std::vector<Mesh> meshes(MeshCount);
    // The geometry is built once on the CPU and copied into separate buffers for each mesh, so
    // every draw needs its own stream and index binding although the contents are equal.
    std::vector<Vertex> vertices;
    std::vector<WORD> indices;
    // Both loops include the end value, since a row of 40 cells needs 41 vertices.
    for (int y = 0; y <= GridY; ++y) {
      for (int x = 0; x <= GridX; ++x) {
        float fx = static_cast<float>(x) / GridX, fy = static_cast<float>(y) / GridY;
        // Positions run from -0.5 to 0.5, so a mesh is one unit wide. The normals point towards
        // the camera along -z and are not unit length: the first is (0.3, 0, -1), about 1.04 long.
        // Both paths therefore switch on normalisation in the shader.
        vertices.push_back({fx - 0.5f, fy - 0.5f, 0.05f * std::sin(fx * 12.0f) * std::cos(fy * 9.0f),
                            0.3f * std::cos(fx * 12.0f), 0.2f * std::sin(fy * 9.0f), -1.0f, fx, fy});
      }
    }
    for (int y = 0; y < GridY; ++y) {
      for (int x = 0; x < GridX; ++x) {
        // a and b are neighbours in one row, c and d sit above them in the next. The first cell
        // has a = 0, b = 1, c = 41, d = 42 and yields triangles (41, 42, 0) and (42, 1, 0). Both
        // run clockwise as the camera sees them, so the order matters once culling is on.
        WORD a = static_cast<WORD>(y * (GridX + 1) + x), b = static_cast<WORD>(a + 1);
        WORD c = static_cast<WORD>(a + GridX + 1), d = static_cast<WORD>(c + 1);
        indices.insert(indices.end(), {c, d, a, d, b, a});
      }
    }
    long long triangles = 0;
    for (int i = 0; i < MeshCount; ++i) {
      Mesh& mesh = meshes[i];
      UINT vertexBytes = static_cast<UINT>(vertices.size() * sizeof(Vertex));
      UINT indexBytes = static_cast<UINT>(indices.size() * sizeof(WORD));
      api.CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, 0x112, D3DPOOL_MANAGED, &mesh.vertices, nullptr);
      api.CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &mesh.indices,
                                 nullptr);
      void* data;
      // Offset 0 and size 0 lock the whole buffer.
      mesh.vertices->Lock(0, 0, &data, 0);
      std::copy(vertices.begin(), vertices.end(), static_cast<Vertex*>(data));
      mesh.vertices->Unlock();
      mesh.indices->Lock(0, 0, &data, 0);
      std::copy(indices.begin(), indices.end(), static_cast<WORD*>(data));
      mesh.indices->Unlock();
      mesh.vertexCount = static_cast<UINT>(vertices.size());
      mesh.triangleCount = static_cast<UINT>(indices.size() / 3);
      triangles += mesh.triangleCount;
      mesh.world = Identity();
      // Lays the meshes out one unit apart, 25 to a row, with seven depths. Mesh 37 lands at x =
      // 12 - 12 = 0, y = 1 - 10 = -9 and z = 0.5 * 2 = 1.
      mesh.world._41 = static_cast<float>(i % 25) - 12.0f;
      mesh.world._42 = static_cast<float>(i / 25) - 10.0f;
      mesh.world._43 = 0.5f * static_cast<float>(i % 7);
      // Consecutive meshes always differ in material and texture, so neither can be carried over
      // from one draw to the next. The divisors must match the sizes of the two arrays below.
      mesh.material = i % 8;
      mesh.texture = i % 4;
    }
    std::vector<D3DMATERIAL9> materials(8);
    for (int i = 0; i < 8; ++i) {
      float t = static_cast<float>(i) / 8.0f;
      // The members go in as diffuse, ambient, specular, emissive and power. Only diffuse varies,
      // with t running from 0 to 0.875.
      materials[i] = {{0.5f + t * 0.5f, 0.8f - t * 0.5f, 0.6f, 1}, {0.4f, 0.4f, 0.4f, 1}, {0.5f, 0.5f, 0.5f, 1}, {}, 8};
    }
    std::vector<IDirect3DTexture9*> textures(4);
    for (int i = 0; i < 4; ++i) {
      // A level count of 0 asks for the full mipmap chain, seven levels from 64x64 down to 1x1.
      // The loop below fills each one, since the samplers read between levels.
      api.CreateTexture(64, 64, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &textures[i], nullptr);
      for (UINT level = 0; level < textures[i]->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc;
        D3DLOCKED_RECT locked;
        textures[i]->GetLevelDesc(level, &desc);
        textures[i]->LockRect(level, &locked, nullptr, 0);
        for (UINT y = 0; y < desc.Height; ++y) {
          // Pitch is in bytes and may be larger than the row's texels, so the row address is
          // worked out on a byte pointer before the cast.
          auto* row = reinterpret_cast<DWORD*>(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch);
          // A checkerboard of 4x4 texel squares; adding i swaps the two colours in odd-numbered
          // textures.
          for (UINT x = 0; x < desc.Width; ++x) row[x] = ((x / 4 + y / 4 + i) % 2) ? 0xFFFFFFFFu : 0xFF406080u;
        }
        textures[i]->UnlockRect(level);
      }
    }
    D3DMATRIX view = Identity();
    // Moves the world 18 units along +z, which puts the camera at z = -18 looking at the wall.
    view._43 = 18.0f;
    D3DMATRIX projection{};
    // 35 degrees is half the vertical field of view and the factor turns degrees into radians.
    // yScale comes to about 1.43, and _11 to about 1.07 after the 480/640 aspect correction.
    float yScale = 1.0f / std::tan(35.0f * 0.017453292f);
    projection._11 = yScale * TargetHeight / TargetWidth;
    projection._22 = yScale;
    // A left-handed Direct3D projection with the near plane at 1.01 and the far plane at 5000.
    // Together with _43 it maps those depths to 0 and 1 after the division by w, and _34 = 1 makes
    // w the view-space z.
    projection._33 = 5000.0f / (5000.0f - 1.01f);
    projection._34 = 1;
    projection._43 = -1.01f * 5000.0f / (5000.0f - 1.01f);
    D3DLIGHT9 lights[4]{};
    for (int i = 0; i < 4; ++i) {
      lights[i].Type = D3DLIGHT_DIRECTIONAL;
      lights[i].Diffuse = {0.4f, 0.4f, 0.4f, 0};
      lights[i].Specular = {0.3f, 0.3f, 0.3f, 0};
      // The four sign combinations of x and y, all pointing into the scene: light 0 is (-0.5,
      // -0.5, 1) and light 3 is (0.5, 0.5, 1). They are not unit length, so the bare path
      // normalises them itself.
      lights[i].Direction = {i % 2 ? 0.5f : -0.5f, i / 2 ? 0.5f : -0.5f, 1.0f};
    }

    // Our frame: what the scene renderer's Render issues, counted call by call.
    long long d3dCalls = 0;
    auto ourFrame = [&] {
      api.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x0079D3FF, 1.0f, 0);
      api.SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
      api.SetRenderState(D3DRS_LIGHTING, TRUE);
      api.SetRenderState(D3DRS_SPECULARENABLE, TRUE);
      api.SetRenderState(D3DRS_AMBIENT, 0x000D0D0D);
      api.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
      api.SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
      api.SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
      api.SetTransform(D3DTS_VIEW, &view);
      api.SetTransform(D3DTS_PROJECTION, &projection);
      d3dCalls += 10;
      for (int i = 0; i < 4; ++i) {
        api.SetLight(i, &lights[i]);
        api.LightEnable(i, TRUE);
        d3dCalls += 2;
      }
      for (const Mesh& mesh : meshes) {
        // All seven calls are issued for every mesh, even SetFVF, whose value never changes;
        // repeated state is part of the load being measured.
        api.SetTransform(D3DTS_WORLD, &mesh.world);
        api.SetFVF(0x112);
        api.SetMaterial(&materials[mesh.material]);
        api.SetTexture(0, textures[mesh.texture]);
        api.SetStreamSource(0, mesh.vertices, 0, sizeof(Vertex));
        api.SetIndices(mesh.indices);
        api.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, mesh.vertexCount, 0, mesh.triangleCount);
        d3dCalls += 7;
      }
      for (int i = 0; i < 4; ++i) api.LightEnable(i, FALSE);
      d3dCalls += 4;
    };

    // The bare frame: the same program, buffers and textures, a vertex array per mesh, uniforms set directly.
    FixedFunctionProgram bare(static_cast<int>(GlRenderer::MaxLights));
    const FixedFunctionUniforms& u = bare.Uniforms();
    GLuint sampler;
    glGenSamplers(1, &sampler);
    // The GL equivalent of linear minification with linear mip filtering in ourFrame. A bound
    // sampler object overrides the texture's own filter settings, so the bare path leaves the
    // shared textures unmodified.
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (Mesh& mesh : meshes) {
      glGenVertexArrays(1, &mesh.vertexArray);
      // The vertex array must be bound before the index buffer, because the
      // GL_ELEMENT_ARRAY_BUFFER binding is stored in it. The GL_ARRAY_BUFFER binding is not;
      // glVertexAttribPointer captures that buffer for each attribute.
      glBindVertexArray(mesh.vertexArray);
      // The casts rely on api having created these buffers as the GL classes, and give the bare
      // path the very same GL objects.
      glBindBuffer(GL_ARRAY_BUFFER, static_cast<GlVertexBuffer*>(mesh.vertices)->Name());
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GlIndexBuffer*>(mesh.indices)->Name());
      // Locations 0, 1 and 4 receive position, normal and texture coordinates, and must agree with
      // the inputs of the shared shader.
      glEnableVertexAttribArray(0);
      glEnableVertexAttribArray(1);
      glEnableVertexAttribArray(4);
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
      glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(12));
      glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(24));
    }
    // Unbinding keeps later index buffer bindings from altering the last mesh's vertex array.
    glBindVertexArray(0);
    auto bareFrame = [&] {
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
      glViewport(0, 0, TargetWidth, TargetHeight);
      // The scissor test and the depth mask both affect glClear, so they are set before it.
      // Otherwise, state left by the preceding frame could limit the clear or keep depth from
      // being written.
      glDisable(GL_SCISSOR_TEST);
      // The same colour as 0x0079D3FF in ourFrame, split into red 0x79, green 0xD3, blue 0xFF and
      // alpha 0.
      glClearColor(0x79 / 255.0f, 0xD3 / 255.0f, 1.0f, 0.0f);
      glClearDepth(1.0);
      glDepthMask(GL_TRUE);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LEQUAL);
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      // glUniform calls act on the current program, so this has to come before all of them.
      glUseProgram(bare.Name());
      glBindSampler(0, sampler);
      glUniform1i(u.lighting, 1);
      glUniform1i(u.specularEnable, 1);
      glUniform1i(u.localViewer, 1);
      glUniform1i(u.normalize, 1);
      glUniform4f(u.globalAmbient, 0x0D / 255.0f, 0x0D / 255.0f, 0x0D / 255.0f, 0);
      // GL_TRUE tells GL that the 16 floats are stored row by row, as D3DMATRIX holds them.
      glUniformMatrix4fv(u.projection, 1, GL_TRUE, &projection._11);
      glUniform1i(u.lightCount, 4);
      // 3 is the numeric value of D3DLIGHT_DIRECTIONAL, the type that the lights array carries.
      GLint types[4] = {3, 3, 3, 3};
      float diffuse[16], specular[16], direction[12];
      for (int i = 0; i < 4; ++i) {
        // Flattens the light structs into tightly packed arrays, as the array uniforms need: four
        // floats per colour and three per direction.
        std::copy(&lights[i].Diffuse.r, &lights[i].Diffuse.r + 4, diffuse + i * 4);
        std::copy(&lights[i].Specular.r, &lights[i].Specular.r + 4, specular + i * 4);
        // Light 0 has length sqrt(0.25 + 0.25 + 1), about 1.22, so its direction becomes roughly
        // (-0.41, -0.41, 0.82).
        float l = std::sqrt(lights[i].Direction.x * lights[i].Direction.x + lights[i].Direction.y * lights[i].Direction.y +
                            lights[i].Direction.z * lights[i].Direction.z);
        direction[i * 3] = lights[i].Direction.x / l;
        direction[i * 3 + 1] = lights[i].Direction.y / l;
        direction[i * 3 + 2] = lights[i].Direction.z / l;
      }
      glUniform1iv(u.lightType, 4, types);
      glUniform4fv(u.lightDiffuse, 4, diffuse);
      glUniform4fv(u.lightSpecular, 4, specular);
      glUniform3fv(u.lightDirection, 4, direction);
      for (const Mesh& mesh : meshes) {
        D3DMATRIX worldView = Multiply(mesh.world, view);
        // World and view here contain only translations, so normals need no change. A rotated or
        // scaled mesh would need a matrix derived from worldView instead.
        const float normal[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // rigid transforms
        glUniformMatrix4fv(u.worldView, 1, GL_TRUE, &worldView._11);
        glUniformMatrix3fv(u.normalMatrix, 1, GL_TRUE, normal);
        // The uniform is five vec4s, 20 floats, while D3DMATERIAL9 has 17. Power therefore lands
        // in the first component of the fifth vector and the last three floats stay zero.
        float material[20] = {};
        std::memcpy(material, &materials[mesh.material], sizeof(D3DMATERIAL9));
        glUniform4fv(u.material, 5, material);
        // Binds to the active texture unit, which has to be unit 0, where the sampler was bound.
        glBindTexture(GL_TEXTURE_2D, static_cast<GlTexture*>(textures[mesh.texture])->Name());
        glBindVertexArray(mesh.vertexArray);
        // The count is in indices, 4000 * 3 = 12000 per mesh. The null pointer means offset 0 in
        // the index buffer held by the vertex array.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.triangleCount * 3), GL_UNSIGNED_SHORT, nullptr);
      }
      glBindVertexArray(0);
    };

    using Clock = std::chrono::steady_clock;
    std::vector<double> ours, bareTimes;
    std::uint64_t glCallsPerFrame = 0;
    long long d3dCallsPerFrame = 0;
    // Negative frame numbers are drawn but not recorded, so first-use costs stay out of the
    // medians.
    for (int frame = -2; frame < frames; ++frame) {  // two warm-up frames of each
      // Must follow each bare frame, which changes GL state without the renderer knowing. It runs
      // before the counters and the clock are read, so its cost goes into neither.
      restore();
      std::uint64_t callsBefore = GlCallCount();
      long long d3dBefore = d3dCalls;
      auto start = Clock::now();
      ourFrame();
      // Waits until GL has completed the frame. Without it the clock would measure only
      // submission, and unfinished work would be charged to the bare frame that follows.
      glFinish();
      auto middle = Clock::now();
      // Read before bareFrame so that only our frame is counted. The value is overwritten each
      // time round, and the report shows the last frame's.
      glCallsPerFrame = GlCallCount() - callsBefore;
      d3dCallsPerFrame = d3dCalls - d3dBefore;
      bareFrame();
      glFinish();
      auto end = Clock::now();
      if (frame >= 0) {
        ours.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
        bareTimes.push_back(std::chrono::duration<double, std::milli>(end - middle).count());
      }
    }
    double ourMedian = Median(ours), bareMedian = Median(bareTimes);
    std::printf("frame: %d draws, %lld triangles, %dx%d target, %d frames each\n", MeshCount, triangles,
                TargetWidth, TargetHeight, frames);
    std::printf("renderer: %.2f ms per frame (median)\n", ourMedian);
    std::printf("bare GL:  %.2f ms per frame (median)\n", bareMedian);
    // Above 1 the renderer was faster than bare GL, below 1 slower: 9 ms bare against 10 ms ours
    // prints 0.900.
    std::printf("ratio bare / renderer: %.3f\n", bareMedian / ourMedian);
    std::printf("GL calls per frame: %llu for %lld Direct3D calls (%.2f per Direct3D call)\n",
                static_cast<unsigned long long>(glCallsPerFrame), d3dCallsPerFrame,
                static_cast<double>(glCallsPerFrame) / static_cast<double>(d3dCallsPerFrame));

    // The CPU side alone: the same calls without waiting for the rasteriser, into a 1x1 viewport.
    D3DVIEWPORT9 tiny{0, 0, 1, 1, 0, 1};
    // Set once, because ourFrame never sets a viewport and so keeps this one for the whole loop.
    api.SetViewport(&tiny);
    std::vector<double> cpu;
    for (int frame = 0; frame < frames; ++frame) {
      auto start = Clock::now();
      ourFrame();
      glFinish();
      cpu.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::printf("renderer into a 1x1 viewport: %.2f ms per frame (median)\n", Median(cpu));

    for (Mesh& mesh : meshes) {
      glDeleteVertexArrays(1, &mesh.vertexArray);
      mesh.vertices->Release();
      mesh.indices->Release();
    }
    // The last mesh's texture and buffers are still set on api; clearing them leaves it with no
    // binding to the resources released here.
    api.SetTexture(0, nullptr);
    api.SetStreamSource(0, nullptr, 0, 0);
    api.SetIndices(nullptr);
    for (IDirect3DTexture9* texture : textures) texture->Release();
    glDeleteSamplers(1, &sampler);
  }

int main(int argc, char** argv) {
  // Defaults to 15 frames. Text that is not a number becomes 0 and is raised to 3 like any smaller
  // count, so Median never gets an empty list.
  int frames = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
#if LOD_BENCH_DEVICE
  IDirect3D9* direct3D = Direct3DCreate9(D3D_SDK_VERSION);
  if (direct3D == nullptr) {
    std::fprintf(stderr, "no OpenGL 3.3 context on this display\n");
    return 1;
  }
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); };
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "bench";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, "bench", "bench", WS_OVERLAPPEDWINDOW, 0, 0, TargetWidth, TargetHeight, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
  D3DPRESENT_PARAMETERS parameters{};
  // The size is given explicitly so that both paths draw 640x480 whatever client area the window
  // ends up with.
  parameters.BackBufferWidth = TargetWidth;
  parameters.BackBufferHeight = TargetHeight;
  parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
  parameters.BackBufferCount = 1;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.Windowed = TRUE;
  // ourFrame clears and tests depth, so the device needs a depth buffer; this has it create one
  // along with the back buffer.
  parameters.EnableAutoDepthStencil = TRUE;
  parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
  IDirect3DDevice9* device = nullptr;
  // A failed window creation skips CreateDevice and is reported through the same error branch as a
  // failed device.
  HRESULT created = window == nullptr ? E_FAIL
                                      : direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window,
                                                               D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device);
  if (FAILED(created)) {
    std::fprintf(stderr, "no GL device: 0x%08x\n", static_cast<unsigned>(created));
    return 1;
  }
  std::printf("through the GL device\nGL: %s / %s\n", glGetString(GL_RENDERER), glGetString(GL_VERSION));
  // The back buffer is what the device's Clear binds.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  GLint framebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  // Present is outside the timed part; it also makes the device restore its GL state.
  Run(*device, static_cast<GLuint>(framebuffer), [&] { device->Present(nullptr, nullptr, nullptr, nullptr); }, frames);
  device->Release();
  DestroyWindow(window);
  direct3D->Release();
  return 0;
#else
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "no display: %s\n", SDL_GetError());
    return 1;
  }
  // These attributes must be set before the window and context are created, as they only apply to
  // contexts made afterwards.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  // The window exists only to give the context something to attach to. Drawing goes to the
  // framebuffer object below, so 16x16 and hidden is enough.
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
  // Covers both failures, since context is also null when the window could not be created.
  if (context == nullptr) {
    std::fprintf(stderr, "no GL context: %s\n", SDL_GetError());
    return 1;
  }
  std::printf("GL: %s / %s\n", glGetString(GL_RENDERER), glGetString(GL_VERSION));

  GLuint framebuffer, color, depth;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glGenRenderbuffers(1, &color);
  glBindRenderbuffer(GL_RENDERBUFFER, color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, TargetWidth, TargetHeight);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
  glGenRenderbuffers(1, &depth);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, TargetWidth, TargetHeight);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);

  D3DCAPS9 caps{};
  // The same limit is passed to the bare path's program in Run, so both are sized for the same
  // number of lights.
  caps.MaxActiveLights = GlRenderer::MaxLights;
  caps.MaxTextureWidth = caps.MaxTextureHeight = 4096;
  {
    // The enclosing block destroys the renderer while the GL context still exists; the context is
    // deleted further down.
    GlRenderer renderer(nullptr, caps);
    renderer.SetTarget(framebuffer, TargetWidth, TargetHeight);
    renderer.ResetToDefaults();
    std::printf("through the renderer\n");
    Run(renderer, framebuffer, [&] { renderer.RestoreGlState(); }, frames);
  }
  // GL objects have to be deleted while the context is current, so this comes before
  // SDL_GL_DeleteContext.
  glDeleteRenderbuffers(1, &color);
  glDeleteRenderbuffers(1, &depth);
  glDeleteFramebuffers(1, &framebuffer);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
#endif
}
