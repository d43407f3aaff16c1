/*
 * Builds a small tree of files in a fresh temporary directory and checks how ResolveFilePath turns
 * names written for Windows into paths that exist on a case-sensitive disk. The fixture makes and
 * removes the tree around each of its tests; the other two tests need no files. A name without a
 * match must give an empty string.
 */
#include "platform/d3dx/files/path_resolver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

class PathResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the template must be a writable array.
    char pattern[] = "/tmp/lod_resolver_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base = pattern;
    for (const char* file : {"blocks.bmp", "test.png", "textures/rock.BMP", "ast4.bmp", "Miko.tga",
                             "Same.txt", "same.txt", "Models/Sub Dir/Hull.bmp", "Upper.TXT"}) {
      fs::path path = fs::path(base) / file;
      fs::create_directories(path.parent_path());
      std::ofstream(path) << "x";
    }
  }
  void TearDown() override { fs::remove_all(base); }
  std::string base;
};

// After a drive component the expected match is the file's own name in the directory before the
// drive: textures\c_\rock.bmp finds textures/rock.BMP.
TEST_F(PathResolverTest, FindsWindowsWrittenNamesOnTheDisk) {
  struct Case {
    const char* name;  // joined to the loading file's directory with a backslash, as the loaders do
    const char* expected;  // relative to the directory; empty when nothing matches
  } cases[] = {
      {"blocks.bmp", "blocks.bmp"},
      {"BLOCKS.BMP", "blocks.bmp"},
      {".\\test.png", "test.png"},
      {"Textures\\Rock.bmp", "textures/rock.BMP"},
      {"textures/ROCK.bmp", "textures/rock.BMP"},
      {"MODELS\\sub dir\\HULL.BMP", "Models/Sub Dir/Hull.bmp"},
      {"C:\\Documents and Settings\\SB\\Desktop\\dbpro\\models\\ast4.BMP", "ast4.bmp"},
      {"C:\\\\Documents and Settings\\\\SB\\\\ast4.BMP", "ast4.bmp"},
      {"D:\\NEW WORK\\miko\\miko.TGA", "Miko.tga"},
      {"c:ast4.bmp", "ast4.bmp"},
      {"same.txt", "same.txt"},        // the exact spelling wins
      {"Same.txt", "Same.txt"},
      {"SAME.TXT", "Same.txt"},        // otherwise the first in byte order
      {"upper.txt", "Upper.TXT"},
      {"missing.bmp", ""},
      {"textures\\missing.bmp", ""},
      {"nowhere\\rock.bmp", ""},
      {"blocks.bmp\\inside", ""},
      {"C:\\some\\where\\missing.bmp", ""},
      {"C:", ""},
      {"C_/work/mymodels/zombie/ASt4.bmp", "ast4.bmp"},  // an exporter's "C:" without its colon
      {"textures\\c_\\rock.bmp", "textures/rock.BMP"},
      {"c_\\missing.bmp", ""},
  };
  for (const Case& c : cases) {
    // A miss stays empty; joined to base it would name a directory that exists.
    std::string expected = *c.expected ? base + "/" + c.expected : "";
    EXPECT_EQ(ResolveFilePath(base + "\\" + c.name), expected) << c.name;
  }
}

TEST_F(PathResolverTest, AbsoluteNamesOfThisMachineStayAbsolute) {
  EXPECT_EQ(ResolveFilePath(base + "/BLOCKS.BMP"), base + "/blocks.bmp");
  std::string upperBase = base;
  for (char& ch : upperBase)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  // The directories above the file are upper-cased too, so case must be ignored from the root
  // down.
  EXPECT_EQ(ResolveFilePath(upperBase + "/blocks.bmp"), base + "/blocks.bmp");
}

TEST(PathResolverNames, RefusesNamesThatCannotBeFiles) {
  EXPECT_EQ(ResolveFilePath(""), "");
  // The explicit length keeps the zero byte inside the string; without it the name would be just
  // "a".
  EXPECT_EQ(ResolveFilePath(std::string("a\0b", 3)), "");
  EXPECT_EQ(ResolveFilePath("\\\\"), "");
}

TEST(PathResolverNames, RecognisesDrives) {
  struct Case {
    const char* component;
    // One letter and a colon make a drive, whatever follows; a digit or two letters do not.
    bool drive;
  } cases[] = {{"C:", true}, {"d:", true}, {"C:name", true}, {"1:", false}, {"CD:", false}, {"C", false}, {":", false}};
  for (const Case& c : cases) EXPECT_EQ(IsDriveComponent(c.component), c.drive) << c.component;
}
