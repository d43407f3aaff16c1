// make-default-scene DIRECTORY: writes the viewer's start-up scene (Space_Scene.zem) and every file it
// names into DIRECTORY. The output is the same on every run; the project keeps it in Data/.
#include <cstdio>
#include <string>

#include "tools/default_scene/default_scene.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-default-scene DIRECTORY\n");
    return 1;
  }
  std::string error;
  if (!default_scene::WriteDefaultScene(argv[1], &error)) {
    std::fprintf(stderr, "make-default-scene: %s\n", error.c_str());
    return 2;
  }
  return 0;
}
