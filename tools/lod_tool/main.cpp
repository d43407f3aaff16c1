/*
 * Passes the process arguments and standard streams to the dispatcher.
 */
#include <cstdio>

#include "tools/lod_tool/commands.h"

int main(int argc, char** argv) { return lodtool::RunCommandLine(argc, argv, stdout, stderr); }
