// The .x parser proper (assimp), producing the mesh record of x_mesh_record.h. Not safe on damaged
// files: only the isolated reader process and the benchmarks call it.
#pragma once

#include "platform/d3dx/xfile/x_mesh_record.h"

enum class AssimpXResult { Ok, NotReadable, NoMesh };

AssimpXResult ReadXFileWithAssimp(const char* path, XMeshRecord* record);
