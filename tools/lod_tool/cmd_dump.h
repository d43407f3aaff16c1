#pragma once
// lod-tool dump FILE [--hierarchy]; the text it prints is described in cmd_dump.cpp.
#include <cstdio>

int LodTool_dump(int argc, char** argv, std::FILE* out, std::FILE* err);
