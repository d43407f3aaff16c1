/*
 * Expands one macro list twice, into prototypes and into a table, so each subcommand's
 * declaration, dispatch entry and help text stay in step. Dispatch and help both walk that table
 * in list order. The chosen function's return value becomes the exit status.
 */
#include "tools/lod_tool/commands.h"

#include <cstring>

// One line per subcommand: X(name, usage, summary). The function is LodTool_<name> in cmd_<name>.cpp.
#define LOD_TOOL_COMMANDS(X)                                                                        \
  X(dump, "FILE [--hierarchy]", "prints the chunk tree and every record of a scene file") \
  X(mesh, "FILE.x", "loads a .x file as the scene does and prints its mesh, subsets, materials and ACMR") \
  X(image, "FILE [FORMAT]", "prints an image's decoded size and the texture made from it")                   \
  X(pm, "FILE [--faces N ...] [--obj OUT.obj] [--samples N] [--fit D]",                                \
    "prepares a progressive mesh from a .x/.obj/.ply file; prints its face range, build time and errors")

// Expanded outside namespace lodtool because LodTool_pm is defined at global scope; inside, the
// prototype would name a different function.
#define LOD_TOOL_DECLARE(name, usage, summary) \
  int LodTool_##name(int argc, char** argv, std::FILE* out, std::FILE* err);
LOD_TOOL_COMMANDS(LOD_TOOL_DECLARE)
#undef LOD_TOOL_DECLARE

namespace lodtool {
namespace {

#define LOD_TOOL_ENTRY(name, usage, summary) {#name, usage, summary, &LodTool_##name},
// Each entry brings its own trailing comma; the null entry stops both loops below.
const Command kCommands[] = {LOD_TOOL_COMMANDS(LOD_TOOL_ENTRY){nullptr, nullptr, nullptr, nullptr}};
#undef LOD_TOOL_ENTRY

void PrintHelp(std::FILE* to) {
  std::fprintf(to, "usage: lod-tool COMMAND [ARGS]\ncommands:\n");
  for (const Command* c = kCommands; c->name; ++c) {
    std::fprintf(to, "  %s %s\n      %s\n", c->name, c->usage, c->summary);
  }
}

}  // namespace

const Command* Commands() { return kCommands; }

int RunCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err) {
  if (argc < 2) {
    PrintHelp(err);
    return 1;
  }
  if (!std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    PrintHelp(out);
    return 0;
  }
  for (const Command* c = kCommands; c->name; ++c) {
    // Shifting by one makes the subcommand's name its argv[0]: "lod-tool pm a.x" arrives with argc
    // 2 and a.x in argv[1].
    if (!std::strcmp(argv[1], c->name)) return c->run(argc - 1, argv + 1, out, err);
  }
  std::fprintf(err, "lod-tool: unknown command '%s'\n", argv[1]);
  PrintHelp(err);
  return 1;
}

}  // namespace lodtool
