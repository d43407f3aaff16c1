#pragma once
// The subcommands of lod-tool. Adding one: write tools/lod_tool/cmd_<name>.cpp defining
//   int LodTool_<name>(int argc, char** argv, std::FILE* out, std::FILE* err);
// (argv[0] is the subcommand's name) and add one X(...) line to LOD_TOOL_COMMANDS in commands.cpp.
// Exit statuses: 0 success, 1 wrong usage, 2 the input could not be processed.

#include <cstdio>

namespace lodtool {

using CommandFn = int (*)(int argc, char** argv, std::FILE* out, std::FILE* err);

struct Command {
  const char* name;
  const char* usage;    // arguments after the name, e.g. "FILE [--hierarchy]"
  const char* summary;  // one line for the help text
  CommandFn run;
};

// The table, ending with an entry whose name is null.
const Command* Commands();

// Runs argv[1] with argv[1..] as its arguments; prints the help text for a missing or unknown name.
int RunCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace lodtool
