/*
 * Places a new instance at the origin, unrotated and unscaled.
 */
#include "scene/mesh_instance.h"

MeshInstance::MeshInstance(ProgressiveMeshObject* meshObject) : mesh(meshObject) { D3DXMatrixIdentity(&world); }
