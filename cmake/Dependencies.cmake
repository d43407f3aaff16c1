# Every outside library comes from Debian's packages (scripts/install-deps.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(ASSIMP REQUIRED IMPORTED_TARGET assimp)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
find_package(ZLIB REQUIRED)
find_package(meshoptimizer REQUIRED)

# stb is header-only; Debian puts it under /usr/include/stb.
find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
add_library(lod_stb INTERFACE)
target_include_directories(lod_stb SYSTEM INTERFACE ${STB_INCLUDE_DIR})

if(LOD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(LOD_BENCH)
  find_package(benchmark REQUIRED)
  find_package(OpenMesh QUIET)
endif()
