// The parent's half of .x loading: a checked mesh record (see x_mesh_record.h) becomes the D3DX mesh,
// materials, effect instances and adjacency that D3DXLoadMeshFromXA hands out, with the same rules
// and results. The record must have passed ParseXMeshRecord; a record without materials gets one.
#pragma once

#include "platform/d3dx/xfile/d3dx_xfile.h"
#include "platform/d3dx/xfile/x_mesh_record.h"

HRESULT D3DXMeshFromXRecord(XMeshRecord& record, DWORD options, IDirect3DDevice9* device, ID3DXBuffer** adjacency,
                            ID3DXBuffer** materials, ID3DXBuffer** effectInstances, DWORD* numMaterials,
                            ID3DXMesh** mesh);
