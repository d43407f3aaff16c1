// The callbacks through which a progressive mesh object asks its owner for the textures, effects and
// attribute ids of a loaded file's materials. A hook is a (function, context) pair; the context goes
// back to the function untouched, first.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/xfile/d3dx_effect.h"
#include "platform/d3dx/xfile/d3dx_xfile.h"

enum MeshHook : int { TextureHook = 0, EffectHook = 1, AttributeHook = 2 };
constexpr int MeshHookCount = 3;

// The texture for a material's texture file name (which may be null), or null. The object takes a
// reference of its own to what it gets.
using TextureHookFunction = IDirect3DTexture9* (*)(void* context, const char* textureFileName);
// The effect for a material's effect instance, or null; the object takes a reference of its own.
using EffectHookFunction = ID3DXEffect* (*)(void* context, const D3DXEFFECTINSTANCE* effectInstance);
// The attribute id that replaces the material's own index.
using AttributeHookFunction = DWORD (*)(void* context, const char* textureFileName, const D3DMATERIAL9* material,
                                        const D3DXEFFECTINSTANCE* effectInstance);

// Hooks are stored in one untyped form; MeshHookOf converts each typed function to it.
using MeshHookFunction = void (*)();
inline MeshHookFunction MeshHookOf(TextureHookFunction f) { return reinterpret_cast<MeshHookFunction>(f); }
inline MeshHookFunction MeshHookOf(EffectHookFunction f) { return reinterpret_cast<MeshHookFunction>(f); }
inline MeshHookFunction MeshHookOf(AttributeHookFunction f) { return reinterpret_cast<MeshHookFunction>(f); }
