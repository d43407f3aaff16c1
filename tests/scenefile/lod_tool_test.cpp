// lod-tool's command table: help, unknown commands, dispatch to a command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/lod_tool/commands.h"

namespace {

struct Result {
  int status;
  std::string out;
};

std::string Drain(std::FILE* f) {
  std::string s;
  std::rewind(f);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) s.append(buffer, n);
  std::fclose(f);
  return s;
}

Result RunTool(std::vector<std::string> args) {
  // RunCommandLine takes the whole command line, so the program name has to come first and the
  // command second.
  args.insert(args.begin(), "lod-tool");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const int status = lodtool::RunCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
  // The error text is dropped; the call is there to close the stream.
  Drain(err);
  return {status, Drain(out)};
}

TEST(LodTool, HelpListsEveryCommand) {
  const Result help = RunTool({"help"});
  EXPECT_EQ(help.status, 0);
  // The table has no count and ends at the entry whose name is null.
  for (const lodtool::Command* c = lodtool::Commands(); c->name; ++c) {
    EXPECT_NE(help.out.find(std::string(c->name) + " " + c->usage), std::string::npos) << c->name;
  }
  // A literal entry is checked as well, since the loop only compares the help with the table.
  EXPECT_NE(help.out.find("dump FILE [--hierarchy]"), std::string::npos);
}

TEST(LodTool, UnknownOrMissingCommandIsWrongUsage) {
  EXPECT_EQ(RunTool({}).status, 1);
  EXPECT_EQ(RunTool({"no-such-command"}).status, 1);
}

TEST(LodTool, DispatchesToTheNamedCommand) {
  const Result r = RunTool({"dump", "/nonexistent/scene.zem"});
  // Status 2 rather than 1 shows that dump itself ran. A file that cannot be opened gets the same
  // error as one that is not a scene file.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("error ErrNotSceneFile 0x89671B58"), std::string::npos) << r.out;
}

}  // namespace
